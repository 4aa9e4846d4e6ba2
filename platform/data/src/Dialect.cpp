// The SQLite and PostgreSQL dialects: catalog queries, transactions, money storage, errors.
#include "Dialect.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "DbInternal.h"
#include "marquill/data/SqlText.h"

namespace marquill::platform {

namespace {

// A file name as a SQLite URI ("file:" form): every byte but the plain ones
// percent-escaped, so that "?", "#" and "%" in a name stay part of it.
QString SqliteFileUri(const std::string& path, std::string_view query) {
  std::string uri = "file:";
  // "file://x" would name a host; an absolute path gets the empty one.
  if (!path.empty() && path[0] == '/') uri += "//";
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 15]);
    }
  }
  uri += '?';
  uri += query;
  return QString::fromLatin1(uri.data(), static_cast<qsizetype>(uri.size()));
}

// What a read-only open finds at the database's path, read through one
// descriptor opened without blocking (a FIFO would otherwise hang the open
// for ever) and checked before anything else reads it.
struct TSqliteFileFacts {
  bool wal = false;           // the header says write-ahead logging (versions 2)
  bool nobodyWrites = false;  // no writer can appear (see ReadOnlySqliteName)
  bool writable = false;      // this process may open it for writing
};

TSqliteFileFacts ReadSqliteFile(const TDbSetting& s) {
  namespace fs = std::filesystem;
  const fs::path file(s.path);
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      throw EDatabaseMissing("Cannot open the database " + s.display + ": no such database");
    }
    if (error == ELOOP) {
      throw EDatabaseError("Cannot open the database " + s.display +
                           ": it is a symbolic link loop (or a chain of links too long)");
    }
    throw EDatabaseError("Cannot open the database " + s.display + ": " + std::strerror(error));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw EDatabaseError("Cannot open the database " + s.display + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    throw EDatabaseError("Cannot open the database " + s.display + ": it is a folder");
  }
  if (!S_ISREG(st.st_mode)) {
    throw EDatabaseError("Cannot open the database " + s.display +
                         ": it is not a file (a FIFO, a socket or a device)");
  }
  TSqliteFileFacts facts;
  unsigned char header[20] = {};
  facts.wal = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
              header[18] == 2 && header[19] == 2;
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  struct stat dir {};
  struct statvfs fsInfo {};
  const bool readOnlyMount = ::fstatvfs(fd, &fsInfo) == 0 && (fsInfo.f_flag & ST_RDONLY) != 0;
  const bool noWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  const bool folderLocked =
      ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // Nobody can commit to a WAL database whose folder takes no -wal file, or
  // whose file nobody may write, or on a file system mounted read-only; nor
  // on one so full that no -wal could grow (until room is made).
  const bool full = ::fstatvfs(fd, &fsInfo) == 0 &&
                    static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize < (1u << 20);
  facts.nobodyWrites = readOnlyMount || noWriteBits || folderLocked || full;
  facts.writable = ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
  return facts;
}

// How a read-only open reaches a SQLite file. A WAL database is read
// through its -shm index, the one the writers share, so that a read
// transaction keeps one snapshot while others save. With a -wal file the
// index is there already and is shared. Without one, the reader's
// connection is opened for writing (and kept from writing, see
// StartSession): as the last connection to close it then removes the -wal
// and -shm files it made, leaving the folder as it found it. Only where no
// writer can appear (nobodyWrites) is the file read as immutable, without
// index or locks; where this process may not write the file, a read-only
// connection makes the index (and, as SQLite does, leaves it).
QString ReadOnlySqliteName(const TDbSetting& s, bool& writableConnection) {
  const TSqliteFileFacts facts = ReadSqliteFile(s);
  writableConnection = false;
  std::filesystem::path wal(s.path);
  wal += "-wal";
  std::error_code ec;
  if (!facts.wal || std::filesystem::exists(wal, ec)) return SqliteFileUri(s.path, "mode=ro");
  if (facts.nobodyWrites) return SqliteFileUri(s.path, "mode=ro&immutable=1");
  if (facts.writable) {
    writableConnection = true;
    return SqliteFileUri(s.path, "mode=rw");
  }
  return SqliteFileUri(s.path, "mode=ro");
}

class TSqliteDialect final : public TDbDialect {
 public:
  TDbEngine Engine() const override { return TDbEngine::deSQLite; }
  QString DriverName() const override { return QStringLiteral("QSQLITE"); }
  void Configure(QSqlDatabase& db, const TDbSetting& s, bool readOnly) const override {
    if (readOnly) {
      bool writable = false;
      db.setDatabaseName(ReadOnlySqliteName(s, writable));
      db.setConnectOptions(writable ? QStringLiteral("QSQLITE_OPEN_URI")
                                    : QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
      db.setDatabaseName(QString::fromStdString(s.path));
    }
  }
  void StartSession(TDbConnectionImpl& impl, QSqlQuery& q, const std::string& where,
                    bool readOnly) const override {
    // Wait for other writers rather than failing at once, and let readers go on while
    // one writes (WAL). The journal mode stays in the file.
    impl.ExecDirect(
        q, where, QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, impl.busyTimeoutMs)));
    impl.journalModeBefore.clear();
    if (!readOnly) {
      impl.ExecWaitingOutWriters(q, where, QStringLiteral("PRAGMA journal_mode"));
      const QString before = q.next() ? q.value(0).toString().toLower() : QString();
      q.finish();
      impl.ExecDirect(q, where, QStringLiteral("PRAGMA journal_mode = WAL"));
      if (before != QStringLiteral("wal")) impl.journalModeBefore = before;
    }
    // A reader's connection may be open for writing (see ReadOnlySqliteName):
    // SQLite itself then refuses every change.
    if (readOnly) impl.ExecDirect(q, where, QStringLiteral("PRAGMA query_only = ON"));
    impl.ExecWaitingOutWriters(q, where, QStringLiteral("SELECT count(*) FROM sqlite_master"));
  }
  void RestoreJournalMode(TDbConnectionImpl& impl, QSqlQuery& q) const override {
    // Only the modes a file keeps; what SQLite said before, never text
    // from elsewhere, goes into the statement.
    static const QStringList kept = {QStringLiteral("delete"), QStringLiteral("truncate"),
                                     QStringLiteral("persist")};
    if (!kept.contains(impl.journalModeBefore)) return;
    impl.ExecDirect(q, "RestoreJournalMode",
                    QStringLiteral("PRAGMA journal_mode = ") + impl.journalModeBefore);
    const QString now = q.next() ? q.value(0).toString().toLower() : QString();
    q.finish();
    if (now != impl.journalModeBefore) {
      throw EDatabaseError("RestoreJournalMode: the database " + impl.setting.display +
                           " stays in WAL mode (another program has it open)");
    }
    impl.journalModeBefore.clear();
  }
  std::u16string LockAgainstWriters(std::u16string_view) const override { return {}; }
  QString BeginTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
  // A deferred transaction takes no lock until it reads and, in WAL mode, never blocks a
  // writer.
  QString BeginReadSnapshot() const override { return QStringLiteral("BEGIN DEFERRED"); }
  std::u16string TableExistsSql() const override {
    return u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE";
  }
  std::u16string ColumnExistsSql() const override {
    return u"SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE";
  }
  std::u16string IndexFieldsSql() const override {
    return u"SELECT ii.name FROM sqlite_master m, pragma_index_info(m.name) ii "
           u"WHERE m.type = 'index' AND m.name = ? COLLATE NOCASE AND m.tbl_name = ? COLLATE "
           u"NOCASE ORDER BY ii.seqno";
  }
  std::u16string FoldName(std::u16string_view name) const override { return std::u16string(name); }
  // Ten-thousandths in an INTEGER.
  QMetaType MoneyNullType() const override { return QMetaType(QMetaType::LongLong); }
  QVariant MoneyToStored(Currency value) const override { return QVariant(qlonglong(value.Raw())); }
  TVariant MoneyFromStored(const QVariant& stored,
                           const std::function<TVariant(const char*)>& bad) const override {
    const int t = stored.metaType().id();
    const bool integral = t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::UInt ||
                          t == QMetaType::ULongLong || t == QMetaType::Short;
    if (integral) return TVariant(Currency::FromRaw(stored.toLongLong()));
    // A REAL here comes from another writer (as units, 1.5 for 1.5) or from an
    // overflowing product (SQLite falls back to floating point): it is taken when it is an
    // amount exactly, and refused rather than rounded otherwise.
    if (t == QMetaType::Double) {
      const double v = stored.toDouble();
      if (auto c = Currency::FromExactDouble(v)) return TVariant(*c);
      if (!Currency::FromDouble(v)) return bad("is out of range for money");
      return bad("is not an exact amount of money (more than four decimal places)");
    }
    bool ok = false;
    qlonglong v = stored.toLongLong(&ok);
    if (ok) return TVariant(Currency::FromRaw(v));
    return bad("is not stored as ten-thousandths");
  }
  TEngineState TransactionState(const TDbConnectionImpl& impl) const override {
    auto db = static_cast<sqlite3*>(impl.NativeHandle("sqlite3*"));
    if (db == nullptr) return TEngineState::esUnknown;
    return sqlite3_get_autocommit(db) != 0 ? TEngineState::esIdle : TEngineState::esInTransaction;
  }
  std::vector<std::string> RunningWriters(const TDbConnectionImpl& impl) const override {
    std::vector<std::string> texts;
    auto db = static_cast<sqlite3*>(impl.NativeHandle("sqlite3*"));
    if (db == nullptr) return texts;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st != nullptr;
         st = sqlite3_next_stmt(db, st)) {
      // SQLite commits an autocommit change once no other statement that
      // writes is running; readers (a grid's query not yet read to its end)
      // do not hold it back.
      if (sqlite3_stmt_busy(st) == 0 || sqlite3_stmt_readonly(st) != 0) continue;
      const char* sql = sqlite3_sql(st);
      texts.emplace_back(sql != nullptr ? sql : "");
    }
    return texts;
  }
  // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
  bool IsBusyError(int nativeCode) const override {
    return nativeCode >= 0 && ((nativeCode & 0xFF) == 5 || (nativeCode & 0xFF) == 6);
  }
  bool ReadsRowsDirectly() const override { return true; }
  bool NeedsServerCursor() const override { return false; }
  std::u16string_view NullSafeEquals() const override { return u" IS ?"; }
};

class TPostgresDialect final : public TDbDialect {
 public:
  TDbEngine Engine() const override { return TDbEngine::dePostgreSQL; }
  QString DriverName() const override { return QStringLiteral("QPSQL"); }
  void Configure(QSqlDatabase& db, const TDbSetting& s, bool) const override {
    db.setHostName(QString::fromStdString(s.host));
    db.setPort(s.port);
    if (!s.user.empty()) db.setUserName(QString::fromStdString(s.user));
    if (!s.database.empty()) db.setDatabaseName(QString::fromStdString(s.database));
    // No password is ever set here: the client library reads PGPASSWORD or ~/.pgpass by
    // itself.
    QStringList options;
    if (!s.sslMode.empty()) options << QString::fromStdString("sslmode=" + s.sslMode);
    if (s.connectTimeout > 0) options << QStringLiteral("connect_timeout=%1").arg(s.connectTimeout);
    db.setConnectOptions(options.join(';'));
  }
  // The journal is the server's.
  void RestoreJournalMode(TDbConnectionImpl&, QSqlQuery&) const override {}
  void StartSession(TDbConnectionImpl& impl, QSqlQuery& q, const std::string& where,
                    bool readOnly) const override {
    const TDbSetting& s = impl.setting;
    // Notices (such as "already exists, skipping") would go to standard error; warnings
    // and errors still come back as errors.
    impl.ExecDirect(q, where, QStringLiteral("SET client_min_messages TO warning"));
    // The server itself then refuses every write of this session.
    if (readOnly) {
      impl.ExecDirect(q, where,
                      QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    }
    if (s.schema.empty()) return;
    // The name is checked to be plain lower-case letters, digits and "_".
    QString schema = QString::fromStdString(s.schema);
    impl.Prepare(q, where, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"));
    impl.Execute(q, where, {QVariant(schema)});
    bool exists = q.next();
    q.finish();
    if (!exists && readOnly) {
      throw EDatabaseMissing(where + ": the schema " + s.schema + " does not exist");
    }
    if (!exists) impl.ExecDirect(q, where, "CREATE SCHEMA IF NOT EXISTS " + schema);
    impl.ExecDirect(q, where, "SET search_path TO " + schema);
  }
  std::u16string LockAgainstWriters(std::u16string_view table) const override {
    return u"LOCK TABLE " + std::u16string(table) + u" IN SHARE MODE";
  }
  QString BeginTransaction() const override { return QStringLiteral("BEGIN"); }
  // One snapshot for every statement of the transaction.
  QString BeginReadSnapshot() const override {
    return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  }
  std::u16string TableExistsSql() const override {
    return u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
           u"AND table_name = ?";
  }
  std::u16string ColumnExistsSql() const override {
    return u"SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
           u"AND table_name = ? AND column_name = ?";
  }
  std::u16string IndexFieldsSql() const override {
    return u"SELECT a.attname FROM pg_class ic "
           u"JOIN pg_index i ON i.indexrelid = ic.oid "
           u"JOIN pg_class tc ON tc.oid = i.indrelid "
           u"JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
           u"WHERE ic.relname = ? AND tc.relname = ? "
           u"AND ic.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
           u"current_schema()) "
           u"ORDER BY array_position(i.indkey::int2[], a.attnum)";
  }
  std::u16string FoldName(std::u16string_view name) const override { return FoldCase(name); }
  // NUMERIC(19,4), bound as its exact decimal text.
  QMetaType MoneyNullType() const override { return QMetaType(QMetaType::QString); }
  QVariant MoneyToStored(Currency value) const override {
    return QVariant(QString::fromStdString(value.ToAscii()));
  }
  TVariant MoneyFromStored(const QVariant& stored,
                           const std::function<TVariant(const char*)>& bad) const override {
    std::string reason;
    const QString text = stored.toString();
    auto c = Currency::Parse(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())),
                             &reason);
    if (!c) return bad(reason.c_str());
    return TVariant(*c);
  }
  TEngineState TransactionState(const TDbConnectionImpl& impl) const override {
    auto pg = static_cast<PGconn*>(impl.NativeHandle("pg_conn*"));
    if (pg == nullptr) return TEngineState::esUnknown;
    if (PQtransactionStatus(pg) == PQTRANS_ACTIVE) {
      // The driver reads a forward-only result a row at a time and leaves
      // the end of one it has finished on the wire until the next statement
      // (the server's statement has ended). Taken here as that next
      // statement would take it, so that the state behind it shows.
      while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
    }
    switch (PQtransactionStatus(pg)) {
      case PQTRANS_IDLE:
        return TEngineState::esIdle;
      case PQTRANS_INTRANS:
        return TEngineState::esInTransaction;
      case PQTRANS_INERROR:
        return TEngineState::esAborted;
      case PQTRANS_ACTIVE:
        return TEngineState::esBusy;
      default:
        return TEngineState::esUnknown;
    }
  }
  // A statement the server is still working on shows as esBusy instead.
  std::vector<std::string> RunningWriters(const TDbConnectionImpl&) const override { return {}; }
  bool IsBusyError(int) const override { return false; }
  bool ReadsRowsDirectly() const override { return false; }
  bool NeedsServerCursor() const override { return true; }
  std::u16string_view NullSafeEquals() const override { return u" IS NOT DISTINCT FROM ?"; }
};

}  // namespace

const TDbDialect& TDbDialect::Of(TDbEngine engine) {
  static const TSqliteDialect sqlite;
  static const TPostgresDialect postgres;
  if (engine == TDbEngine::deSQLite) return sqlite;
  return postgres;
}

}  // namespace marquill::platform
