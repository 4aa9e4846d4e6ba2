// TDbDataSet: rows read from the database, the cursor over them, editing and posting,
// filters, and the master-detail link.
#include "marquill/data/DataSet.h"

#include <QSqlRecord>
#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "DataSetInternal.h"
#include "DbInternal.h"
#include "Filter.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

using namespace internal;

// Keeps a query's rows in memory and moves a cursor over them, with one record at a time being
// edited. Opening, refreshing, sorting and filtering go through Reload, which has ReadRows run the
// select, decode, filter and sort into rows_, and then puts current_ on a record. Insert and Edit
// put the pending values in buffer_; Post writes them to the database and then into rows_, while
// Cancel drops them. The moving methods first call CheckBrowseMode to settle a pending edit.
// Attached data sources are told before and after such changes, and through them a detail dataset
// follows its master.
struct TDbDataSet::Statement {
  std::unique_ptr<TRowReader> reader;
  // The text the reader was prepared from; ReadRows prepares again only when the new select
  // differs from it.
  std::u16string sql;
  std::vector<int> columns;  // per field: result column, -1 for none
  // Set once columns is filled. The mapping then serves each later run of the same SQL text, and a
  // new text brings a new Statement with this false again.
  bool mapped = false;
};

TDbDataSet::TDbDataSet(std::u16string name) : name_(std::move(name)) {}

// Closes first, while the sources are still attached and can be told. The source list is then
// copied and emptied before the loop, so that a source reaching back into this dataset from
// DataSetGone cannot disturb the iteration.
TDbDataSet::~TDbDataSet() {
  Close();
  RemoveDetailSource();
  auto sources = dataSources_;
  dataSources_.clear();
  for (TDataSource* s : sources) s->DataSetGone();
  if (connection_ != nullptr) connection_->Detach(this);
}

// Allowed only while closed, because the prepared statement and the rows belong to the connection
// they came from. The old connection forgets this dataset before the new one learns of it; null
// leaves the dataset without a connection.
void TDbDataSet::SetConnection(TDbConnection* connection) {
  if (Active()) Fail("cannot change the connection of an open dataset");
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

TDbEngine TDbDataSet::Engine() const {
  if (connection_ == nullptr) Fail("no connection");
  return connection_->Engine();
}

void TDbDataSet::Fail(const std::string& problem) const {
  throw EDatabaseError(Utf16ToUtf8(name_) + ": " + problem);
}

void TDbDataSet::CheckActive(const char* operation) const {
  if (!Active()) {
    Fail(std::string(operation) + ": cannot perform this operation on a closed dataset");
  }
}

// The FieldCount() passed to the field is its position in fields_, and the same number indexes
// rows, buffer_, assigned_ and the column map. This is why fields are added only while closed:
// rows already read would be too short. Fields are held by pointer, so the reference returned
// stays valid as more are added.
TField& TDbDataSet::AddField(std::u16string fieldName, TFieldType type, int size) {
  if (Active()) Fail("cannot add fields to an open dataset");
  if (FindField(fieldName) != nullptr) Fail("duplicate field name " + Quoted(fieldName));
  fields_.push_back(
      std::make_unique<TField>(*this, std::move(fieldName), type, size, FieldCount()));
  return *fields_.back();
}

TField& TDbDataSet::AddLookupField(std::u16string fieldName, TFieldType type, int size,
                                   TDbDataSet* lookupDataSet, std::u16string lookupKeyField,
                                   std::u16string lookupResultField, std::u16string keyField) {
  TField& f = AddField(std::move(fieldName), type, size);
  f.SetLookup(lookupDataSet, std::move(lookupKeyField), std::move(lookupResultField),
              std::move(keyField));
  return f;
}

TField& TDbDataSet::Fields(int index) const {
  CheckListIndex(index, FieldCount());
  return *fields_[index];
}

TField* TDbDataSet::FindField(std::u16string_view fieldName) const {
  for (const auto& f : fields_) {
    if (SameName(f->FieldName(), fieldName)) return f.get();
  }
  return nullptr;
}

TField& TDbDataSet::FieldByName(std::u16string_view fieldName) const {
  TField* f = FindField(fieldName);
  if (f == nullptr) Fail("field " + Quoted(fieldName) + " not found");
  return *f;
}

std::vector<TField*> TDbDataSet::DataFields() const {
  std::vector<TField*> out;
  for (const auto& f : fields_) {
    if (f->FieldKind() == TFieldKind::fkData) out.push_back(f.get());
  }
  return out;
}

// Key fields in the order they were added; Reload compares the saved key values in this same
// order.
std::vector<TField*> TDbDataSet::KeyFields() const {
  std::vector<TField*> out;
  for (TField* f : DataFields()) {
    if (f->InKey()) out.push_back(f);
  }
  return out;
}

// While a record is edited or inserted its values come from buffer_, so rows_[current_] still
// holds what was there before. With no current record, as in a closed or empty dataset, the result
// is NoValues().
const std::vector<TVariant>& TDbDataSet::CurrentValues() const {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return buffer_;
  if (current_ >= 0 && current_ < RecordCount()) return rows_[current_];
  return NoValues();
}

// Does nothing when already open. A failure in BeforeOpen or in reading puts the dataset back to
// closed with no rows, and the sources are not told, since for them nothing changed.
void TDbDataSet::Open() {
  if (Active()) return;
  if (connection_ == nullptr) Fail("Open: the dataset has no connection");
  if (!connection_->Connected()) Fail("Open: the connection is not open");
  if (fields_.empty()) Fail("Open: the dataset has no fields");
  try {
    // Runs while the dataset still counts as closed; the state changes only afterwards, so that
    // the read itself finds an active dataset.
    BeforeOpen();
    state_ = TDataSetState::dsBrowse;
    Reload(false);
  } catch (...) {
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    current_ = -1;
    statement_.reset();
    filterExpression_.reset();
    throw;
  }
  // Outside the try block: the dataset is open by now, and an exception raised while telling the
  // sources does not close it again.
  NotifyStateChanged();
  NotifyDataChanged(nullptr);
}

// A pending edit is dropped here, not posted. The state and the rows are cleared before anyone is
// told, so an observer asking back already sees a closed dataset.
void TDbDataSet::Close() {
  if (!Active()) return;
  state_ = TDataSetState::dsInactive;
  rows_.clear();
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  current_ = -1;
  eof_ = bof_ = true;
  statement_.reset();
  filterExpression_.reset();
  ++dataVersion_;
  AfterClose();
  NotifyStateChanged();
  NotifyDataChanged(nullptr);
}

// Runs one statement of its own, apart from the one kept in statement_. The values are bound in
// order, and valueTypes may be shorter or hold nulls, in which case the value is encoded without a
// field type. Result columns are matched to fields by position. With no fields the result is not
// fetched and the returned list is empty, which suits statements that only write.
std::vector<std::vector<TVariant>> TDbDataSet::RunStatement(const std::string& context,
                                                            std::u16string_view sql,
                                                            const std::vector<TVariant>& values,
                                                            const std::vector<TField*>& valueTypes,
                                                            const std::vector<TField*>& fields) {
  connection_->CheckUsable(context);
  TDbConnectionImpl& impl = connection_->Impl();
  QSqlQuery q(impl.db);
  // Set before the statement is prepared, as Qt requires. The rows are read once from front to
  // back, so Qt need not keep them for going back.
  q.setForwardOnly(true);
  // Has Qt fetch numbers in a form that keeps their digits where the driver supports it; going
  // through a double could round a large or exact decimal.
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  std::vector<QVariant> encoded;
  encoded.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    encoded.push_back(impl.Encode(values[i], i < valueTypes.size() && valueTypes[i] != nullptr
                                                 ? std::optional(valueTypes[i]->DataType())
                                                 : std::nullopt));
  }
  impl.Prepare(q, context, ToQString(sql));
  impl.Execute(q, context, encoded);
  std::vector<std::vector<TVariant>> rows;
  if (!fields.empty()) {
    while (q.next()) {
      std::vector<TVariant> row(fields.size());
      for (std::size_t c = 0; c < fields.size(); ++c) {
        row[c] = impl.Decode(q.value(static_cast<int>(c)), *fields[c]);
      }
      rows.push_back(std::move(row));
    }
  }
  q.finish();
  return rows;
}

// Appends to rows_, so the caller must have emptied it. A failure can leave some rows behind;
// Reload throws these away and brings the former ones back.
void TDbDataSet::ReadRows(const SelectStatement& select) {
  connection_->CheckUsable(Utf16ToUtf8(name_));
  TDbConnectionImpl& impl = connection_->Impl();
  // The same text with other parameters, as when a master record moves, reuses the prepared reader
  // and its column map.
  if (!statement_ || statement_->sql != select.sql) {
    auto st = std::make_unique<Statement>();
    st->reader = PrepareRowReader(impl, Utf16ToUtf8(name_), ToQString(select.sql));
    st->sql = select.sql;
    // Replaced only after preparing has succeeded, so a text that fails to prepare leaves the
    // former statement in place.
    statement_ = std::move(st);
  }
  std::vector<QVariant> values;
  values.reserve(select.params.size());
  for (const TVariant& v : select.params) values.push_back(impl.Encode(v));
  TRowReader& reader = *statement_->reader;
  reader.Execute(values);
  if (!statement_->mapped) {
    const int count = reader.ColumnCount();
    // Lookup fields have no column and stay at -1. By position, data fields take the columns in
    // turn: for a data, a lookup and a data field over two columns the map becomes 0, -1, 1.
    std::vector<int> columns(fields_.size(), -1);
    int position = 0;
    for (TField* f : DataFields()) {
      if (select.mapByName) {
        columns[f->Index()] = ColumnNamed(reader, f->FieldName());
      } else if (position < count) {
        columns[f->Index()] = position++;
      }
      // A data field without a column would silently show null in every row, so it is refused. The
      // reader is finished by hand because the try block that does so starts further down.
      if (columns[f->Index()] < 0) {
        reader.Finish();
        Fail("field " + Quoted(f->FieldName()) + " not found in the data read");
      }
    }
    statement_->columns = std::move(columns);
    statement_->mapped = true;
  }
  // Parsed at the first read that needs it and kept for later ones; changing the filter or closing
  // the dataset drops it.
  if (filtered_ && !filter_.empty() && !filterExpression_) {
    filterExpression_ = TFilterExpression::Parse(filter_, *this);
  }
  const auto& columns = statement_->columns;
  try {
    while (reader.Next()) {
      std::vector<TVariant> row(fields_.size());
      // A value that cannot be read fails the row only where the row is
      // wanted: a row the filter leaves out, by fields it reads, is not
      // shown, and one bad row must not keep every other from being read.
      std::exception_ptr unreadable;
      std::vector<int> unreadFields;
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A field without a column stays null in the stored row; the value of a lookup field is
        // worked out from the row when needed.
        if (columns[i] < 0) continue;
        try {
          row[i] = reader.Value(columns[i], *fields_[i]);
        } catch (const EStoredValueError&) {
          // Only the first failure is kept for raising, but the position of every unread field is
          // noted, since the filter may read any of them.
          if (!unreadable) unreadable = std::current_exception();
          unreadFields.push_back(static_cast<int>(i));
        }
      }
      if (unreadable) {
        // The filter may decide only if it reads none of the unread fields, which are null in this
        // row. With field 2 unreadable, a filter on field 0 that rejects the row skips it, and one
        // that accepts it raises the error. A filter on field 2 raises without being evaluated.
        const bool decidedWithout =
            filtered_ && filterExpression_ &&
            std::none_of(unreadFields.begin(), unreadFields.end(),
                         [&](int i) { return filterExpression_->Reads(i); });
        if (!decidedWithout || PassesFilter(row)) std::rethrow_exception(unreadable);
        continue;
      }
      if (PassesFilter(row)) rows_.push_back(std::move(row));
    }
  } catch (...) {
    reader.Finish();
    throw;
  }
  // Ends the statement so that SQLite's read snapshot is released.
  reader.Finish();
  if (!sort_.empty()) {
    // Each key ascending, or descending when followed by " DESC". A looked-up
    // field sorts by the value it shows (a customer's name, not its number).
    struct TSortKey {
      TField* field;
      bool descending;
      bool lookup;
    };
    std::vector<TSortKey> keys;
    bool anyLookup = false;
    for (auto name : SplitFieldNames(sort_)) {
      bool descending = false;
      // The suffix is five characters, and the length test makes sure that some name is left
      // before it: "AMOUNT DESC" has 11 characters and is cut to the 6 of "AMOUNT".
      if (name.size() > 5 && name.ends_with(u" DESC")) {
        descending = true;
        name.resize(name.size() - 5);
        while (!name.empty() && name.back() == u' ') name.pop_back();
      }
      TField& f = FieldByName(name);
      const bool lookup = f.FieldKind() == TFieldKind::fkLookup;
      anyLookup = anyLookup || lookup;
      keys.push_back({&f, descending, lookup});
    }
    // The values compared, per row: looked up once, not at every comparison.
    std::vector<std::vector<TVariant>> looked;
    if (anyLookup) {
      looked.reserve(rows_.size());
      for (auto& row : rows_) {
        std::vector<TVariant> values;
        values.reserve(keys.size());
        for (const TSortKey& k : keys) {
          // Keys that are not lookups get a null placeholder, so that position n in this list is
          // always key n; the comparison reads those from the row itself.
          values.push_back(k.lookup ? k.field->LookupValue(row) : TVariant());
        }
        looked.push_back(std::move(values));
      }
    }
    // Row numbers are sorted instead of rows, because looked is indexed by the original position
    // and would no longer match if the rows moved during the sort.
    std::vector<std::size_t> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto before = [&](std::size_t ia, std::size_t ib) {
      for (std::size_t n = 0; n < keys.size(); ++n) {
        const TSortKey& k = keys[n];
        const TVariant& a = k.lookup ? looked[ia][n] : rows_[ia][k.field->Index()];
        const TVariant& b = k.lookup ? looked[ib][n] : rows_[ib][k.field->Index()];
        // Exactly one of the two is null here. Ascending, the null comes first; descending, it
        // comes last.
        if (a.IsNull() != b.IsNull()) return a.IsNull() != k.descending;
        auto c = TVariant::Compare(a, b);
        // Equal values, two nulls and values that do not compare all leave the decision to the
        // next key.
        if (c && *c != 0) return k.descending ? *c > 0 : *c < 0;
      }
      // Equal in all keys: neither comes before the other, and the stable sort then keeps the
      // order in which the rows were read.
      return false;
    };
    // Rows mostly come in key order already; checking costs one pass.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      std::stable_sort(order.begin(), order.end(), before);
      std::vector<std::vector<TVariant>> sorted;
      sorted.reserve(rows_.size());
      for (std::size_t i : order) sorted.push_back(std::move(rows_[i]));
      rows_.swap(sorted);
    }
  }
}

// Sorting happens in ReadRows, so an open dataset is read again. A pending edit is settled first,
// and the cursor returns to the same record by its key.
void TDbDataSet::SetSort(std::u16string fields) {
  if (fields == sort_) return;
  sort_ = std::move(fields);
  if (Active()) {
    CheckBrowseMode();
    NotifyBeforeMove();
    Reload(true);
    NotifyDataChanged(nullptr);
  }
}

// With filtering off, or without a parsed expression, every row passes.
bool TDbDataSet::PassesFilter(const std::vector<TVariant>& row) const {
  if (!filtered_ || !filterExpression_) return true;
  return filterExpression_->Matches(row);
}

// Replaces all rows by a fresh read. With keepPosition the cursor looks for the record with the
// same key values, otherwise it goes to the first one. The caller must have settled any pending
// edit and tells the sources itself afterwards.
void TDbDataSet::Reload(bool keepPosition) {
  std::vector<TVariant> oldKey;
  std::vector<TField*> keys = KeyFields();
  int oldIndex = current_;
  if (keepPosition && current_ >= 0 && current_ < RecordCount()) {
    // Copied before the swap below empties rows_.
    for (TField* k : keys) oldKey.push_back(rows_[current_][k->Index()]);
  }
  std::vector<std::vector<TVariant>> previous;
  previous.swap(rows_);
  try {
    // No select to run means no rows, and the dataset stays open but empty.
    if (auto select = BuildSelect()) ReadRows(*select);
  } catch (...) {
    // Keep what was shown; nothing is lost by a failed re-read.
    rows_.swap(previous);
    throw;
  }
  ++dataVersion_;
  staleAfterCancel_ = false;
  current_ = rows_.empty() ? -1 : 0;
  if (keepPosition && !rows_.empty()) {
    int found = -1;
    // Without key fields there is nothing to recognise the record by, and the position alone
    // decides below.
    if (!oldKey.empty()) {
      for (int i = 0; i < RecordCount() && found < 0; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < keys.size() && same; ++k) {
          same = rows_[i][keys[k]->Index()] == oldKey[k];
        }
        if (same) found = i;
      }
    }
    // If the record is gone, the cursor stays near its old place: from index 7 with only 5 rows
    // left it goes to 4.
    current_ = found >= 0 ? found : std::clamp(oldIndex, 0, RecordCount() - 1);
  }
  bof_ = current_ <= 0;
  eof_ = rows_.empty();
}

void TDbDataSet::Refresh() {
  CheckActive("Refresh");
  CheckBrowseMode();
  NotifyBeforeMove();
  Reload(true);
  NotifyDataChanged(nullptr);
}

// The one place where plain navigation changes current_. Moving to the index it is already on only
// updates the end flags and tells nobody. Otherwise observers hear of the move before it happens,
// while the old record is still current, then again after it, and AfterScroll comes last.
void TDbDataSet::MoveTo(int index, bool bof, bool eof) {
  if (index == current_) {
    bof_ = bof;
    eof_ = eof;
    return;
  }
  NotifyBeforeMove();
  current_ = index;
  // Before anyone is told: a navigator asks at once whether it is at an end.
  bof_ = bof;
  eof_ = eof;
  NotifyRecordMoved();
  if (AfterScroll) AfterScroll(*this);
}

void TDbDataSet::First() {
  CheckActive("First");
  CheckBrowseMode();
  // An empty dataset has index -1 and is at both ends at once.
  MoveTo(rows_.empty() ? -1 : 0, true, rows_.empty());
}

// Reaching the last row does not set eof_; only a further call does. With three rows, starting on
// the first, the second call lands on the last with eof_ false and the third sets it, so a loop
// that runs until eof_ still handles the last row.
void TDbDataSet::Next() {
  CheckActive("Next");
  CheckBrowseMode();
  if (current_ + 1 < RecordCount()) {
    MoveTo(current_ + 1, false, false);
  } else {
    eof_ = true;
  }
}

void TDbDataSet::Prior() {
  CheckActive("Prior");
  CheckBrowseMode();
  // As in Next, bof_ is set by trying to go before the first row, not by arriving on it.
  if (current_ > 0) {
    MoveTo(current_ - 1, false, false);
  } else {
    bof_ = true;
  }
}

void TDbDataSet::Last() {
  CheckActive("Last");
  CheckBrowseMode();
  // Unlike arriving by Next, this sets eof_ at once. With no rows the index becomes -1.
  MoveTo(RecordCount() - 1, rows_.empty(), true);
}

void TDbDataSet::SetRecNo(int recNo) {
  CheckActive("SetRecNo");
  // Record numbers start at 1 and indexes at 0. Checking before CheckBrowseMode keeps a wrong
  // number from posting a pending edit.
  CheckListIndex(recNo - 1, RecordCount());
  CheckBrowseMode();
  // A post above may have re-read the rows.
  CheckListIndex(recNo - 1, RecordCount());
  MoveTo(recNo - 1, false, false);
}

void TDbDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  NotifyStateChanged();
}

void TDbDataSet::Insert() {
  CheckActive("Insert");
  CheckBrowseMode();
  // The new record takes the place of the current one, which moves down; the maximum turns the -1
  // of an empty dataset into 0.
  InsertAt(std::max(current_, 0));
}

void TDbDataSet::Append() {
  CheckActive("Append");
  CheckBrowseMode();
  InsertAt(RecordCount());
}

// Puts a placeholder row into rows_ and the values to be edited into buffer_. RecordCount
// therefore counts the new record before it is posted; Post overwrites the placeholder and Cancel
// removes it.
void TDbDataSet::InsertAt(int index) {
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  std::vector<TVariant> values(fields_.size());
  std::vector<bool> assigned(fields_.size(), false);
  // Run before anything is changed, so an exception here leaves the dataset as it was.
  InitNewRecord(values, assigned);
  NotifyBeforeMove();
  // Where Cancel returns to; -1 when there was no record.
  insertReturn_ = current_;
  // Limited only now, because observers of the move above may have changed the number of rows.
  index = std::clamp(index, 0, RecordCount());
  rows_.insert(rows_.begin() + index, values);
  current_ = index;
  buffer_ = std::move(values);
  assigned_ = std::move(assigned);
  modified_ = false;
  bof_ = eof_ = false;
  SetState(TDataSetState::dsInsert);
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
  // Runs in insert mode, so the handler can assign fields. What it assigns stays marked in
  // assigned_, but clearing modified_ afterwards means that CheckBrowseMode cancels a new record
  // nobody touched instead of posting it.
  if (OnNewRecord) {
    try {
      OnNewRecord(*this);
    } catch (...) {
      Cancel();
      throw;
    }
    // Defaults are not the user's change.
    modified_ = false;
  }
}

// Works on a copy: the row in rows_ keeps the values from before the edit, which Cancel falls back
// on and Post hands to WriteRecord.
void TDbDataSet::Edit() {
  CheckActive("Edit");
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  // There is no record to edit, so a new one is started and the state becomes dsInsert.
  if (rows_.empty()) {
    Append();
    return;
  }
  buffer_ = rows_[current_];
  assigned_.assign(fields_.size(), false);
  modified_ = false;
  SetState(TDataSetState::dsEdit);
}

// Stores into the buffer and marks the field as assigned before telling anyone, so observers and
// OnChange read the new value. Assigning a value equal to the old one counts as a change too.
void TDbDataSet::SetValueOfField(TField& field, TVariant value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
    field.Fail("the dataset is not in edit or insert mode");
  }
  if (field.ReadOnly()) field.Fail("the field is read-only");
  buffer_[field.Index()] = std::move(value);
  assigned_[field.Index()] = true;
  modified_ = true;
  NotifyDataChanged(&field);
  if (field.OnChange) field.OnChange(field);
}

// Any exception before the write has succeeded leaves the state and buffer_ as they are, so the
// user can correct the record and post again, or cancel.
void TDbDataSet::Post(TWriteCheck check) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
    Fail("Post: the dataset is not in edit or insert mode");
  }
  // Comes before the required check, so the handler can still fill in missing values.
  if (BeforePost) BeforePost(*this);
  for (TField* f : DataFields()) {
    // A read-only field is let through, because SetValueOfField would refuse the value asked for.
    if (f->Required() && buffer_[f->Index()].IsNull() && !f->ReadOnly()) {
      f->Refuse(TFieldProblem::fpRequired, {}, "a value is required");
    }
  }
  bool inserting = state_ == TDataSetState::dsInsert;
  // An edit that assigned nothing is not written; a new record is, even if it holds only defaults.
  if (inserting || modified_) {
    std::vector<TVariant> values = buffer_;
    try {
      // A null original marks an insert; for an edit, the row from before it is passed along.
      WriteRecord(values, assigned_, inserting ? nullptr : &rows_[current_], check);
    } catch (const EDatabaseConflict&) {
      // What this record shows from before the edit is known to be out of
      // date: dropping the edit must not bring it back as if it were stored.
      staleAfterCancel_ = true;
      throw;
    }
    // The row stays where it is; a new value in a sort or filter field takes effect only at the
    // next read.
    rows_[current_] = std::move(values);
    staleAfterCancel_ = false;
  }
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  ++dataVersion_;
  SetState(TDataSetState::dsBrowse);
  NotifyDataChanged(nullptr);
  if (AfterPost) AfterPost(*this);
}

// Does nothing outside edit and insert mode. After an edit the old values show again, because
// rows_ was never changed.
void TDbDataSet::Cancel() {
  if (state_ == TDataSetState::dsInsert) {
    rows_.erase(rows_.begin() + current_);
    // Appending from index 2 of 5 rows puts the placeholder at 5; cancelling removes it and
    // returns to 2.
    current_ = rows_.empty() ? -1 : std::clamp(insertReturn_, 0, RecordCount() - 1);
    eof_ = bof_ = rows_.empty();
  } else if (state_ != TDataSetState::dsEdit) {
    return;
  }
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
  // The flag is cleared before the re-read. Refresh finds the state already back at dsBrowse and
  // so does not come back here.
  if (std::exchange(staleAfterCancel_, false)) Refresh();
}

// Settles a pending edit before the cursor moves or the rows are replaced: with changes it is
// posted, without any it is cancelled. When Post raises, the exception passes through and the
// caller's move does not take place.
void TDbDataSet::CheckBrowseMode() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void TDbDataSet::Delete(TWriteCheck check) {
  CheckActive("Delete");
  if (state_ == TDataSetState::dsInsert) {
    // The new record exists only in memory, so cancelling is all there is to delete.
    Cancel();
    return;
  }
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  if (rows_.empty()) Fail("Delete: cannot perform this operation on an empty dataset");
  if (state_ == TDataSetState::dsEdit) Cancel();
  NotifyBeforeMove();
  // The database goes first: if this raises, the row stays in rows_.
  DeleteRecord(rows_[current_], check);
  rows_.erase(rows_.begin() + current_);
  ++dataVersion_;
  // The following record moves into the freed position; after deleting the last of 5, index 4, the
  // cursor goes to 3.
  current_ = rows_.empty() ? -1 : std::min(current_, RecordCount() - 1);
  eof_ = rows_.empty() || current_ == RecordCount() - 1;
  bof_ = current_ <= 0;
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

void TDbDataSet::SetFilter(std::u16string filter) {
  if (filter == filter_) return;
  // Only a filter in effect needs a new read; otherwise the text is stored and the parsed form
  // dropped, to be made from the new text when next needed.
  if (Active() && filtered_) {
    ApplyFilter(std::move(filter), true);
  } else {
    filter_ = std::move(filter);
    filterExpression_.reset();
  }
}

void TDbDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (Active()) {
    ApplyFilter(filter_, filtered);
  } else {
    filtered_ = filtered;
    filterExpression_.reset();
  }
}

void TDbDataSet::ApplyFilter(std::u16string filter, bool filtered) {
  // Settled before the filter changes, so a post that fails leaves the old filter in force.
  CheckBrowseMode();
  NotifyBeforeMove();
  std::u16string oldFilter = filter_;
  bool oldFiltered = filtered_;
  // Set aside to go back together with the old text if the reload fails; Reload itself brings back
  // the old rows.
  auto oldExpression = std::move(filterExpression_);
  filter_ = std::move(filter);
  filtered_ = filtered;
  try {
    Reload(false);
  } catch (...) {
    // A filter that cannot be applied changes nothing.
    filter_ = std::move(oldFilter);
    filtered_ = oldFiltered;
    filterExpression_ = std::move(oldExpression);
    throw;
  }
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

// Makes this dataset the detail of a master, replacing any earlier link; null only removes it. The
// callbacks hold a pointer to this dataset, so the subscription has to end before the dataset
// does, which the destructor sees to.
void TDbDataSet::AddDetailSource(TDataSource* masterSource, std::function<void()> masterChanged) {
  RemoveDetailSource();
  if (masterSource == nullptr) return;
  masterSource_ = masterSource;
  TDataSourceObserver o;
  // Runs while the master is still on its old record, so a pending detail edit is settled under
  // the record it belongs to.
  o.beforeRecordMove = [this] { CheckBrowseMode(); };
  o.recordMoved = masterChanged;
  o.dataChanged = [masterChanged](TField* field) {
    // A null field means that the whole record or row set may have changed; a change to a single
    // master field does not trigger masterChanged.
    if (field == nullptr) masterChanged();
  };
  // When the source goes first, the link is forgotten here, so that RemoveDetailSource does not
  // call into it later.
  o.detached = [this] {
    masterSource_ = nullptr;
    masterToken_ = 0;
  };
  masterToken_ = masterSource->Subscribe(std::move(o));
}

void TDbDataSet::RemoveDetailSource() {
  if (masterSource_ != nullptr) masterSource_->Unsubscribe(masterToken_);
  masterSource_ = nullptr;
  masterToken_ = 0;
}

template <typename F>
void TDbDataSet::NotifySources(F&& call) {
  // Over a copy: a callback may add or remove sources. The common case of a
  // single source needs no list for that (it moves on every record).
  if (dataSources_.size() == 1) {
    dataSources_.front()->Notify(call);
    return;
  }
  auto sources = dataSources_;
  for (TDataSource* s : sources) s->Notify(call);
}

// Pass the field after a single assignment, or null when any value or the whole set of rows may be
// different.
void TDbDataSet::NotifyDataChanged(TField* field) {
  NotifySources([field](TDataSourceObserver& o) {
    if (o.dataChanged) o.dataChanged(field);
  });
}

void TDbDataSet::NotifyRecordMoved() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.recordMoved) o.recordMoved();
  });
}

void TDbDataSet::NotifyStateChanged() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.stateChanged) o.stateChanged();
  });
}

// Has to be sent before current_ or the rows change, since detail datasets post their pending
// edits in answer to it.
void TDbDataSet::NotifyBeforeMove() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.beforeRecordMove) o.beforeRecordMove();
  });
}

}  // namespace marquill::platform
