// The connection to the slip database: one SQLite file, or a PostgreSQL
// server for shared use, chosen by a setting text.
#pragma once

#include <memory>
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
  // second writer waits at the start rather than failing midway.
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return inTransaction_; }

  // One consistent view for a run of reads, such as an export that queries
  // every slip: until EndReadSnapshot each read sees the data as committed
  // when the first of them ran, whatever other programs commit meanwhile
  // (they are not held up). Writing through this connection is refused in
  // the meantime. Inside a transaction the reads see that transaction and
  // nothing more is done; snapshots nest.
  void BeginReadSnapshot();
  void EndReadSnapshot();
  bool InReadSnapshot() const { return snapshotDepth_ > 0; }
  // Raises EDatabaseError naming `operation` while a read snapshot runs or
  // when the connection is read-only.
  void CheckWritable(const std::string& operation) const;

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

  std::u16string connectionString_;
  int busyTimeoutMs_ = 5000;
  bool readOnly_ = false;
  bool inTransaction_ = false;
  int snapshotDepth_ = 0;
  bool snapshotOpen_ = false;  // this connection began the snapshot's transaction
  std::unique_ptr<TDbConnectionImpl> impl_;
  std::vector<TDbDataSet*> dataSets_;
};

// A read snapshot for the lifetime of a scope (or until End).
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
