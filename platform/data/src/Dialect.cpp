// The SQLite and PostgreSQL dialects: catalog queries, transactions, money storage, errors.
#include "Dialect.h"

#include "marquill/data/SqlText.h"

namespace marquill::platform {

namespace {

class TSqliteDialect final : public TDbDialect {
 public:
  TDbEngine Engine() const override { return TDbEngine::deSQLite; }
  QString DriverName() const override { return QStringLiteral("QSQLITE"); }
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
  // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
  bool IsBusyError(int nativeCode) const override {
    return nativeCode >= 0 && ((nativeCode & 0xFF) == 5 || (nativeCode & 0xFF) == 6);
  }
  bool ReadsRowsDirectly() const override { return true; }
  std::u16string_view NullSafeEquals() const override { return u" IS ?"; }
};

class TPostgresDialect final : public TDbDialect {
 public:
  TDbEngine Engine() const override { return TDbEngine::dePostgreSQL; }
  QString DriverName() const override { return QStringLiteral("QPSQL"); }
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
  bool IsBusyError(int) const override { return false; }
  bool ReadsRowsDirectly() const override { return false; }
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
