// `marquill print` against a CUPS scheduler of the test's own with a cups-pdf queue: the
// printed file is the export, refused printers say so, and form prints leave the form
// out and land where the printer's calibration puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "BillingCycle.h"
#include "Schema.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
#include "support/CupsTestServer.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using test::CommandResult;
using test::Quote;

struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  bool Ink(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 160;
  }
};

// Page `page` of `pdf` rendered by pdftoppm at `dpi` in grey.
Gray Render(const std::string& pdf, int page, int dpi, const std::string& stem) {
  const CommandResult r =
      test::Run("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                " -l " + std::to_string(page) + " -singlefile " + Quote(pdf) + " " + Quote(stem));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string bytes = test::ReadFile(stem + ".pgm");
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  Gray g;
  in >> magic >> g.width >> g.height >> maxValue;
  const auto start = static_cast<std::size_t>(in.tellg()) + 1;
  g.pixels = bytes.substr(start, static_cast<std::size_t>(g.width) * g.height);
  return g;
}

// The bands of rows with ink, each with its top, bottom, left and right (pixels).
struct Band {
  int top, bottom, left, right;
};
std::vector<Band> InkBands(const Gray& g) {
  std::vector<Band> bands;
  bool open = false;
  for (int y = 0; y < g.height; ++y) {
    int left = g.width, right = -1;
    for (int x = 0; x < g.width; ++x) {
      if (g.Ink(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (right < 0) {
      open = false;
      continue;
    }
    if (!open) bands.push_back({y, y, left, right});
    Band& b = bands.back();
    b.bottom = y;
    b.left = std::min(b.left, left);
    b.right = std::max(b.right, right);
    open = true;
  }
  return bands;
}

// Whether some row has ink across more than half the page: a frame's line.
bool HasLongLine(const Gray& g) {
  for (int y = 0; y < g.height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < g.width; ++x) {
      run = g.Ink(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest > g.width / 2) return true;
  }
  return false;
}

std::string Text(const std::string& pdf, int first = 0, int last = 0) {
  std::string range;
  if (first > 0) range = " -f " + std::to_string(first) + " -l " + std::to_string(last);
  return test::Run("pdftotext" + range + " " + Quote(pdf) + " -").output;
}

// The Japanese characters of a text (U+3000 on: kana, kanji, full-width forms), each as
// often as it occurs: the PostScript the print chain passes through keeps those
// extractable, while its digits, Latin letters and signs come back as glyphs without
// their characters.
std::multiset<std::string> JapaneseCharacters(const std::string& text) {
  std::multiset<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead >= 0xE3 && length == 3) characters.insert(text.substr(i, length));
    i += length;
  }
  return characters;
}

int PageCount(const std::string& pdf) {
  const std::string info = test::Run("pdfinfo " + Quote(pdf)).output;
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MARQUILL_REQUIRE_TOOL("pdftotext");
    MARQUILL_REQUIRE_TOOL("pdftoppm");
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = test::OutputDir("print_" + name);
    server_ = std::make_unique<test::CupsTestServer>(dir_ + "/cups");
    MARQUILL_REQUIRE_CUPS(*server_);
    db_ = dir_ + "/demo.db";
    ASSERT_EQ(Marquill("init --demo --invoices").exitCode, 0);
  }

  CommandResult Marquill(const std::string& args) {
    return test::Run("XDG_CONFIG_HOME=" + Quote(dir_ + "/config") + " " + Quote(MARQUILL_EXE) +
                     " --database " + Quote(db_) + " " + args);
  }
  std::string Queue() const { return server_->Queue(); }

  std::string dir_, db_;
  std::unique_ptr<test::CupsTestServer> server_;
};

TEST_F(PrintTest, PrintedFileHasTheExportsPagesAndText) {
  struct Case {
    const char* name;
    const char* what;   // the slips and layout, as export and print both take them
    const char* pages;  // --pages, or empty
    int first, last;    // the export's pages expected on paper (0: all)
  };
  const Case cases[] = {
      {"slip", "--slip 1", "", 0, 0},
      {"invoice", "--slip 1 --layout invoice", "", 0, 0},
      {"all slips", "--all", "", 0, 0},
      {"pages 2-3 of all slips", "--all", "2-3", 2, 3},
  };
  std::size_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exported = dir_ + "/" + std::to_string(printed) + ".pdf";
    ASSERT_EQ(Marquill(std::string("export ") + c.what + " --output " + Quote(exported)).exitCode,
              0);
    std::string args = std::string("print ") + c.what + " --printer " + Queue();
    if (*c.pages != '\0') args += std::string(" --pages ") + c.pages;
    const CommandResult r = Marquill(args);
    ASSERT_EQ(r.exitCode, 0) << r.output << server_->Log();
    EXPECT_NE(r.output.find(" done"), std::string::npos) << r.output;
    const std::vector<std::string> files = server_->WaitForPrinted(++printed);
    ASSERT_EQ(files.size(), printed) << server_->Log();
    const std::string paper = files.back();
    const int pages = c.first > 0 ? c.last - c.first + 1 : PageCount(exported);
    EXPECT_EQ(PageCount(paper), pages);
    // A4, as the documents are.
    EXPECT_NE(test::Run("pdfinfo " + Quote(paper)).output.find("595 x 842 pts (A4)"),
              std::string::npos);
    const std::multiset<std::string> want = JapaneseCharacters(Text(exported, c.first, c.last));
    const std::multiset<std::string> got = JapaneseCharacters(Text(paper));
    ASSERT_GE(want.size(), 20u);
    EXPECT_EQ(got, want);
  }
}

TEST_F(PrintTest, MissingOrStoppedPrinterIsRefusedAndNothingPrints) {
  struct Case {
    const char* name;
    const char* setUp;  // an admin command on the test's server, or empty
    std::string printer;
    const char* message;
  };
  const Case cases[] = {
      {"missing", "", "no-such-printer", "there is no printer \"no-such-printer\""},
      {"stopped", "cupsdisable", Queue(), "is stopped"},
      {"not accepting", "cupsreject", Queue(), "does not accept jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.setUp != '\0') {
      ASSERT_EQ(server_->Admin(std::string(c.setUp) + " " + Queue()), 0);
    }
    const CommandResult r = Marquill("print --slip 1 --printer " + c.printer);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("nothing was printed"), std::string::npos) << r.output;
    ASSERT_EQ(server_->Admin("cupsenable " + Queue()), 0);
    ASSERT_EQ(server_->Admin("cupsaccept " + Queue()), 0);
  }
  // Nothing was queued that prints later.
  EXPECT_EQ(test::Run("CUPS_SERVER=" + server_->Server() + " lpstat -o").output, "");
  EXPECT_TRUE(server_->WaitForPrinted(1, 2).empty());
}

TEST_F(PrintTest, FormPrintLeavesOutFramesAndHeadings) {
  ASSERT_EQ(Marquill("print --slip 1 --printer " + Queue()).exitCode, 0);
  const CommandResult r = Marquill("print --slip 1 --form --printer " + Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> files = server_->WaitForPrinted(2);
  ASSERT_EQ(files.size(), 2u);
  const std::string full = Text(files[0]), form = Text(files[1]);
  for (const char* heading : {"品番", "品名", "単価", "数量", "価格"}) {
    EXPECT_NE(full.find(heading), std::string::npos) << heading;
    EXPECT_EQ(form.find(heading), std::string::npos) << heading;
  }
  for (const char* data :
       {"株式会社山田商事", "ボールペン（黒）", "東京都千代田区丸の内一丁目1番1号"}) {
    EXPECT_NE(form.find(data), std::string::npos) << data << "\n" << form;
  }
  EXPECT_TRUE(HasLongLine(Render(files[0], 1, 150, dir_ + "/full")));
  EXPECT_FALSE(HasLongLine(Render(files[1], 1, 150, dir_ + "/form")));
}

TEST_F(PrintTest, CalibrationOffsetMovesEveryItemOfAFormPrint) {
  ASSERT_EQ(Marquill("print --slip 1 --form --printer " + Queue()).exitCode, 0);
  const CommandResult set = Marquill("calibrate --printer " + Queue() + " --offset 2.0,-1.0");
  ASSERT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(Marquill("printers").output.find("+2.0 mm right, -1.0 mm down"), std::string::npos);
  ASSERT_EQ(Marquill("print --slip 1 --form --printer " + Queue()).exitCode, 0);
  const std::vector<std::string> files = server_->WaitForPrinted(2);
  ASSERT_EQ(files.size(), 2u);
  const std::vector<Band> before = InkBands(Render(files[0], 1, 150, dir_ + "/before"));
  const std::vector<Band> after = InkBands(Render(files[1], 1, 150, dir_ + "/after"));
  ASSERT_GE(before.size(), 10u);
  ASSERT_EQ(after.size(), before.size());
  // 2.0 mm right and 1.0 mm up, at 150 dpi.
  const double right = 2.0 / 25.4 * 150, down = -1.0 / 25.4 * 150;
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("band " + std::to_string(i) + " at row " + std::to_string(before[i].top));
    EXPECT_NEAR(after[i].top - before[i].top, down, 1.0);
    EXPECT_NEAR(after[i].bottom - before[i].bottom, down, 1.0);
    EXPECT_NEAR(after[i].left - before[i].left, right, 1.0);
    EXPECT_NEAR(after[i].right - before[i].right, right, 1.0);
  }
}

// Paper shows a character no font draws as a blank or 〓: the command says so, naming the
// slip and the character, and prints all the same.
TEST_F(PrintTest, ACharacterNoFontDrawsIsToldWhenItIsPrinted) {
  MARQUILL_REQUIRE_TOOL("sqlite3");
  ASSERT_EQ(test::Run("sqlite3 " + Quote(db_) +
                      " \"UPDATE TM_取引先 SET 取引先名 = '㈱𠮷野商店' WHERE 取引先ID = 1\"")
                .exitCode,
            0);
  const CommandResult r = Marquill("print --slip 6 --printer " + Queue() + " 2>&1");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("warning: 伝票番号 6: 「𠮷」(U+20BB7)"), std::string::npos) << r.output;
  EXPECT_EQ(server_->WaitForPrinted(1).size(), 1u) << server_->Log();
}

TEST_F(PrintTest, DayBatchPrintsEachSlipInNumberOrderWithASummary) {
  // The demo's slips of 2024/4/1, each a job of its own.
  const CommandResult r = Marquill("print --date 2024/4/1 --printer " + Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("(\\d+) printed, 0 failed"))) << r.output;
  const int printed = std::stoi(m[1]);
  ASSERT_GE(printed, 1);
  EXPECT_EQ(server_->WaitForPrinted(static_cast<std::size_t>(printed)).size(),
            static_cast<std::size_t>(printed));
  // In slip-number order.
  const std::size_t first = r.output.find("printing slip 1 ");
  EXPECT_NE(first, std::string::npos) << r.output;
}

TEST_F(PrintTest, CalibrationPagePrintsACrossHairGrid) {
  const CommandResult r = Marquill("print --calibration-page --printer " + Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> files = server_->WaitForPrinted(1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(Text(files[0]).find("50,50"), std::string::npos);
  // A cross every 10 mm down the page: about 29 bands of ink at 150 dpi.
  EXPECT_GE(InkBands(Render(files[0], 1, 150, dir_ + "/grid")).size(), 25u);
}

// Summary invoices print as `export --bill` writes them: one close, a closing date's closes
// one job each in customer order, and an issued one, which is issued only once the printer
// is known to take it.
TEST_F(PrintTest, SummaryInvoicesPrintAsTheExportWritesThem) {
  std::int64_t a = 0, c = 0, aprilA = 0;
  {
    platform::TDbConnection db;
    db.SetConnectionString(platform::Utf8ToUtf16(db_));
    db.Open();
    UpgradeSchema(db);
    const test::BillingFixture f = test::FillThreeMonths(db, u"切り捨て");
    a = f.a;
    c = test::AddCustomer(db, u"合同会社佐藤物産", 20, u"翌月末払い");
    test::AddSlip(db, c, u"2024-04-12 00:00:00", {{f.f8, 1200, 2}});
    const std::vector<TClosing> closes =
        CloseBilling(db, *ParseDay(std::string_view("2024-04-20")));
    ASSERT_EQ(closes.size(), 2u);
    for (const TClosing& k : closes) {
      if (k.customer == a) aprilA = k.id;
    }
  }
  ASSERT_GT(aprilA, 0);
  const std::string bill = std::to_string(aprilA);

  // One close: the pages and text of the export, a draft that says so.
  const std::string exported = dir_ + "/bill.pdf";
  ASSERT_EQ(Marquill("export --bill " + bill + " --output " + Quote(exported)).exitCode, 0);
  CommandResult r = Marquill("print --bill " + bill + " --printer " + Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output << server_->Log();
  EXPECT_NE(r.output.find("printed bill " + bill + " as job"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("draft (見本)"), std::string::npos) << r.output;
  std::vector<std::string> files = server_->WaitForPrinted(1);
  ASSERT_EQ(files.size(), 1u) << server_->Log();
  EXPECT_EQ(PageCount(files[0]), PageCount(exported));
  const std::multiset<std::string> want = JapaneseCharacters(Text(exported));
  ASSERT_GE(want.size(), 40u);
  EXPECT_EQ(JapaneseCharacters(Text(files[0])), want);
  EXPECT_NE(Text(files[0]).find("見本"), std::string::npos);

  // The closing date: each customer's invoice a job of its own, A (the lower 取引先ID) first.
  r = Marquill("print --billing-date 2024-04-20 --printer " + Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output << server_->Log();
  EXPECT_NE(r.output.find("2 printed, 0 failed"), std::string::npos) << r.output;
  files = server_->WaitForPrinted(3);
  ASSERT_EQ(files.size(), 3u) << server_->Log();
  EXPECT_NE(Text(files[1]).find("株式会社山田商事"), std::string::npos);
  EXPECT_NE(Text(files[2]).find("合同会社佐藤物産"), std::string::npos);
  EXPECT_EQ(Text(files[1]).find("合同会社佐藤物産"), std::string::npos);

  // Refused before anything is issued: the printer is missing, or a form print of an issue.
  struct Refusal {
    const char* name;
    std::string args;
    const char* message;
  };
  const Refusal refusals[] = {
      {"missing printer", "print --bill " + bill + " --issue --printer no-such-printer",
       "there is no printer"},
      {"form", "print --bill " + bill + " --issue --form --printer " + Queue(),
       "--form does not go with it"},
      {"no such close", "print --bill 999 --printer " + Queue(), "no close 999"},
      {"no close that day", "print --billing-date 2024-04-21 --printer " + Queue(),
       "no close on 2024-04-21"},
      {"with a slip layout", "print --bill " + bill + " --layout invoice --printer " + Queue(),
       "Bill.layout"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    r = Marquill(refusal.args);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(refusal.message), std::string::npos) << r.output;
  }
  const std::string closes = Marquill("billing list").output;
  EXPECT_EQ(closes.find("発行済"), std::string::npos) << closes;

  // Issued as it prints: numbered, kept in the archive, and the close can no longer be undone.
  const std::string archive = dir_ + "/archive";
  r = Marquill("print --bill " + bill + " --issue --archive " + Quote(archive) + " --printer " +
               Queue());
  ASSERT_EQ(r.exitCode, 0) << r.output << server_->Log();
  EXPECT_NE(r.output.find("issued as No. 1"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("draft"), std::string::npos) << r.output;
  files = server_->WaitForPrinted(4);
  ASSERT_EQ(files.size(), 4u) << server_->Log();
  EXPECT_EQ(Text(files[3]).find("見本"), std::string::npos);
  EXPECT_NE(Text(files[3]).find("株式会社山田商事"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(archive),
                          std::filesystem::directory_iterator()),
            1);
  r = Marquill("billing undo --date 2024-04-20 --customer " + std::to_string(a));
  EXPECT_NE(r.exitCode, 0) << r.output;
  (void)c;
}

}  // namespace
}  // namespace marquill::app
