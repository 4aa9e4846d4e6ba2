// TDbConnection: opening SQLite or PostgreSQL, transactions, snapshots, statements.
#include "marquill/data/DbConnection.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DbInternal.h"
#include "marquill/data/DataSet.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

// Turns a setting text into an open SQLite or PostgreSQL connection, runs SQL through it and
// converts values between TVariant and Qt's QVariant. ParseDbSetting splits the text, Open builds
// a TDbConnectionImpl from it and sets impl_ as its last step, so a null impl_ means closed.
// ExecSQL and SelectRows parse the placeholders and encode the values, then prepare and execute,
// or run the text directly when there are no values. Driver errors go through
// TDbConnectionImpl::Throw, which tells a busy database from other failures. Close closes the
// attached data sets before it drops the connection they use.
std::string ToUtf8(std::u16string_view text) {
  return Utf16ToUtf8(text);
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX into the byte it stands for and copies everything else unchanged, '+' included. "%41"
// gives 4 * 16 + 1 = 65, 'A'. An escape cut short, such as "%4" at the end, or one with a non-hex
// digit raises EDatabaseError.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        throw EDatabaseError("Database setting: bad %-escape in the URL");
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Values handed to the PostgreSQL client library as connection options are
// limited to plain characters so that none can smuggle in another option.
bool IsPlainOption(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// No digit may come first, and an empty value fails, so "schema=" is refused.
bool IsSchemaName(std::string_view value) {
  if (value.empty() || value.size() > 63 || (value[0] >= '0' && value[0] <= '9')) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Gives each Open a connection name of its own: Qt keeps connections in a registry by name, and
// adding a name twice replaces the first. Atomic, so that opens on different threads do not get
// the same number.
std::atomic<int> connectionCounter{0};

}  // namespace

TDbSetting ParseDbSetting(std::u16string_view settingText) {
  std::string text = Utf16ToUtf8(settingText);
  TDbSetting s;
  std::string_view rest;
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    // rfind from position 0 can match only at the very start, so this is a starts-with test.
    if (text.rfind(scheme, 0) == 0) {
      s.engine = TDbEngine::dePostgreSQL;
      rest = std::string_view(text).substr(scheme.size());
    }
  }
  // The engine changes only on a scheme match, so this branch relies on TDbSetting starting out as
  // deSQLite.
  if (s.engine == TDbEngine::deSQLite) {
    if (text.empty()) throw EDatabaseError("Database setting is empty");
    if (text.find('\0') != std::string::npos) {
      throw EDatabaseError("Database setting: the file name contains a NUL character");
    }
    s.path = text;
    s.display = text;
    return s;
  }
  std::string_view query;
  // The query is cut off first, so that a '/' or '@' in an option's value is not taken for the end
  // of the host or of the user name.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view authority = rest, path;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash + 1);
  }
  // The last '@' ends the user part, so an earlier one stays in the name. The ':' test runs before
  // decoding: a user name that contains a colon is written with %3A.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    if (userInfo.find(':') != std::string_view::npos) {
      throw EDatabaseError(
          "Database setting: a password in the URL is not accepted; set PGPASSWORD or use "
          "~/.pgpass");
    }
    s.user = PercentDecode(userInfo);
    authority = authority.substr(at + 1);
  }
  std::string_view hostPart = authority, portPart;
  // An IPv6 address has colons of its own, so it stands in brackets: "[::1]:5433" gives host "::1"
  // and port "5433". Without brackets the first colon starts the port.
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) throw EDatabaseError("Database setting: bad host in URL");
    hostPart = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') throw EDatabaseError("Database setting: bad host in URL");
      portPart = after.substr(1);
    }
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    hostPart = authority.substr(0, colon);
    portPart = authority.substr(colon + 1);
  }
  s.host = PercentDecode(hostPart);
  if (s.host.empty()) throw EDatabaseError("Database setting: the URL names no host");
  // No port, or a bare colon as in "db:", leaves s.port as it was.
  if (!portPart.empty()) {
    int port = 0;
    for (char c : portPart) {
      // Testing the value so far before adding a digit keeps the int from overflowing, however
      // long the text: "700000" stops at its sixth digit, with port at 70000. "70000" gets through
      // the loop and is refused by the range test after it.
      if (c < '0' || c > '9' || port > 65535) {
        throw EDatabaseError("Database setting: bad port in URL");
      }
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) throw EDatabaseError("Database setting: bad port in URL");
    s.port = port;
  }
  s.database = PercentDecode(path);
  // Options are taken from left to right, and a repeated one overwrites the earlier value. Keys
  // are compared undecoded and an unknown one is an error, so a misspelt option is noticed; the
  // empty key between two '&' counts as unknown.
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = pair.find('=');
    // Without '=' the whole pair is the key and the value is empty, which the schema, sslmode and
    // connect_timeout checks all refuse.
    std::string key(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1));
    if (key == "schema") {
      if (!IsSchemaName(value)) {
        throw EDatabaseError("Database setting: schema must be a lower-case plain name");
      }
      s.schema = value;
    } else if (key == "sslmode") {
      if (!IsPlainOption(value)) throw EDatabaseError("Database setting: bad sslmode");
      s.sslMode = value;
    } else if (key == "connect_timeout") {
      // With at most four digits std::stoi gets 9999 at the highest and cannot throw.
      if (value.empty() || value.size() > 4 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw EDatabaseError("Database setting: bad connect_timeout");
      }
      s.connectTimeout = std::stoi(value);
    } else if (key == "password") {
      throw EDatabaseError(
          "Database setting: a password in the URL is not accepted; set PGPASSWORD or use "
          "~/.pgpass");
    } else {
      throw EDatabaseError("Database setting: unknown URL option '" + key + "'");
    }
  }
  s.display = text;
  return s;
}

TDbConnection::TDbConnection() = default;

TDbConnection::~TDbConnection() {
  // An exception leaving a destructor would end the program, so a failure is reported instead.
  try {
    Close();
  } catch (const std::exception& e) {
    // A pending record that cannot be saved goes with the connection; the
    // user is told which.
    ReportDbFailure(e.what());
  }
  // Data sets that outlive the connection would otherwise keep a pointer to a destroyed object.
  for (TDbDataSet* d : dataSets_) d->connection_ = nullptr;
}

// The text is not checked here: a bad one shows up when it is parsed, and a connection already
// open keeps the setting it was opened with.
void TDbConnection::SetConnectionString(std::u16string setting) {
  connectionString_ = std::move(setting);
}

bool TDbConnection::Connected() const {
  return impl_ != nullptr;
}

// An open connection answers from its own setting, which may differ from connectionString_ by now.
// A closed one parses the string and so can raise EDatabaseError.
TDbEngine TDbConnection::Engine() const {
  if (impl_) return impl_->engine();
  return ParseDbSetting(connectionString_).engine;
}

std::string TDbConnection::DisplayName() const {
  if (impl_) return impl_->setting.display;
  try {
    return ParseDbSetting(connectionString_).display;
  } catch (const EDatabaseError&) {
    return "(invalid database setting)";
  }
}

TDbConnectionImpl& TDbConnection::Impl() {
  CheckConnected("Impl");
  return *impl_;
}

void TDbConnection::CheckConnected(const char* operation) const {
  if (!impl_) {
    throw EDatabaseError(std::string(operation) + ": the database connection is not open");
  }
}

// Does nothing when already open. The work is done on a local impl, so a failed Open leaves the
// connection closed and can be tried again.
void TDbConnection::Open() {
  if (impl_) return;
  auto impl = std::make_unique<TDbConnectionImpl>();
  impl->setting = ParseDbSetting(connectionString_);
  impl->busyTimeoutMs = busyTimeoutMs_;
  impl->connectionName = QStringLiteral("marquill_db_%1").arg(++connectionCounter);
  const TDbSetting& s = impl->setting;
  const std::string where = "Cannot open the database " + s.display;
  {
    // The enclosing block ends the life of the local handle db: Qt wants no QSqlDatabase copy left
    // when removeDatabase is called, as the failure paths after the block do.
    const QString driver = impl->dialect().DriverName();
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, impl->connectionName);
    if (!db.isValid()) {
      QSqlDatabase::removeDatabase(impl->connectionName);
      throw EDatabaseError(where + ": the Qt SQL driver " + driver.toStdString() +
                           " is not installed");
    }
    try {
      impl->dialect().Configure(db, s, readOnly_);
    } catch (const EDatabaseError&) {
      // The handle has to let go of the connection before its name is removed from Qt's registry.
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(impl->connectionName);
      throw;
    }
    impl->db = db;
  }
  // Closes, drops the handle and only then removes the name. It always throws, so the code after a
  // call to it runs only on success.
  auto fail = [&](const std::string& message) {
    impl->db.close();
    impl->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(impl->connectionName);
    throw EDatabaseError(message);
  };
  if (!impl->db.open()) fail(where + ": " + impl->db.lastError().text().toStdString());
  try {
    // Declared inside the try, so that unwinding destroys the query before a handler closes the
    // connection under it.
    QSqlQuery q(impl->db);
    impl->dialect().StartSession(*impl, q, where, readOnly_);
  } catch (const EDatabaseMissing&) {
    // Rethrown as it is to keep its type; going through fail would turn it into a plain
    // EDatabaseError.
    impl->db.close();
    impl->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(impl->connectionName);
    throw;
  } catch (const EDatabaseError& e) {
    fail(e.what());
  }
  impl_ = std::move(impl);
}

void TDbConnection::RestoreJournalMode() {
  CheckConnected("RestoreJournalMode");
  QSqlQuery q(impl_->db);
  impl_->dialect().RestoreJournalMode(*impl_, q);
}

void TDbConnection::Close() {
  // Closing a master saves its details' pending records; one that cannot be
  // saved (another user changed it, say) must not keep the rest open. The
  // first such failure is raised once everything is closed.
  std::exception_ptr failure;
  // A copy, because Attach and Detach change dataSets_ and would upset the loop if closing a data
  // set led to them.
  auto dataSets = dataSets_;
  for (TDbDataSet* d : dataSets) {
    try {
      d->Close();
    } catch (const std::exception&) {
      if (!failure) failure = std::current_exception();
      d->Close();
    }
  }
  CloseConnection();
  if (failure) std::rethrow_exception(failure);
}

void TDbConnection::CloseConnection() {
  if (!impl_) return;
  if (inTransaction_) {
    try {
      RollbackTrans();
    } catch (const EDatabaseError&) {
      // Closing drops the transaction anyway.
    }
  }
  // Closing ends a read snapshot too, and whatever transaction the engine
  // still held: the next Open starts clean.
  snapshotDepth_ = 0;
  snapshotOpen_ = false;
  broken_.clear();
  // Copied because impl_.reset() destroys the original, and the name is needed after it:
  // removeDatabase has to wait until the handle in impl_->db is gone.
  QString name = impl_->connectionName;
  impl_->db.close();
  impl_.reset();
  QSqlDatabase::removeDatabase(name);
  // Cleared here as well, since RollbackTrans may have failed above.
  inTransaction_ = false;
}

// Attaching twice keeps one entry, so Close visits each data set once.
void TDbConnection::Attach(TDbDataSet* dataSet) {
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) {
    dataSets_.push_back(dataSet);
  }
}

void TDbConnection::Detach(TDbDataSet* dataSet) {
  std::erase(dataSets_, dataSet);
}

int TDbConnection::ExecSQL(std::u16string_view sql, const std::vector<TVariant>& params) {
  CheckConnected("ExecSQL");
  // Whatever the statement does, it must not land in a transaction nobody
  // will commit. (A read-only connection is left to the engine's refusal.)
  if (InReadSnapshot()) CheckWritable("ExecSQL");
  CheckEngineAllowsWrite("ExecSQL");
  TParsedSql parsed = ParseSqlParameters(sql);
  if (parsed.names.size() != params.size()) {
    throw EDatabaseError("ExecSQL: the statement has " + std::to_string(parsed.names.size()) +
                         " placeholders but " + std::to_string(params.size()) +
                         " values were given");
  }
  std::vector<QVariant> values;
  // No field type is known here, so Encode goes by each value's own kind.
  for (const TVariant& v : params) values.push_back(impl_->Encode(v));
  QSqlQuery q(impl_->db);
  // Statements without values run directly: PostgreSQL prepares only
  // queries and data changes, not schema statements.
  if (values.empty()) {
    impl_->ExecDirect(q, "ExecSQL", ToQString(parsed.sql));
  } else {
    impl_->Prepare(q, "ExecSQL", ToQString(parsed.sql));
    impl_->Execute(q, "ExecSQL", values);
  }
  // Read before finish(), which makes the query inactive; an inactive query reports -1, as does a
  // driver that cannot tell the number.
  const int rows = q.numRowsAffected();
  q.finish();
  return rows;
}

std::vector<std::vector<TVariant>> TDbConnection::SelectRows(std::u16string_view sql,
                                                             const std::vector<TVariant>& params) {
  CheckConnected("SelectRows");
  CheckUsable("SelectRows");
  TParsedSql parsed = ParseSqlParameters(sql);
  if (parsed.names.size() != params.size()) {
    throw EDatabaseError("SelectRows: placeholder and value counts differ");
  }
  std::vector<QVariant> values;
  for (const TVariant& v : params) values.push_back(impl_->Encode(v));
  QSqlQuery q(impl_->db);
  // Both settings must be in place before the query runs. HighPrecision asks the driver for
  // numerics as text, so that they are not rounded to a double on the way to DecodeRaw.
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  // Statements without values run directly: PostgreSQL prepares only
  // queries and data changes, not schema statements.
  if (values.empty()) {
    impl_->ExecDirect(q, "SelectRows", ToQString(parsed.sql));
  } else {
    impl_->Prepare(q, "SelectRows", ToQString(parsed.sql));
    impl_->Execute(q, "SelectRows", values);
  }
  std::vector<std::vector<TVariant>> rows;
  int columns = q.record().count();
  while (q.next()) {
    std::vector<TVariant> row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row.push_back(TDbConnectionImpl::DecodeRaw(q.value(c)));
    rows.push_back(std::move(row));
  }
  q.finish();
  return rows;
}

bool TDbConnection::TableExists(std::u16string_view table) {
  CheckConnected("TableExists");
  const TDbDialect& d = impl_->dialect();
  // The name is compared as a value, which the engine does not fold as it would an identifier, so
  // the dialect's FoldName is applied first.
  return !SelectRows(d.TableExistsSql(), {TVariant(d.FoldName(table))}).empty();
}

void TDbConnection::LockAgainstWriters(std::u16string_view table) {
  CheckConnected("LockAgainstWriters");
  const std::u16string sql = impl_->dialect().LockAgainstWriters(table);
  if (!sql.empty()) ExecSQL(sql);
}

bool TDbConnection::ColumnExists(std::u16string_view table, std::u16string_view column) {
  CheckConnected("ColumnExists");
  const TDbDialect& d = impl_->dialect();
  return !SelectRows(d.ColumnExistsSql(),
                     {TVariant(d.FoldName(table)), TVariant(d.FoldName(column))})
              .empty();
}

// An index that is not found gives an empty list, not an error; TDbTable::BeforeOpen turns that
// into its own message. The statement takes the index name first, then the table.
std::vector<std::u16string> TDbConnection::IndexFields(std::u16string_view table,
                                                       std::u16string_view index) {
  CheckConnected("IndexFields");
  const TDbDialect& d = impl_->dialect();
  std::vector<std::vector<TVariant>> rows =
      SelectRows(d.IndexFieldsSql(), {TVariant(d.FoldName(index)), TVariant(d.FoldName(table))});
  std::vector<std::u16string> fields;
  for (auto& row : rows) fields.push_back(row[0].AsString());
  return fields;
}

// ---- conversions ---------------------------------------------------------

QVariant TDbConnectionImpl::Encode(const TVariant& value, std::optional<TFieldType> type) const {
  using K = TVariant::Kind;
  if (value.IsNull()) {
    // A typed null lets the driver bind the type the column is written with; dates are text nulls
    // because they are sent as text. Without a field type a plain null has to do.
    if (!type) return QVariant();
    switch (*type) {
      case TFieldType::ftWideString:
      case TFieldType::ftDateTime:
        return QVariant(QMetaType(QMetaType::QString));
      case TFieldType::ftFloat:
        return QVariant(QMetaType(QMetaType::Double));
      case TFieldType::ftBCD:
      case TFieldType::ftCurrency:
        return QVariant(dialect().MoneyNullType());
      default:
        return QVariant(QMetaType(QMetaType::LongLong));
    }
  }
  // A given field type decides over the value's kind, which counts only when there is no type. An
  // empty optional compares unequal to both money types.
  bool money = type == TFieldType::ftBCD || type == TFieldType::ftCurrency ||
               (!type && value.kind() == K::kCurrency);
  if (money) {
    return dialect().MoneyToStored(value.AsCurrency());
  }
  if (type == TFieldType::ftDateTime || (!type && value.kind() == K::kDateTime)) {
    DateTimeParts p = DecodeDateTime(value.AsDateTime());
    char buf[32];
    // Zero-padded to a fixed width, so that for four-digit years the order of the texts is the
    // order of the dates: 5 March 2024, 7:08:09 becomes '2024-03-05 07:08:09'. Fractions of a
    // second are not kept.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return QVariant(QString::fromLatin1(buf));
  }
  // From here on the value's kind decides even when a type was given: a text meant for an integer
  // field is sent as text.
  switch (value.kind()) {
    case K::kBoolean:
      return QVariant(qlonglong(value.AsBoolean() ? 1 : 0));
    case K::kInteger:
      return QVariant(qlonglong(value.AsInteger()));
    case K::kFloat:
      return QVariant(value.AsFloat());
    default:
      return QVariant(ToQString(value.AsString()));
  }
}

// With no field to go by, the driver's type decides. Numerics fetched in high precision, dates and
// byte arrays fall to the default and come back as text. Money in a SQLite file keeps its stored
// form, 12.50 as 125000.
TVariant TDbConnectionImpl::DecodeRaw(const QVariant& stored) {
  if (stored.isNull()) return TVariant();
  switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
      return TVariant(stored.toLongLong());
    case QMetaType::ULongLong:
      return TVariant(static_cast<std::int64_t>(stored.toULongLong()));
    case QMetaType::Bool:
      return TVariant(stored.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
      return TVariant(stored.toDouble());
    default:
      return TVariant(FromQString(stored.toString()));
  }
}

TVariant TDbConnectionImpl::Decode(const QVariant& stored, const TField& field) const {
  if (stored.isNull()) return TVariant();
  // Always throws; the return type is there so that callers can write "return bad(...)" and
  // MoneyFromStored can take it as a callback.
  auto bad = [&](const char* what) -> TVariant {
    throw EStoredValueError(ToUtf8(field.DataSet().Name()) + "." + ToUtf8(field.FieldName()) +
                            ": the stored value '" +
                            EscapeForMessage(stored.toString().toStdString()) + "' " + what);
  };
  int t = stored.typeId();
  bool integral = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
                  t == QMetaType::Short;
  switch (field.DataType()) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt: {
      bool ok = false;
      qlonglong v = stored.toLongLong(&ok);
      // The ok flag alone would let a double through, as toLongLong converts 2.5 without
      // complaint. Text '12' is read as 12, while '12x' and a stored 2.5 are refused.
      if (!ok || (!integral && t != QMetaType::QString && t != QMetaType::QByteArray)) {
        return bad("is not an integer");
      }
      return TVariant(static_cast<std::int64_t>(v));
    }
    case TFieldType::ftWideString:
      return TVariant(FromQString(stored.toString()));
    case TFieldType::ftFloat:
      return TVariant(stored.toDouble());
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency: {
      return dialect().MoneyFromStored(stored, bad);
    }
    case TFieldType::ftDateTime: {
      if (t == QMetaType::QDateTime || t == QMetaType::QDate) {
        // PostgreSQL's timestamp has no zone; Qt hands it over as local
        // time. Only the date and clock fields are taken, so the process's
        // zone (and a daylight-saving gap) does not shift the value.
        QDateTime dt = stored.toDateTime();
        // A pure date has no clock time and is read as midnight.
        QDate d = t == QMetaType::QDate ? stored.toDate() : dt.date();
        QTime tm = t == QMetaType::QDate ? QTime(0, 0) : dt.time();
        DateTimeParts p;
        p.year = d.year();
        p.month = d.month();
        p.day = d.day();
        p.hour = tm.hour();
        p.minute = tm.minute();
        p.second = tm.second();
        return TVariant::FromDateTime(EncodeDateTime(p));
      }
      auto d = ParseDateTimeText(FromQString(stored.toString()));
      if (!d) return bad("is not a date");
      return TVariant::FromDateTime(*d);
    }
  }
  // Reached only if DataType() returns a value the switch does not name.
  return TVariant();
}

void TDbConnectionImpl::Throw(const std::string& context, const QSqlError& error) const {
  std::string text = error.databaseText().toStdString();
  if (text.empty()) text = error.text().toStdString();
  bool ok = false;
  // The driver gives its code as text: SQLite's "5" becomes 5, while a PostgreSQL state such as
  // "42P01" is not a number and is passed on as -1.
  int code = error.nativeErrorCode().toInt(&ok);
  Throw(context, std::move(text), ok ? code : -1);
}

void TDbConnectionImpl::Throw(const std::string& context, std::string text, int nativeCode) const {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Busy gets an exception type of its own, which ExecWaitingOutWriters catches in order to try
  // again.
  if (dialect().IsBusyError(nativeCode)) {
    throw EDatabaseBusy(context + ": the database file " + setting.display +
                        " is locked by another program; gave up after waiting " +
                        std::to_string(busyTimeoutMs) + " ms (" + text + ")");
  }
  throw EDatabaseError(context + ": " + text);
}

void TDbConnectionImpl::Prepare(QSqlQuery& query, const std::string& context,
                                const QString& sql) const {
  if (!query.prepare(sql)) Throw(context, query.lastError());
}

void TDbConnectionImpl::Execute(QSqlQuery& query, const std::string& context,
                                const std::vector<QVariant>& values) const {
  // Positions count from 0 in the order of the placeholders.
  for (std::size_t i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
  if (!query.exec()) Throw(context, query.lastError());
}

void TDbConnectionImpl::ExecDirect(QSqlQuery& query, const std::string& context,
                                   const QString& sql) const {
  if (!query.exec(sql)) Throw(context, query.lastError());
}

void TDbConnectionImpl::ExecWaitingOutWriters(QSqlQuery& query, const std::string& context,
                                              const QString& sql) const {
  // The longer of the two waits: a busy timeout of 5000 gives 60000 in all, one of 90000 gives
  // 90000.
  const int total = std::max(kWaitOutWritersMs, busyTimeoutMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
  for (;;) {
    try {
      ExecDirect(query, context, sql);
      return;
    } catch (const EDatabaseBusy&) {
      // Tested only after a failed try, so the statement runs at least once, and a try begun just
      // before the deadline can overrun it by its own busy wait. Errors other than busy leave the
      // loop at once.
      if (std::chrono::steady_clock::now() >= deadline) {
        throw EDatabaseBusy(context + ": the database file " + setting.display +
                            " is locked by another program; gave up after waiting " +
                            std::to_string(total) + " ms for a moment between its writes");
      }
      // The pause keeps the loop from spinning when the engine reports busy without waiting, as
      // with a timeout of 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace marquill::platform
