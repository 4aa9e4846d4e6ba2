// The connection to the slip database: one SQLite file, or a PostgreSQL
// server for shared use, chosen by a setting text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/data/Value.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

// Any failure of the database or of a dataset operation. The message names
// the dataset and field where there is one.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A value stored in the database cannot be read as its field's type (a date
// that does not exist, an amount that is not exact). The message names the
// dataset, the field and the stored value; the rest of the data reads.
class EStoredValueError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The SQLite file stayed locked by another writer for the whole busy timeout.
class EDatabaseBusy : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The database named by the setting does not exist (a read-only open never
// creates one).
class EDatabaseMissing : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

enum class TDbEngine { deSQLite, dePostgreSQL };

// The parsed form of a database setting: a file path, or
// postgresql://[user@]host[:port][/dbname][?schema=NAME&sslmode=MODE&connect_timeout=S].
// A password is refused: it comes from PGPASSWORD or ~/.pgpass only.
struct TDbSetting {
  TDbEngine engine = TDbEngine::deSQLite;
  std::string path;  // SQLite file, UTF-8
  std::string host, user, database, schema, sslMode;
  int port = 5432;
  int connectTimeout = 0;  // seconds; 0 leaves the library's default
  // The setting as it may be shown to a user.
  std::string display;
};

// Parses a setting; raises EDatabaseError with the reason. The message never
// repeats a password.
TDbSetting ParseDbSetting(std::u16string_view setting);

// Receives the failures the data layer cannot raise, such as a read snapshot's
// end that failed in a destructor (UTF-8). The application shows them as any
// other error; without a reporter they go to standard error. Returns the
// previous reporter.
using TDbFailureReporter = std::function<void(const std::string& message)>;
TDbFailureReporter SetDbFailureReporter(TDbFailureReporter reporter);
void ReportDbFailure(const std::string& message);

class TDbDataSet;
struct TDbConnectionImpl;

class TDbConnection {
 public:
  TDbConnection();
  ~TDbConnection();
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // A file path or a postgresql:// URL. Takes effect at the next Open.
  void SetConnectionString(std::u16string setting);
  const std::u16string& ConnectionString() const { return connectionString_; }
  // How long a SQLite writer waits for a file locked by another program
  // before it gives up with EDatabaseBusy.
  void SetBusyTimeout(int milliseconds) { busyTimeoutMs_ = milliseconds; }
  int BusyTimeout() const { return busyTimeoutMs_; }

  // A read-only connection never changes the database or what lies around
  // it: a missing SQLite file is EDatabaseMissing instead of a new file, the
  // journal mode stays as it is, no -wal or -shm file is made, a missing
  // PostgreSQL schema is an error instead of being created, and the server
  // refuses every write of the session. Takes effect at the next Open.
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool ReadOnly() const { return readOnly_; }

  // Opens the database (unless read-only, a missing SQLite file is created).
  // Raises EDatabaseError, leaving the connection closed.
  void Open();
  // Closes every dataset of this connection, then the connection. Raises
  // the first failure of saving a detail's pending record once everything
  // is closed.
  void Close();
  bool Connected() const;
  // A SQLite file this connection opened for writing is switched to WAL
  // (which stays in the file); this puts back the journal mode it had
  // before, for an opener whose first changes failed and that should leave
  // the file as it found it. Nothing on PostgreSQL or where the file was in
  // WAL already. Raises EDatabaseError when SQLite refuses (another
  // connection has the file open in WAL mode).
  void RestoreJournalMode();
  TDbEngine Engine() const;
  // The setting as it may be shown (file path or URL, never a password).
  std::string DisplayName() const;

  // Runs a statement with values bound to its placeholders (":name" or "?",
  // in order of appearance); returns the rows affected.
  int ExecSQL(std::u16string_view sql, const std::vector<TVariant>& params = {});
  // Runs a query and returns its rows, each value as the driver gave it
  // (integers, floats, texts, null).
  std::vector<std::vector<TVariant>> SelectRows(std::u16string_view sql,
                                                const std::vector<TVariant>& params = {});

  // A transaction; on SQLite it takes the write lock at once, so that a
  // second writer waits at the start rather than failing midway. The state
  // changes only once the engine has confirmed it: a COMMIT that fails
  // leaves the transaction running for RollbackTrans (unless the engine
  // ended it itself), and a ROLLBACK that fails leaves the connection
  // Broken. Every query still running on the connection is finished first.
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  // The transaction begun by BeginTrans is running.
  bool InTransaction() const { return inTransaction_; }
  // What the engine itself says: the connection is inside a transaction, the
  // program's or any other (sqlite3_get_autocommit, PQtransactionStatus).
  bool EngineInTransaction() const;
  // A transaction could not be ended (its COMMIT or ROLLBACK failed and the
  // engine is still inside it, or may be): every statement is refused,
  // naming why, until Recover or a new Open. Nothing is then written into a
  // transaction that would be lost when the connection closes.
  bool Broken() const { return !broken_.empty(); }
  const std::string& BrokenReason() const { return broken_; }
  // Ends whatever transaction the engine holds (ROLLBACK: no write of the
  // program's went into one it did not open, as they are refused, and the
  // program's own one failed) and clears the broken mark. Raises
  // EDatabaseError when the engine is still inside a transaction afterwards.
  void Recover();

  // One consistent view for a run of reads, such as an export that queries
  // every slip: until EndReadSnapshot each read sees the data as committed
  // when the first of them ran, whatever other programs commit meanwhile
  // (they are not held up). Writing through this connection is refused in
  // the meantime. Inside a transaction the reads see that transaction and
  // nothing more is done; snapshots nest. When the COMMIT that ends the
  // outermost one fails, it is rolled back instead (nothing was written in
  // it, so nothing is lost) and the failure is raised all the same; when
  // that fails too, the connection is Broken.
  void BeginReadSnapshot();
  void EndReadSnapshot();
  bool InReadSnapshot() const { return snapshotDepth_ > 0; }
  // Raises EDatabaseError naming `operation` while a read snapshot runs,
  // when the connection is read-only or broken, and when the engine's state
  // is not the program's: inside a transaction the program did not open
  // (whatever would be written there is lost when the connection closes),
  // out of the program's transaction, or (SQLite) a statement that writes
  // still running on the connection, which keeps a change from being
  // committed until it ends (a query that only reads does not).
  void CheckWritable(const std::string& operation) const;
  // Raises EDatabaseError naming `operation` when the connection is broken.
  void CheckUsable(const std::string& operation) const;
  // After a write outside the program's transaction: raises EDatabaseError
  // (and marks the connection broken) unless the engine is out of any
  // transaction, which is when the change is committed.
  void CheckCommitted(const std::string& operation);

  // For the tests of the failure paths: asked before this connection sends
  // each COMMIT or ROLLBACK (with that text). A message it returns makes the
  // statement fail with it instead of being sent, as when the engine refuses
  // it, so the engine stays inside the transaction.
  using TEndFault = std::function<std::optional<std::string>(std::string_view statement)>;
  void SetTransactionEndFault(TEndFault fault) { endFault_ = std::move(fault); }

  bool TableExists(std::u16string_view table);
  // Inside a transaction: keeps other writers from `table` until it ends (SQLite's write
  // transaction holds its lock already).
  void LockAgainstWriters(std::u16string_view table);
  // Whether the table has the column (names compared as the engine compares them).
  bool ColumnExists(std::u16string_view table, std::u16string_view column);
  // The fields of a named index on a table, in index order; empty when the
  // index does not exist.
  std::vector<std::u16string> IndexFields(std::u16string_view table, std::u16string_view index);

  // For datasets of this library.
  TDbConnectionImpl& Impl();
  void Attach(TDbDataSet* dataSet);
  void Detach(TDbDataSet* dataSet);

 private:
  void CheckConnected(const char* operation) const;
  void CloseConnection();
  // Sends COMMIT or ROLLBACK (unless the test fault refuses it).
  void SendEnd(const char* context, const char* statement);
  // Finishes every query still running on the connection.
  void FinishRunning();
  // SQLite: takes the snapshot's read lock now, waiting out other programs' writes.
  void TakeSnapshotLock();
  // The checks of the engine's state before a write (see CheckWritable).
  void CheckEngineAllowsWrite(const std::string& operation) const;

  std::u16string connectionString_;
  int busyTimeoutMs_ = 5000;
  bool readOnly_ = false;
  bool inTransaction_ = false;
  int snapshotDepth_ = 0;
  bool snapshotOpen_ = false;  // this connection began the snapshot's transaction
  std::string broken_;         // why the connection is broken; empty when it is not
  TEndFault endFault_;
  std::unique_ptr<TDbConnectionImpl> impl_;
  std::vector<TDbDataSet*> dataSets_;
};

// A read snapshot for the lifetime of a scope (or until End, which raises
// what ending it raised; the destructor reports it through
// ReportDbFailure).
class TDbReadSnapshot {
 public:
  explicit TDbReadSnapshot(TDbConnection& connection) : connection_(&connection) {
    connection_->BeginReadSnapshot();
  }
  ~TDbReadSnapshot();
  TDbReadSnapshot(const TDbReadSnapshot&) = delete;
  TDbReadSnapshot& operator=(const TDbReadSnapshot&) = delete;
  void End();

 private:
  TDbConnection* connection_;
};

}  // namespace marquill::platform
