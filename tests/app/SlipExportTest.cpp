// Both exports against the demo data on SQLite and PostgreSQL, read back
// with qpdf and pdftotext: pages, page numbers, filled rows, positions in the
// content stream, bookmarks, the open action, and the state after failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "DemoData.h"
#include "PdfChecks.h"
#include "SlipExport.h"
#include "U_RPT.h"
#include "Unit2.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"
#include "support/Watchdog.h"

namespace marquill::app {
namespace {

using test::DbKind;
namespace fs = std::filesystem;

// The demo slips: 1 has 23 lines, 2 has 10, 3 none, 4 three (no customer),
// 5 two.
class SlipExportTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    db = std::make_unique<test::TestDatabase>(GetParam(), name);
    MARQUILL_REQUIRE_DB(*db);
    dm = std::make_unique<TDataModule1>(db->Setting16());
    FillDemoData(*dm);
    layout = TF_RPT::CreateBuiltIn();
    exporter = std::make_unique<TSlipExport>(*dm, *layout);
    dir = test::OutputDir("SlipExport_" + name);
  }

  // The state every export must leave behind.
  void ExpectAtRest() {
    EXPECT_FALSE(layout->PReport1->IsOpen());
    EXPECT_FALSE(layout->PRGridPanel1->BeforePrintChild);
    EXPECT_FALSE(dm->ADOQ_Slip.Active());
    EXPECT_FALSE(dm->ADOQ_Slip_Detail.Active());
    // The all-slips export's pass over the rows has ended with it.
    EXPECT_FALSE(dm->ADOConnection1.InReadSnapshot());
  }

  std::string name, dir;
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<TDataModule1> dm;
  std::unique_ptr<TF_RPT> layout;
  std::unique_ptr<TSlipExport> exporter;
};

TEST_P(SlipExportTest, SlipOfTwentyThreeLinesGivesThreeNumberedPages) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  std::string file = dir + "/slip1.pdf";
  exporter->ExportSlip(u"1", file);
  ExpectAtRest();
  checks::ExpectSoundPdf(file);
  auto json = checks::QpdfJson(file);
  ASSERT_EQ(checks::PageCount(json), 3);
  EXPECT_EQ(checks::Catalog(json)["/PageMode"], "/UseNone");
  EXPECT_EQ(checks::Catalog(json)["/PageLayout"], "/OneColumn");
  EXPECT_TRUE(json["outlines"].empty());

  std::vector<std::size_t> rows;
  for (int page = 1; page <= 3; ++page) {
    std::string text = checks::PageText(file, page);
    // The header on every page, the placeholders never.
    EXPECT_NE(text.find("伝票番号：1"), std::string::npos) << text;
    EXPECT_NE(text.find("株式会社山田商事"), std::string::npos) << text;
    EXPECT_NE(text.find("〒100-0005"), std::string::npos) << text;
    EXPECT_NE(text.find("東京都千代田区丸の内一丁目1番1号"), std::string::npos) << text;
    EXPECT_NE(text.find("2024/04/01"), std::string::npos) << text;
    EXPECT_NE(text.find("品番"), std::string::npos);
    EXPECT_EQ(text.find("PRL_"), std::string::npos) << text;
    // The page number is the last line of text.
    EXPECT_EQ(checks::LastLine(text), std::to_string(page));
    rows.push_back(checks::ProductNumbers(text).size());
  }
  EXPECT_EQ(rows, (std::vector<std::size_t>{10, 10, 3}));
  // Page 3: lines 21-23 in the order they were entered.
  EXPECT_EQ(checks::ProductNumbers(checks::PageText(file, 3)),
            (std::vector<std::string>{"A-1001", "A-1002", "B-2001"}));

  // Where the layout puts things on page 1 (PDF user space).
  std::string content = checks::FirstPageContent(file);
  for (const char* expected : {
           "456 794.8 Td",  // PRL_Date at (456, 37), 12 point
           "[] 0 d\n40 702 m\n150 702 l\n150 643 l\n40 643 l\n0 0 0 RG\n0 w\ns\n",  // PRRect1
           "450 788 m\n562 788 l\n0 0 0 RG\n1 w\nS\n",                              // PRLine1
           "40 643 m\n150 643 l\n150 584 l\n40 584 l\n",  // PRRect2 of the first item row
           " 14 Tf\n",                                    // the customer lines
       }) {
    EXPECT_NE(content.find(expected), std::string::npos) << expected << "\n" << content;
  }
}

TEST_P(SlipExportTest, AllSlipsGiveBookmarksForSlipsWithLinesAndOpenOnPageOne) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  std::string file = dir + "/all.pdf";
  std::vector<std::pair<int, int>> steps;
  exporter->ExportAllSlips(file, [&](int done, int total) {
    steps.emplace_back(done, total);
    return true;
  });
  ExpectAtRest();
  EXPECT_EQ(steps,
            (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  checks::ExpectSoundPdf(file);
  auto json = checks::QpdfJson(file);
  // 3 + 1 + 1 + 1 pages; slip 3 has no lines, slip 4 no customer.
  ASSERT_EQ(checks::PageCount(json), 6);
  EXPECT_EQ(checks::Bookmarks(json),
            "2024/04/01:株式会社山田商事@1;2024/04/02:有限会社佐藤製作所@4;2024/04/04:@5;"
            "2024/04/05 14:30:00:合同会社高橋フーズ@6;");
  for (const auto& e : json["outlines"]) EXPECT_EQ(e["dest"][1], "/Fit");
  nlohmann::json catalog = checks::Catalog(json);
  EXPECT_EQ(catalog["/PageMode"], "/UseOutlines");
  std::string firstPage = json["pages"][0]["object"];
  EXPECT_EQ(catalog["/OpenAction"], nlohmann::json::array({firstPage, "/Fit"}));
  // Page numbers run through the whole file.
  EXPECT_EQ(checks::LastLine(checks::PageText(file, 6)), "6");
  EXPECT_NE(checks::PageText(file, 4).find("伝票番号：2"), std::string::npos);

  // The outline switch stays on; the next selected-slip export shows none.
  EXPECT_TRUE(layout->PReport1->UseOutlines());
  exporter->ExportSlip(u"5", dir + "/slip5.pdf");
  EXPECT_EQ(checks::Catalog(checks::QpdfJson(dir + "/slip5.pdf"))["/PageMode"], "/UseNone");
}

TEST_P(SlipExportTest, SlipWithoutLinesIsExplainedAndTheNextExportWorks) {
  std::string empty = dir + "/slip3.pdf";
  try {
    exporter->ExportSlip(u"3", empty);
    FAIL() << "no error";
  } catch (const ENoDetailLines& e) {
    EXPECT_STREQ(e.what(),
                 "この伝票には明細がありません。 (SaveToStream --there is no document to save.)");
  }
  ExpectAtRest();
  EXPECT_FALSE(fs::exists(empty));
  // Earlier the report stayed open and every later export failed.
  exporter->ExportSlip(u"2", dir + "/slip2.pdf");
  EXPECT_TRUE(fs::exists(dir + "/slip2.pdf"));
  exporter->ExportAllSlips(dir + "/all.pdf");
  EXPECT_TRUE(fs::exists(dir + "/all.pdf"));
}

TEST_P(SlipExportTest, FailuresLeaveNoFileAndEverythingAtRest) {
  // A folder that does not exist (EndDoc fails), a slip that does not exist,
  // a cancelled all-slips export.
  EXPECT_THROW(exporter->ExportSlip(u"1", dir + "/missing/slip.pdf"), platform::Exception);
  ExpectAtRest();
  EXPECT_THROW(exporter->ExportSlip(u"99", dir + "/slip99.pdf"), ESlipNotFound);
  ExpectAtRest();
  EXPECT_THROW(exporter->ExportSlip(u"", dir + "/none.pdf"), ESlipNotFound);
  int calls = 0;
  EXPECT_THROW(exporter->ExportAllSlips(dir + "/cancelled.pdf",
                                        [&](int done, int) {
                                          ++calls;
                                          return done < 2;
                                        }),
               EExportCancelled);
  EXPECT_EQ(calls, 3);
  ExpectAtRest();
  EXPECT_TRUE(fs::is_empty(dir));
  exporter->ExportSlip(u"1", dir + "/slip1.pdf");
  EXPECT_TRUE(fs::exists(dir + "/slip1.pdf"));
}

TEST_P(SlipExportTest, NoSlipWithLinesIsExplained) {
  // Delete every line.
  for (int s = 1; s <= 5; ++s) {
    dm->T_伝票.SetRecNo(s);
    while (!dm->T_明細.IsEmpty()) dm->T_明細.Delete();
  }
  try {
    exporter->ExportAllSlips(dir + "/all.pdf");
    FAIL() << "no error";
  } catch (const ENoDetailLines& e) {
    EXPECT_STREQ(e.what(),
                 "どの伝票にも明細がありません。 (SaveToStream --there is no document to save.)");
  }
  ExpectAtRest();
}

TEST_P(SlipExportTest, AllSlipsOfSeveralReadingWindowsComeOnceEachInOrder) {
  // The export reads the slips a thousand at a time: 2,055 slips cross two
  // window ends. Slips 6 to 2,055 copy slip 5 with its first line.
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  platform::TDbConnection& c = dm->ADOConnection1;
  c.BeginTrans();
  for (int n = 6; n <= 2055; ++n) {
    c.ExecSQL(
        u"insert into T_伝票 (伝票番号, 年月日, 取引先ID) "
        u"select ?, 年月日, 取引先ID from T_伝票 where 伝票番号 = 5",
        {platform::TVariant(n)});
    c.ExecSQL(
        u"insert into T_明細 (伝票番号, 商品ID, 価格, 数量) "
        u"select ?, 商品ID, 価格, 数量 from T_明細 where 伝票明細ID = "
        u"(select min(伝票明細ID) from T_明細 where 伝票番号 = 5)",
        {platform::TVariant(n)});
  }
  c.CommitTrans();
  std::string file = dir + "/all.pdf";
  std::pair<int, int> last;
  exporter->ExportAllSlips(file, [&](int done, int total) {
    last = {done, total};
    return true;
  });
  ExpectAtRest();
  EXPECT_EQ(last, (std::pair<int, int>{2055, 2055}));
  checks::ExpectSoundPdf(file);
  auto json = checks::QpdfJson(file);
  // Slip k from 5 on is page k + 1 (slip 1 has three pages, slip 3 none).
  ASSERT_EQ(checks::PageCount(json), 2056);
  ASSERT_EQ(json["outlines"].size(), 2054u);
  int page = 0;
  for (const auto& e : json["outlines"]) {
    const int at = e["destpageposfrom1"].get<int>();
    EXPECT_GT(at, page);
    page = at;
  }
  EXPECT_EQ(page, 2056);
  for (int slip : {999, 1000, 1001, 2000, 2001, 2055}) {
    EXPECT_NE(checks::PageText(file, slip + 1).find("伝票番号：" + std::to_string(slip)),
              std::string::npos)
        << "slip " << slip;
  }
  // The slip query has its own text again for the window's browsing.
  EXPECT_EQ(dm->ADOQ_Slip.SQL().find(u"limit"), std::u16string::npos);
}

// Each page's text without its page number, as pdftotext lays it out, with
// runs of blanks made one (the layout spaces columns by the widest text,
// which the page number's digits change).
std::vector<std::string> PagesWithoutNumbers(const std::string& file) {
  auto r = test::Run("pdftotext -layout " + test::Quote(file) + " -");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> pages;
  std::size_t from = 0;
  for (std::size_t end; (end = r.output.find('\f', from)) != std::string::npos; from = end + 1) {
    std::string page = r.output.substr(from, end - from);
    page.resize(page.find_last_not_of("\n ") + 1);
    page.resize(page.find_last_of('\n') + 1);  // the page number is the last line
    std::string words;
    for (char ch : page) {
      if (ch != ' ' || (!words.empty() && words.back() != ' ')) words += ch;
    }
    pages.push_back(words);
  }
  return pages;
}

TEST_P(SlipExportTest, AllSlipsPrintWhatEachSlipPrintsAlone) {
  // The all-slips export reads every line in one pass by slip number, in step
  // with the slips; each slip must still print what its own export prints,
  // which reads its lines by a query of its own.
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("qpdf");
  platform::TDbConnection& c = dm->ADOConnection1;
  const bool sqlite = GetParam() == DbKind::kSQLite;
  // Numbers past 2^31 where the column holds them (PostgreSQL's is 32-bit).
  const std::int64_t big1 = sqlite ? 2147483649 : 2147483000;
  const std::int64_t big2 = sqlite ? 4294967299 : 2147483647;
  auto slip = [&](std::int64_t number) {
    c.ExecSQL(
        u"insert into T_伝票 (伝票番号, 年月日, 取引先ID) select cast(? as integer), 年月日, "
        u"取引先ID from T_伝票 where 伝票番号 = 2",
        {platform::TVariant(number)});
  };
  // A copy of slip 1's k-th line (0-based) for the slip numbered `number`.
  auto line = [&](platform::TVariant number, int k) {
    c.ExecSQL(
        u"insert into T_明細 (伝票番号, 商品ID, 価格, 数量) select cast(? as integer), "
        u"商品ID, 価格, 数量 from T_明細 where 伝票番号 = 1 order by 伝票明細ID limit 1 "
        u"offset " +
            platform::AsciiToUtf16(std::to_string(k)),
        {number});
  };
  using V = platform::TVariant;
  c.BeginTrans();
  // Gaps (6, 7, 9-11), a slip without lines (12) and two numbered high.
  for (std::int64_t n : {std::int64_t{8}, std::int64_t{12}, big1, big2}) slip(n);
  // Entered out of slip order, so that the line ids do not follow the slips;
  // slip 8 has twelve lines (two pages), slip 2 gets an eleventh (a second page);
  // some lines have no slip: numbered below every slip, in a gap, between and
  // above the high ones, and none.
  line(V(0), 0);
  line(V(big2), 1);
  for (int k = 0; k < 6; ++k) line(V(8), k);
  line(V(), 2);
  line(V(big1), 3);
  line(V(6), 4);
  for (int k = 6; k < 12; ++k) line(V(8), k);
  line(V(big2), 5);
  line(V(big1 + 1), 6);
  line(V(sqlite ? big2 + 1 : big2 - 1), 7);
  line(V(2), 8);
  c.CommitTrans();

  // The per-slip way: each slip on its own, in number order, bookmarked by
  // its date and customer.
  std::map<std::int64_t, std::string> title;
  dm->ADOQ_Slip.Open();
  for (; !dm->ADOQ_Slip.Eof(); dm->ADOQ_Slip.Next()) {
    title[dm->ADOQ_Slip伝票番号->AsInteger()] = platform::Utf16ToUtf8(
        dm->ADOQ_Slip年月日->AsString() + u":" + dm->ADOQ_Slip取引先名->AsString());
  }
  dm->ADOQ_Slip.Close();
  std::vector<std::string> expected;
  std::string bookmarks;
  for (const auto& row : c.SelectRows(u"select 伝票番号 from T_伝票 order by 伝票番号")) {
    const std::string number = std::to_string(row[0].AsInteger());
    const std::string file = dir + "/slip" + number + ".pdf";
    try {
      exporter->ExportSlip(platform::Utf8ToUtf16(number), file);
    } catch (const ENoDetailLines&) {
      continue;
    }
    const auto pages = PagesWithoutNumbers(file);
    ASSERT_FALSE(pages.empty());
    bookmarks += title[row[0].AsInteger()] + "@" + std::to_string(expected.size() + 1) + ";";
    expected.insert(expected.end(), pages.begin(), pages.end());
  }
  ASSERT_EQ(expected.size(), 11u);  // slips 1 (3 pages), 2 (2), 4, 5, 8 (2), big1, big2

  // A batch of two rows, so that the slips and the lines cross batch ends
  // everywhere on PostgreSQL; and the rows read as they are printed or (on
  // SQLite) ahead, as the command line reads them.
  exporter->SetFetchBatch(2);
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "reading ahead" : "reading as printed");
    exporter->SetReadAhead(ahead);
    // Cancelled midway, the pass ends with the export.
    EXPECT_THROW(
        exporter->ExportAllSlips(dir + "/cancelled.pdf", [](int done, int) { return done < 6; }),
        EExportCancelled);
    ExpectAtRest();
    EXPECT_FALSE(fs::exists(dir + "/cancelled.pdf"));

    const std::string file = dir + "/all.pdf";
    exporter->ExportAllSlips(file);
    ExpectAtRest();
    checks::ExpectSoundPdf(file);
    const auto printed = PagesWithoutNumbers(file);
    ASSERT_EQ(printed.size(), expected.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(printed[i], expected[i]) << "page " << i + 1;
    }
    EXPECT_EQ(checks::Bookmarks(checks::QpdfJson(file)), bookmarks);
  }
}

TEST_P(SlipExportTest, AGridPanelThePageDoesNotPrintStopsTheExportInsteadOfLooping) {
  // As a layout changed in the program could place it (the file loader
  // refuses it): the pages took no line, so the export printed them for ever.
  auto& page2 = layout->Create<report::TPRPage>();
  page2.SetName(u"PRPage2");
  page2.SetParent(layout->ScrollBox1);
  layout->PRGridPanel1->SetParent(&page2);
  test::Watchdog watchdog(std::chrono::seconds(30), "an export with the grid on another page");
  const std::string message =
      "The slip layout printed page 1 without taking a detail line (PRGridPanel1 is not "
      "printed with PRPage1), so the export stops";
  try {
    exporter->ExportSlip(u"1", dir + "/slip1.pdf");
    ADD_FAILURE() << "no error";
  } catch (const ELayoutCannotPrint& e) {
    EXPECT_EQ(e.what(), message);
  }
  ExpectAtRest();
  try {
    exporter->ExportAllSlips(dir + "/all.pdf");
    ADD_FAILURE() << "no error";
  } catch (const ELayoutCannotPrint& e) {
    EXPECT_EQ(e.what(), message);
  }
  ExpectAtRest();
  EXPECT_TRUE(fs::is_empty(dir));
  layout->PRGridPanel1->SetParent(layout->PRPage1);
  exporter->ExportSlip(u"1", dir + "/slip1.pdf");
  EXPECT_TRUE(fs::exists(dir + "/slip1.pdf"));
}

// Every value the layout loader accepts prints: the ends of the ranges, on
// the largest and the smallest PDF page, give files the PDF readers accept.
TEST_P(SlipExportTest, ValuesAtTheEndsOfTheirRangesLoadAndPrint) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  using platform::kMaxLayoutCoordinate;
  for (const int side : {report::kMaxPageSize, report::kMinPageSize}) {
    SCOPED_TRACE("page side " + std::to_string(side));
    auto edge = TF_RPT::CreateBuiltIn();
    edge->PRPage1->SetBounds(-kMaxLayoutCoordinate, kMaxLayoutCoordinate, side, side);
    edge->PRPage1->SetMarginLeft(side / 2 - 1);
    edge->PRL_Date->SetFontSize(pdf::kMaxFontSize);
    edge->PRL_Date->SetCharSpace(pdf::kMaxCharSpace);
    edge->PRL_Comp_Nm->SetCharSpace(pdf::kMinCharSpace);
    edge->PRL_No->SetBounds(kMaxLayoutCoordinate, kMaxLayoutCoordinate, kMaxLayoutCoordinate,
                            kMaxLayoutCoordinate);
    edge->PRLayoutPanel1->SetBounds(-kMaxLayoutCoordinate, -kMaxLayoutCoordinate,
                                    kMaxLayoutCoordinate, kMaxLayoutCoordinate);
    platform::FindComponentAs<report::TPRLine>(*edge, u"PRLine1")
        .SetLineWidth(report::kMaxPageSize);
    platform::FindComponentAs<report::TPRRect>(*edge, u"PRRect1")
        .SetBounds(-kMaxLayoutCoordinate, -kMaxLayoutCoordinate, kMaxLayoutCoordinate,
                   kMaxLayoutCoordinate);
    edge->PRGridPanel1->SetRowCount(60);  // cells of 10 units, the smallest
    edge->PRGridPanel1->SetColCount(53);
    const bool largest = side == report::kMaxPageSize;
    edge->PReport1->SetCreationDate(largest ? platform::kMaxDateTime : platform::kMinDateTime);
    const std::string layoutFile = dir + "/edge" + std::to_string(side) + ".layout";
    platform::SaveLayout(*edge, layoutFile);
    auto loaded =
        TF_RPT::Load(layoutFile, [](const std::exception& e) { ADD_FAILURE() << e.what(); });

    const std::string file = dir + "/edge" + std::to_string(side) + ".pdf";
    TSlipExport(*dm, *loaded).ExportAllSlips(file);
    checks::ExpectSoundPdf(file);
    const std::string bytes = test::ReadFile(file);
    const std::string side16 = std::to_string(side);
    EXPECT_NE(bytes.find("/MediaBox [0 0 " + side16 + " " + side16 + " ]"), std::string::npos);
    EXPECT_NE(bytes.find(largest ? "/CreationDate (D:99991231235959)"
                                 : "/CreationDate (D:00010101000000)"),
              std::string::npos);
  }
}

// One slip is read by its key: a row of another slip that cannot even be read (a date
// another writer stored past the table's check) neither stops it nor changes its bytes,
// where reading every slip and keeping one failed on that row.
TEST(OneSlipExportTest, ReadsTheSlipByItsKeyAndNoOtherRow) {
  const std::string dir = test::OutputDir("OneSlipExport");
  const std::string file = dir + "/slips.db";
  fs::remove(file);
  TDataModule1 dm(platform::Utf8ToUtf16(file));
  FillDemoData(dm);
  std::unique_ptr<TF_RPT> layout = TF_RPT::CreateBuiltIn();
  TSlipExport exporter(dm, *layout);
  // The document but for the time of writing it.
  const auto document = [&](const std::string& name) {
    return std::regex_replace(test::ReadFile(dir + "/" + name),
                              std::regex("/ModDate \\(D:[0-9]+\\)"), "/ModDate ()");
  };
  exporter.ExportSlip(u"2", dir + "/before.pdf");
  const std::string before = document("before.pdf");
  dm.ADOConnection1.ExecSQL(u"PRAGMA ignore_check_constraints = ON");
  dm.ADOConnection1.ExecSQL(
      u"INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) VALUES (99, 'not a date', 1)");
  dm.ADOConnection1.ExecSQL(u"PRAGMA ignore_check_constraints = OFF");
  {
    // Every slip read is a read of that row too, and it names the slip.
    std::unique_ptr<TF_RPT> other = TF_RPT::CreateBuiltIn();
    TSlipExport all(dm, *other);
    EXPECT_THROW(all.ExportAllSlips(dir + "/all.pdf"), ESlipUnreadable);
  }
  exporter.ExportSlip(u"2", dir + "/after.pdf");
  EXPECT_EQ(document("after.pdf"), before);
  // The leading zeros of a typed number name the same slip.
  exporter.ExportSlip(u"002", dir + "/zeros.pdf");
  EXPECT_EQ(document("zeros.pdf"), before);
  // Texts that are no slip number name no slip; the query stays as it was for the next export.
  for (const char16_t* text : {u"2 or 1=1", u"-2", u"99999999999999999999", u"２"}) {
    EXPECT_THROW(exporter.ExportSlip(text, dir + "/none.pdf"), ESlipNotFound)
        << platform::Utf16ToUtf8(text);
  }
  EXPECT_FALSE(fs::exists(dir + "/none.pdf"));
  EXPECT_EQ(dm.ADOQ_Slip.SQL().find(u"where"), std::u16string::npos);
  exporter.ExportSlip(u"2", dir + "/again.pdf");
  EXPECT_EQ(document("again.pdf"), before);
}

TEST(ExportFileNameTest, EightHexDigitsInANewFolder) {
  std::string dir = test::OutputDir("ExportFileName");
  std::mt19937 random(7);
  std::u16string a = NewExportFileName(platform::Utf8ToUtf16(dir), random);
  std::u16string b = NewExportFileName(platform::Utf8ToUtf16(dir + "/"), random);
  EXPECT_TRUE(fs::is_directory(dir + "/PDF_Files"));
  std::regex form(".*/PDF_Files/[0-9A-F]{8}\\.pdf");
  for (const auto& n : {a, b}) {
    std::string s = platform::Utf16ToUtf8(n);
    EXPECT_TRUE(std::regex_match(s, form)) << s;
    // Below 1000000000 = 0x3B9ACA00.
    EXPECT_LT(std::stoul(s.substr(s.size() - 12, 8), nullptr, 16), 1000000000ul);
  }
  EXPECT_NE(a, b);
}

INSTANTIATE_TEST_SUITE_P(Engines, SlipExportTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
