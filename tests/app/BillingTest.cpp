// Tests of the billing cycle on both engines: three months of closes for customers closing
// on the 20th and at the month's end, with partial payments, an overpayment carried as a
// credit, a bank fee, both rates and each rounding mode; closing twice; closed periods
// refused with the close named; undo restoring the rows exactly; the upgrade in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Billing.h"
#include "BillingCycle.h"
#include "BillingQueries.h"
#include "Schema.h"
#include "Unit2.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
#include "support/DbTestSupport.h"

namespace marquill::app {
namespace {

using platform::TVariant;
using test::DbKind;

constexpr std::int64_t kYen = 10000;

TEST(BillingDates, ClosingDaysTermsAndDueDates) {
  struct Case {
    const char* name;
    const char* closing;
    int closingDay;
    bool closes;
  };
  const std::vector<Case> closes = {
      {"the 20th", "2024-04-20", 20, true},
      {"not the 20th", "2024-04-21", 20, false},
      {"month's end, 30 days", "2024-04-30", kMonthEnd, true},
      {"month's end, leap February", "2024-02-29", kMonthEnd, true},
      {"28 February of a leap year is not its end", "2024-02-28", kMonthEnd, false},
      {"the 28th in February", "2023-02-28", 28, true},
  };
  for (const Case& c : closes) {
    EXPECT_EQ(ClosesOn(c.closingDay, *ParseDay(std::string_view(c.closing))), c.closes) << c.name;
  }
  struct Due {
    const char* name;
    const char16_t* terms;
    const char* closing;
    const char16_t* due;  // empty: the terms are refused
  };
  const std::vector<Due> dues = {
      {"next month's end", u"翌月末払い", "2024-01-31", u"2024-02-29"},
      {"empty terms are next month's end", u"", "2024-04-20", u"2024-05-31"},
      {"this month's end", u"当月末払い", "2024-04-20", u"2024-04-30"},
      {"the 10th of next month", u"翌月10日払い", "2024-12-31", u"2025-01-10"},
      {"the month after next", u"翌々月末払い", "2024-11-30", u"2025-01-31"},
      {"a day past 28", u"翌月31日払い", "2024-04-20", u""},
      {"not terms", u"月末", "2024-04-20", u""},
  };
  for (const Due& d : dues) {
    auto due = DueDate(*ParseDay(std::string_view(d.closing)), d.terms);
    if (std::u16string(d.due).empty()) {
      EXPECT_FALSE(due.has_value()) << d.name;
    } else {
      ASSERT_TRUE(due.has_value()) << d.name;
      EXPECT_EQ(DayText(*due), d.due) << d.name;
    }
  }
  EXPECT_FALSE(ParseDay(std::string_view("2023-02-29")).has_value());
  EXPECT_FALSE(ParseDay(std::string_view("2024-4-01")).has_value());
}

struct CloseRow {
  const char* name;
  char customer;  // 'A' closes on the 20th, 'B' at the month's end
  const char16_t* date;
  std::int64_t previous, payments, carried, base10, tax10, base8, tax8, billed;  // yen
  const char16_t* due;
};

struct RoundingCase {
  const char* name;
  const char16_t* rounding;
  std::vector<CloseRow> closes;
};

const std::vector<RoundingCase>& Roundings() {
  // A: opening balance 5,000 paid in April; May a partial payment of 1,500 and a bank fee of
  // 440 the customer deducted; June 7,000. B: April's 3,307 overpaid with 4,000 in May, the
  // credit carried into June. 1,005 at 10% is 100.5 yen of tax, 1,015 at 8% 81.2, 1,005 at 8%
  // 80.4 and 105 at 10% 10.5: each mode rounds them its own way, once per rate.
  static const std::vector<RoundingCase> cases = {
      {"cut",
       u"切り捨て",
       {{"A April", 'A', u"2024-04-20", 5000, 5000, 0, 1005, 100, 1015, 81, 2201, u"2024-05-31"},
        {"B April", 'B', u"2024-04-30", 0, 0, 0, 2010, 201, 1015, 81, 3307, u"2024-05-10"},
        {"A May", 'A', u"2024-05-20", 2201, 1940, 261, 6000, 600, 1005, 80, 7946, u"2024-06-30"},
        {"B May", 'B', u"2024-05-31", 3307, 4000, -693, 100, 10, 0, 0, -583, u"2024-06-10"},
        {"A June", 'A', u"2024-06-20", 7946, 7000, 946, 105, 10, 0, 0, 1061, u"2024-07-31"},
        {"B June", 'B', u"2024-06-30", -583, 0, -583, 0, 0, 2500, 200, 2117, u"2024-07-10"}}},
      {"half up",
       u"四捨五入",
       {{"A April", 'A', u"2024-04-20", 5000, 5000, 0, 1005, 101, 1015, 81, 2202, u"2024-05-31"},
        {"B April", 'B', u"2024-04-30", 0, 0, 0, 2010, 201, 1015, 81, 3307, u"2024-05-10"},
        {"A May", 'A', u"2024-05-20", 2202, 1940, 262, 6000, 600, 1005, 80, 7947, u"2024-06-30"},
        {"B May", 'B', u"2024-05-31", 3307, 4000, -693, 100, 10, 0, 0, -583, u"2024-06-10"},
        {"A June", 'A', u"2024-06-20", 7947, 7000, 947, 105, 11, 0, 0, 1063, u"2024-07-31"},
        {"B June", 'B', u"2024-06-30", -583, 0, -583, 0, 0, 2500, 200, 2117, u"2024-07-10"}}},
      {"raised",
       u"切り上げ",
       {{"A April", 'A', u"2024-04-20", 5000, 5000, 0, 1005, 101, 1015, 82, 2203, u"2024-05-31"},
        {"B April", 'B', u"2024-04-30", 0, 0, 0, 2010, 201, 1015, 82, 3308, u"2024-05-10"},
        {"A May", 'A', u"2024-05-20", 2203, 1940, 263, 6000, 600, 1005, 81, 7949, u"2024-06-30"},
        {"B May", 'B', u"2024-05-31", 3308, 4000, -692, 100, 10, 0, 0, -582, u"2024-06-10"},
        {"A June", 'A', u"2024-06-20", 7949, 7000, 949, 105, 11, 0, 0, 1065, u"2024-07-31"},
        {"B June", 'B', u"2024-06-30", -582, 0, -582, 0, 0, 2500, 200, 2118, u"2024-07-10"}}},
  };
  return cases;
}

class BillingCycleTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    connection.SetConnectionString(db->Setting16());
    connection.Open();
    EnsureSchema(connection);
    UpgradeSchema(connection);
  }
  std::unique_ptr<test::TestDatabase> db;
  platform::TDbConnection connection;
};

TEST_P(BillingCycleTest, ThreeMonthsOfClosesGiveEveryFigureInEachRoundingMode) {
  for (const RoundingCase& mode : Roundings()) {
    SCOPED_TRACE(mode.name);
    connection.ExecSQL(u"DELETE FROM T_請求");
    test::BillingFixture f = test::FillThreeMonths(connection, mode.rounding);
    // Each closing date closes the customers whose 締め日 falls on it, and only those.
    for (const CloseRow& row : mode.closes) {
      const auto made = CloseBilling(connection, *ParseDay(std::u16string_view(row.date)));
      ASSERT_EQ(made.size(), 1u) << row.name;
      EXPECT_EQ(made[0].customer, row.customer == 'A' ? f.a : f.b) << row.name;
    }
    const std::vector<TClosing> closes = ReadClosings(connection, std::nullopt);
    ASSERT_EQ(closes.size(), mode.closes.size());
    for (const CloseRow& row : mode.closes) {
      const std::int64_t customer = row.customer == 'A' ? f.a : f.b;
      auto it = std::find_if(closes.begin(), closes.end(), [&](const TClosing& k) {
        return k.customer == customer && k.date == row.date;
      });
      ASSERT_NE(it, closes.end()) << row.name;
      const TCloseFigures& g = it->figures;
      EXPECT_EQ(g.previous, row.previous * kYen) << row.name;
      EXPECT_EQ(g.payments, row.payments * kYen) << row.name;
      EXPECT_EQ(g.carried, row.carried * kYen) << row.name;
      EXPECT_EQ(g.base10, row.base10 * kYen) << row.name;
      EXPECT_EQ(g.tax10, row.tax10 * kYen) << row.name;
      EXPECT_EQ(g.base8, row.base8 * kYen) << row.name;
      EXPECT_EQ(g.tax8, row.tax8 * kYen) << row.name;
      EXPECT_EQ(g.billed, row.billed * kYen) << row.name;
      EXPECT_EQ(it->due, row.due) << row.name;
      EXPECT_FALSE(it->issued) << row.name;
    }
    // Every slip and payment of the three months is tied to one close; the slip of
    // 2024-06-25 after A's last close is not.
    EXPECT_EQ(
        connection
            .SelectRows(u"SELECT COUNT(*) FROM T_伝票 WHERE 伝票番号 NOT IN (SELECT 伝票番号 FROM "
                        u"T_請求伝票)")
            .at(0)
            .at(0),
        TVariant(1));
    EXPECT_EQ(
        connection.SelectRows(u"SELECT COUNT(*) FROM T_入金 WHERE 請求ID IS NULL").at(0).at(0),
        TVariant(0));
    // The open balance: A's June bill and the slip after it (300 + 30 tax).
    const std::int64_t juneA = mode.closes[4].billed;
    EXPECT_EQ(OpenBalance(connection, f.a), (juneA + 330) * kYen);
    test::ClearBilling(connection);
  }
}

TEST_P(BillingCycleTest, ADateIsClosedOnceAndARefusedCloseChangesNothing) {
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  const TDay april20 = *ParseDay(std::string_view("2024-04-20"));
  ASSERT_EQ(CloseBilling(connection, april20).size(), 1u);
  EXPECT_THROW(CloseBilling(connection, april20), EBillingError);
  EXPECT_THROW(CloseBilling(connection, april20, f.a), EBillingError);
  // An earlier date than the last close is refused too.
  EXPECT_THROW(CloseBilling(connection, *ParseDay(std::string_view("2024-04-10")), f.a),
               EBillingError);
  // With B closing on the 20th as well, the run of the 20th meets A's close and closes
  // nobody, B included.
  connection.ExecSQL(u"UPDATE TM_取引先 SET 締め日 = 20 WHERE 取引先ID = ?", {TVariant(f.b)});
  try {
    CloseBilling(connection, *ParseDay(std::string_view("2024-04-20")));
    FAIL() << "closing the 20th again was not refused";
  } catch (const EBillingError& e) {
    EXPECT_NE(std::string(e.what()).find("請求 No."), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadClosings(connection, std::nullopt).size(), 1u);
  EXPECT_FALSE(connection.InTransaction());
}

// Every row of the tables a close touches, as text, in key order.
std::vector<std::u16string> Rows(platform::TDbConnection& c) {
  std::vector<std::u16string> out;
  for (const char16_t* sql :
       {u"SELECT * FROM T_伝票 ORDER BY 伝票番号", u"SELECT * FROM T_明細 ORDER BY 伝票明細ID",
        u"SELECT * FROM T_入金 ORDER BY 入金ID", u"SELECT * FROM T_請求 ORDER BY 請求ID",
        u"SELECT * FROM T_請求伝票 ORDER BY 伝票番号",
        u"SELECT * FROM TM_取引先 ORDER BY 取引先ID"}) {
    for (const auto& row : c.SelectRows(sql)) {
      std::u16string line;
      for (const auto& v : row) line += (v.IsNull() ? u"<null>" : v.AsString()) + u"|";
      out.push_back(line);
    }
    out.push_back(u"--");
  }
  return out;
}

TEST_P(BillingCycleTest, ClosedPeriodsAreProtectedAndUndoRestoresTheRowsExactly) {
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  const std::vector<std::u16string> before = Rows(connection);
  const TDay april20 = *ParseDay(std::string_view("2024-04-20"));
  const TClosing k = CloseBilling(connection, april20).at(0);
  // Every other writer meets the database's triggers.
  struct Write {
    const char* name;
    const char16_t* sql;
  };
  const std::vector<Write> refused = {
      {"a billed slip's date",
       u"UPDATE T_伝票 SET 年月日 = '2024-04-06 00:00:00' WHERE 伝票番号 = ?"},
      {"a billed slip deleted", u"DELETE FROM T_伝票 WHERE 伝票番号 = ?"},
      {"a billed slip's line", u"UPDATE T_明細 SET 数量 = 9 WHERE 伝票番号 = ?"},
      {"a billed slip's line deleted", u"DELETE FROM T_明細 WHERE 伝票番号 = ?"},
      {"a line added to a billed slip",
       u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) SELECT 伝票番号, NULL, 0, 1 FROM T_伝票 "
       u"WHERE 伝票番号 = ?"},
      {"a billed payment",
       u"UPDATE T_入金 SET 金額 = 1 WHERE 取引先ID = (SELECT 取引先ID FROM "
       u"T_伝票 WHERE 伝票番号 = ?) AND 請求ID IS NOT NULL"},
      {"a billed payment deleted",
       u"DELETE FROM T_入金 WHERE 取引先ID = (SELECT 取引先ID FROM T_伝票 WHERE 伝票番号 = ?) AND "
       u"請求ID IS NOT NULL"},
      {"a slip moved into the period",
       u"UPDATE T_伝票 SET 年月日 = '2024-04-19 00:00:00' WHERE 取引先ID = (SELECT 取引先ID FROM "
       u"T_伝票 WHERE 伝票番号 = ?) AND 年月日 > '2024-05-01'"},
  };
  for (const Write& w : refused) {
    EXPECT_THROW(connection.ExecSQL(w.sql, {TVariant(f.aprilSlipA)}), platform::EDatabaseError)
        << w.name;
  }
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO T_伝票 (年月日, 取引先ID) VALUES "
                                  u"('2024-04-19 00:00:00', ?)",
                                  {TVariant(f.a)}),
               platform::EDatabaseError);
  // The program's own checks name the close.
  try {
    CheckSlipOpen(connection, f.aprilSlipA);
    FAIL() << "a billed slip was open";
  } catch (const EBillingError& e) {
    EXPECT_NE(std::string(e.what()).find("請求 No." + std::to_string(k.id)), std::string::npos)
        << e.what();
  }
  TPayment late;
  late.customer = f.a;
  late.date = u"2024-04-19";
  late.amount = 100 * kYen;
  EXPECT_THROW(AddPayment(connection, late), EBillingError);
  // A payment after the close is taken.
  late.date = u"2024-04-21";
  EXPECT_GT(AddPayment(connection, late).id, 0);
  connection.ExecSQL(
      u"DELETE FROM T_入金 WHERE 入金日 = " +
      std::u16string(GetParam() == DbKind::kSQLite ? u"'2024-04-21'" : u"DATE '2024-04-21'"));
  // An issued close cannot be undone; a close followed by a later one neither.
  MarkClosingIssued(connection, k.id);
  EXPECT_THROW(UndoBilling(connection, april20), EBillingError);
  connection.ExecSQL(u"UPDATE T_請求 SET 発行済 = 0");
  CloseBilling(connection, *ParseDay(std::string_view("2024-05-20")));
  EXPECT_THROW(UndoBilling(connection, april20), EBillingError);
  UndoBilling(connection, *ParseDay(std::string_view("2024-05-20")));
  UndoBilling(connection, april20);
  EXPECT_EQ(Rows(connection), before);
  // Open again: the slip can be changed.
  connection.ExecSQL(u"UPDATE T_明細 SET 数量 = 1 WHERE 伝票番号 = ?", {TVariant(f.aprilSlipA)});
}

TEST_P(BillingCycleTest, ASlipEditInAClosedPeriodIsRefusedByTheDataModuleNamingTheClose) {
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  const TClosing k = CloseBilling(connection, *ParseDay(std::string_view("2024-04-20"))).at(0);
  connection.Close();
  TDataModule1 module(db->Setting16());
  module.T_伝票.First();
  while (!module.T_伝票.Eof() && module.T_伝票伝票番号->AsInteger() != f.aprilSlipA) {
    module.T_伝票.Next();
  }
  ASSERT_FALSE(module.T_伝票.Eof());
  module.T_伝票.Edit();
  module.T_伝票年月日->SetValue(
      TVariant::FromDateTime(*platform::ParseDateTimeText(std::u16string_view(u"2024-04-06"))));
  try {
    module.T_伝票.Post();
    FAIL() << "the billed slip was saved";
  } catch (const EBillingError& e) {
    EXPECT_NE(std::string(e.what()).find("請求 No." + std::to_string(k.id)), std::string::npos)
        << e.what();
  }
  module.T_伝票.Cancel();
  EXPECT_THROW(module.DeleteSlip(), EBillingError);
}

TEST_P(BillingCycleTest, TheUpgradeAddsTheBillingTablesOnceToAnInvoiceDatabase) {
  EXPECT_FALSE(NeedsBillingUpgrade(connection));
  EXPECT_FALSE(UpgradeSchema(connection));
  for (const char16_t* column : {u"締め日", u"支払条件", u"期首残高", u"期首残高日"}) {
    EXPECT_TRUE(connection.ColumnExists(u"TM_取引先", column)) << platform::Utf16ToUtf8(column);
  }
  // Other programs set 締め日 directly: 1..28 and 99 only.
  connection.ExecSQL(u"INSERT INTO TM_取引先 (取引先名) VALUES ('x')");
  connection.ExecSQL(u"UPDATE TM_取引先 SET 締め日 = 99");
  EXPECT_THROW(connection.ExecSQL(u"UPDATE TM_取引先 SET 締め日 = 31"), platform::EDatabaseError);
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO T_入金 (取引先ID, 入金日, 金額, 区分) VALUES (1, "
                                  u"'2024-01-01', 1, '小切手')"),
               platform::EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Engines, BillingCycleTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
