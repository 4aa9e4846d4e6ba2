// What a clerk types and deletes, through the data module on a real SQLite
// file and a real PostgreSQL server: typed values and what is stored, the
// entry rules, the deletions and their messages in Japanese and in C.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <functional>
#include <memory>

#include "Messages.h"
#include "Unit2.h"
#include "marquill/data/DataSet.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"

namespace marquill::app {
namespace {

using platform::EFieldError;
using platform::TDataSetState;
using platform::TFieldProblem;
using platform::TVariant;
using test::DbKind;

// Keeps one QCoreApplication alive while the tests run. GoogleTest calls SetUp before the first
// test and TearDown after the last, so the application is destroyed at a defined point and not
// among the static destructors.
class QtCore : public testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication takes argc by reference and keeps using argc and argv, so they are static
    // and outlive this call.
    static int argc = 1;
    static char name[] = "app_entry_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
// The call runs during static initialisation, before main starts the tests. GoogleTest takes
// ownership of the environment, so nothing here deletes it; the variable exists only to make the
// call happen.
[[maybe_unused]] testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtCore);

std::string U8(std::u16string_view s) {
  return platform::Utf16ToUtf8(s);
}

// The message of what `action` raised, in Japanese and in the C locale.
struct Messages {
  std::string ja, c;
};
// Runs the action once and words the one caught exception twice, switching the translations in
// between. The C locale stays installed afterwards. If nothing is thrown both texts are
// "accepted", so an expected refusal that does not come shows up as a plain text mismatch.
Messages MessagesOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    Messages m;
    InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
    m.ja = UserMessage(e).toStdString();
    InstallTranslations(QLocale::c());
    m.c = UserMessage(e).toStdString();
    return m;
  }
  return {"accepted", "accepted"};
}

// Runs against the engine given by the test parameter. A test starts with one customer, one
// product and no slips, and the counts expected below build on that.
class EntryTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    m = std::make_unique<TDataModule1>(db->Setting16());
    customer = AddCustomer(u"山田商事");
    pen = AddProduct(u"ペン", u"120");
  }
  // Puts the C locale back even if a test stopped inside MessagesOf while Japanese was installed.
  void TearDown() override { InstallTranslations(QLocale::c()); }

  // The ID is read after Post, from the record just written, so callers can use it as a key in
  // slips.
  TVariant AddCustomer(const char16_t* name) {
    m->TM_取引先.Append();
    m->TM_取引先取引先名->SetAsString(name);
    m->TM_取引先.Post();
    return m->TM_取引先取引先ID->Value();
  }
  TVariant AddProduct(const char16_t* name, const char16_t* price) {
    m->TM_商品.Append();
    m->TM_商品商品名->SetAsString(name);
    m->TM_商品標準価格->SetAsString(price);
    m->TM_商品.Post();
    return m->TM_商品商品ID->Value();
  }
  // Sets only the customer, because Append already fills in today's date. The new slip stays
  // current, so the AddLine calls that follow add to it.
  TVariant AddSlip() {
    m->T_伝票.Append();
    m->T_伝票取引先ID->SetValue(customer);
    m->T_伝票.Post();
    return m->T_伝票伝票番号->Value();
  }
  // Adds to the current slip. Only the product is set: a new line comes with a quantity already,
  // or Post would refuse it.
  void AddLine(const TVariant& product) {
    m->T_明細.Append();
    m->T_明細商品ID->SetValue(product);
    m->T_明細.Post();
  }
  // Asks the database directly and not the datasets, giving the first column of the first row as
  // text.
  std::string Stored(std::u16string_view sql) {
    auto rows = m->ADOConnection1.SelectRows(sql);
    return rows.empty() ? "no row" : U8(rows[0][0].AsString());
  }
  // Takes the first row without a check, so the statement must return one, as count(*) does even
  // on an empty table.
  int Count(std::u16string_view sql) {
    return static_cast<int>(m->ADOConnection1.SelectRows(sql)[0][0].AsInteger());
  }

  // Members are destroyed in reverse order, so the data module goes before the database it is
  // connected to. Keep db declared ahead of m.
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<TDataModule1> m;
  TVariant customer, pen;
};

// A case with a stored text must be accepted, posted and read back; one without must be refused
// with both messages. Era dates are stored as western ones: R6.5.1 is year 2018 + 6, so
// 2024/05/01, while H31.5.1 is refused because that era ended on 30 April 2019.
TEST_P(EntryTest, TypedValuesAreStoredAsNumbersAndDatesOrRefusedWithWhatIsWanted) {
  AddSlip();
  struct Case {
    const char* name;
    TField* field;
    const char16_t* typed;
    const char* stored = nullptr;  // the field's text once posted and read back, or
    const char* ja = nullptr;      // the messages of a refusal
    const char* c = nullptr;
  };
  TField* quantity = m->T_明細数量;
  TField* price = m->T_明細価格;
  TField* date = m->T_伝票年月日;
  const Case cases[] = {
      {"full-width digit", quantity, u"５", "5"},
      {"full-width number", quantity, u"１２０", "120"},
      {"full-width separator", quantity, u"１，２００", "1200"},
      {"full-width money", price, u"１，２３４．５", "1234.5"},
      {"money with separators", price, u"1,200", "1200"},
      {"western date", date, u"2024/4/5", "2024/04/05"},
      {"iso date", date, u"2024-04-05", "2024/04/05"},
      {"era letter", date, u"R6.5.1", "2024/05/01"},
      {"era name", date, u"令和6年4月5日", "2024/04/05"},
      {"full-width era", date, u"Ｈ３１．４．３０", "2019/04/30"},
      {"not a number", quantity, u"abc", nullptr, "数量: 整数を入力してください (abc)",
       "数量: enter a whole number (abc)"},
      {"a fraction", quantity, u"１．５", nullptr, "数量: 整数を入力してください (１．５)",
       "数量: enter a whole number (１．５)"},
      {"bad grouping", price, u"12,00", nullptr, "価格: 数値を入力してください (12,00)",
       "価格: enter a number (12,00)"},
      {"too precise", price, u"0.12345", nullptr, "価格: 小数点以下は 4 桁までです (0.12345)",
       "価格: at most 4 decimal places (0.12345)"},
      {"past the era", date, u"H31.5.1", nullptr,
       "年月日: 日付を 2024/04/05 や R6.4.5 の形で入力してください (H31.5.1)",
       "年月日: enter a date such as 2024/04/05 or R6.4.5 (H31.5.1)"},
      {"no such day", date, u"2024/2/30", nullptr, "年月日: 2月30日はありません",
       "年月日: there is no day 30 in month 2"},
      {"no such day, in kanji", date, u"2024年2月30日", nullptr, "年月日: 2月30日はありません",
       "年月日: there is no day 30 in month 2"},
      {"no such day in the era", date, u"Ｒ６．４．３１", nullptr, "年月日: 4月31日はありません",
       "年月日: there is no day 31 in month 4"},
      {"29 February of a leap year", date, u"2024/2/29", "2024/02/29", nullptr, nullptr},
      {"29 February of another year", date, u"2023年2月29日", nullptr,
       "年月日: 2月29日はありません", "年月日: there is no day 29 in month 2"},
      {"no such month", date, u"2024/13/1", nullptr,
       "年月日: 日付を 2024/04/05 や R6.4.5 の形で入力してください (2024/13/1)",
       "年月日: enter a date such as 2024/04/05 or R6.4.5 (2024/13/1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The field's own dataset decides between line and slip, so a case need not say which it is.
    bool line = &c.field->DataSet() == &m->T_明細;
    if (line) {
      // Line cases each get a new line, with a product so that the typed value alone decides
      // whether it can be posted. Date cases edit the single slip made above.
      m->T_明細.Append();
      m->T_明細商品ID->SetValue(pen);
    } else {
      m->T_伝票.Edit();
    }
    // These refusals come from SetAsString itself, before any Post; the rules for a whole record
    // are tested separately below.
    Messages got = MessagesOf([&] { c.field->SetAsString(c.typed); });
    if (c.stored != nullptr) {
      EXPECT_EQ(got.c, "accepted");
      c.field->DataSet().Post();
      // Read back from the database, not from the dataset's buffer.
      std::u16string column = c.field->FieldName();
      std::u16string table = line ? u"T_明細" : u"T_伝票";
      std::u16string key = line ? u"伝票明細ID" : u"伝票番号";
      // The highest key comes first, so this is the row just posted. The value serves the failure
      // text; the comparison uses the refreshed field.
      TVariant v = m->ADOConnection1.SelectRows(u"SELECT " + column + u" FROM " + table +
                                                u" ORDER BY " + key + u" DESC")[0][0];
      platform::TDbTable& t = line ? m->T_明細 : m->T_伝票;
      t.Refresh();
      // Earlier accepted cases left their lines in the same slip, so move to the end, where the
      // newest one is.
      if (line) t.Last();
      EXPECT_EQ(U8(c.field->AsString()), c.stored) << "stored: " << U8(v.AsString());
    } else {
      EXPECT_EQ(got.ja, c.ja);
      EXPECT_EQ(got.c, c.c);
      // Drops the pending record so that the next case can begin with its own Append or Edit.
      c.field->DataSet().Cancel();
    }
  }
}

// Here the values pass the field and the record is refused at Post. Cases leave one thing wrong at
// a time, so the expected message can only come from that rule.
TEST_P(EntryTest, ASlipNeedsADateAndACustomerALineAProductAndAQuantity) {
  // A new slip is dated today; an untouched one is dropped on leaving.
  m->T_伝票.Append();
  platform::DateTimeParts today = platform::DecodeDateTime(platform::Now());
  char expected[16];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d", today.year, today.month, today.day);
  EXPECT_EQ(U8(m->T_伝票年月日->AsString()), expected);
  // The date filled in by Append does not count as a change, which is why First() below discards
  // the record.
  EXPECT_FALSE(m->T_伝票.Modified());
  m->T_伝票.First();
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 0);

  struct Case {
    const char* name;
    std::function<void()> fill;  // makes the pending record wrong
    const char* ja;
    const char* c = nullptr;
  };
  const Case slipCases[] = {
      {"no customer", [] {}, "取引先: 選んでください", "取引先: choose one"},
      {"no date",
       [&] {
         // The customer is supplied so that the missing date is the only fault.
         m->T_伝票取引先ID->SetValue(customer);
         m->T_伝票年月日->Clear();
       },
       "年月日: 入力してください", "年月日: a value is required"},
      {"a customer since deleted", [&] { m->T_伝票取引先ID->SetValue(TVariant(9999)); },
       "取引先: 該当するものがありません (9999)", "取引先: there is no such entry (9999)"},
  };
  for (const auto& c : slipCases) {
    SCOPED_TRACE(c.name);
    m->T_伝票.Append();
    c.fill();
    Messages got = MessagesOf([&] { m->T_伝票.Post(); });
    EXPECT_EQ(got.ja, c.ja);
    EXPECT_EQ(got.c, c.c);
    // The edit is kept for correcting.
    EXPECT_EQ(m->T_伝票.State(), TDataSetState::dsInsert);
    m->T_伝票.Cancel();
  }
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 0);

  // Lines need a slip to belong to, and this one stays current for all the cases below.
  AddSlip();
  const Case lineCases[] = {
      {"no product", [] {}, "商品: 選んでください", "商品: choose one"},
      {"no quantity",
       [&] {
         m->T_明細商品ID->SetValue(pen);
         // Cleared explicitly, because a new line already has a quantity.
         m->T_明細数量->Clear();
       },
       "数量: 入力してください", "数量: a value is required"},
      {"zero",
       [&] {
         m->T_明細商品ID->SetValue(pen);
         m->T_明細数量->SetAsString(u"0");
       },
       "数量: 1 以上を入力してください (0)", "数量: enter 1 or more (0)"},
      {"negative",
       [&] {
         m->T_明細商品ID->SetValue(pen);
         // The full-width text is read as the number -3 and accepted by the field. Post then
         // refuses it, so the message shows (-3) and not the text as typed.
         m->T_明細数量->SetAsString(u"－３");
       },
       "数量: 1 以上を入力してください (-3)", "数量: enter 1 or more (-3)"},
  };
  for (const auto& c : lineCases) {
    SCOPED_TRACE(c.name);
    m->T_明細.Append();
    c.fill();
    Messages got = MessagesOf([&] { m->T_明細.Post(); });
    EXPECT_EQ(got.ja, c.ja);
    EXPECT_EQ(got.c, c.c);
    EXPECT_EQ(m->T_明細.State(), TDataSetState::dsInsert);
    m->T_明細.Cancel();
  }
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細"), 0);
  // Corrected, the line is written.
  m->T_明細.Append();
  m->T_明細商品ID->SetValue(pen);
  m->T_明細数量->SetAsString(u"３");
  m->T_明細.Post();
  EXPECT_EQ(Stored(u"SELECT 数量 FROM T_明細"), "3");
}

// The trigger blocks only the deletion of the slip, so the three lines survive only if the whole
// deletion is undone. Without the trigger, the first slip goes with its two lines and one slip
// with one line remains.
TEST_P(EntryTest, DeletingASlipTakesItsLinesInOneTransaction) {
  TVariant first = AddSlip();
  AddLine(pen);
  AddLine(pen);
  TVariant second = AddSlip();
  AddLine(pen);
  m->T_伝票.First();
  EXPECT_EQ(m->LinesOfCurrentSlip(), 2);

  // A deletion the database refuses halfway leaves slip and lines as they were.
  auto& c = m->ADOConnection1;
  // SQLite takes the trigger body inline, while PostgreSQL needs a function for the trigger to
  // call.
  if (db->Kind() == DbKind::kSQLite) {
    c.ExecSQL(
        u"CREATE TRIGGER keep BEFORE DELETE ON T_伝票 BEGIN SELECT RAISE(ABORT, 'kept'); END");
  } else {
    c.ExecSQL(
        u"CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS "
        u"$$BEGIN RAISE EXCEPTION 'kept'; END$$");
    c.ExecSQL(u"CREATE TRIGGER keep BEFORE DELETE ON T_伝票 FOR EACH ROW EXECUTE FUNCTION keep()");
  }
  EXPECT_THROW(m->DeleteSlip(), platform::EDatabaseError);
  // The failed deletion must have closed its transaction. PostgreSQL would otherwise reject the
  // count that follows, since an aborted transaction accepts no further queries until it is rolled
  // back.
  EXPECT_FALSE(c.InTransaction());
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細"), 3);
  EXPECT_EQ(m->T_伝票.RecordCount(), 2);
  c.ExecSQL(db->Kind() == DbKind::kSQLite ? u"DROP TRIGGER keep" : u"DROP TRIGGER keep ON T_伝票");

  // Selects the slip with two lines again, wherever the failed attempt left the cursor.
  m->T_伝票.First();
  m->DeleteSlip();
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 1);
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細"), 1);
  // The cursor has moved on to the remaining slip, and the line dataset has followed it.
  EXPECT_EQ(m->T_伝票伝票番号->Value(), second);
  EXPECT_EQ(m->T_明細.RecordCount(), 1);
  (void)first;
}

// The one slip uses the first customer and the first product, so both are refused with a count of
// 1. The second pair is used nowhere and can be deleted.
TEST_P(EntryTest, CustomersAndProductsInUseAreNotDeleted) {
  AddSlip();
  AddLine(pen);
  TVariant unusedCustomer = AddCustomer(u"佐藤製作所");
  TVariant unusedProduct = AddProduct(u"ノート", u"100");

  m->TM_取引先.First();
  // DeleteCustomer acts on the current record, so make sure First() really reached the customer in
  // use before relying on the refusal.
  ASSERT_EQ(m->TM_取引先取引先ID->Value(), customer);
  Messages got = MessagesOf([&] { m->DeleteCustomer(); });
  EXPECT_EQ(got.ja, "取引先「山田商事」は伝票 1 件で使われているため削除できません。");
  EXPECT_EQ(got.c, "The customer \"山田商事\" cannot be deleted: 1 slip(s) use it.");
  m->TM_商品.First();
  got = MessagesOf([&] { m->DeleteProduct(); });
  EXPECT_EQ(got.ja, "商品「ペン」は伝票 1 件で使われているため削除できません。");
  EXPECT_EQ(Count(u"SELECT count(*) FROM TM_取引先"), 2);
  EXPECT_EQ(Count(u"SELECT count(*) FROM TM_商品"), 2);
  EXPECT_FALSE(m->ADOConnection1.InTransaction());

  m->TM_取引先.Last();
  ASSERT_EQ(m->TM_取引先取引先ID->Value(), unusedCustomer);
  m->DeleteCustomer();
  m->TM_商品.Last();
  ASSERT_EQ(m->TM_商品商品ID->Value(), unusedProduct);
  m->DeleteProduct();
  EXPECT_EQ(Count(u"SELECT count(*) FROM TM_取引先"), 1);
  EXPECT_EQ(Count(u"SELECT count(*) FROM TM_商品"), 1);
  // The dataset must agree with the table after the deletion, without a Refresh here.
  EXPECT_EQ(m->TM_取引先.RecordCount(), 1);
}

// Runs the tests above once per engine, with DbKindName supplying the suffix that tells the runs
// apart.
INSTANTIATE_TEST_SUITE_P(Engines, EntryTest, testing::Values(DbKind::kSQLite, DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::app
