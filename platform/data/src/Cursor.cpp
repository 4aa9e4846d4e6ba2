// TDbCursor: one forward pass over a query, a row (or a fetched batch) at a time.
#include "marquill/data/Cursor.h"

#include "DataSetInternal.h"
#include "DbInternal.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

using namespace internal;

TDbCursor::TDbCursor(std::u16string name, const TDbDataSet& shape)
    : name_(std::move(name)), shape_(&shape) {}

TDbCursor::~TDbCursor() {
  Close();
}

void TDbCursor::Fail(const std::string& problem) const {
  throw EDatabaseError(Utf16ToUtf8(name_) + ": " + problem);
}

void TDbCursor::SetBatchSize(int rows) {
  if (rows < 1) Fail("the batch size must be at least 1, not " + std::to_string(rows));
  batchSize_ = rows;
}

void TDbCursor::Open(std::u16string_view sql) {
  Close();
  TDbConnection* connection = shape_->Connection();
  if (connection == nullptr) Fail("Open: the dataset has no connection");
  if (!connection->Connected()) Fail("Open: the connection is not open");
  // The text goes to the server inside another statement on PostgreSQL: one
  // statement only, and nothing to bind.
  const TParsedSql parsed = ParseSqlParameters(sql);
  if (parsed.severalStatements) Fail("Open: the SQL text holds more than one statement");
  if (!parsed.names.empty()) Fail("Open: a cursor's SQL text takes no parameters");
  connection->BeginReadSnapshot();
  inSnapshot_ = true;
  try {
    TDbConnectionImpl& impl = connection->Impl();
    reader_ = PrepareCursorReader(impl, Utf16ToUtf8(name_), ToQString(sql), batchSize_);
    reader_->Execute({});
    columns_.assign(static_cast<std::size_t>(shape_->FieldCount()), -1);
    for (int i = 0; i < shape_->FieldCount(); ++i) {
      const TField& f = shape_->Fields(i);
      if (f.FieldKind() != TFieldKind::fkData) continue;
      columns_[i] = ColumnNamed(*reader_, f.FieldName());
      if (columns_[i] < 0) Fail("field " + Quoted(f.FieldName()) + " not found in the data read");
    }
    row_.assign(columns_.size(), TVariant());
    ReadRow();
  } catch (...) {
    Close();
    throw;
  }
}

void TDbCursor::Close() noexcept {
  eof_ = true;
  row_.clear();
  if (reader_) {
    try {
      reader_->Finish();
    } catch (const EDatabaseError&) {
      // A failed transaction has ended the cursor with it.
    }
    reader_.reset();
  }
  if (inSnapshot_) {
    inSnapshot_ = false;
    try {
      shape_->Connection()->EndReadSnapshot();
    } catch (const EDatabaseError&) {
      // A read-only transaction that cannot be committed ends with the
      // connection; nothing is lost.
    }
  }
}

void TDbCursor::Next() {
  if (!reader_) Fail("Next: the cursor is not open");
  if (eof_) return;
  try {
    ReadRow();
  } catch (...) {
    Close();
    throw;
  }
}

void TDbCursor::ReadRow() {
  if (!reader_->Next()) {
    eof_ = true;
    for (TVariant& v : row_) v = TVariant();
    return;
  }
  eof_ = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] >= 0)
      row_[i] = reader_->Value(columns_[i], shape_->Fields(static_cast<int>(i)));
  }
}

const TVariant& TDbCursor::Value(const TField& field) const {
  if (&field.DataSet() != shape_) {
    Fail("field " + Quoted(field.FieldName()) + " is not one of " + Quoted(shape_->Name()));
  }
  const auto index = static_cast<std::size_t>(field.Index());
  if (eof_ || index >= row_.size()) {
    static const TVariant null;
    return null;
  }
  return row_[index];
}

int TDbCursor::RowsHeld() const {
  return reader_ ? reader_->RowsHeld() : 0;
}

}  // namespace marquill::platform
