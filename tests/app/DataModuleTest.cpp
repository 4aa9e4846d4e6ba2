// The data module against a real SQLite file and a real PostgreSQL server.
#include <gtest/gtest.h>

#include <memory>

#include "DemoData.h"
#include "Unit2.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using platform::EDatabaseError;
using platform::TDataSetState;
using platform::TVariant;
using test::DbKind;

// Compares field text as UTF-8, so the expected values can be plain string literals.
std::string U8(std::u16string_view s) {
  return platform::Utf16ToUtf8(s);
}

// Runs every test once per DbKind against a database of its own. The Add helpers go through the
// module's datasets rather than SQL, so the module's own behaviour on edit and post takes part,
// and each leaves its dataset on the record it added. Tests rely on that: AddLine after AddSlip
// writes to the slip just posted.
class DataModuleTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    m = std::make_unique<TDataModule1>(db->Setting16());
  }

  // The price is passed as text, so a value such as 0.1 never goes through a double. The ID is
  // read after Post, from the record the dataset is still on.
  TVariant AddProduct(const char16_t* name, const char16_t* price) {
    m->TM_商品.Append();
    m->TM_商品商品番号->SetAsString(u"P-" + std::u16string(name));
    m->TM_商品商品名->SetAsString(name);
    m->TM_商品標準価格->SetAsString(price);
    m->TM_商品.Post();
    return m->TM_商品商品ID->Value();
  }
  TVariant AddCustomer(const char16_t* name) {
    m->TM_取引先.Append();
    m->TM_取引先取引先名->SetAsString(name);
    m->TM_取引先.Post();
    return m->TM_取引先取引先ID->Value();
  }
  // A slip needs a customer: one is made for the slips that name none.
  TVariant AnyCustomer() {
    // Made on first use and then reused. The fixture is built anew for each test, so the cached ID
    // cannot outlive its database.
    if (anyCustomer.IsNull()) anyCustomer = AddCustomer(u"取引先");
    return anyCustomer;
  }
  TVariant AddSlip(const TVariant& customer = TVariant()) {
    TVariant slipCustomer = customer.IsNull() ? AnyCustomer() : customer;
    m->T_伝票.Append();
    m->T_伝票年月日->SetAsString(u"2024/04/01");
    m->T_伝票取引先ID->SetValue(slipCustomer);
    m->T_伝票.Post();
    return m->T_伝票伝票番号->Value();
  }
  // Adds a line to the slip currently selected in T_伝票. A quantity of 0 means "not given": the 1
  // filled in by choosing the product stays. A given quantity is set after the product and
  // replaces that 1.
  void AddLine(const TVariant& product, int quantity = 0) {
    m->T_明細.Append();
    m->T_明細商品ID->SetValue(product);
    if (quantity > 0) m->T_明細数量->SetValue(TVariant(quantity));
    m->T_明細.Post();
  }

  std::unique_ptr<test::TestDatabase> db;
  // Declared after db, so it is destroyed first and its connection goes before the database object
  // does.
  std::unique_ptr<TDataModule1> m;
  TVariant anyCustomer;
};

TEST_P(DataModuleTest, CreatesTheSchemaAndOpensTheTables) {
  for (auto* t : {&m->TM_取引先, &m->TM_商品, &m->T_伝票, &m->T_明細}) EXPECT_TRUE(t->Active());
  // The export queries stay closed until a caller opens them, unlike the four tables.
  EXPECT_FALSE(m->ADOQ_Slip.Active());
  EXPECT_FALSE(m->ADOQ_Slip_Detail.Active());
  auto& c = m->ADOConnection1;
  using V = std::vector<std::u16string>;
  // Index columns are compared with case folded, so 取引先ID and 取引先id count as the same name on
  // either engine.
  auto folded = [](V names) {
    for (auto& n : names) n = platform::FoldCase(n);
    return names;
  };
  // The index is named 貸出先ID but covers the column 取引先ID; the two names really differ.
  EXPECT_EQ(folded(c.IndexFields(u"TM_取引先", u"貸出先ID")), V{u"取引先id"});
  EXPECT_EQ(folded(c.IndexFields(u"TM_商品", u"PrimaryKey")), V{u"商品id"});
  EXPECT_EQ(folded(c.IndexFields(u"T_明細", u"T_明細_伝票番号")), V{u"伝票番号"});
  // The column defaults: 価格 0 and 数量 1.
  c.ExecSQL(u"INSERT INTO T_明細 (伝票番号) VALUES (?)", {TVariant(1)});
  auto row = c.SelectRows(u"SELECT 価格, 数量 FROM T_明細")[0];
  EXPECT_EQ(platform::Currency::Parse(row[0].AsString())->Raw(), 0);  // 0 or 0.0000
  EXPECT_EQ(row[1].AsInteger(), 1);
  // A second module on the same database finds the schema and the data.
  TDataModule1 again(db->Setting16());
  // Still the one line inserted above: opening a second module neither recreates nor empties the
  // tables.
  EXPECT_EQ(c.SelectRows(u"SELECT count(*) FROM T_明細")[0][0].AsInteger(), 1);
}

TEST_P(DataModuleTest, ChoosingAProductFillsInPriceAndQuantity) {
  TVariant pen = AddProduct(u"ペン", u"120.5");
  TVariant pad = AddProduct(u"ノート", u"100");
  AddSlip();
  m->T_明細.Append();
  // The column default of 1 is not visible in a new record; the quantity is empty until a product
  // is chosen.
  EXPECT_TRUE(m->T_明細数量->IsNull());
  m->T_明細商品ID->SetValue(pen);
  EXPECT_EQ(U8(m->T_明細価格->AsString()), "120.5");
  EXPECT_EQ(U8(m->T_明細数量->AsString()), "1");
  EXPECT_EQ(U8(m->T_明細商品LU->AsString()), "ペン");
  m->T_明細.Post();

  m->T_明細.Edit();
  m->T_明細数量->SetAsString(u"5");
  // The price always follows the newly chosen product, but a quantity is filled in only when
  // empty, so the typed 5 stays.
  m->T_明細商品ID->SetValue(pad);
  EXPECT_EQ(U8(m->T_明細価格->AsString()), "100");
  EXPECT_EQ(U8(m->T_明細数量->AsString()), "5");

  m->T_明細商品ID->SetAsString(u"");  // cleared: nothing else changes
  EXPECT_EQ(U8(m->T_明細価格->AsString()), "100");
  EXPECT_EQ(U8(m->T_明細数量->AsString()), "5");

  m->T_明細商品ID->SetValue(TVariant(999999));  // no such product
  EXPECT_TRUE(m->T_明細価格->IsNull());
  EXPECT_EQ(U8(m->T_明細数量->AsString()), "5");

  m->T_明細商品LU->SetAsString(u"ペン");  // the grid's lookup column sets 商品ID
  EXPECT_EQ(m->T_明細商品ID->Value(), pen);
  EXPECT_EQ(U8(m->T_明細価格->AsString()), "120.5");
  // An unknown ID is accepted and empties the price, while an unknown name in the lookup column
  // throws. The record keeps the pen and can still be posted.
  EXPECT_THROW(m->T_明細商品LU->SetAsString(u"無い商品"), EDatabaseError);
  m->T_明細.Post();
  EXPECT_EQ(U8(m->T_明細標準価格->AsString()), "120.5");
}

TEST_P(DataModuleTest, APostedSlipShowsItsGeneratedNumber) {
  AddSlip();
  m->T_伝票.Append();
  EXPECT_TRUE(m->T_伝票伝票番号->IsNull());
  m->T_伝票年月日->SetAsString(u"2024/05/06 07:08:09");
  m->T_伝票取引先ID->SetValue(AnyCustomer());
  m->T_伝票.Post();
  // The slip just posted is the newest, so its generated number must be the highest in the table.
  auto max = m->ADOConnection1.SelectRows(u"SELECT max(伝票番号) FROM T_伝票")[0][0];
  EXPECT_EQ(m->T_伝票伝票番号->AsInteger(), max.AsInteger());
  EXPECT_EQ(U8(m->T_伝票年月日->AsString()), "2024/05/06 07:08:09");
  EXPECT_EQ(m->T_伝票.RecNo(), 2);
}

TEST_P(DataModuleTest, TheDetailFollowsTheSelectedSlip) {
  TVariant pen = AddProduct(u"ペン", u"1");
  TVariant first = AddSlip();
  AddLine(pen);
  AddLine(pen);
  TVariant second = AddSlip();
  AddLine(pen);
  // Moving the master reloads the detail: two lines for the first slip, one for the second.
  m->T_伝票.First();
  ASSERT_EQ(m->T_明細.RecordCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(m->T_明細伝票番号->ValueAt(i), first);
  m->T_伝票.Next();
  ASSERT_EQ(m->T_明細.RecordCount(), 1);
  m->T_明細.Append();
  EXPECT_EQ(m->T_明細伝票番号->Value(), second);  // the new line gets the slip's number
  m->T_明細商品ID->SetValue(pen);
  // Moving the master posts the pending line first.
  m->T_伝票.First();
  // Counted in the database itself, not in the dataset: one line from AddLine plus the pending one
  // make 2.
  EXPECT_EQ(m->ADOConnection1
                .SelectRows(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = ?", {second})[0][0]
                .AsInteger(),
            2);
  // A slip not yet posted has no lines and takes none.
  m->T_伝票.Append();
  EXPECT_EQ(m->T_明細.RecordCount(), 0);
  try {
    m->T_明細.Append();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("post it first"), std::string::npos) << e.what();
  }
  m->T_伝票.Cancel();
}

TEST_P(DataModuleTest, LookupsShowNamesAndFollowMasterChanges) {
  TVariant customer = AddCustomer(u"山田商事");
  TVariant pen = AddProduct(u"ペン", u"1");
  AddSlip(customer);
  AddLine(pen);
  EXPECT_EQ(U8(m->T_伝票取引先LU->AsString()), "山田商事");
  EXPECT_EQ(U8(m->T_明細商品LU->AsString()), "ペン");
  // The product dataset is still on the pen, the only product added, so this renames it.
  m->TM_商品.Edit();
  m->TM_商品商品名->SetAsString(u"万年筆");
  m->TM_商品.Post();
  EXPECT_EQ(U8(m->T_明細商品LU->AsString()), "万年筆");
  EXPECT_EQ(U8(m->T_明細商品LU->TextAt(0)), "万年筆");
}

TEST_P(DataModuleTest, AfterPostRefreshesShowOtherUsersRecords) {
  AddSlip();
  platform::TDbConnection other;
  other.SetConnectionString(db->Setting16());
  other.Open();
  other.ExecSQL(u"INSERT INTO T_伝票 (取引先ID) VALUES (?)", {TVariant(7)});
  // The row written through the other connection stays unseen until this module posts. The refresh
  // after Post then brings it in and keeps the cursor on the edited slip.
  EXPECT_EQ(m->T_伝票.RecordCount(), 1);
  m->T_伝票.Edit();
  m->T_伝票年月日->SetAsString(u"2024/06/01");
  m->T_伝票.Post();
  EXPECT_EQ(m->T_伝票.RecordCount(), 2);
  EXPECT_EQ(U8(m->T_伝票年月日->AsString()), "2024/06/01");
}

TEST_P(DataModuleTest, TheExportQueriesOverTheDemoData) {
  TDemoCounts n = FillDemoData(*m);
  EXPECT_EQ(n.slips, 5);
  EXPECT_THROW(FillDemoData(*m), EDatabaseError);  // only into an empty database
  auto& slip = m->ADOQ_Slip;
  auto& detail = m->ADOQ_Slip_Detail;
  slip.Open();
  ASSERT_EQ(slip.RecordCount(), 5);
  detail.Open();
  // The detail follows the slip query, so each slip.Next() below changes what detail.RecordCount()
  // returns.
  detail.First();
  std::vector<int> lines;
  std::vector<std::string> dates, customers;
  while (!slip.Eof()) {
    lines.push_back(detail.RecordCount());
    dates.push_back(U8(m->ADOQ_Slip年月日->AsString()));
    customers.push_back(U8(m->ADOQ_Slip取引先名->AsString()) + "|" +
                        U8(m->ADOQ_Slip取引先ID->AsString()) + "|" +
                        U8(m->ADOQ_Slip取引先住所->AsString()));
    slip.Next();
  }
  // The third slip has no lines and still appears in the slip query, with a count of 0.
  EXPECT_EQ(lines, (std::vector<int>{23, 10, 0, 3, 2}));
  EXPECT_EQ(dates[0], "2024/04/01");
  EXPECT_EQ(dates[4], "2024/04/05 14:30:00");
  EXPECT_EQ(customers[3], "||");  // the slip without a customer, through the left join
  EXPECT_EQ(customers[0], "株式会社山田商事|1|東京都千代田区丸の内一丁目1番1号");

  // The export's filter picks one slip; the detail follows it.
  slip.Close();
  detail.Close();
  // The filter is changed while both queries are closed, then switched on before they are opened
  // again.
  slip.SetFiltered(false);
  slip.SetFilter(u"伝票番号=2");
  slip.SetFiltered(true);
  slip.Open();
  detail.Open();
  ASSERT_EQ(slip.RecordCount(), 1);
  EXPECT_EQ(U8(m->ADOQ_Slip伝票番号->AsString()), "2");
  EXPECT_EQ(detail.RecordCount(), 10);
  detail.First();
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail商品名->AsString()), "消しゴム");
  detail.Next();
  detail.Next();
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail商品番号->AsString()), "D-4001");
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail価格->AsString()), "980");
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail数量->AsString()), "5");
  // 980 × 5 = 4900, on the third line of slip 2.
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail価格数量->AsString()), "4900");
}

// Amounts must not pass through binary floating point: 0.1 × 3 as doubles gives
// 0.30000000000000004. The large price is the highest 64-bit integer, 9223372036854775807, with
// four decimal places; its 19 digits are more than a double can hold, and multiplying by 1 must
// neither round nor overflow.
TEST_P(DataModuleTest, LineAmountsAreExact) {
  TVariant washer = AddProduct(u"ワッシャー", u"0.1");
  TVariant big = AddProduct(u"大", u"922337203685477.5807");
  AddSlip();
  AddLine(washer, 3);
  AddLine(big, 1);
  m->ADOQ_Slip.Open();
  m->ADOQ_Slip_Detail.Open();
  ASSERT_EQ(m->ADOQ_Slip_Detail.RecordCount(), 2);
  m->ADOQ_Slip_Detail.First();
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail価格数量->AsString()), "0.3");
  m->ADOQ_Slip_Detail.Next();
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail価格->AsString()), "922337203685477.5807");
  EXPECT_EQ(U8(m->ADOQ_Slip_Detail価格数量->AsString()), "922337203685477.5807");
}

INSTANTIATE_TEST_SUITE_P(Engines, DataModuleTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

// With an error handler the constructor reports the failure and still yields a module, closed and
// unconnected. Without one the same failure is thrown.
TEST(DataModuleCreateTest, AFailedOpenLeavesTheTablesClosed) {
  std::string dir = test::OutputDir("module_create_failure");
  // The folder "missing" is not created, so SQLite cannot create the file in it.
  std::u16string bad = platform::Utf8ToUtf16(dir + "/missing/x.db");
  std::string reported;
  TDataModule1 m(bad, [&](const std::exception& e) { reported = e.what(); });
  EXPECT_NE(reported.find("Cannot open the database"), std::string::npos) << reported;
  EXPECT_FALSE(m.ADOConnection1.Connected());
  EXPECT_FALSE(m.T_伝票.Active());
  EXPECT_THROW(TDataModule1 again(bad), EDatabaseError);
}

TEST(DataModuleCreateTest, TheDefaultFileLiesBesideTheExecutable) {
  std::string d = U8(TDataModule1::DefaultDatabase());
  EXPECT_TRUE(d.ends_with("/app/marquill_test.db") || d.ends_with("/marquill_test.db")) << d;
  // Cutting off the file name leaves the folder with its trailing separator, which is the form
  // ExecutableDir returns.
  EXPECT_EQ(d.substr(0, d.size() - std::string("marquill_test.db").size()),
            U8(platform::ExecutableDir()));
}

}  // namespace
}  // namespace marquill::app
