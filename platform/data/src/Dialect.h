// Inside the data-access library only: everything in which the two database engines
// differ, one object per engine. The connection, the row readers and the value
// conversions ask the dialect instead of testing the engine themselves, so that a
// difference has one place and a third engine would be one more class.
#pragma once

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/data/DbConnection.h"
#include "marquill/data/Value.h"

namespace marquill::platform {

struct TDbConnectionImpl;

class TDbDialect {
 public:
  virtual ~TDbDialect() = default;
  // The dialect of an engine; one object each, alive for the whole program.
  static const TDbDialect& Of(TDbEngine engine);

  virtual TDbEngine Engine() const = 0;
  // The Qt SQL driver's name.
  virtual QString DriverName() const = 0;
  // Sets up the Qt connection for the setting before it opens; a read-only one changes
  // nothing in the database. Raises EDatabaseMissing when a read-only open finds no
  // database (nothing is created then).
  virtual void Configure(QSqlDatabase& db, const TDbSetting& setting, bool readOnly) const = 0;
  // What a session needs once the connection is open (waiting for locks, the schema,
  // read-only sessions); `where` begins the messages.
  virtual void StartSession(TDbConnectionImpl& impl, QSqlQuery& query, const std::string& where,
                            bool readOnly) const = 0;
  // Puts back the journal mode StartSession changed (TDbConnection::RestoreJournalMode).
  virtual void RestoreJournalMode(TDbConnectionImpl& impl, QSqlQuery& query) const = 0;
  // The statement that keeps other writers from `table` until the transaction ends; empty
  // where the write transaction holds the lock already.
  virtual std::u16string LockAgainstWriters(std::u16string_view table) const = 0;

  // Starts a transaction that writes: SQLite takes the write lock at once, so a writer
  // that must wait does so before it has read anything.
  virtual QString BeginTransaction() const = 0;
  // Starts a transaction that reads one moment of the data and writes nothing.
  virtual QString BeginReadSnapshot() const = 0;

  // Catalog lookups, each with its "?" placeholders in order: the table's name; the
  // column's table and name; the index's name and its table's. Names are passed through
  // FoldName first.
  virtual std::u16string TableExistsSql() const = 0;
  virtual std::u16string ColumnExistsSql() const = 0;
  virtual std::u16string IndexFieldsSql() const = 0;
  // A name as the catalog stores it (PostgreSQL folds unquoted names to lower case).
  virtual std::u16string FoldName(std::u16string_view name) const = 0;

  // How money is stored: the type of a null, and a value as it is bound.
  virtual QMetaType MoneyNullType() const = 0;
  virtual QVariant MoneyToStored(Currency value) const = 0;
  // Money as it was read; `bad` makes the error value that names the problem.
  virtual TVariant MoneyFromStored(const QVariant& stored,
                                   const std::function<TVariant(const char*)>& bad) const = 0;

  // The connection's transaction as the engine itself reports it.
  enum class TEngineState { esIdle, esInTransaction, esAborted, esBusy, esUnknown };
  virtual TEngineState TransactionState(const TDbConnectionImpl& impl) const = 0;
  // The texts of the statements that write and have started on the
  // connection without finishing. On SQLite a change made in autocommit
  // beside such a statement is committed only when it ends (a statement that
  // only reads holds nothing back: the change is committed when its own
  // statement ends).
  virtual std::vector<std::string> RunningWriters(const TDbConnectionImpl& impl) const = 0;

  // Whether a native error code says the database was locked by another program.
  virtual bool IsBusyError(int nativeCode) const = 0;
  // Whether rows can be read through the engine's own library on Qt's connection.
  virtual bool ReadsRowsDirectly() const = 0;
  // Whether a pass over rows that are not to be held at once needs a server-side cursor:
  // SQLite steps its statement row by row, while the PostgreSQL driver either takes the
  // whole result or, read forward only, loses the rest of it when another query runs.
  virtual bool NeedsServerCursor() const = 0;
  // The placeholder that compares a column with a value, a null equal to a null.
  virtual std::u16string_view NullSafeEquals() const = 0;
};

}  // namespace marquill::platform
