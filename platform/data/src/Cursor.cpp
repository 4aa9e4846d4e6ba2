// TDbCursor: one forward pass over a query, a row (or a fetched batch) at a time.
#include "marquill/data/Cursor.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include "DataSetInternal.h"
#include "DbInternal.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"
#include "marquill/platform/WorkerThread.h"

namespace marquill::platform {

using namespace internal;

// The rows read ahead: batches of decoded rows the thread fills and the
// cursor takes in order. The thread stops at the end, at a failure (handed
// over after the rows before it) or when the cursor closes.
class TDbCursor::TAhead {
 public:
  static constexpr std::size_t kBatchRows = 256;
  // Waiting, besides the one the cursor takes rows from.
  static constexpr std::size_t kBatches = TDbCursor::kReadAheadRows / kBatchRows - 1;

  explicit TAhead(TDbCursor& cursor)
      : cursor_(cursor), thread_(StartWorkerThread([this] { Run(); })) {}
  ~TAhead() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  TAhead(const TAhead&) = delete;
  TAhead& operator=(const TAhead&) = delete;

  // Moves the next row into `row`; false at the end. Raises what reading it
  // raised.
  bool Take(TRow& row) {
    if (taken_ == current_.size()) {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return !batches_.empty() || ended_; });
      if (batches_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
      }
      // The batch read goes back to the thread, which fills it again: what
      // a thread allocated is freed by that thread, not by this one taking
      // the other's allocator lock for every string of every row.
      if (!current_.empty()) spent_.push_back(std::move(current_));
      current_ = std::move(batches_.front());
      batches_.pop_front();
      taken_ = 0;
      hold.unlock();
      changed_.notify_all();
    }
    // The row read before goes into the batch in exchange, to go back with it.
    std::swap(row, current_[taken_++]);
    return true;
  }

  int RowsHeld() {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t held = current_.size() - taken_;
    for (const auto& batch : batches_) held += batch.size();
    return static_cast<int>(held);
  }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return stop_ || batches_.size() < kBatches; });
        if (stop_) return;
      }
      std::vector<TRow> batch = Spent();
      batch.reserve(kBatchRows);
      std::size_t filled = 0;
      bool more = true;
      std::exception_ptr failure;
      try {
        const std::unique_lock<std::mutex> turn = cursor_.TakeTurn();
        while (filled < kBatchRows) {
          if (filled == batch.size()) {
            batch.push_back(TRow{std::vector<TVariant>(cursor_.columns_.size()), {}});
          }
          more = cursor_.ReadInto(batch[filled]);
          if (!more) break;
          ++filled;
        }
      } catch (...) {
        failure = std::current_exception();
        more = false;
      }
      batch.resize(filled);
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (!batch.empty()) batches_.push_back(std::move(batch));
        if (!more) {
          ended_ = true;
          failure_ = failure;
        }
      }
      changed_.notify_all();
      if (!more) return;
    }
  }

  // A batch the cursor is done with, to be filled again, or none.
  std::vector<TRow> Spent() {
    std::lock_guard<std::mutex> hold(lock_);
    if (spent_.empty()) return {};
    std::vector<TRow> batch = std::move(spent_.back());
    spent_.pop_back();
    return batch;
  }

  TDbCursor& cursor_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<TRow>> batches_;
  std::vector<std::vector<TRow>> spent_;
  bool ended_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  // The cursor's own: the batch it takes rows from.
  std::vector<TRow> current_;
  std::size_t taken_ = 0;
  std::thread thread_;  // last: it starts once the rest is there
};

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
  std::unique_lock<std::mutex> turn = TakeTurn();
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
    row_.values.assign(columns_.size(), TVariant());
    row_.unreadable.clear();
    eof_ = !ReadInto(row_);
    if (!eof_ && readAhead_ && reader_->ReadsOnAnyThread()) {
      ahead_ = std::make_unique<TAhead>(*this);
    }
  } catch (...) {
    if (turn.owns_lock()) turn.unlock();
    Close();
    throw;
  }
}

std::unique_lock<std::mutex> TDbCursor::TakeTurn() const {
  TDbConnection* connection = shape_->Connection();
  if (connection == nullptr) return {};
  return std::unique_lock<std::mutex>(connection->Impl().cursorTurns);
}

void TDbCursor::Close() noexcept {
  eof_ = true;
  row_.values.clear();
  row_.unreadable.clear();
  ahead_.reset();
  if (reader_) {
    const std::unique_lock<std::mutex> turn = TakeTurn();
    try {
      reader_->Finish();
    } catch (const EDatabaseError&) {
      // A failed transaction has ended the cursor with it.
    }
    reader_.reset();
  }
  // Out of turn: ending the snapshot finishes whatever still runs on the
  // connection, taking the turn for it.
  if (inSnapshot_) {
    inSnapshot_ = false;
    try {
      shape_->Connection()->EndReadSnapshot();
    } catch (const std::exception& e) {
      // The rows are read; what went wrong in ending the snapshot is told,
      // and a connection left inside its transaction refuses the next
      // statement.
      ReportDbFailure(e.what());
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
  bool more = false;
  if (ahead_ != nullptr) {
    more = ahead_->Take(row_);
  } else {
    const std::unique_lock<std::mutex> turn = TakeTurn();
    more = ReadInto(row_);
  }
  eof_ = !more;
  if (eof_) {
    for (TVariant& v : row_.values) v = TVariant();
    row_.unreadable.clear();
  }
}

bool TDbCursor::ReadInto(TRow& row) {
  if (!reader_->Next()) return false;
  row.unreadable.clear();  // a row filled again keeps nothing of the last
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    row.values[i] = TVariant();
    if (columns_[i] < 0) continue;
    try {
      row.values[i] = reader_->Value(columns_[i], shape_->Fields(static_cast<int>(i)));
    } catch (const EStoredValueError& e) {
      // Told when the value is asked for; the rows after it still read.
      row.unreadable.emplace_back(static_cast<int>(i), e.what());
    }
  }
  return true;
}

const TVariant& TDbCursor::Value(const TField& field) const {
  if (&field.DataSet() != shape_) {
    Fail("field " + Quoted(field.FieldName()) + " is not one of " + Quoted(shape_->Name()));
  }
  const auto index = static_cast<std::size_t>(field.Index());
  if (eof_ || index >= row_.values.size()) {
    static const TVariant null;
    return null;
  }
  for (const auto& [position, problem] : row_.unreadable) {
    if (position == field.Index()) throw EStoredValueError(problem);
  }
  return row_.values[index];
}

int TDbCursor::RowsHeld() const {
  if (!reader_) return 0;
  const std::unique_lock<std::mutex> turn = TakeTurn();
  return reader_->RowsHeld() + (ahead_ != nullptr ? ahead_->RowsHeld() : 0);
}

}  // namespace marquill::platform
