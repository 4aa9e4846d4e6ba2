// Inside the data-access library only: a prepared SELECT that datasets run
// again and again (a detail query runs once for every move of its master).
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

#include "DbInternal.h"

namespace marquill::platform {

class TRowReader {
 public:
  virtual ~TRowReader() = default;

  // Binds `values` (in their stored form, see TDbConnectionImpl::Encode) by
  // position and runs the statement; raises EDatabaseError.
  virtual void Execute(const std::vector<QVariant>& values) = 0;
  // The result's columns, known after the first Execute.
  virtual int ColumnCount() = 0;
  virtual std::u16string ColumnName(int column) = 0;
  // Moves to the next row; false after the last.
  virtual bool Next() = 0;
  // The current row's value in `column`, read as `field`'s type; raises
  // EDatabaseError for a stored value that is not of that type.
  virtual TVariant Value(int column, const TField& field) = 0;
  // Ends the run, so that SQLite's read snapshot is released.
  virtual void Finish() = 0;
  // The rows read from the engine and held by this reader now, the current one included.
  virtual int RowsHeld() const = 0;
  // Whether, after Execute, it may be read on a thread other than the one that opened the
  // connection (through the engine's library, not the driver), one thread at a time.
  virtual bool ReadsOnAnyThread() const { return false; }
  // Finishes the run because the transaction it reads in is ending; Next
  // then raises instead of ending early as if the rows were all read.
  void Cut() {
    Finish();
    cut_ = true;
  }

 protected:
  bool cut_ = false;
};

// The result column named `name` (as SameName compares), or -1; the columns
// are known after the first Execute.
int ColumnNamed(TRowReader& reader, std::u16string_view name);

// A reader for `sql` (placeholders "?") on the connection. SQLite files are
// read through the SQLite library directly, which spares every value a trip
// through the driver's row cache; PostgreSQL goes through Qt SQL.
std::unique_ptr<TRowReader> PrepareRowReader(TDbConnectionImpl& impl, std::string context,
                                             const QString& sql);

// A reader for one pass over `sql` (no placeholders) that holds at most `batchRows` rows
// at a time and may be read interleaved with other readers and statements on the same
// connection. On PostgreSQL it reads through a server-side cursor, so the connection
// must be in a transaction from Execute until Finish.
std::unique_ptr<TRowReader> PrepareCursorReader(TDbConnectionImpl& impl, std::string context,
                                                const QString& sql, int batchRows);

}  // namespace marquill::platform
