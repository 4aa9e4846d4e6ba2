// Ours: the slip database's tables and indexes, created when a database lacks them.
#include "Schema.h"

#include <functional>
#include <string_view>

#include "BillingQueries.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::TDbEngine;

namespace {

// Every statement of the schema, per engine: the tables of the first version, and the
// steps that upgrade a database of that version for invoices. The one place the
// application's schema differs between the engines.
struct TSchemaDdl {
  std::vector<std::u16string> create;
  // 税率 on products.
  std::vector<std::u16string> productRate;
  // Lines carry the rate their product had when it was chosen, so a later change of the
  // product's rate never alters an issued document. Existing lines take their product's
  // rate; a trigger copies it whenever a line's product is set, whoever writes the line.
  std::vector<std::u16string> lineRate;
  // The seller: one row (ID 1). 登録番号 is "T" and 13 digits; 端数処理 says how the tax of
  // each rate is rounded to whole yen.
  std::vector<std::u16string> issuer;
  // The seller row records that the user confirmed a registration number whose check digit
  // is not a corporate number's (a sole proprietor's), and whether issues are chained.
  std::vector<std::u16string> issuerConfirmed;
  std::vector<std::u16string> issuerChain;
  // The ledger of issued documents. Figures are integer ten-thousandths on both engines
  // (請求金額 whole yen), so that a row reads, and hashes, alike on either. Rows are only
  // ever added: triggers refuse to change or remove one.
  std::vector<std::u16string> issued;
  // The SHA-256 of the invoice's data (JP PINT XML) issued with it, kept beside its file.
  std::vector<std::u16string> issuedData;
  // Taken inside the transaction that issues: issuers take turns, so that 発行番号 is the
  // next number without gaps. SQLite's write transaction holds its lock already.
  std::u16string issueLock;
};

const TSchemaDdl kSqliteDdl = {
    // The CHECKs keep other writers (the sqlite3 shell, say) to the stored
    // forms this program reads: money as whole ten-thousandths, dates as
    // 'YYYY-MM-DD HH:MM:SS', texts within their sizes.
    {
        u"CREATE TABLE IF NOT EXISTS T_伝票 ("
        u" 伝票番号 INTEGER PRIMARY KEY AUTOINCREMENT,"
        u" 年月日 TEXT CHECK (年月日 GLOB "
        u"'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),"
        u" 取引先ID INTEGER)",
        u"CREATE TABLE IF NOT EXISTS TM_取引先 ("
        u" 取引先ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        u" 取引先名 TEXT CHECK (length(取引先名) <= 30),"
        u" 取引先郵便番号 TEXT CHECK (length(取引先郵便番号) <= 8),"
        u" 取引先住所 TEXT CHECK (length(取引先住所) <= 50))",
        u"CREATE INDEX IF NOT EXISTS 貸出先ID ON TM_取引先 (取引先ID)",
        u"CREATE TABLE IF NOT EXISTS T_明細 ("
        u" 伝票明細ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        u" 伝票番号 INTEGER,"
        u" 商品ID INTEGER,"
        u" 価格 INTEGER DEFAULT 0 CHECK (typeof(価格) IN ('integer', 'null')),"
        u" 数量 INTEGER DEFAULT 1 CHECK (typeof(数量) IN ('integer', 'null')))",
        u"CREATE INDEX IF NOT EXISTS T_明細_伝票番号 ON T_明細 (伝票番号)",
        u"CREATE TABLE IF NOT EXISTS TM_商品 ("
        u" 商品ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        u" 商品番号 TEXT CHECK (length(商品番号) <= 20),"
        u" 商品名 TEXT CHECK (length(商品名) <= 30),"
        u" 標準価格 INTEGER DEFAULT 0 CHECK (typeof(標準価格) IN ('integer', 'null')))",
        u"CREATE UNIQUE INDEX IF NOT EXISTS PrimaryKey ON TM_商品 (商品ID)",
    },
    {u"ALTER TABLE TM_商品 ADD COLUMN 税率 INTEGER NOT NULL DEFAULT 10"
     u" CHECK (税率 IN (8, 10))"},
    {
        u"ALTER TABLE T_明細 ADD COLUMN 税率 INTEGER NOT NULL DEFAULT 10 CHECK (税率 IN (8, 10))",
        u"UPDATE T_明細 SET 税率 = (SELECT TM_商品.税率 FROM TM_商品 WHERE TM_商品.商品ID = "
        u"T_明細.商品ID) WHERE 商品ID IN (SELECT 商品ID FROM TM_商品)",
        u"CREATE TRIGGER T_明細_税率_追加 AFTER INSERT ON T_明細 WHEN NEW.商品ID IS NOT NULL"
        u" BEGIN UPDATE T_明細 SET 税率 = COALESCE((SELECT 税率 FROM TM_商品 WHERE 商品ID ="
        u" NEW.商品ID), 10) WHERE 伝票明細ID = NEW.伝票明細ID; END",
        u"CREATE TRIGGER T_明細_税率_変更 AFTER UPDATE OF 商品ID ON T_明細"
        u" WHEN NEW.商品ID IS NOT OLD.商品ID AND NEW.商品ID IS NOT NULL"
        u" BEGIN UPDATE T_明細 SET 税率 = COALESCE((SELECT 税率 FROM TM_商品 WHERE 商品ID ="
        u" NEW.商品ID), 10) WHERE 伝票明細ID = NEW.伝票明細ID; END",
    },
    {u"CREATE TABLE TM_自社 ("
     u" ID INTEGER PRIMARY KEY CHECK (ID = 1),"
     u" 自社名 TEXT CHECK (length(自社名) <= 50),"
     u" 登録番号 TEXT CHECK (登録番号 IS NULL OR 登録番号 = '' OR (length(登録番号) = 14"
     u" AND 登録番号 GLOB "
     u"'T[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]')),"
     u" 郵便番号 TEXT CHECK (length(郵便番号) <= 8),"
     u" 住所 TEXT CHECK (length(住所) <= 100),"
     u" 電話番号 TEXT CHECK (length(電話番号) <= 20),"
     u" 端数処理 TEXT NOT NULL DEFAULT '切り捨て'"
     u" CHECK (端数処理 IN ('切り捨て', '四捨五入', '切り上げ')))"},
    {u"ALTER TABLE TM_自社 ADD COLUMN 登録番号確認 INTEGER NOT NULL DEFAULT 0"
     u" CHECK (登録番号確認 IN (0, 1))"},
    {u"ALTER TABLE TM_自社 ADD COLUMN 発行連鎖 INTEGER NOT NULL DEFAULT 0"
     u" CHECK (発行連鎖 IN (0, 1))"},
    {
        u"CREATE TABLE T_発行 ("
        u" 発行ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        u" 自社ID INTEGER NOT NULL DEFAULT 1,"
        u" 発行番号 INTEGER NOT NULL CHECK (発行番号 > 0),"
        u" 種別 TEXT NOT NULL,"
        u" 対象 TEXT NOT NULL,"
        u" 伝票番号 INTEGER,"
        u" 発行日時 TEXT NOT NULL,"
        u" 取引年月日 TEXT NOT NULL,"
        u" 宛先 TEXT NOT NULL,"
        u" 対象額10 INTEGER NOT NULL, 消費税10 INTEGER NOT NULL,"
        u" 対象額8 INTEGER NOT NULL, 消費税8 INTEGER NOT NULL,"
        u" 請求金額 INTEGER NOT NULL,"
        u" 訂正元 INTEGER,"
        u" 版 TEXT NOT NULL, 版SHA256 TEXT NOT NULL, 出力形式 TEXT NOT NULL,"
        u" プログラム版 TEXT NOT NULL,"
        u" ファイル名 TEXT NOT NULL, 保存先 TEXT,"
        u" SHA256 TEXT NOT NULL, 控え TEXT NOT NULL, 控えSHA256 TEXT NOT NULL,"
        u" 内容 TEXT NOT NULL, 連鎖 TEXT,"
        u" UNIQUE (自社ID, 発行番号))",
        u"CREATE INDEX T_発行_対象 ON T_発行 (種別, 対象)",
        u"CREATE TRIGGER T_発行_変更禁止 BEFORE UPDATE ON T_発行"
        u" BEGIN SELECT RAISE(ABORT, 'an issued document is never changed'); END",
        u"CREATE TRIGGER T_発行_削除禁止 BEFORE DELETE ON T_発行"
        u" BEGIN SELECT RAISE(ABORT, 'an issued document is never removed'); END",
    },
    {u"ALTER TABLE T_発行 ADD COLUMN データSHA256 TEXT"},
    u"",
};

const TSchemaDdl kPostgresDdl = {
    {
        u"CREATE TABLE IF NOT EXISTS T_伝票 ("
        u" 伝票番号 integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        u" 年月日 timestamp(0),"
        u" 取引先ID integer)",
        u"CREATE TABLE IF NOT EXISTS TM_取引先 ("
        u" 取引先ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        u" 取引先名 varchar(30),"
        u" 取引先郵便番号 varchar(8),"
        u" 取引先住所 varchar(50))",
        u"CREATE INDEX IF NOT EXISTS 貸出先ID ON TM_取引先 (取引先ID)",
        u"CREATE TABLE IF NOT EXISTS T_明細 ("
        u" 伝票明細ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        u" 伝票番号 integer,"
        u" 商品ID integer,"
        u" 価格 numeric(19,4) DEFAULT 0,"
        u" 数量 integer DEFAULT 1)",
        u"CREATE INDEX IF NOT EXISTS T_明細_伝票番号 ON T_明細 (伝票番号)",
        // The primary key's index carries the name "PrimaryKey" itself.
        u"CREATE TABLE IF NOT EXISTS TM_商品 ("
        u" 商品ID integer GENERATED BY DEFAULT AS IDENTITY CONSTRAINT PrimaryKey PRIMARY KEY,"
        u" 商品番号 varchar(20),"
        u" 商品名 varchar(30),"
        u" 標準価格 numeric(19,4) DEFAULT 0)",
    },
    {u"ALTER TABLE TM_商品 ADD COLUMN 税率 integer NOT NULL DEFAULT 10"
     u" CONSTRAINT 税率_8_10 CHECK (税率 IN (8, 10))"},
    {
        u"ALTER TABLE T_明細 ADD COLUMN 税率 integer NOT NULL DEFAULT 10"
        u" CONSTRAINT 明細税率_8_10 CHECK (税率 IN (8, 10))",
        u"UPDATE T_明細 SET 税率 = TM_商品.税率 FROM TM_商品 WHERE TM_商品.商品ID = T_明細.商品ID",
        u"CREATE OR REPLACE FUNCTION 明細税率() RETURNS trigger LANGUAGE plpgsql AS $$"
        u" BEGIN"
        u" IF NEW.商品ID IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.商品ID IS DISTINCT FROM"
        u" OLD.商品ID) THEN"
        u" NEW.税率 := COALESCE((SELECT 税率 FROM TM_商品 WHERE 商品ID = NEW.商品ID), 10);"
        u" END IF;"
        u" RETURN NEW;"
        u" END $$",
        u"CREATE TRIGGER T_明細_税率 BEFORE INSERT OR UPDATE OF 商品ID ON T_明細"
        u" FOR EACH ROW EXECUTE FUNCTION 明細税率()",
    },
    {u"CREATE TABLE TM_自社 ("
     u" ID integer PRIMARY KEY CHECK (ID = 1),"
     u" 自社名 varchar(50),"
     u" 登録番号 varchar(14) CHECK (登録番号 IS NULL OR 登録番号 = '' OR 登録番号 ~ "
     u"'^T[0-9]{13}$'),"
     u" 郵便番号 varchar(8),"
     u" 住所 varchar(100),"
     u" 電話番号 varchar(20),"
     u" 端数処理 varchar(8) NOT NULL DEFAULT '切り捨て'"
     u" CHECK (端数処理 IN ('切り捨て', '四捨五入', '切り上げ')))"},
    {u"ALTER TABLE TM_自社 ADD COLUMN 登録番号確認 integer NOT NULL DEFAULT 0"
     u" CHECK (登録番号確認 IN (0, 1))"},
    {u"ALTER TABLE TM_自社 ADD COLUMN 発行連鎖 integer NOT NULL DEFAULT 0"
     u" CHECK (発行連鎖 IN (0, 1))"},
    {
        u"CREATE TABLE T_発行 ("
        u" 発行ID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        u" 自社ID integer NOT NULL DEFAULT 1,"
        u" 発行番号 bigint NOT NULL CHECK (発行番号 > 0),"
        u" 種別 text NOT NULL,"
        u" 対象 text NOT NULL,"
        u" 伝票番号 bigint,"
        u" 発行日時 text NOT NULL,"
        u" 取引年月日 text NOT NULL,"
        u" 宛先 text NOT NULL,"
        u" 対象額10 bigint NOT NULL, 消費税10 bigint NOT NULL,"
        u" 対象額8 bigint NOT NULL, 消費税8 bigint NOT NULL,"
        u" 請求金額 bigint NOT NULL,"
        u" 訂正元 bigint,"
        u" 版 text NOT NULL, 版SHA256 text NOT NULL, 出力形式 text NOT NULL,"
        u" プログラム版 text NOT NULL,"
        u" ファイル名 text NOT NULL, 保存先 text,"
        u" SHA256 text NOT NULL, 控え text NOT NULL, 控えSHA256 text NOT NULL,"
        u" 内容 text NOT NULL, 連鎖 text,"
        u" UNIQUE (自社ID, 発行番号))",
        u"CREATE INDEX T_発行_対象 ON T_発行 (種別, 対象)",
        u"CREATE OR REPLACE FUNCTION 発行不変() RETURNS trigger LANGUAGE plpgsql AS $$"
        u" BEGIN RAISE EXCEPTION 'an issued document is never changed or removed'; END $$",
        u"CREATE TRIGGER T_発行_不変 BEFORE UPDATE OR DELETE ON T_発行"
        u" FOR EACH ROW EXECUTE FUNCTION 発行不変()",
    },
    {u"ALTER TABLE T_発行 ADD COLUMN データSHA256 text"},
    u"LOCK TABLE T_発行 IN SHARE ROW EXCLUSIVE MODE",
};

const TSchemaDdl& DdlOf(TDbEngine engine) {
  return engine == TDbEngine::deSQLite ? kSqliteDdl : kPostgresDdl;
}

}  // namespace

std::vector<std::u16string> SchemaStatements(TDbEngine engine) {
  return DdlOf(engine).create;
}

void LockForIssue(platform::TDbConnection& connection) {
  const std::u16string& sql = DdlOf(connection.Engine()).issueLock;
  if (!sql.empty()) connection.ExecSQL(sql);
}

namespace {

bool ColumnExists(platform::TDbConnection& connection, std::u16string_view table,
                  std::u16string_view column) {
  return connection.ColumnExists(table, column);
}

// The steps that upgrade a database of the first version for invoices, each guarded by
// what it adds, so that running them again changes nothing.
struct TUpgradeStep {
  const char16_t* table;
  const char16_t* column;  // null: the step creates `table`
  std::vector<std::u16string> TSchemaDdl::*statements;
};

const TUpgradeStep kUpgradeSteps[] = {
    {u"TM_商品", u"税率", &TSchemaDdl::productRate},
    {u"T_明細", u"税率", &TSchemaDdl::lineRate},
    {u"TM_自社", nullptr, &TSchemaDdl::issuer},
    {u"TM_自社", u"登録番号確認", &TSchemaDdl::issuerConfirmed},
    {u"TM_自社", u"発行連鎖", &TSchemaDdl::issuerChain},
    {u"T_発行", nullptr, &TSchemaDdl::issued},
};

// Added to a database that has the invoice tables whenever it is opened to write; a
// database without them is read as before (the ledger reads the hash as absent), so that
// an export that only reads is not refused for them.
const TUpgradeStep kLaterSteps[] = {
    {u"T_発行", u"データSHA256", &TSchemaDdl::issuedData},
};

bool LacksLaterStep(platform::TDbConnection& connection) {
  for (const TUpgradeStep& step : kLaterSteps) {
    if (connection.TableExists(step.table) && !ColumnExists(connection, step.table, step.column)) {
      return true;
    }
  }
  return false;
}

// The indexes no window opens a table by but that let one customer's slips be read by key,
// however many rows the tables hold (billing reads them so); the first versions had none.
// The statement reads alike on both engines.
struct TKeyIndex {
  const char16_t* table;
  const char16_t* name;
  const char16_t* create;
};

const TKeyIndex kKeyIndexes[] = {
    {u"T_伝票", u"T_伝票_取引先ID",
     u"CREATE INDEX IF NOT EXISTS T_伝票_取引先ID ON T_伝票 (取引先ID)"},
};

bool LacksKeyIndex(platform::TDbConnection& connection) {
  for (const TKeyIndex& index : kKeyIndexes) {
    if (connection.IndexFields(index.table, index.name).empty()) return true;
  }
  return false;
}

// The columns TM_自社 must have; a table of that name without them is not ours.
constexpr const char16_t* kIssuerColumns[] = {u"自社名", u"登録番号", u"郵便番号",
                                              u"住所",   u"電話番号", u"端数処理"};

}  // namespace

bool NeedsUpgrade(platform::TDbConnection& connection) {
  for (const TUpgradeStep& step : kUpgradeSteps) {
    const bool present = step.column == nullptr ? connection.TableExists(step.table)
                                                : ColumnExists(connection, step.table, step.column);
    if (!present) return true;
  }
  return false;
}

const std::vector<std::u16string>& SchemaTables() {
  static const std::vector<std::u16string> tables = {u"T_伝票", u"TM_取引先", u"T_明細",
                                                     u"TM_商品"};
  return tables;
}

namespace {

std::vector<std::u16string> MissingTables(platform::TDbConnection& connection) {
  std::vector<std::u16string> missing;
  for (const auto& table : SchemaTables()) {
    if (!connection.TableExists(table)) missing.push_back(table);
  }
  return missing;
}

}  // namespace

namespace {

// The indexes the windows open their tables by (TDbTable::SetIndexName),
// which a database of another program or an older version may lack.
struct TIndexStep {
  const char16_t* table;
  const char16_t* index;
};
constexpr TIndexStep kIndexSteps[] = {
    {u"TM_取引先", u"貸出先ID"},
    {u"T_明細", u"T_明細_伝票番号"},
    {u"TM_商品", u"PrimaryKey"},
};

// The engine's statement that makes the index, or empty where the engine
// has none of that name (PostgreSQL's key is its own).
std::u16string IndexStatement(TDbEngine engine, const TIndexStep& step) {
  const std::u16string made = u"INDEX IF NOT EXISTS " + std::u16string(step.index) + u" ON " +
                              std::u16string(step.table) + u" ";
  for (const std::u16string& sql : DdlOf(engine).create) {
    if (sql.find(made) != std::u16string::npos) return sql;
  }
  return {};
}

bool CreateMissingTables(platform::TDbConnection& connection) {
  if (MissingTables(connection).empty()) return false;
  for (const auto& sql : SchemaStatements(connection.Engine())) connection.ExecSQL(sql);
  return true;
}

// Inside the caller's transaction.
bool RunUpgradeSteps(platform::TDbConnection& connection) {
  bool changed = false;
  for (const TUpgradeStep& step : kUpgradeSteps) {
    const bool present = step.column == nullptr ? connection.TableExists(step.table)
                                                : ColumnExists(connection, step.table, step.column);
    if (present) continue;
    for (const auto& sql : DdlOf(connection.Engine()).*step.statements) connection.ExecSQL(sql);
    changed = true;
  }
  for (const TUpgradeStep& step : kLaterSteps) {
    if (ColumnExists(connection, step.table, step.column)) continue;
    for (const auto& sql : DdlOf(connection.Engine()).*step.statements) connection.ExecSQL(sql);
    changed = true;
  }
  for (const TIndexStep& step : kIndexSteps) {
    const std::u16string sql = IndexStatement(connection.Engine(), step);
    if (sql.empty() || !connection.IndexFields(step.table, step.index).empty()) continue;
    connection.ExecSQL(sql);
    changed = true;
  }
  for (const char16_t* column : kIssuerColumns) {
    if (!ColumnExists(connection, u"TM_自社", column)) {
      throw platform::EDatabaseError(
          "The database cannot be upgraded for invoices: its table TM_自社 has no column " +
          platform::Utf16ToUtf8(column) + "; nothing was changed");
    }
  }
  // The billing cycle's tables and columns, in the same transaction.
  if (NeedsBillingUpgrade(connection)) {
    UpgradeBillingSchema(connection);
    changed = true;
  }
  for (const TKeyIndex& index : kKeyIndexes) {
    if (!connection.IndexFields(index.table, index.name).empty()) continue;
    connection.ExecSQL(index.create);
    changed = true;
  }
  return changed;
}

// `work` in one transaction: all of it or, with an EDatabaseError that says
// so, nothing.
bool InOneTransaction(platform::TDbConnection& connection, const std::function<bool()>& work) {
  connection.BeginTrans();
  try {
    const bool changed = work();
    connection.CommitTrans();
    return changed;
  } catch (const platform::EDatabaseError& e) {
    if (connection.InTransaction()) connection.RollbackTrans();
    if (std::string_view(e.what()).find("cannot be upgraded") != std::string_view::npos) throw;
    throw platform::EDatabaseError(
        std::string("The database cannot be upgraded for invoices; nothing was changed: ") +
        e.what());
  } catch (...) {
    if (connection.InTransaction()) connection.RollbackTrans();
    throw;
  }
}

}  // namespace

bool EnsureSchema(platform::TDbConnection& connection) {
  if (MissingTables(connection).empty()) return false;
  return InOneTransaction(connection, [&] { return CreateMissingTables(connection); });
}

bool UpgradeSchema(platform::TDbConnection& connection) {
  if (!NeedsUpgrade(connection) && !NeedsBillingUpgrade(connection) && !LacksKeyIndex(connection) &&
      !LacksLaterStep(connection)) {
    return false;
  }
  return InOneTransaction(connection, [&] { return RunUpgradeSteps(connection); });
}

bool PrepareSchema(platform::TDbConnection& connection) {
  if (MissingTables(connection).empty() && !NeedsUpgrade(connection) &&
      !NeedsBillingUpgrade(connection) && !LacksKeyIndex(connection) &&
      !LacksLaterStep(connection)) {
    bool indexesThere = true;
    for (const TIndexStep& step : kIndexSteps) {
      if (!IndexStatement(connection.Engine(), step).empty() &&
          connection.IndexFields(step.table, step.index).empty()) {
        indexesThere = false;
      }
    }
    if (indexesThere) return false;
  }
  return InOneTransaction(connection, [&] {
    const bool created = CreateMissingTables(connection);
    return RunUpgradeSteps(connection) || created;
  });
}

void RequireSchema(platform::TDbConnection& connection) {
  std::vector<std::u16string> missing = MissingTables(connection);
  if (missing.empty()) return;
  std::u16string names;
  for (const auto& table : missing) names += (names.empty() ? u"" : u", ") + table;
  throw platform::EDatabaseError("The database " + connection.DisplayName() +
                                 " is not a slip database: it has no table " +
                                 platform::Utf16ToUtf8(names));
}

}  // namespace marquill::app
