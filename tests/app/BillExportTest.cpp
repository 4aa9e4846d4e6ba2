// Tests of the summary invoice through the command line on both engines: the balance box
// and the per-rate lines read back with pdftotext, qpdf --check, sixty slips numbering
// their pages with the totals on the last page only, one file for a closing date with a
// bookmark per customer, and an archived invoice that is never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BillingCycle.h"
#include "BillingReports.h"
#include "PdfChecks.h"
#include "Schema.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
#include "support/BmpBytes.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using test::DbKind;

// Loops until no U+3000 is left. The 3 is the length of that character in UTF-8, so erase takes
// out the whole character. Line breaks stay in the text.
std::string WithoutBlanks(std::string text) {
  for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
  std::erase(text, ' ');
  return text;
}
// Strips blanks from both sides, so an expected part may be written as "1 / 1" however the
// extracted text is spaced. It is a substring test: "261" is also found inside a longer number,
// and a part broken over two lines is not found.
bool Has(const std::string& text, const std::string& part) {
  return WithoutBlanks(text).find(WithoutBlanks(part)) != std::string::npos;
}

// Each test gets its own database, named after the test. Setup and checks go through the
// connection in this process, while the commands under test run as a separate process on the same
// database, so what one side reads must have been committed by the other.
class BillExportTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    connection.SetConnectionString(db->Setting16());
    connection.Open();
    // The tables must be in place before the first command or billing call, and each test starts
    // from this state with no customers or slips of its own.
    EnsureSchema(connection);
    UpgradeSchema(connection);
  }
  // Standard error is folded into the output, so r.output holds refusals and warnings as well as
  // normal messages. The arguments go to the shell as they are, so a caller must quote paths
  // itself.
  test::CommandResult Run(const std::string& args) {
    return test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db->Setting()) + " " +
                     args + " 2>&1");
  }
  // Without a customer the run covers those whose closing day falls on the date, and the first
  // close made is returned. If nobody was closed, at(0) throws and the test stops there. The date
  // must be a valid yyyy-mm-dd, since the parse result is dereferenced unchecked.
  TClosing Close(const char* date, std::optional<std::int64_t> customer = std::nullopt) {
    return CloseBilling(connection, *ParseDay(std::string_view(date)), customer).at(0);
  }
  // Declared before the connection so that it is destroyed after it: members go in reverse order,
  // and the connection is gone before its database is.
  std::unique_ptr<test::TestDatabase> db;
  platform::TDbConnection connection;
};

TEST_P(BillExportTest, TheBillShowsTheBalanceBoxTheRatesAndTheSeller) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("qpdf");
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  // April has to be closed before May, because May's previous balance is what April billed: 5,000
  // - 5,000 paid + 1,005 + 100 + 1,015 + 81 = 2,201.
  Close("2024-04-20");
  const TClosing may = Close("2024-05-20");
  // The same bill goes through both font settings into two files. The text must read back the same
  // either way, so one list of parts serves both.
  for (const bool embedded : {false, true}) {
    SCOPED_TRACE(embedded ? "embedded fonts" : "default profile");
    const std::string out =
        db->Folder() + "/bill" + std::string(embedded ? "_embedded" : "") + ".pdf";
    auto r = Run("export --bill " + std::to_string(may.id) + " --output " + test::Quote(out) +
                 (embedded ? " --embed-fonts" : ""));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    checks::ExpectSoundPdf(out);
    EXPECT_EQ(checks::PageCount(checks::QpdfJson(out)), 1);
    const std::string p = checks::PageText(out, 1);
    // A's May: previous 2,201; paid 1,500 + a bank fee of 440; carried 261; bought 6,000 at
    // 10% (tax 600) and 1,005 at 8% (80.4 -> 80); billed 7,946.
    for (const char* part : {"請求書",
                             "株式会社山田商事",
                             "御中",
                             "請求締日：2024/05/20",
                             "支払期限：2024/06/30",
                             "請求番号：",
                             "マーキル商会株式会社",
                             "登録番号：T7010001000009",
                             "TEL",
                             "03-1234-5678",
                             "振込先：みずほ銀行",
                             "渋谷支店",
                             "普通",
                             "1234567",
                             "前回御請求額",
                             "御入金額",
                             "差引繰越額",
                             "今回御買上額",
                             "消費税額",
                             "今回御請求額",
                             "2,201",
                             "1,940",
                             "261",
                             "7,005",
                             "680",
                             "7,946",
                             "10%対象（税抜）6,000円",
                             "消費税　600円",
                             "8%対象（税抜）1,005円",
                             "消費税　80円",
                             "※緑茶ティーバッグ",
                             "※は軽減税率対象",
                             "2024/04/25",
                             "2024/05/20",
                             "1 / 1"}) {
      // The page text is printed along with the missing part, as the part alone would not show
      // whether the text was absent or only extracted differently.
      EXPECT_TRUE(Has(p, part)) << part << "\n" << p;
    }
    // The April slip belongs to April's close, the one of 21 May to June's.
    EXPECT_FALSE(Has(p, "2024/04/05")) << p;
    EXPECT_FALSE(Has(p, "2024/05/21")) << p;
  }
  (void)f;
}

TEST_P(BillExportTest, AnIssuedBillIsRecordedCannotBeUndoneAndReprintsByteForByte) {
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  const TClosing k = Close("2024-04-20");
  const std::string out = db->Folder() + "/issued.pdf";
  const std::string archive = db->Folder() + "/issued_archive";
  // The archive must start empty, because exactly one file is expected in it after the issue.
  std::filesystem::remove_all(archive);
  // Kept as a string because the identical command is run twice: the first time it issues the
  // bill, the second time it must be refused.
  const std::string issue = "export --bill " + std::to_string(k.id) + " --issue --archive " +
                            test::Quote(archive) + " --output " + test::Quote(out);
  auto r = Run(issue);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("issued as No. 1"), std::string::npos) << r.output;
  // Read through this process's own connection, which shows that the command stored the issued
  // mark in the database and did not merely report it.
  EXPECT_TRUE(ReadClosing(connection, k.id)->issued);
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(archive)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  // The archived copy and the output file must be the same bytes, so that either one can stand for
  // the issued bill.
  EXPECT_EQ(test::ReadFile(kept[0].string()), test::ReadFile(out));
  // Issued: the close stays, a second issue of it unchanged is refused.
  r = Run("billing undo --date 2024-04-20");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("発行済み"), std::string::npos) << r.output;
  r = Run(issue);
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("No. 1"), std::string::npos) << r.output;
  // A new file name, so the comparison below is between two separately written files and not of
  // the first output with itself.
  const std::string again = db->Folder() + "/reprint.pdf";
  r = Run("reprint 1 --output " + test::Quote(again));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::ReadFile(again), test::ReadFile(out));
  r = Run("issued");
  EXPECT_NE(r.output.find("株式会社山田商事"), std::string::npos) << r.output;
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // --issue takes one bill.
  EXPECT_NE(Run("export --billing-date 2024-04-20 --issue --output " + test::Quote(out)).exitCode,
            0);
  (void)f;
}

// Each marking is compared with the draft flag rather than just looked for, so the test fails both
// when a draft lacks its mark and when an issued bill carries one.
TEST_P(BillExportTest, ADraftSaysSoOnItsFaceAndOnStderrAndTheIssuedBillDoesNot) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  test::FillThreeMonths(connection, u"切り捨て");
  const TClosing k = Close("2024-04-20");
  struct Case {
    const char* name;
    std::string args;
    bool draft;
  };
  const std::string bill = std::to_string(k.id);
  // The issuing case stands last because it changes the close: both drafts are exported while the
  // bill is still unissued.
  const Case cases[] = {
      {"one bill", "export --bill " + bill, true},
      {"a closing date", "export --billing-date 2024-04-20", true},
      {"issued", "export --bill " + bill + " --issue", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable is a reference into the array, so the pointer difference is the case's
    // index and gives marked_0, marked_1 and marked_2. With a copy as loop variable the
    // subtraction would be meaningless.
    const std::string out = db->Folder() + "/marked_" + std::to_string(&c - cases) + ".pdf";
    auto r = Run(c.args + " --output " + test::Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string p = checks::PageText(out, 1);
    EXPECT_EQ(Has(p, "請求書（見本）"), c.draft) << p;
    EXPECT_EQ(Has(p, "見本（未発行）"), c.draft) << p;
    // Looks for the bare word anywhere on the page, so an issued bill may not carry it in some
    // other wording than the two above.
    EXPECT_EQ(p.find("見本") != std::string::npos, c.draft) << p;
    // The warning meant for standard error can be found here because Run merges both streams.
    EXPECT_EQ(r.output.find("(見本): ") != std::string::npos, c.draft) << r.output;
    EXPECT_TRUE(Has(p, "請求番号：" + bill)) << p;
  }
}

TEST_P(BillExportTest, PaymentsAreChangedOrDeletedOnlyOutsideAClosedPeriod) {
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  // Only the first customer is closed, and only for April. That leaves one payment inside a closed
  // period and three open ones to work on.
  const TClosing april = Close("2024-04-20", f.a);
  const std::vector<TPayment> paid = ReadPayments(connection, f.a);
  // The indexes 0, 2 and 3 are used below and rely on the payments coming in date order with the
  // fee after its payment, so a different count must stop the test.
  ASSERT_EQ(paid.size(), 4u);  // 04-10 (closed in April), 05-15 and its bank fee, 06-10
  const std::string closed = std::to_string(paid[0].id), open = std::to_string(paid[3].id);
  struct Case {
    const char* name;
    std::string args;
    bool done;
    std::string message;  // a part of what the command says
  };
  const std::string named = "請求 No." + std::to_string(april.id);
  // The refused cases come first and must leave the payments alone; the one edit that succeeds is
  // last. Moving an open payment is refused for its new date, although the payment itself belongs
  // to no close.
  const Case cases[] = {
      {"editing a closed payment", "payment edit --id " + closed + " --amount 100", false, named},
      {"deleting a closed payment", "payment delete --id " + closed, false, named},
      {"moving a payment into the closed period",
       "payment edit --id " + open + " --date 2024-04-15", false, named},
      {"a payment that is not there", "payment delete --id 999", false, "999"},
      {"an edit without its payment", "payment edit --amount 100", false, "--id"},
      {"changing an open payment", "payment edit --id " + open + " --amount 6,500 --memo 訂正",
       true, "変更しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, over both customers, so a refused command that touched some other
    // payment would show up too.
    const std::vector<TPayment> before = ReadPayments(connection);
    auto r = Run(c.args);
    EXPECT_EQ(r.exitCode == 0, c.done) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (!c.done) {
      const std::vector<TPayment> after = ReadPayments(connection);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].amount, before[i].amount);
        EXPECT_EQ(after[i].date, before[i].date);
      }
    }
  }
  const auto changed = ReadPayment(connection, paid[3].id);
  ASSERT_TRUE(changed);
  // Amounts are held in ten-thousandths of a yen, so 6,500 yen is 65,000,000. The thousands
  // separator in the argument must be accepted.
  EXPECT_EQ(changed->amount, 6500 * 10000);
  EXPECT_EQ(changed->memo, u"訂正");
  EXPECT_EQ(changed->date, u"2024-06-10");  // what was not given stays
  EXPECT_EQ(changed->method, u"現金");
  // The bank fee deleted: the balance follows.
  const std::int64_t balance = OpenBalance(connection, f.a);
  auto r = Run("payment delete --id " + std::to_string(paid[2].id));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(ReadPayment(connection, paid[2].id));
  EXPECT_EQ(OpenBalance(connection, f.a), balance + 440 * 10000);
  // Once the close is undone the April payment can be changed.
  ASSERT_EQ(Run("billing undo --date 2024-04-20").exitCode, 0);
  r = Run("payment edit --id " + closed + " --amount 4,000");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The same payment was refused an edit while the close stood, so this shows that undoing the
  // close releases its payments.
  EXPECT_EQ(ReadPayment(connection, paid[0].id)->amount, 4000 * 10000);
}

TEST_P(BillExportTest, ACp932ExportMeetingACharacterShiftJisLacksIsRefusedNamingTheRow) {
  test::FillThreeMonths(connection, u"切り捨て");
  // The second customer's name with 𠮷 (U+20BB7), which Shift_JIS has no code for.
  connection.ExecSQL(
      u"UPDATE TM_取引先 SET 取引先名 = ? WHERE 取引先ID = (SELECT MAX(取引先ID) "
      u"FROM TM_取引先)",
      {platform::TVariant(std::u16string(u"𠮷野食品"))});
  const std::string file = db->Folder() + "/customers_cp932.csv";
  // Removed first, so that the check after the refusal proves that the failed export left no file,
  // not even a partial one.
  std::filesystem::remove(file);
  auto r = Run("csv export --table customers --encoding cp932 --output " + test::Quote(file));
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("row 3"), std::string::npos) << r.output;  // the header is row 1
  EXPECT_NE(r.output.find("𠮷"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("UTF-8"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(file));
  // UTF-8 keeps it.
  r = Run("csv export --table customers --encoding utf8 --output " + test::Quote(file));
  // Same rows and same path as the refused export; only the encoding differs.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(test::ReadFile(file).find("𠮷野食品"), std::string::npos);
}

TEST_P(BillExportTest, TheSealImageShowsBesideTheSellerAndAMissingOneIsNamed) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  test::FillThreeMonths(connection, u"切り捨て");
  const TClosing k = Close("2024-04-20");
  test::BmpLayout red = test::Bmp(2, 2, 24);
  // BMP stores a pixel as blue, green, red, so 0, 0, 255 is red. Each of the two rows holds two
  // such pixels.
  red.rows = {{0, 0, 255, 0, 0, 255}, {0, 0, 255, 0, 0, 255}};
  const std::string seal = db->Folder() + "/seal.bmp";
  test::WriteFile(seal, test::BmpBytes(red));
  // The seller's row holds the path of the image, not its bytes, so the file is looked up when the
  // bill is exported. That is why the second half of the test can break it by changing the path
  // alone.
  connection.ExecSQL(u"UPDATE TM_自社 SET 印影 = ?",
                     {platform::TVariant(platform::Utf8ToUtf16(seal))});
  const std::string out = db->Folder() + "/sealed.pdf";
  auto r = Run("export --bill " + std::to_string(k.id) + " --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  checks::ExpectSoundPdf(out);
  const auto images = test::Run("pdfimages -list " + test::Quote(out));
  // Matches the width and height columns of the listing, both 2, padding included. This finds the
  // seal by its pixel size.
  EXPECT_NE(images.output.find("     2     2 "), std::string::npos) << images.output;
  connection.ExecSQL(u"UPDATE TM_自社 SET 印影 = ?",
                     {platform::TVariant(platform::Utf8ToUtf16(seal + ".gone"))});
  r = Run("export --bill " + std::to_string(k.id) + " --output " + test::Quote(out));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("印影"), std::string::npos) << r.output;
}

TEST_P(BillExportTest, SixtySlipsNumberTheirPagesWithTheTotalsOnTheLastPageOnly) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("qpdf");
  test::SetSeller(connection, u"四捨五入");
  const std::int64_t c =
      test::AddCustomer(connection, u"株式会社大量商店", kMonthEnd, u"翌月末払い");
  const std::int64_t p10 = test::AddProduct(connection, u"P-10", u"コピー用紙", 10);
  const std::int64_t f8 = test::AddProduct(connection, u"F-08", u"ほうじ茶", 8);
  // Sixty slips of one line each, every third at the reduced rate: 120 rows with the
  // subtotals, 26 rows a page, 5 pages.
  for (int i = 0; i < 60; ++i) {
    char when[32];
    // Days run from 1 to 30 and then again, so each day of April has two slips, and all sixty fall
    // in the period closed on the 30th.
    std::snprintf(when, sizeof when, "2024-04-%02d 00:00:00", 1 + i % 30);
    // The customer pays 101 yen for one piece per slip. With i % 3 == 0 taking the reduced rate,
    // 20 slips are at 8% and 40 at 10%.
    test::AddSlip(connection, c, platform::Utf8ToUtf16(when), {{i % 3 == 0 ? f8 : p10, 101, 1}});
  }
  const TClosing k = Close("2024-04-30");
  // 40 x 101 = 4,040 at 10% (404), 20 x 101 = 2,020 at 8% (161.6 -> 162).
  EXPECT_EQ(k.figures.billed, (4040 + 404 + 2020 + 162) * 10000);
  const std::string out = db->Folder() + "/sixty.pdf";
  auto r = Run("export --bill " + std::to_string(k.id) + " --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  checks::ExpectSoundPdf(out);
  // Must hold before the loop, which reads pages 1 to 5 and expects the totals on page 5.
  ASSERT_EQ(checks::PageCount(checks::QpdfJson(out)), 5);
  int subtotals = 0;
  for (int page = 1; page <= 5; ++page) {
    const std::string text = checks::PageText(out, page);
    SCOPED_TRACE("page " + std::to_string(page));
    // Only the last line of the page is searched, so the page number has to stand at the foot.
    EXPECT_TRUE(Has(checks::LastLine(text), std::to_string(page) + " / 5")) << text;
    const bool last = page == 5;
    // Comparing with the flag checks both directions: the totals must be on page 5 and must be
    // missing from pages 1 to 4.
    EXPECT_EQ(Has(text, "10%対象（税抜）4,040円"), last) << text;
    EXPECT_EQ(Has(text, "8%対象（税抜）2,020円"), last) << text;
    EXPECT_EQ(Has(text, "消費税　162円"), last) << text;
    EXPECT_EQ(Has(text, "※は軽減税率対象"), last) << text;
    // The balance box heads every page.
    EXPECT_TRUE(Has(text, "6,626")) << text;
    // The step of 6 passes the word just found, two characters of three bytes each in UTF-8.
    for (std::size_t at = 0; (at = text.find("小計", at)) != std::string::npos; at += 6) {
      ++subtotals;
    }
  }
  // One subtotal per slip, summed over the pages, so none is lost or printed twice where a page
  // ends.
  EXPECT_EQ(subtotals, 60);
}

TEST_P(BillExportTest, AClosingDateGoesIntoOneFileWithABookmarkPerCustomer) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  // The second customer normally closes at the month's end. Putting both on the 20th makes one run
  // close two customers, which the shared file needs.
  connection.ExecSQL(u"UPDATE TM_取引先 SET 締め日 = 20");
  ASSERT_EQ(CloseBilling(connection, *ParseDay(std::string_view("2024-04-20"))).size(), 2u);
  const std::string out = db->Folder() + "/date.pdf";
  const std::string archive = db->Folder() + "/archive";
  std::filesystem::remove_all(archive);
  auto r = Run("export --billing-date 2024-04-20 --output " + test::Quote(out) + " --archive " +
               test::Quote(archive));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  checks::ExpectSoundPdf(out);
  const auto json = checks::QpdfJson(out);
  ASSERT_EQ(checks::PageCount(json), 2);
  const std::string marks = checks::Bookmarks(json);
  EXPECT_NE(marks.find("株式会社山田商事"), std::string::npos) << marks;
  // The semicolon ends the page number, so page 1 is not mistaken for page 10 or higher.
  EXPECT_NE(marks.find("@1;"), std::string::npos) << marks;
  EXPECT_NE(marks.find("有限会社鈴木食品"), std::string::npos) << marks;
  EXPECT_NE(marks.find("@2;"), std::string::npos) << marks;
  EXPECT_TRUE(Has(checks::PageText(out, 1), "1 / 1"));
  // The second bill sits on page 2 of the file but counts its own pages, so it reads 1 / 1 and not
  // 2 / 2.
  EXPECT_TRUE(Has(checks::PageText(out, 2), "1 / 1"));
  // Each bill is kept in the archive, and never replaced.
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(archive)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 2u);
  // Directory order is not defined, so this may be either bill. It does not matter, since the same
  // path is read again after the refused run.
  const std::string before = test::ReadFile(kept[0].string());
  r = Run("export --billing-date 2024-04-20 --output " + test::Quote(out) + " --archive " +
          test::Quote(archive));
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("not written again"), std::string::npos) << r.output;
  EXPECT_EQ(test::ReadFile(kept[0].string()), before);
  // A close that is not there, and options that do not go with a bill, are refused.
  r = Run("export --bill 999 --output " + test::Quote(out));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("請求 No.999"), std::string::npos) << r.output;
  r = Run("export --bill 1 --layout invoice --output " + test::Quote(out));
  EXPECT_NE(r.exitCode, 0);
  (void)f;
}

TEST_P(BillExportTest, TheLedgerEndsAtTheLastBillLessLaterPaymentsAndSalesAreTotalledPerRate) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("qpdf");
  constexpr std::int64_t kYen = 10000;
  test::BillingFixture f = test::FillThreeMonths(connection, u"切り捨て");
  // The 20ths close the first customer and the month's ends the second. The dates must ascend,
  // because a date before a customer's last close is refused.
  for (const char* date :
       {"2024-04-20", "2024-04-30", "2024-05-20", "2024-05-31", "2024-06-20", "2024-06-30"}) {
    CloseBilling(connection, *ParseDay(std::string_view(date)));
  }
  test::AddPayment(connection, f.a, u"2024-06-22", 500, u"振込");
  // The range ends on 24 June, after the payment of the 22nd but before the slip of the 25th, so
  // that slip must not count.
  const TLedger ledger = BuildLedger(connection, f.a, u"2024-04-01", u"2024-06-24");
  const TClosing last = *LastClosing(connection, f.a);
  EXPECT_EQ(ledger.closing, last.figures.billed - 500 * kYen);
  // June billed 7,946 - 7,000 + 105 + 10 = 1,061, and the later payment of 500 leaves 561. The
  // literal pins the figure, where the line above only compares two computed ones.
  EXPECT_EQ(ledger.closing, 561 * kYen);
  EXPECT_EQ(ledger.opening, 5000 * kYen);  // the opening balance of 31 March
  // After each close the balance is what it billed.
  int closes = 0;
  for (const TLedgerEntry& e : ledger.entries) {
    if (e.kind != TLedgerEntry::TKind::lkClosing) continue;
    EXPECT_EQ(e.balance, ReadClosing(connection, e.number)->figures.billed) << e.number;
    ++closes;
  }
  // Without this count the loop above would pass on a ledger with no closing entries at all.
  EXPECT_EQ(closes, 3);
  // From May: April's bill (2,201) and the slip of 25 April (6,000) are carried in.
  EXPECT_EQ(BuildLedger(connection, f.a, u"2024-05-01", u"2024-06-24").opening, 8201 * kYen);

  const std::string out = db->Folder() + "/ledger.pdf";
  auto r = Run("report ledger --customer " + std::to_string(f.a) +
               " --from 2024-04-01 --to 2024-06-24 --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  checks::ExpectSoundPdf(out);
  std::string text = checks::PageText(out, 1);
  for (const char* part : {"得意先元帳", "株式会社山田商事", "前期繰越", "5,000", "振込手数料",
                           "請求No.3", "7,946", "期末残高561円", "1 / 1"}) {
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
  }
  // May's sales: 1,005 at 8% (80.4 -> 80), 105 + 100 at 10% (20.5 -> 20).
  const std::string sales = db->Folder() + "/sales.pdf";
  r = Run("report sales --month 2024-05 --output " + test::Quote(sales));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  checks::ExpectSoundPdf(sales);
  text = checks::PageText(sales, 1);
  // Sales go by calendar month of the slip, not by billing period: the 6,000 sold on 25 April is
  // left out though May's bill has it, and the 105 of 21 May is in though June's bill has it.
  for (const char* part : {"売上集計表", "2024年05月", "株式会社山田商事", "有限会社鈴木食品",
                           "緑茶ティーバッグ", "事務用品セット", "10%対象（税抜）205円",
                           "消費税　20円", "8%対象（税抜）1,005円", "消費税　80円"}) {
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
  }
  EXPECT_NE(Run("report sales --month 2024-13").exitCode, 0);
  EXPECT_NE(Run("report ledger --customer 999 --from 2024-04-01 --to 2024-04-30").exitCode, 0);
}

TEST_P(BillExportTest, CsvOfEveryTableRoundTripsInBothEncodingsIntoAnEmptyDatabase) {
  test::FillThreeMonths(connection, u"切り捨て");
  // A name with a comma and a quote, and a line of a rate its product no longer has.
  connection.ExecSQL(
      u"UPDATE TM_取引先 SET 取引先住所 = '大阪市北区1-1, \"梅田\"ビル' WHERE "
      u"取引先名 = '有限会社鈴木食品'");
  // The slip lines already written keep 8%, so the slips file must carry the rate of the line and
  // not look it up from the product.
  connection.ExecSQL(u"UPDATE TM_商品 SET 税率 = 10 WHERE 商品番号 = 'F-08'");
  test::TestDatabase copy(GetParam(), "copy");
  {
    platform::TDbConnection empty;
    empty.SetConnectionString(copy.Setting16());
    empty.Open();
    EnsureSchema(empty);
    UpgradeSchema(empty);
  }
  // Like Run, but for whichever database is given, as the copy is not the fixture's own.
  auto runOn = [](const test::TestDatabase& d, const std::string& args) {
    return test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(d.Setting()) + " " +
                     args + " 2>&1");
  };
  // UTF-8 must come first: the CP932 pass compares against the _utf8.csv files written by it.
  for (const char* encoding : {"utf8", "cp932"}) {
    SCOPED_TRACE(encoding);
    // Customers and products come before slips and payments, which refer to them by ID; an import
    // naming an unknown ID is refused.
    for (const char* table : {"customers", "products", "slips", "payments"}) {
      const std::string file = db->Folder() + "/" + table + "_" + encoding + ".csv";
      auto r = Run(std::string("csv export --table ") + table + " --encoding " + encoding +
                   " --output " + test::Quote(file));
      ASSERT_EQ(r.exitCode, 0) << r.output;
      const std::string bytes = test::ReadFile(file);
      // rfind with position 0 tests only the start of the file. The byte order mark must be there
      // for UTF-8 and absent for CP932.
      EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0) == 0, std::string(encoding) == "utf8") << table;
      if (std::string(encoding) == "utf8") {
        // Into the empty database (the encoding read from the file), and out again.
        r = runOn(copy,
                  std::string("csv import --table ") + table + " --input " + test::Quote(file));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string again = db->Folder() + "/" + table + "_again.csv";
        // No encoding is given, so the bytes can only match if the default is UTF-8 with its byte
        // order mark.
        r = runOn(copy,
                  std::string("csv export --table ") + table + " --output " + test::Quote(again));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(test::ReadFile(again), bytes) << table;
        // The CP932 file holds the same rows.
        continue;
      }
      const std::string utf8 = test::ReadFile(db->Folder() + "/" + table + "_utf8.csv");
      auto converted = test::Run("iconv -f CP932 -t UTF-8 " + test::Quote(file));
      // The converted text has no byte order mark, so one is put in front before the comparison.
      EXPECT_EQ("\xEF\xBB\xBF" + converted.output, utf8) << table;
    }
  }
  // The copy's keys go on after the imported ones.
  platform::TDbConnection c2;
  c2.SetConnectionString(copy.Setting16());
  c2.Open();
  c2.ExecSQL(u"INSERT INTO TM_商品 (商品名) VALUES ('new')");
  // Two products were imported with their IDs, so the next one generated must be 3. A key counter
  // left at its start would collide with an imported row.
  EXPECT_EQ(c2.SelectRows(u"SELECT MAX(商品ID) FROM TM_商品").at(0).at(0).AsInteger(), 3);
}

TEST_P(BillExportTest, ACsvWithOneBadRowChangesNothingAndNamesTheRow) {
  test::FillThreeMonths(connection, u"切り捨て");
  // Gives the third case its closed period: a payment of 19 April falls before this close.
  CloseBilling(connection, *ParseDay(std::string_view("2024-04-20")));
  struct Case {
    const char* name;
    const char* table;
    std::string bytes;
    const char* lineAndReason;  // what the message must hold
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"a rate that is not 8 or 10", "products",
       bom + "商品ID,商品番号,商品名,標準価格,税率\r\n,X-1,ペン,100,10\r\n,X-2,紙,abc,5\r\n,X-3,"
             "箱,50,8\r\n",
       ":3:"},
      {"an unknown customer", "payments",
       bom + "入金ID,取引先ID,入金日,金額,区分,メモ\r\n,1,2024-07-01,100,振込,\r\n,999,2024-07-"
             "01,100,振込,\r\n",
       ":3: 取引先ID 999 does not exist"},
      {"a payment inside a closed period", "payments",
       bom + "入金ID,取引先ID,入金日,金額,区分,メモ\r\n,1,2024-04-19,100,振込,\r\n",
       ":2: 2024-04-19 は 請求 No.1"},
      {"a slip whose line's product is missing, CP932", "slips",
       "\x93\x60\x95\x5B\x94\xD4\x8D\x86,\x94\x4E\x8C\x8E\x93\xFA,\x8E\xE6\x88\xF8"
       "\x90\xE6ID,\x93\x60\x95\x5B\x96\xBE\x8D\xD7ID,\x8F\xA4\x95\x69ID,\x89\xBF"
       "\x8A\x69,\x90\x94\x97\xCA,\x90\xC5\x97\xA6\r\n100,2024-07-01,1,,1,100,1,10\r\n"
       "100,2024-07-01,1,,77,100,1,10\r\n",
       ":3: 商品ID 77 does not exist"},
  };
  // Counts products, payments, slips and slip lines together, so a slip stored without its failing
  // line would be noticed as well.
  auto counts = [&] {
    std::vector<std::int64_t> n;
    for (const char16_t* sql : {u"SELECT COUNT(*) FROM TM_商品", u"SELECT COUNT(*) FROM T_入金",
                                u"SELECT COUNT(*) FROM T_伝票", u"SELECT COUNT(*) FROM T_明細"}) {
      n.push_back(connection.SelectRows(sql).at(0).at(0).AsInteger());
    }
    return n;
  };
  const auto before = counts();
  for (const Case& c : cases) {
    const std::string file = db->Folder() + "/bad.csv";
    test::WriteFile(file, c.bytes);
    auto r = Run(std::string("csv import --table ") + c.table + " --input " + test::Quote(file));
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_NE(r.output.find(c.lineAndReason), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("nothing was imported"), std::string::npos) << c.name;
    // The counts from before the first case serve for each one, so rows left behind by one import
    // would also fail those after it.
    EXPECT_EQ(counts(), before) << c.name;
  }
}

// Runs each test above once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, BillExportTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
