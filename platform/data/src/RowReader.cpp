// Prepared SELECT statements run again and again: through SQLite directly or Qt SQL.
#include "RowReader.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <string_view>

#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

[[noreturn]] void Ended(const TDbConnectionImpl& impl, const std::string& context) {
  impl.Throw(context,
             "the transaction these rows were read in has ended; the rest of them is not read", -1);
}

// ---- Through Qt SQL ----------------------------------------------------------

class TQtRowReader final : public TRowReader {
 public:
  TQtRowReader(TDbConnectionImpl& impl, std::string context, const QString& sql)
      : impl_(&impl), context_(std::move(context)), query_(impl.db) {
    query_.setForwardOnly(true);
    query_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    impl_->Prepare(query_, context_, sql);
  }

  ~TQtRowReader() override { impl_->Finished(this); }
  TQtRowReader(const TQtRowReader&) = delete;
  TQtRowReader& operator=(const TQtRowReader&) = delete;

  void Execute(const std::vector<QVariant>& values) override {
    cut_ = false;
    impl_->Execute(query_, context_, values);
    impl_->Started(this);
    record_ = query_.record();
  }
  int ColumnCount() override { return record_.count(); }
  std::u16string ColumnName(int column) override { return FromQString(record_.fieldName(column)); }
  bool Next() override {
    if (cut_) Ended(*impl_, context_);
    return query_.next();
  }
  TVariant Value(int column, const TField& field) override {
    return impl_->Decode(query_.value(column), field);
  }
  void Finish() override {
    query_.finish();
    impl_->Finished(this);
  }
  // Forward only, the driver holds the current row alone.
  int RowsHeld() const override { return query_.isValid() ? 1 : 0; }

 private:
  TDbConnectionImpl* impl_;
  std::string context_;
  QSqlQuery query_;
  QSqlRecord record_;
};

// ---- Through a server-side cursor ----------------------------------------------------

// The PostgreSQL column types a cursor's batches are read in straight from libpq (their
// object identifiers are fixed in the server's catalog). A result with a column of any
// other type is read through the driver, which knows them all.
constexpr Oid kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25, kBpcharOid = 1042,
              kVarcharOid = 1043, kDateOid = 1082, kTimestampOid = 1114, kNumericOid = 1700;

bool ReadStraight(Oid type) {
  switch (type) {
    case kInt8Oid:
    case kInt2Oid:
    case kInt4Oid:
    case kTextOid:
    case kBpcharOid:
    case kVarcharOid:
    case kDateOid:
    case kTimestampOid:
    case kNumericOid:
      return true;
    default:
      return false;
  }
}

struct TPgResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

// DECLARE ... NO SCROLL CURSOR, then FETCH a batch at a time. Each batch is read whole
// (not forward only): the driver's forward-only mode keeps the rest of a result on the
// wire, and the next statement on the connection, such as another cursor's FETCH,
// throws it away. A whole batch is all this reader holds.
//
// Where the connection's libpq handle is at hand and every column is of a type listed
// above, the batches are fetched and their texts decoded here, as the driver would
// decode them, without a QVariant and a QString per value: that was most of a
// PostgreSQL export's reading. Such a reader also needs no Qt object of the thread that
// opened the connection, so that a cursor may read it ahead on a thread of its own.
class TPgCursorReader final : public TRowReader {
 public:
  TPgCursorReader(TDbConnectionImpl& impl, std::string context, const QString& sql, int batchRows)
      : impl_(&impl),
        context_(std::move(context)),
        sql_(sql),
        pg_(static_cast<PGconn*>(impl.NativeHandle("pg_conn*"))),
        query_(impl.db) {
    static std::atomic<unsigned> cursors{0};
    name_ = QStringLiteral("marquill_cursor_%1").arg(++cursors);
    fetchSql_ = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(batchRows).arg(name_);
    fetchSqlUtf8_ = fetchSql_.toStdString();
    batchRows_ = batchRows;
    query_.setForwardOnly(false);
    query_.setNumericalPrecisionPolicy(QSql::HighPrecision);
  }
  ~TPgCursorReader() override {
    try {
      Finish();
    } catch (const EDatabaseError&) {
      // The transaction has failed, and the cursor ends with it.
    }
    impl_->Finished(this);
  }
  TPgCursorReader(const TPgCursorReader&) = delete;
  TPgCursorReader& operator=(const TPgCursorReader&) = delete;

  void Execute(const std::vector<QVariant>& values) override {
    if (!values.empty()) impl_->Throw(context_, "a cursor takes no parameters", -1);
    Finish();
    cut_ = false;
    QSqlQuery declare(impl_->db);
    impl_->ExecDirect(declare, context_,
                      QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(name_) + sql_);
    declared_ = true;
    impl_->Started(this);
    straight_ = DescribeStraight();
    Fetch();
  }
  int ColumnCount() override {
    return straight_ ? static_cast<int>(names_.size()) : record_.count();
  }
  std::u16string ColumnName(int column) override {
    if (straight_) return names_.at(static_cast<std::size_t>(column));
    return FromQString(record_.fieldName(column));
  }
  bool Next() override {
    if (cut_) Ended(*impl_, context_);
    if (!declared_) return false;
    if (NextInBatch()) return true;
    // A short batch was the last one.
    if (held_ < batchRows_) {
      Release();
      return false;
    }
    Fetch();
    if (NextInBatch()) return true;
    Release();
    return false;
  }
  TVariant Value(int column, const TField& field) override {
    if (!straight_) return impl_->Decode(query_.value(column), field);
    return StraightValue(column, field);
  }
  void Finish() override {
    if (!declared_) return;
    Release();
    declared_ = false;
    impl_->Finished(this);
    if (straight_) {
      // Not through the driver: this may be a reading thread's call.
      Run("CLOSE " + name_.toStdString());
      return;
    }
    QSqlQuery close(impl_->db);
    impl_->ExecDirect(close, context_, QStringLiteral("CLOSE ") + name_);
  }
  int RowsHeld() const override { return held_; }
  bool ReadsOnAnyThread() const override { return straight_; }

 private:
  // Whether the cursor's columns are all of types read straight, asked of the server
  // (the cursor is a portal); their names are kept as the driver reports them.
  bool DescribeStraight() {
    names_.clear();
    types_.clear();
    if (pg_ == nullptr || PQtransactionStatus(pg_) != PQTRANS_INTRANS) return false;
    const TPgResult described(PQdescribePortal(pg_, name_.toStdString().c_str()));
    if (described == nullptr || PQresultStatus(described.get()) != PGRES_COMMAND_OK) return false;
    const int columns = PQnfields(described.get());
    for (int c = 0; c < columns; ++c) {
      if (!ReadStraight(PQftype(described.get(), c))) return false;
    }
    for (int c = 0; c < columns; ++c) {
      types_.push_back(PQftype(described.get(), c));
      names_.push_back(FromQString(QString::fromUtf8(PQfname(described.get(), c))));
    }
    return true;
  }

  // Runs one statement on libpq; raises the server's message.
  TPgResult Run(const std::string& statement) {
    // A forward-only result the driver finished leaves its end on the wire
    // until the next statement, which takes it (see the dialect's state).
    if (PQtransactionStatus(pg_) == PQTRANS_ACTIVE) {
      while (PGresult* rest = PQgetResult(pg_)) PQclear(rest);
    }
    TPgResult result(PQexec(pg_, statement.c_str()));
    const ExecStatusType status =
        result != nullptr ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      std::string message = result != nullptr ? PQresultErrorMessage(result.get()) : "";
      if (message.empty()) message = PQerrorMessage(pg_);
      impl_->Throw(context_, std::move(message), -1);
    }
    return result;
  }

  void Fetch() {
    Release();
    if (straight_) {
      batch_ = Run(fetchSqlUtf8_);
      held_ = PQntuples(batch_.get());
      row_ = -1;
      return;
    }
    impl_->ExecDirect(query_, context_, fetchSql_);
    if (record_.isEmpty()) record_ = query_.record();
    held_ = query_.size();
  }
  bool NextInBatch() {
    if (!straight_) return query_.next();
    if (batch_ == nullptr || row_ + 1 >= held_) return false;
    ++row_;
    return true;
  }
  // Lets go of the batch read.
  void Release() {
    query_.finish();
    batch_.reset();
    row_ = -1;
    held_ = 0;
  }

  // The value as TDbConnectionImpl::Decode gives it from what the driver hands over
  // for the column's type: the common cases here, the rest through the driver's form.
  TVariant StraightValue(int column, const TField& field) {
    if (PQgetisnull(batch_.get(), row_, column)) return TVariant();
    const char* text = PQgetvalue(batch_.get(), row_, column);
    const auto size = static_cast<std::size_t>(PQgetlength(batch_.get(), row_, column));
    const std::string_view value(text, size);
    const Oid type = types_[static_cast<std::size_t>(column)];
    const TFieldType wanted = field.DataType();
    const bool integral = wanted == TFieldType::ftAutoInc || wanted == TFieldType::ftInteger ||
                          wanted == TFieldType::ftLargeInt;
    switch (type) {
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + size, number);
        if (error == std::errc() && end == value.data() + size) {
          if (integral) return TVariant(number);
          return impl_->Decode(
              type == kInt8Oid ? QVariant(qlonglong(number)) : QVariant(static_cast<int>(number)),
              field);
        }
        break;
      }
      case kTextOid:
      case kBpcharOid:
      case kVarcharOid:
        if (wanted == TFieldType::ftWideString && StrictUtf8ToUtf16(value, text_)) {
          return TVariant(std::u16string_view(text_));
        }
        return impl_->Decode(QVariant(QString::fromUtf8(text, static_cast<qsizetype>(size))),
                             field);
      case kNumericOid:
        // The driver's high precision: the number's text.
        return impl_->Decode(QVariant(QString::fromLatin1(text, static_cast<qsizetype>(size))),
                             field);
      case kDateOid:
      case kTimestampOid:
        if (wanted == TFieldType::ftDateTime) {
          // The date and clock fields as stored (Decode takes those of the
          // driver's local time, which are the same); a fraction of a second
          // is not kept.
          const std::string_view whole = value.substr(0, value.find('.'));
          if (auto d = ParseDateTimeText(std::u16string(whole.begin(), whole.end()))) {
            return TVariant::FromDateTime(*d);
          }
        }
        break;
      default:
        break;
    }
    // The driver's form for what is not read above (a date outside the
    // common era, a date read as text).
    const QString latin = QString::fromLatin1(text, static_cast<qsizetype>(size));
    switch (type) {
      case kDateOid:
        return impl_->Decode(QVariant(QDate::fromString(latin, Qt::ISODate)), field);
      case kTimestampOid: {
        QString iso = latin;
        iso.replace(u' ', u'T');
        return impl_->Decode(QVariant(QDateTime::fromString(iso, Qt::ISODate)), field);
      }
      default:
        return impl_->Decode(QVariant(latin), field);
    }
  }

  TDbConnectionImpl* impl_;
  std::string context_;
  QString sql_, name_, fetchSql_;
  std::string fetchSqlUtf8_;
  int batchRows_ = 1;
  PGconn* pg_;
  QSqlQuery query_;
  QSqlRecord record_;
  bool declared_ = false;
  bool straight_ = false;  // batches through libpq, decoded here
  std::vector<Oid> types_;
  std::vector<std::u16string> names_;
  TPgResult batch_;
  int row_ = -1;
  int held_ = 0;         // rows of the batch in hand
  std::u16string text_;  // scratch for the current column's text
};

// ---- Straight from an SQLite file ----------------------------------------------

// Reads on the very connection Qt opened, so transactions, the busy timeout
// and the WAL snapshot are shared with everything else the program does.
// Values are taken in the form the driver would have handed over, so both
// paths read the same rows the same way: the common cases are decoded here,
// anything unusual goes through the driver's own conversion.
class TSqliteRowReader final : public TRowReader {
 public:
  TSqliteRowReader(TDbConnectionImpl& impl, sqlite3* db, std::string context, const QString& sql)
      : impl_(&impl), db_(db), context_(std::move(context)) {
    const void* tail = nullptr;
    const auto bytes = static_cast<int>(sql.size() * sizeof(QChar));
    int rc =
        sqlite3_prepare16_v3(db_, sql.utf16(), bytes, SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) Fail(rc);
    if (stmt_ == nullptr) impl_->Throw(context_, "the SQL text holds no statement", -1);
    // One statement only, as the driver insists too.
    auto end = reinterpret_cast<const char16_t*>(sql.utf16()) + sql.size();
    for (auto p = static_cast<const char16_t*>(tail); p != nullptr && p < end; ++p) {
      if (*p != u' ' && *p != u'\n' && *p != u'\r' && *p != u'\t' && *p != u';') {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        impl_->Throw(context_, "Unable to execute multiple statements at a time", -1);
      }
    }
  }
  ~TSqliteRowReader() override {
    impl_->Finished(this);
    sqlite3_finalize(stmt_);
  }
  TSqliteRowReader(const TSqliteRowReader&) = delete;
  TSqliteRowReader& operator=(const TSqliteRowReader&) = delete;

  void Execute(const std::vector<QVariant>& values) override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (sqlite3_bind_parameter_count(stmt_) != static_cast<int>(values.size())) {
      impl_->Throw(context_, "Parameter count mismatch", -1);
    }
    for (std::size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i) + 1, values[i]);
    rowPending_ = false;
    cut_ = false;
    impl_->Started(this);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      rowPending_ = true;
    } else if (rc != SQLITE_DONE) {
      Fail(rc);
    }
    done_ = rc == SQLITE_DONE;
  }

  int ColumnCount() override { return sqlite3_column_count(stmt_); }

  std::u16string ColumnName(int column) override {
    auto name = static_cast<const char16_t*>(sqlite3_column_name16(stmt_, column));
    std::u16string text = name != nullptr ? std::u16string(name) : std::u16string();
    // The names the driver reports: without quotes and table prefix.
    std::erase(text, u'"');
    auto dot = text.rfind(u'.');
    return dot == std::u16string::npos ? text : text.substr(dot + 1);
  }

  bool Next() override {
    if (cut_) Ended(*impl_, context_);
    if (rowPending_) {
      rowPending_ = false;
      return true;
    }
    if (done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) Fail(rc);
    return false;
  }

  TVariant Value(int column, const TField& field) override {
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_NULL) return TVariant();
    switch (field.DataType()) {
      case TFieldType::ftAutoInc:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeInt:
        if (type == SQLITE_INTEGER) return TVariant(sqlite3_column_int64(stmt_, column));
        break;
      case TFieldType::ftBCD:
      case TFieldType::ftCurrency:
        if (type == SQLITE_INTEGER) {
          return TVariant(Currency::FromRaw(sqlite3_column_int64(stmt_, column)));
        }
        break;
      case TFieldType::ftWideString:
        // A copy of the exact size: rows are kept, the scratch text is not.
        if (type == SQLITE_TEXT && Utf8Text(column)) return TVariant(std::u16string_view(text_));
        break;
      case TFieldType::ftDateTime:
        if (type == SQLITE_TEXT && Utf8Text(column)) {
          if (auto d = ParseDateTimeText(text_)) return TVariant::FromDateTime(*d);
        }
        break;
      default:
        break;
    }
    return impl_->Decode(DriverValue(column, type), field);
  }

  void Finish() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    rowPending_ = false;
    done_ = true;
    impl_->Finished(this);
  }
  // Stepping: the engine hands over the current row alone.
  int RowsHeld() const override { return done_ ? 0 : 1; }
  bool ReadsOnAnyThread() const override { return true; }

 private:
  // Raises the engine's error; a statement that failed is reset at once so
  // that it holds no read snapshot while the error is being reported.
  [[noreturn]] void Fail(int rc) {
    std::string message = sqlite3_errmsg(db_);
    if (stmt_ != nullptr) sqlite3_reset(stmt_);
    rowPending_ = false;
    done_ = true;
    impl_->Finished(this);
    impl_->Throw(context_, std::move(message), rc);
  }

  // Binds one stored value the way the driver binds it.
  void Bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (value.isNull()) {
      rc = sqlite3_bind_null(stmt_, index);
    } else {
      switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
          rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(stmt_, index, value.toDouble());
          break;
        case QMetaType::QByteArray: {
          const QByteArray bytes = value.toByteArray();
          rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()),
                                 SQLITE_TRANSIENT);
          break;
        }
        default: {
          const QString text = value.toString();
          rc = sqlite3_bind_text16(stmt_, index, text.utf16(),
                                   static_cast<int>(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
          break;
        }
      }
    }
    if (rc != SQLITE_OK) Fail(rc);
  }

  // The column's text when it is well-formed UTF-8 (nearly always); other
  // bytes are left to SQLite's own UTF-16 conversion, as the driver does.
  bool Utf8Text(int column) {
    auto bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return StrictUtf8ToUtf16(std::string_view(bytes != nullptr ? bytes : "", size), text_);
  }

  // The value as the driver would have handed it over.
  QVariant DriverValue(int column, int type) {
    switch (type) {
      case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
      case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
      case SQLITE_BLOB: {
        auto data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
      }
      default: {
        auto text = static_cast<const QChar*>(sqlite3_column_text16(stmt_, column));
        auto size = sqlite3_column_bytes16(stmt_, column) / static_cast<int>(sizeof(QChar));
        return QVariant(QString(text, size));
      }
    }
  }

  TDbConnectionImpl* impl_;
  sqlite3* db_;
  std::string context_;
  sqlite3_stmt* stmt_ = nullptr;
  bool rowPending_ = false;  // Execute stepped onto the first row already
  bool done_ = true;
  std::u16string text_;  // scratch for the current column's text
};

sqlite3* SqliteHandle(const TDbConnectionImpl& impl) {
  if (!impl.dialect().ReadsRowsDirectly()) return nullptr;
  return static_cast<sqlite3*>(impl.NativeHandle("sqlite3*"));
}

}  // namespace

void* TDbConnectionImpl::NativeHandle(const char* typeName) const {
  if (db.driver() == nullptr) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || std::strcmp(handle.typeName(), typeName) != 0) return nullptr;
  // The driver's handle holds a pointer to the engine's connection object.
  return *static_cast<void* const*>(handle.constData());
}

void TDbConnectionImpl::Started(TRowReader* reader) {
  const std::lock_guard<std::mutex> hold(runningLock);
  if (std::find(running.begin(), running.end(), reader) == running.end()) {
    running.push_back(reader);
  }
}

void TDbConnectionImpl::Finished(TRowReader* reader) {
  const std::lock_guard<std::mutex> hold(runningLock);
  std::erase(running, reader);
}

int ColumnNamed(TRowReader& reader, std::u16string_view name) {
  const int count = reader.ColumnCount();
  for (int c = 0; c < count; ++c) {
    if (SameName(reader.ColumnName(c), name)) return c;
  }
  return -1;
}

std::unique_ptr<TRowReader> PrepareRowReader(TDbConnectionImpl& impl, std::string context,
                                             const QString& sql) {
  if (sqlite3* db = SqliteHandle(impl)) {
    return std::make_unique<TSqliteRowReader>(impl, db, std::move(context), sql);
  }
  return std::make_unique<TQtRowReader>(impl, std::move(context), sql);
}

std::unique_ptr<TRowReader> PrepareCursorReader(TDbConnectionImpl& impl, std::string context,
                                                const QString& sql, int batchRows) {
  if (impl.dialect().NeedsServerCursor()) {
    return std::make_unique<TPgCursorReader>(impl, std::move(context), sql, batchRows);
  }
  return PrepareRowReader(impl, std::move(context), sql);
}

}  // namespace marquill::platform
