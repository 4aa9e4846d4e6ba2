// A query read forward only, for one pass over more rows than should be held
// at once (an export of every slip): each row comes from the database as it
// is asked for and is dropped at the next. Several cursors may be open on one
// connection at the same time and are read in any interleaving.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marquill/data/DataSet.h"
#include "marquill/data/DbConnection.h"
#include "marquill/data/Value.h"

namespace marquill::platform {

class TRowReader;

class TDbCursor {
 public:
  // Rows PostgreSQL hands over per round trip unless SetBatchSize says otherwise.
  static constexpr int kDefaultBatchSize = 1000;

  // `shape` names the columns to read and how: each of its data fields takes
  // the result column of its name, decoded as that field's type, so that a
  // value reads exactly as that data set would read it. The cursor keeps a
  // reference to `shape` and its connection; both must outlive it.
  TDbCursor(std::u16string name, const TDbDataSet& shape);
  ~TDbCursor();
  TDbCursor(const TDbCursor&) = delete;
  TDbCursor& operator=(const TDbCursor&) = delete;

  // The rows fetched from PostgreSQL at a time (at least 1); takes effect at
  // the next Open. SQLite steps its statement a row at a time anyway.
  void SetBatchSize(int rows);
  int BatchSize() const { return batchSize_; }

  // Rows are read and decoded ahead on a thread of the cursor's own, up to
  // kReadAheadRows at a time, while the caller works on the rows before
  // them; takes effect at the next Open. On PostgreSQL only where the rows
  // are read through libpq (the driver's objects belong to the thread that
  // opened the connection): columns of the common types, see RowReader.cpp.
  // While such a cursor is open its connection is used by cursors only:
  // they take turns on it, anything else would not.
  static constexpr int kReadAheadRows = 1024;
  void SetReadAhead(bool on) { readAhead_ = on; }
  bool ReadAhead() const { return readAhead_; }

  // Runs one SELECT without parameters and stands on its first row (Eof when
  // there is none). The rows are read inside a read snapshot of the
  // connection, which the cursor begins (or joins) here and ends at Close:
  // every cursor open at once sees the same moment of the data. Raises
  // EDatabaseError, leaving the cursor closed.
  void Open(std::u16string_view sql);
  // Ends the reading; the current row is gone. Never raises.
  void Close() noexcept;
  bool Active() const { return reader_ != nullptr; }

  bool Eof() const { return eof_; }
  // Moves to the next row, reading it from the database (a new batch from
  // PostgreSQL when the last one is used up); Eof after the last.
  void Next();

  // The current row's value of a data field of the shape; null at Eof. A
  // stored value that cannot be read as the field's type raises
  // EStoredValueError here, when it is asked for: the pass goes on to the
  // next row, so that one bad row fails only what reads it.
  const TVariant& Value(const TField& field) const;
  // Its text, as TField::AsString gives it.
  std::u16string AsString(const TField& field) const { return Value(field).AsString(); }

  // The rows read from the database and held now, the current one included:
  // at most the batch size on PostgreSQL, at most one on SQLite (and at most
  // kReadAheadRows + 1 reading ahead).
  int RowsHeld() const;

 private:
  class TAhead;
  // A row as read: its values by shape field position, and the message of
  // each value that could not be read.
  struct TRow {
    std::vector<TVariant> values;
    std::vector<std::pair<int, std::string>> unreadable;
  };

  [[noreturn]] void Fail(const std::string& problem) const;
  void ReadRow();
  // Reads the next row from the reader into `row`; false at the end.
  bool ReadInto(TRow& row);
  // The connection's lock the cursors take turns under, taken.
  std::unique_lock<std::mutex> TakeTurn() const;

  std::u16string name_;
  const TDbDataSet* shape_;
  int batchSize_ = kDefaultBatchSize;
  std::unique_ptr<TRowReader> reader_;
  bool inSnapshot_ = false;
  std::vector<int> columns_;  // per shape field: result column, -1 for none
  TRow row_;
  bool eof_ = true;
  bool readAhead_ = false;
  std::unique_ptr<TAhead> ahead_;
};

}  // namespace marquill::platform
