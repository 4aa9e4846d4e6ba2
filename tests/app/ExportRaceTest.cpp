// Exports racing with other processes for their output: two exports into one
// hard-linked file, and an output name swapped for a link to the database
// while the export writes. Real processes of the program, at several timings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PdfChecks.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the earlier document\n";

// The pages of a PDF file, as qpdf counts them.
int Pages(const std::string& file) {
  auto r = test::Run("qpdf --show-npages " + test::Quote(file));
  return r.exitCode == 0 ? std::stoi(r.output) : -1;
}

// Waits for `pid`; its exit status, or -1 when a signal ended it.
int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExportRaceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("ExportRace_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/slips.db";
    auto r =
        test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) + " init --demo");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // `slips` more slips of ten lines each, so that an export takes a while.
  void Grow(int slips) {
    platform::TDbConnection c;
    c.SetConnectionString(platform::Utf8ToUtf16(db));
    c.Open();
    c.ExecSQL(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO T_伝票 (年月日, 取引先ID) SELECT '2024-01-01 00:00:00', 1 FROM n",
        {platform::TVariant(std::int64_t{slips})});
    c.ExecSQL(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) "
        u"SELECT s.伝票番号, 1, 1000000, 2 FROM T_伝票 s, n WHERE s.伝票番号 > 5");
  }
  pid_t Export(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv = {MARQUILL_EXE, "--database", db, "export"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Spawn(argv, log);
  }
  std::string dir, db;
};

// The in-place rewrite of a hard-linked file is locked: two exports at once
// take turns (or the second gives up), and the file is always one whole
// document of one of them, never pieces of both.
TEST_F(ExportRaceTest, TwoExportsIntoOneHardLinkedFileLeaveOneWholeDocument) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  Grow(1500);
  const std::string out = dir + "/out.pdf";
  const std::string other = dir + "/other.pdf";
  const int allPages = [&] {
    const std::string reference = dir + "/reference.pdf";
    EXPECT_EQ(ExitStatus(Export({"--all", "--output", reference}, dir + "/reference.txt")), 0);
    return Pages(reference);
  }();
  ASSERT_GT(allPages, 1000);
  const std::string reference = dir + "/slip1.pdf";
  ASSERT_EQ(ExitStatus(Export({"--slip", "1", "--output", reference}, dir + "/reference.txt")), 0);
  const int slipPages = Pages(reference);
  // The second starts at once, while the first reads, while it writes its
  // pages and about when it copies them in.
  for (int delayMs : {0, 1, 5, 20, 60, 150, 300}) {
    SCOPED_TRACE("the second after " + std::to_string(delayMs) + " ms");
    fs::remove(out);
    fs::remove(other);
    test::WriteFile(out, kOld);
    fs::create_hard_link(out, other);
    const pid_t all = Export({"--all", "--output", out}, dir + "/all.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const pid_t one = Export({"--slip", "1", "--output", other}, dir + "/one.txt");
    const int allStatus = ExitStatus(all);
    const int oneStatus = ExitStatus(one);
    // Each writes its document or is refused, saying so.
    EXPECT_EQ(allStatus, 0) << test::ReadFile(dir + "/all.txt");
    EXPECT_TRUE(oneStatus == 0 || oneStatus == 1) << test::ReadFile(dir + "/one.txt");
    if (oneStatus == 1) {
      EXPECT_NE(test::ReadFile(dir + "/one.txt").find("nothing was written"), std::string::npos)
          << test::ReadFile(dir + "/one.txt");
    }
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(out.c_str(), &a), 0);
    ASSERT_EQ(::stat(other.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    checks::ExpectSoundPdf(out);
    const int pages = Pages(out);
    EXPECT_TRUE(pages == allPages || (pages == slipPages && oneStatus == 0)) << pages;
  }
}

// The output name is swapped for a symbolic link to the database while the
// export is stopped between checking its target and committing to it: at
// the start of its writing and later on, for a file rewritten in place (a
// hard link) and one replaced. The database is never written.
TEST_F(ExportRaceTest, AnOutputSwappedForALinkToTheDatabaseMidExportNeverWritesIt) {
  Grow(3000);
  const std::string outDir = dir + "/out";
  fs::create_directory(outDir);
  const std::string out = outDir + "/all.pdf";
  const std::string dbBefore = test::ReadFile(db);
  int swapped = 0;
  for (bool hardLinked : {true, false}) {
    for (int afterMs : {0, 50, 200}) {
      SCOPED_TRACE(std::string(hardLinked ? "in place" : "replaced") + ", swapped " +
                   std::to_string(afterMs) + " ms into the writing");
      for (const auto& e : fs::directory_iterator(outDir)) fs::remove(e.path());
      test::WriteFile(out, kOld);
      if (hardLinked) fs::create_hard_link(out, outDir + "/second.pdf");
      const std::string log = dir + "/export.txt";
      const pid_t pid = Export({"--all", "--output", out}, log);
      bool caught = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!caught && std::chrono::steady_clock::now() < deadline) {
        caught = test::IsWritingInto(pid, outDir);
        if (!caught && ::waitpid(pid, nullptr, WNOHANG) == pid) break;
      }
      ASSERT_TRUE(caught) << "the export ended before it was seen writing: " << test::ReadFile(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      ::kill(pid, SIGSTOP);
      // Not yet committed: the name still shows the earlier document.
      const bool beforeCommit = test::ReadFile(out) == kOld;
      const std::string link = outDir + "/l.tmp";
      fs::create_symlink(db, link);
      fs::rename(link, out);
      ::kill(pid, SIGCONT);
      const int status = ExitStatus(pid);
      if (!beforeCommit) continue;  // it was done before the swap: no race left
      ++swapped;
      EXPECT_EQ(test::ReadFile(db), dbBefore) << test::ReadFile(log);
      EXPECT_TRUE(fs::is_symlink(out));
      // Refused, saying the name changed; or (a replace) committed into the
      // folder in the name's place, leaving the database alone.
      if (status != 0) {
        EXPECT_EQ(status, 1);
        EXPECT_NE(test::ReadFile(log).find("nothing was written"), std::string::npos)
            << test::ReadFile(log);
      }
    }
  }
  EXPECT_GE(swapped, 4) << "too few swaps came before the commit";
  auto check = test::Run("sqlite3 " + test::Quote(db) + " 'PRAGMA integrity_check'");
  EXPECT_EQ(check.output, "ok\n");
}

}  // namespace
}  // namespace marquill::app
