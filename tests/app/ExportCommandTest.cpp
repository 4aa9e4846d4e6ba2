// The export command of the program itself, on a demo SQLite file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "PdfChecks.h"
#include "U_RPT.h"
#include "marquill/platform/Streaming.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;

// Runs the built program through a shell and checks its exit status, its standard output, its
// standard error and the PDF it writes. Each fixture test has a folder of its own with a fresh
// demo database, made in SetUp by the program's own init command. Export runs against that
// database and sends standard error to a file that Stderr reads back, so messages and the printed
// path are checked apart. Later tests copy the program into the folder to put a layout file beside
// it, or trace which libraries its commands load.
std::string Marquill() {
  return test::Quote(MARQUILL_EXE);
}

class ExportCommandTest : public testing::Test {
 protected:
  // The folder is named after the running test, so tests share neither database nor output files.
  // A failed assertion in SetUp makes GoogleTest skip the test body.
  void SetUp() override {
    dir = test::OutputDir(std::string("ExportCommand_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/demo.db";
    auto r = test::Run(Marquill() + " --database " + test::Quote(db) + " init --demo");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // The redirection sits inside the parentheses so that messages reach stderr.txt and r.output
  // holds standard output alone. `args` goes to the shell as it stands, so callers quote their
  // paths. Each call overwrites stderr.txt: read Stderr() before the next Export.
  test::CommandResult Export(const std::string& args) {
    return test::Run("(MARQUILL_NO_VIEWER=1 " + Marquill() + " export " + args + " --database " +
                     test::Quote(db) + " 2>" + test::Quote(dir + "/stderr.txt") + ")");
  }
  std::string Stderr() { return test::ReadFile(dir + "/stderr.txt"); }
  std::string dir, db;
};

TEST_F(ExportCommandTest, WritesTheFileAndPrintsItsPath) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  // The space in the name shows that the path survives as one argument and is printed back
  // unquoted.
  std::string out = dir + "/slip 1.pdf";
  auto r = Export("--slip 1 --output " + test::Quote(out));
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_EQ(r.output, out + "\n");
  EXPECT_EQ(Stderr(), "");
  checks::ExpectSoundPdf(out);
  EXPECT_EQ(checks::PageCount(checks::QpdfJson(out)), 3);

  // Uses the `--output=FILE` spelling, where the call above gives the option and its value as two
  // arguments.
  r = Export("--all --output=" + test::Quote(dir + "/all.pdf"));
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_EQ(checks::PageCount(checks::QpdfJson(dir + "/all.pdf")), 6);
}

TEST_F(ExportCommandTest, WithoutOutputTheFileGoesToPdfFilesBesideTheProgram) {
  auto r = Export("--slip 2");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  // Cuts off the newline that ends the printed path; with it, neither the name pattern nor the
  // existence check could match.
  std::string path = r.output.substr(0, r.output.size() - 1);
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(MARQUILL_APP_DIR) / "PDF_Files");
  // regex_match must cover the whole name: eight upper-case hexadecimal digits, as in
  // 0A1B2C3D.pdf.
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex("[0-9A-F]{8}\\.pdf")))
      << path;
  EXPECT_TRUE(fs::exists(path));
  // This file lies outside the test's own folder, so the test has to remove it itself.
  fs::remove(path);
}

TEST_F(ExportCommandTest, ErrorsGoToStandardErrorAndLeaveNoFile) {
  struct Case {
    std::string args, message;
  };
  std::string out = dir + "/out.pdf";
  // In turn: a slip without lines, a number no slip has, a value that is no number, no choice at
  // all, and both choices at once. The single quotes around 1;DROP are for the shell, which would
  // otherwise end the command at the semicolon.
  for (const Case& c : std::vector<Case>{
           {"--slip 3",
            "この伝票には明細がありません。 (SaveToStream --there is no document to save.)"},
           {"--slip 42", "伝票番号 42 の伝票はありません。"},
           {"--slip '1;DROP'", "--slip needs a slip number"},
           {"", "export needs either --slip N or --all"},
           {"--slip 1 --all", "export needs either --slip N or --all"},
       }) {
    auto r = Export(c.args + " --output " + test::Quote(out));
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_EQ(r.output, "") << c.args;
    EXPECT_NE(Stderr().find("marquill: " + c.message), std::string::npos)
        << c.args << ": " << Stderr();
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
  // A folder that does not exist.
  auto r = Export("--all --output " + test::Quote(dir + "/no/such/dir/x.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Stderr().find("marquill: "), std::string::npos);
  // Looks for the topmost missing folder, so a partly created path is noticed too.
  EXPECT_FALSE(fs::exists(dir + "/no"));
}

TEST_F(ExportCommandTest, ABrokenLayoutFileIsReportedAndTheBuiltInOneUsed) {
  // A copy of the program with a broken layout file beside it.
  std::string bin = dir + "/bin";
  fs::create_directories(bin);
  // The copy keeps the broken layout away from the real program, which the other tests run.
  fs::copy_file(MARQUILL_EXE, bin + "/marquill");
  test::WriteFile(bin + "/U_RPT.layout", "{ broken");
  // Begun with a std::string: `"(" + temporary` trips GCC 12's false
  // -Wrestrict at -O2.
  auto r =
      test::Run(std::string("(").append(test::Quote(bin + "/marquill")) +
                " export --slip 1 --allow-fallback --output " + test::Quote(dir + "/a.pdf") +
                " --database " + test::Quote(db) + " 2>" + test::Quote(dir + "/stderr.txt") + ")");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(Stderr().find("the built-in layout is used instead"), std::string::npos) << Stderr();
  EXPECT_TRUE(fs::exists(dir + "/a.pdf"));
}

// Layouts that loaded and then failed every export, wrote a file PDF readers
// reject, printed pages without end or blocked the program for ever: each is
// refused at start with its file and component named, and the export runs on
// the built-in layout.
TEST_F(ExportCommandTest, LayoutsThatCannotPrintAreRefusedAndTheBuiltInOneUsed) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string bin = dir + "/bin";
  fs::create_directories(bin);
  fs::copy_file(MARQUILL_EXE, bin + "/marquill");
  const std::string layoutFile = bin + "/U_RPT.layout";
  // Returns a function instead of saving at once: the cases share one layout file, so each layout
  // may be written only when its turn comes. The inner lambda captures by copy because `change` is
  // a parameter and is gone by the time that function runs.
  auto saved = [&](std::function<void(TF_RPT&)> change) {
    return [=] {
      auto f = TF_RPT::CreateBuiltIn();
      change(*f);
      platform::SaveLayout(*f, layoutFile);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string place;  // as the message names it
  } cases[] = {
      {"grid panel on page 2", saved([](TF_RPT& f) {
         auto& page2 = f.Create<report::TPRPage>();
         page2.SetName(u"PRPage2");
         page2.SetParent(f.ScrollBox1);
         f.PRGridPanel1->SetParent(&page2);
       }),
       "component \"PRGridPanel1\", property \"Parent\""},
      {"font size 301", saved([](TF_RPT& f) { f.PRL_ItemName->SetFontSize(301); }),
       "component \"PRL_ItemName\", property \"FontSize\""},
      {"line width 1e30", saved([](TF_RPT& f) {
         platform::FindComponentAs<report::TPRLine>(f, u"PRLine1").SetLineWidth(1e30f);
       }),
       "component \"PRLine1\", property \"LineWidth\""},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(layoutFile.c_str(), 0600), 0); },
       "cannot be read: it is a FIFO"},
  };
  const std::string out = dir + "/all.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old layout has to go first, since mkfifo fails on a name that exists. The old PDF goes
    // too, so that one left by an earlier case cannot pass for this one's.
    fs::remove(layoutFile);
    fs::remove(out);
    c.make();
    // A program that hangs is stopped and fails the case.
    auto r =
        test::Run("(timeout 20 " + test::Quote(bin + "/marquill") +
                  " export --all --allow-fallback --output " + test::Quote(out) + " --database " +
                  test::Quote(db) + " 2>" + test::Quote(dir + "/stderr.txt") + ")");
    // `timeout` exits with 124 when it has to stop the program, so a hang shows up here, for
    // instance one from opening a FIFO that nobody writes to.
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    EXPECT_NE(Stderr().find("the built-in layout is used instead: " + layoutFile + ": " + c.place),
              std::string::npos)
        << Stderr();
    checks::ExpectSoundPdf(out);
    // Six pages is also what the first test gets for --all, so the fallback printed the full
    // document.
    EXPECT_EQ(checks::PageCount(checks::QpdfJson(out)), 6);
  }
}

// The libraries of the window toolkit, by the start of their file names.
const char* const kWindowLibraries[] = {"libQt6Widgets", "libQt6Gui", "libQt6PrintSupport",
                                        "libX11",        "libxcb",    "libGL",
                                        "libEGL",        "libOpenGL", "libxkbcommon"};

// Searches for substrings, so libQt6Gui is found in libQt6Gui.so.6 whatever the version. The
// result follows the table's order, and an empty one means that no listed name occurs.
std::vector<std::string> WindowLibrariesIn(const std::string& text) {
  std::vector<std::string> found;
  for (const char* name : kWindowLibraries) {
    if (text.find(name) != std::string::npos) found.push_back(name);
  }
  return found;
}

// The commands start without the window toolkit: the program neither names it among the
// libraries it needs, nor gets it through one of those, nor loads it while a command runs;
// the windows' library beside it has it.
TEST_F(ExportCommandTest, TheCommandsNeitherLinkNorLoadTheWindowToolkit) {
  MARQUILL_REQUIRE_TOOL("readelf");
  MARQUILL_REQUIRE_TOOL("ldd");
  const auto needed = test::Run("readelf -d " + Marquill());
  ASSERT_EQ(needed.exitCode, 0) << needed.output;
  // Proves that the listing has content; otherwise an empty output would pass the next check.
  ASSERT_NE(needed.output.find("libQt6Core"), std::string::npos) << needed.output;
  EXPECT_EQ(WindowLibrariesIn(needed.output), std::vector<std::string>{}) << needed.output;
  // readelf shows direct dependencies alone, while ldd also follows the dependencies of those.
  const auto all = test::Run("ldd " + Marquill());
  ASSERT_EQ(all.exitCode, 0) << all.output;
  EXPECT_EQ(WindowLibrariesIn(all.output), std::vector<std::string>{}) << all.output;
  // The counterpart: where the toolkit is linked, this way of looking does find it.
  const auto windows = test::Run(
      "readelf -d " + test::Quote(std::string(MARQUILL_APP_DIR) + "/" + MARQUILL_WINDOWS_LIBRARY));
  EXPECT_NE(windows.output.find("libQt6Widgets"), std::string::npos) << windows.output;

  struct Case {
    const char* name;
    std::string args;
  };
  const std::string out = test::Quote(dir + "/out.pdf");
  const Case cases[] = {
      {"version", "--version"},
      {"init", "init"},
      {"export of a slip", "export --slip 1 --output " + out},
      {"export of all slips", "export --all --output " + out},
      {"export of a slip's invoice", "export --slip 2 --layout invoice --output " + out},
      {"issued", "issued"},
      {"billing", "billing list"},
      {"report", "report sales --month 2024-04 --output " + out},
      {"verify-archive", "verify-archive " + test::Quote(dir)},
      {"reprint", "reprint 1 --output " + out},
      {"print", "print --slip 1 --printer none-such --wait 0"},
  };
  for (const Case& c : cases) {
    // The dynamic loader names every file it loads, at start and later.
    const std::string trace = dir + "/loaded.txt";
    std::error_code ignored;
    fs::remove(trace, ignored);
    test::Run("(LD_DEBUG=files LD_DEBUG_OUTPUT=" + test::Quote(trace) + " " + Marquill() +
              " --database " + test::Quote(db) + " " + c.args + " >/dev/null 2>&1)");
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // The loader appends a dot and the process id to the name it is given, as in
      // loaded.txt.4711, and writes one file per process. Hence the match on the start of the name
      // and the joining of all the pieces.
      if (entry.path().filename().string().rfind("loaded.txt", 0) == 0) {
        loaded += test::ReadFile(entry.path().string());
        // Removed so that the next command's trace starts empty.
        fs::remove(entry.path(), ignored);
      }
    }
    EXPECT_NE(loaded.find("libQt6Core"), std::string::npos) << c.name << ": no trace";
    EXPECT_EQ(WindowLibrariesIn(loaded), std::vector<std::string>{}) << c.name;
  }
}

// A plain TEST, because help is asked for without a database.
TEST(ExportHelpTest, HelpExplainsEveryCommand) {
  auto r = test::Run(Marquill() + " --help");
  EXPECT_EQ(r.exitCode, 0);
  for (const char* word : {"init", "export", "--slip N", "--all", "--output FILE", "--demo",
                           "--database DB", "Without a command"}) {
    EXPECT_NE(r.output.find(word), std::string::npos) << word << "\n" << r.output;
  }
}

}  // namespace
}  // namespace marquill::app
