// Tests of the qualified invoices: tax per rate and its rounding, registration numbers,
// archive names, the upgrade of a first-version database on both engines, and the invoice
// export through the command line, read back with pdftotext and qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DemoData.h"
#include "Invoice.h"
#include "InvoiceExport.h"
#include "Schema.h"
#include "Unit2.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using platform::TVariant;
using test::DbKind;

// Money is a whole number of ten-thousandths of a yen, so 1805000 stands for 180.5 yen and no test
// depends on floating point.
constexpr std::int64_t kYen = 10000;

// One row of the table below: the lines and rounding go in, the base and tax of each rate and the
// grand total come out. A rate without lines is expected as 0, not as absent.
struct TotalsCase {
  const char* name;
  std::vector<TInvoiceLine> lines;
  TTaxRounding rounding;
  std::int64_t base10, tax10, base8, tax8, total;  // ten-thousandths
};

TEST(InvoiceTotals, TaxIsRoundedOncePerRate) {
  const std::vector<TotalsCase> cases = {
      {"whole amounts",
       {{1000 * kYen, 10}, {500 * kYen, 8}},
       TTaxRounding::trDown,
       1000 * kYen,
       100 * kYen,
       500 * kYen,
       40 * kYen,
       1640 * kYen},
      // 105 x 10% = 10.5 yen
      {"half a yen, cut",
       {{105 * kYen, 10}},
       TTaxRounding::trDown,
       105 * kYen,
       10 * kYen,
       0,
       0,
       115 * kYen},
      {"half a yen, rounded",
       {{105 * kYen, 10}},
       TTaxRounding::trHalfUp,
       105 * kYen,
       11 * kYen,
       0,
       0,
       116 * kYen},
      {"half a yen, raised",
       {{105 * kYen, 10}},
       TTaxRounding::trUp,
       105 * kYen,
       11 * kYen,
       0,
       0,
       116 * kYen},
      // Per line 0.8 yen each would round to 0 three times; once per rate it is 2.4 -> 2.
      {"rounded once, not per line",
       {{10 * kYen, 8}, {10 * kYen, 8}, {10 * kYen, 8}},
       TTaxRounding::trDown,
       0,
       0,
       30 * kYen,
       2 * kYen,
       32 * kYen},
      // 180.5 x 3 = 541.5; tax 54.15
      {"a fraction of a yen from a decimal price",
       {{5415000, 10}},
       TTaxRounding::trHalfUp,
       5415000,
       54 * kYen,
       0,
       0,
       5955000},
      {"a hundredth of a ten-thousandth still raises",
       {{1, 10}},
       TTaxRounding::trUp,
       1,
       1 * kYen,
       0,
       0,
       10001},
      {"only reduced-rate lines",
       {{128 * kYen, 8}, {1080 * kYen, 8}},
       TTaxRounding::trDown,
       0,
       0,
       1208 * kYen,
       96 * kYen,
       1304 * kYen},
      {"a credit mirrors its invoice",
       {{-105 * kYen, 10}},
       TTaxRounding::trHalfUp,
       -105 * kYen,
       -11 * kYen,
       0,
       0,
       -116 * kYen},
      {"no lines", {}, TTaxRounding::trDown, 0, 0, 0, 0, 0},
  };
  // The checks are EXPECTs labelled with the case's name, so one failing row does not hide the
  // rows after it.
  for (const TotalsCase& c : cases) {
    const TInvoiceTotals t = ComputeInvoiceTotals(c.lines, c.rounding);
    EXPECT_EQ(t.Of(10).base, c.base10) << c.name;
    EXPECT_EQ(t.Of(10).tax, c.tax10) << c.name;
    EXPECT_EQ(t.Of(8).base, c.base8) << c.name;
    EXPECT_EQ(t.Of(8).tax, c.tax8) << c.name;
    EXPECT_EQ(t.total, c.total) << c.name;
  }
  // The two bases add up to one more than a 64-bit integer holds. That has to end in an error,
  // since a wrapped sum would print as a plausible negative amount.
  EXPECT_THROW(ComputeInvoiceTotals({{INT64_MAX, 10}, {1, 10}}, TTaxRounding::trDown),
               platform::EDatabaseError);
}

// An unknown rounding name gives nullopt instead of a default, which leaves the decision to the
// caller. FormatYen takes ten-thousandths: 12345670000 is 1,234,567 yen, and 1805000 shows its
// fraction as 180.5 without trailing zeros.
TEST(InvoiceTotals, RoundingNamesAndYenTexts) {
  EXPECT_EQ(TaxRoundingFromText(u"切り捨て"), TTaxRounding::trDown);
  EXPECT_EQ(TaxRoundingFromText(u"四捨五入"), TTaxRounding::trHalfUp);
  EXPECT_EQ(TaxRoundingFromText(u"切り上げ"), TTaxRounding::trUp);
  EXPECT_EQ(TaxRoundingFromText(u"round"), std::nullopt);
  EXPECT_EQ(platform::Utf16ToUtf8(FormatYen(12345670000)), "1,234,567");
  EXPECT_EQ(platform::Utf16ToUtf8(FormatYen(1805000)), "180.5");
}

// The flags say only whether a message of each kind is expected; its wording is left open.
struct RegistrationCase {
  const char* name;
  std::u16string number;
  bool error, warning;
};

// The first digit checks the other twelve. For 234567890123, counted from the right, the odd
// places add up to 28 and the even places to 22, which count double: 28 + 44 = 72. 72 mod 9 is 0,
// and 9 - 0 gives the leading 9. The same digits behind a 1 are therefore well formed but draw a
// warning, while a wrong shape is an error and gets no warning on top.
TEST(RegistrationNumbers, AreTAndThirteenDigitsWithTheCorporateCheckDigit) {
  const std::vector<RegistrationCase> cases = {
      {"a corporate number's check digit", u"T9234567890123", false, false},
      {"another check digit warns", u"T1234567890123", false, true},
      {"no T", u"9234567890123", true, false},
      {"twelve digits", u"T923456789012", true, false},
      {"a letter among the digits", u"T92345678901A3", true, false},
      {"full-width digits are not stored", u"T９234567890123", true, false},
      {"empty", u"", true, false},
  };
  for (const RegistrationCase& c : cases) {
    const TRegistrationCheck check = CheckRegistrationNumber(c.number);
    EXPECT_EQ(!check.error.empty(), c.error) << c.name;
    EXPECT_EQ(!check.warning.empty(), c.warning) << c.name << check.warning;
  }
}

// The total is in ten-thousandths of a yen, and the expected name is UTF-8.
struct ArchiveCase {
  const char* name;
  std::u16string date, customer;
  std::int64_t total, slip;
  std::string expected;
};

// Each refused character becomes one underscore and runs are not merged: the six characters
// between D and E give six underscores. An empty customer gets a placeholder, so the name keeps
// its four parts.
TEST(ArchiveNames, FindableByDateCustomerAmountAndSlip) {
  const std::vector<ArchiveCase> cases = {
      {"the usual", u"2024/04/05", u"株式会社サンプル商事", 12345 * kYen, 12,
       "2024-04-05_株式会社サンプル商事_12,345円_No12.pdf"},
      {"characters file systems refuse", u"2024/04/05", u"A/B:C*D?\"<>|\\E", 1 * kYen, 1,
       "2024-04-05_A_B_C_D______E_1円_No1.pdf"},
      {"no customer", u"2024/04/05", u"", 0, 3, "2024-04-05_取引先なし_0円_No3.pdf"},
      {"a control character", u"2024/04/05", u"a\nb", 1805000, 4, "2024-04-05_a_b_180.5円_No4.pdf"},
  };
  for (const ArchiveCase& c : cases) {
    EXPECT_EQ(ArchiveFileName(c.date, c.customer, c.total, c.slip), c.expected) << c.name;
  }
  // 200 characters of three UTF-8 bytes each make 600 bytes, far beyond the 255 bytes that common
  // file systems allow for a name.
  const std::string longName =
      ArchiveFileName(u"2024/04/05", std::u16string(200, u'商'), 1 * kYen, 99);
  // size() counts bytes, not characters, which is the unit of the limit.
  EXPECT_LE(longName.size(), 255u);
  // The shortening must come out of the customer's name: the amount, the slip number and the
  // extension at the end stay whole.
  EXPECT_TRUE(longName.ends_with("_1円_No99.pdf")) << longName;
}

// Runs each test on both engines, starting from a database that has the first tables but no 税率
// columns. SetUp leaves one product, one slip and one line for the upgrade to carry over.
class InvoiceDatabaseTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    connection.SetConnectionString(db->Setting16());
    connection.Open();
    // A database as the first version made it, with a product and a line.
    EnsureSchema(connection);
    connection.ExecSQL(u"INSERT INTO TM_商品 (商品番号, 商品名, 標準価格) VALUES ('A', 'x', 0)");
    connection.ExecSQL(u"INSERT INTO T_伝票 (取引先ID) VALUES (NULL)");
    // The keys are looked up instead of assumed, as the engine assigned them. Aggregates without
    // GROUP BY return a single row, so exactly one line is inserted.
    connection.ExecSQL(
        u"INSERT INTO T_明細 (伝票番号, 商品ID, 数量) SELECT MIN(伝票番号), MIN(商品ID), 2 FROM "
        u"T_伝票, TM_商品");
  }
  // For queries whose first column of the first row is an integer, as with COUNT(*).
  std::int64_t Count(const char16_t* sql) {
    return connection.SelectRows(sql).at(0).at(0).AsInteger();
  }
  // Declared before the connection and so destroyed after it: the connection is gone before its
  // test database is.
  std::unique_ptr<test::TestDatabase> db;
  platform::TDbConnection connection;
};

// UpgradeSchema returns true when it changed the database and false when there was nothing to do.
// NeedsUpgrade has to agree with it before and after.
TEST_P(InvoiceDatabaseTest, AFirstVersionDatabaseIsUpgradedOnceKeepingItsRows) {
  ASSERT_TRUE(NeedsUpgrade(connection));
  EXPECT_TRUE(UpgradeSchema(connection));
  EXPECT_FALSE(NeedsUpgrade(connection));
  EXPECT_FALSE(UpgradeSchema(connection));  // a second run changes nothing
  // The line from SetUp gets the rate 10 and keeps its quantity of 2.
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細 WHERE 税率 = 10 AND 数量 = 2"), 1);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM TM_商品 WHERE 税率 = 10"), 1);
  // A product's rate is copied into a line when the line's product is set, and a later
  // change of the product's rate leaves the line as it was issued.
  connection.ExecSQL(
      u"INSERT INTO TM_商品 (商品番号, 商品名, 標準価格, 税率) VALUES ('F', 'food', 0, 8)");
  // MAX(商品ID) is the food product just added. The insert names no 税率, so the 8 counted next can
  // only have come from the product.
  connection.ExecSQL(
      u"INSERT INTO T_明細 (伝票番号, 商品ID, 数量) SELECT MIN(伝票番号), MAX(商品ID), 1 FROM "
      u"T_伝票, TM_商品");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細 WHERE 税率 = 8"), 1);
  connection.ExecSQL(u"UPDATE TM_商品 SET 税率 = 10 WHERE 商品番号 = 'F'");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細 WHERE 税率 = 8"), 1);
  // The WHERE matches just the food line. Its new product is the one from SetUp with rate 10, so
  // setting the product must replace the line's 8 and leave no line at that rate.
  connection.ExecSQL(
      u"UPDATE T_明細 SET 商品ID = (SELECT MIN(商品ID) FROM TM_商品) WHERE 税率 = 8");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細 WHERE 税率 = 8"), 0);
  // Only 10 and 8 are rates; one seller row; 登録番号 is T and 13 digits.
  EXPECT_THROW(connection.ExecSQL(u"UPDATE TM_商品 SET 税率 = 5"), platform::EDatabaseError);
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO TM_自社 (ID, 自社名) VALUES (2, 'x')"),
               platform::EDatabaseError);
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO TM_自社 (ID, 登録番号) VALUES (1, 'T12')"),
               platform::EDatabaseError);
}

TEST_P(InvoiceDatabaseTest, TheUpgradeAddsTheKeyIndexesADatabaseLacksOnce) {
  // A database whose lines' index another tool left out, and that predates the customers'.
  connection.ExecSQL(u"DROP INDEX T_明細_伝票番号");
  ASSERT_TRUE(connection.IndexFields(u"T_明細", u"T_明細_伝票番号").empty());
  EXPECT_TRUE(UpgradeSchema(connection));
  // One column each (PostgreSQL names it in lower case).
  EXPECT_EQ(connection.IndexFields(u"T_明細", u"T_明細_伝票番号").size(), 1u);
  EXPECT_EQ(connection.IndexFields(u"T_伝票", u"T_伝票_取引先ID").size(), 1u);
  EXPECT_FALSE(UpgradeSchema(connection));  // a second run changes nothing
  // An upgraded database that lost only an index gets it back, and nothing else changes.
  connection.ExecSQL(u"DROP INDEX T_伝票_取引先ID");
  EXPECT_TRUE(UpgradeSchema(connection));
  EXPECT_FALSE(connection.IndexFields(u"T_伝票", u"T_伝票_取引先ID").empty());
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細"), 1);
}

// The table made here has the name the upgrade needs but other columns, so the upgrade must fail
// and leave both 税率 columns out.
TEST_P(InvoiceDatabaseTest, AnUpgradeThatCannotBeMadeChangesNothingAndSaysWhy) {
  // A table of the seller's name that is not ours.
  connection.ExecSQL(u"CREATE TABLE TM_自社 (メモ varchar(10))");
  // A try block instead of EXPECT_THROW, because the message is checked too: it must name the
  // table in the way and say that nothing was changed.
  try {
    UpgradeSchema(connection);
    FAIL() << "no error";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("TM_自社"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("nothing was changed"), std::string::npos) << e.what();
  }
  // This check gives the next ones their meaning. Inside a failed transaction PostgreSQL refuses
  // every statement until the rollback, so the two selects below would throw even if the columns
  // had been added.
  EXPECT_FALSE(connection.InTransaction());
  EXPECT_THROW(connection.SelectRows(u"SELECT 税率 FROM T_明細"), platform::EDatabaseError);
  EXPECT_THROW(connection.SelectRows(u"SELECT 税率 FROM TM_商品"), platform::EDatabaseError);
  // The table can still be read and has its row, so the selects above failed for the missing
  // column and not for a missing table.
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM T_明細"), 1);
}

// `init` on a database another program made in the first version's shape
// (rollback journal, no index 貸出先ID): every step of the upgrade, the
// missing index included, in one transaction. A step that fails leaves
// nothing of it, and the file in its own journal mode.
TEST(InitUpgradeTest, InitUpgradesAnOldDatabaseWhollyOrNotAtAll) {
  MARQUILL_REQUIRE_TOOL("sqlite3");
  const std::string dir = test::OutputDir("InitUpgrade");
  const std::string old =
      "CREATE TABLE T_伝票 (伝票番号 INTEGER PRIMARY KEY, 年月日, 取引先ID); "
      "CREATE TABLE TM_取引先 (取引先ID INTEGER PRIMARY KEY, 取引先名, 取引先郵便番号, "
      "取引先住所); "
      "CREATE TABLE T_明細 (伝票明細ID INTEGER PRIMARY KEY, 伝票番号, 商品ID, 価格, 数量); "
      "CREATE INDEX T_明細_伝票番号 ON T_明細 (伝票番号); "
      "CREATE TABLE TM_商品 (商品ID INTEGER PRIMARY KEY, 商品番号, 商品名, 標準価格); "
      "CREATE UNIQUE INDEX PrimaryKey ON TM_商品 (商品ID); "
      "INSERT INTO TM_商品 VALUES (1, 'A', 'x', 0);";
  struct Case {
    const char* name;
    std::string extra;  // more SQL for the old database
    int exitCode;
    const char* message;  // in the output
  };
  const Case cases[] = {
      {"an old database without an index", "", 0, "Database ready"},
      {"the same with a step that fails (a TM_自社 that is not ours)",
       "CREATE TABLE TM_自社 (メモ);", 1,
       "its table TM_自社 has no column 自社名; nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = dir + "/" + std::to_string(&c - cases) + ".db";
    std::filesystem::remove(db);
    auto sql = [&](const std::string& statements) {
      return test::Run("sqlite3 " + test::Quote(db) + " " + test::Quote(statements)).output;
    };
    sql(old + c.extra);
    const std::string schemaBefore = sql(".schema");
    ASSERT_EQ(sql("PRAGMA journal_mode"), "delete\n");
    auto r = test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) + " init");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.exitCode == 0) {
      EXPECT_EQ(sql("SELECT tbl_name FROM sqlite_master WHERE name = '貸出先ID'"), "TM_取引先\n");
      EXPECT_EQ(sql("SELECT count(*) FROM TM_商品 WHERE 税率 = 10"), "1\n");
      EXPECT_EQ(sql("PRAGMA journal_mode"), "wal\n");
    } else {
      EXPECT_EQ(sql(".schema"), schemaBefore);
      EXPECT_EQ(sql("PRAGMA journal_mode"), "delete\n");
    }
  }
}

// Each TEST_P of the fixture runs once per engine, with DbKindName supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceDatabaseTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

// The command line's invoice export over the demo data with the invoice slips.
class InvoiceExportTest : public testing::TestWithParam<DbKind> {
 protected:
  // The data is made by the program itself, in a process of its own, so the tests cover the same
  // path as a user at the command line.
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    auto r = Run("init --demo --invoices");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // The arguments go into a shell command as they are, so callers must quote paths. Standard error
  // is merged into the output, which is how the tests can read error messages.
  test::CommandResult Run(const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " " + args + " 2>&1");
  }
  // pdftotext ends every page with a form feed. Each one closes a page here, and text after the
  // last is dropped, so output without a form feed gives no pages and fails the callers' page
  // counts.
  std::vector<std::string> Pages(const std::string& pdf) {
    const std::string text = test::Run("pdftotext -layout " + test::Quote(pdf) + " -").output;
    std::vector<std::string> pages;
    std::size_t at = 0, ff;
    while ((ff = text.find('\f', at)) != std::string::npos) {
      pages.push_back(text.substr(at, ff - at));
      at = ff + 1;
    }
    return pages;
  }
  std::unique_ptr<test::TestDatabase> db;
};

// Blanks (ASCII and ideographic) are left out on both sides: pdftotext turns the gaps of
// a layout into runs of blanks of its own choosing.
std::string WithoutBlanks(std::string text) {
  // The ideographic space takes three bytes in UTF-8, hence the 3. Line ends are kept, so a text
  // that Has looks for must stand within one printed line.
  for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
  std::erase(text, ' ');
  return text;
}
bool Has(const std::string& text, const std::string& part) {
  return WithoutBlanks(text).find(WithoutBlanks(part)) != std::string::npos;
}

TEST_P(InvoiceExportTest, ShowsTheSellerTheRatesTheirTaxAndTheTotal) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string out = db->Folder() + "/invoice6.pdf";
  auto r = Run("export --slip 6 --layout invoice --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::Run("qpdf --check " + test::Quote(out) + " >/dev/null").exitCode, 0);
  const std::vector<std::string> pages = Pages(out);
  ASSERT_EQ(pages.size(), 1u);
  const std::string& p = pages[0];
  // Slip 6: ballpoint 120 x 12, green tea 128 x 24 (8%), notebook 180.5 x 5, cookies
  // 1,080 x 3 (8%), coffee 980.5 x 1 (8%). 10%: 1,440 + 902.5 = 2,342.5, tax 234.25 -> 234;
  // 8%: 3,072 + 3,240 + 980.5 = 7,292.5, tax 583.4 -> 583; total 2,342.5 + 234 + 7,292.5 +
  // 583 = 10,452.
  for (const char* part :
       {"請求書", "マーキル文具株式会社", "登録番号：T9234567890123", "株式会社山田商事", "御中",
        "10%対象（税抜）　2,342.5円", "消費税　234円", "8%対象（税抜）　7,292.5円", "消費税　583円",
        "10,452円", "※は軽減税率対象", "1 / 1"}) {
    EXPECT_TRUE(Has(p, part)) << part << "\n" << p;
  }
  // ※ marks exactly the reduced-rate lines.
  std::istringstream lines(p);
  std::string line;
  int marked = 0;
  while (std::getline(lines, line)) {
    if (!Has(line, "%") || Has(line, "対象") || Has(line, "税率対象")) continue;
    const bool reduced = line.find(" 8%") != std::string::npos;
    const bool mark = Has(line, "※");
    EXPECT_EQ(mark, reduced) << line;
    marked += mark;
  }
  EXPECT_EQ(marked, 3);
}

TEST_P(InvoiceExportTest, ALongSlipNumbersItsPagesAndTheAllExportArchivesEachInvoice) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const std::string out = db->Folder() + "/all.pdf";
  const std::string archive = db->Folder() + "/archive";
  auto r = Run("export --all --layout invoice --archive " + test::Quote(archive) + " --output " +
               test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> pages = Pages(out);
  // Slip 1 has 23 lines: three pages; slips 2, 4, 5, 6, 7 one each; slip 3 has none.
  ASSERT_EQ(pages.size(), 8u);
  EXPECT_TRUE(Has(pages[0], "1 / 3"));
  EXPECT_TRUE(Has(pages[1], "2 / 3"));
  EXPECT_TRUE(Has(pages[2], "3 / 3"));
  // The totals print on a slip's last page only; the header on every page.
  EXPECT_FALSE(Has(pages[0], "合計"));
  EXPECT_TRUE(Has(pages[2], "合計"));
  EXPECT_TRUE(Has(pages[1], "登録番号：T9234567890123"));
  // Slip 7 has reduced-rate lines only.
  EXPECT_TRUE(Has(pages[7], "10%対象（税抜）　0円")) << pages[7];
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(archive)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[4], "2024-04-10_株式会社山田商事_10,452円_No6.pdf");
  EXPECT_TRUE(std::regex_match(names[0], std::regex("2024-04-01_.*_No1\\.pdf"))) << names[0];
  EXPECT_EQ(Pages(archive + "/" + names[4]).size(), 1u);
}

// The expected pages come from exporting each slip alone, the actual ones from a single export of
// all slips, both over the same awkwardly numbered data.
TEST_P(InvoiceExportTest, AllSlipsPrintWhatEachSlipPrintsAlone) {
  // The all-slips export reads every line in one pass by slip number, in step with the
  // slips; each invoice must still be what the export of its slip alone prints.
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const bool sqlite = GetParam() == DbKind::kSQLite;
  // 4294967299 is 2^32 + 3, so a number cut to 32 bits would turn into slip 3. PostgreSQL's
  // integer ends at 2147483647, so its largest value is used there.
  const std::int64_t big = sqlite ? 4294967299 : 2147483647;  // past 2^31 where it fits
  {
    platform::TDbConnection c;
    c.SetConnectionString(db->Setting16());
    c.Open();
    c.BeginTrans();
    for (std::int64_t n : {std::int64_t{9}, big}) {
      // The cast gives the parameter a type, as it stands in a select list and not directly in
      // place of a column's value.
      c.ExecSQL(
          u"INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) SELECT CAST(? AS integer), "
          u"年月日, 取引先ID FROM T_伝票 WHERE 伝票番号 = 6",
          {platform::TVariant(n)});
    }
    // Slip 6's lines again, out of slip order and with lines of no slip between:
    // below every slip, in a gap (8), none, and above the last.
    for (auto n : {platform::TVariant(big), platform::TVariant(0), platform::TVariant(9),
                   platform::TVariant(8), platform::TVariant(),
                   platform::TVariant(sqlite ? big + 1 : big - 1), platform::TVariant(2)}) {
      // Each round adds five lines, so slip 2 grows from 10 to 15, and its new ones are stored
      // after those of higher slips. On PostgreSQL big + 1 would not fit, so the lines without a
      // slip take big - 1 and fall between slips 9 and big.
      c.ExecSQL(
          u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) SELECT CAST(? AS integer), "
          u"商品ID, 価格, 数量 FROM T_明細 WHERE 伝票番号 = 6",
          {n});
    }
    // The exports run in other processes, which see these rows only once they are committed.
    c.CommitTrans();
  }
  // Slip 3 is not in the list because it has no lines and adds no page; 8 is missing because only
  // lines carry that number.
  std::vector<std::string> expected;
  for (const std::string& slip :
       std::vector<std::string>{"1", "2", "4", "5", "6", "7", "9", std::to_string(big)}) {
    const std::string out = db->Folder() + "/slip" + slip + ".pdf";
    auto r = Run("export --slip " + slip + " --layout invoice --output " + test::Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& page : Pages(out)) expected.push_back(WithoutBlanks(page));
  }
  const std::string out = db->Folder() + "/all.pdf";
  auto r = Run("export --all --layout invoice --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> pages = Pages(out);
  // Must stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(pages.size(), expected.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(WithoutBlanks(pages[i]), expected[i]) << "page " << i + 1;
  }
}

// SetUp stored a seller along with the invoice slips; with that row deleted the export must fail,
// name the table to fill and leave no output file behind.
TEST_P(InvoiceExportTest, WithoutASellerTheExportSaysWhatIsMissing) {
  platform::TDbConnection c;
  c.SetConnectionString(db->Setting16());
  c.Open();
  c.ExecSQL(u"DELETE FROM TM_自社");
  // Closed before the export starts, so that this connection cannot get in the way of the other
  // process.
  c.Close();
  const std::string out = db->Folder() + "/none.pdf";
  auto r = Run("export --slip 6 --layout invoice --output " + test::Quote(out));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.output, "TM_自社")) << r.output;
  EXPECT_FALSE(fs::exists(out));
}

// Lines on a grid the printed page does not reach were left out of the
// invoice without a word; such a layout is refused, naming its place.
TEST(InvoiceLayout, AGridThePageDoesNotPrintIsRefusedAndTheBuiltInOneUsed) {
  const std::string dir = test::OutputDir("InvoiceLayoutGridOnPage2");
  auto f = TF_Invoice::CreateBuiltIn();
  // Builds the layout to be refused: a second page in the same scroll box as the first, with the
  // grid moved onto it. Saving it gives Load a well-formed file whose only fault is the grid's
  // place.
  auto& page2 = f->Create<report::TPRPage>();
  page2.SetName(u"PRPage2");
  page2.SetParent(&platform::FindComponentAs<platform::TScrollBox>(*f, u"ScrollBox1"));
  f->PRGridPanel1->SetParent(&page2);
  const std::string file = dir + "/Invoice.layout";
  platform::SaveLayout(*f, file);
  // Load does not throw for a refused layout: it passes the error to the callback and still
  // returns a form that can be used.
  std::vector<std::string> messages;
  auto loaded =
      TF_Invoice::Load(file, [&](const std::exception& e) { messages.push_back(e.what()); });
  // Exactly one message, checked with ASSERT because the next check reads messages[0].
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(file + ": component \"PRGridPanel1\", property \"Parent\": the "
                                    "grid panel is on PRPage2, but the exports print PRPage1"),
            std::string::npos)
      << messages[0];
  EXPECT_EQ(loaded->PRGridPanel1->Parent(), loaded->PRPage1);  // the built-in layout
  // The second page existed only in the file, so its absence shows that the form returned is not a
  // partly loaded one.
  EXPECT_EQ(loaded->FindComponent(u"PRPage2"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceExportTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
