// Where the export command writes, and what it says: every kind of --output
// target, the database refused, exports killed half-way, result paths that
// cannot be printed, and data and path bytes shown in messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "PdfChecks.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/BmpBytes.h"
#include "support/TestSupport.h"

// Handed to posix_spawn in the kill test, so that the child gets this process's environment.
extern char** environ;

namespace marquill::app {
namespace {

namespace fs = std::filesystem;

// Plainly not a PDF, so an untouched target and an overwritten one cannot be taken for each other.
const std::string kOld = "the earlier document\n";

// A cheap check of both ends: a document cut short lacks the %%EOF trailer, and one with something
// appended no longer ends in it. The size is tested before the last comparison, which keeps size()
// - 7 from wrapping round on a short string.
bool IsPdf(const std::string& bytes) {
  return bytes.rfind("%PDF-", 0) == 0 && bytes.size() > 1000 &&
         bytes.compare(bytes.size() - 7, 7, "%%EOF\r\n") == 0;
}

// Follows symbolic links, so for a link it describes the target. A failed call is recorded as a
// test failure and gives back a zeroed struct.
struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Symbolic links are followed, so a dangling link counts as not there. The error_code overload
// returns false where the other would throw.
bool Exists(const std::string& path) {
  std::error_code ec;  // a name too long is not there
  return fs::exists(path, ec);
}

// Hidden entries are included, which is what lets the tests notice temporary files left behind. As
// a set, the result compares the same in whatever order the folder is read.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class OutputTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("OutputTarget_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/slips.db";
    auto r =
        test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) + " init --demo");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // database.
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // The export command line (for the shell) with `args`, stderr to a file.
  std::string Command(const std::string& args, const std::string& exe = MARQUILL_EXE) {
    // With stderr sent to a file, the captured output is standard output alone and can be compared
    // exactly. args is shell text, so its paths must already be quoted. The database is the value
    // of db at the time of the call, which is how a test switches to another one.
    return "MARQUILL_NO_VIEWER=1 " + test::Quote(exe) + " --database " + test::Quote(db) +
           " export " + args + " 2>" + test::Quote(dir + "/stderr.txt");
  }
  test::CommandResult Export(const std::string& args) {
    // Begun with a std::string: `"(" + temporary` trips GCC 12's false
    // -Wrestrict at -O2.
    return test::Run(std::string("(").append(Command(args)) + ")");
  }
  // Each command that redirects to this file truncates it, so this is what the latest one said.
  std::string Stderr() { return test::ReadFile(dir + "/stderr.txt"); }

  std::string dir, db;
  std::unique_ptr<platform::TDbConnection> holder;  // keeps the database's -wal file there
};

// Each row prepares a target in a folder of its own, and the loop runs the export on it. The
// checks common to written or to refused targets come first, then those of the row.
TEST_F(OutputTargetTest, EveryKindOfTargetIsWrittenOrRefusedAsItShouldBe) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  // The mask can be read only by setting it, hence the zero and the call that puts it back. A new
  // file is then expected to have 0666 & ~umask, for example 0644 under a mask of 022.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  struct Case {
    const char* what;
    // Makes what the output names; returns the --output path.
    std::function<std::string(const std::string& dir)> prepare;
    const char* refusal;  // the message's reason, or null when it is written
    // Checks afterwards, beside the common ones.
    std::function<void(const std::string& out)> check;
    // Appended straight after the quoted output path, so a value begins with a space.
    const char* extra = "";
  };
  // 251 bytes and ".pdf" make 255, the longest file name common Linux file systems take; the row
  // that adds an "x" makes 256 and must fail.
  const std::string longName(251, 'n');
  // Keeps the path of SetUp's database, because the loop points db at a new copy for each case.
  const std::string demo = db;
  // The lambdas that use db read the member when they are called, not when the table is built, so
  // they name the copy that belongs to the running case.
  const Case cases[] = {
      {"a new file", [](const std::string& d) { return d + "/new.pdf"; }, nullptr,
       [&](const std::string& out) { EXPECT_EQ(Stat(out).st_mode & 07777, 0666 & ~umask); }},
      {"a regular file",
       [](const std::string& d) {
         // The mode is set by chmod after writing, so the umask has no part in it. Under a mask of
         // 022 a newly made file would get 0644, so finding 0664 afterwards shows that the earlier
         // mode was kept.
         test::WriteFile(d + "/old.pdf", kOld);
         ::chmod((d + "/old.pdf").c_str(), 0664);
         return d + "/old.pdf";
       },
       nullptr, [](const std::string& out) { EXPECT_EQ(Stat(out).st_mode & 07777, 0664u); }},
      {"a private 0600 file stays private",
       [](const std::string& d) {
         test::WriteFile(d + "/private.pdf", kOld);
         ::chmod((d + "/private.pdf").c_str(), 0600);
         return d + "/private.pdf";
       },
       nullptr, [](const std::string& out) { EXPECT_EQ(Stat(out).st_mode & 07777, 0600u); }},
      {"a file of another owner keeps its owner",
       [](const std::string& d) {
         test::WriteFile(d + "/theirs.pdf", kOld);
         // Only root may give a file away. For another user the row still checks that the file is
         // written, and its owner checks are passed over.
         if (::geteuid() == 0) {
           EXPECT_EQ(::chown((d + "/theirs.pdf").c_str(), 4321, 4321), 0);
         }
         return d + "/theirs.pdf";
       },
       nullptr,
       [](const std::string& out) {
         if (::geteuid() != 0) return;  // giving files away needs root
         EXPECT_EQ(Stat(out).st_uid, 4321u);
         EXPECT_EQ(Stat(out).st_gid, 4321u);
       }},
      {"a symbolic link is written through",
       [](const std::string& d) {
         fs::create_directory(d + "/real");
         test::WriteFile(d + "/real/target.pdf", kOld);
         // A relative link is resolved from the folder that holds it, not from the working
         // directory, so this names real/target.pdf inside the case's folder.
         fs::create_symlink("real/target.pdf", d + "/link.pdf");
         return d + "/link.pdf";
       },
       nullptr,
       [](const std::string& out) {
         // Renaming a new file over the path would replace the link and leave the target with its
         // old bytes; these two checks catch both halves of that.
         EXPECT_TRUE(fs::is_symlink(out));
         EXPECT_TRUE(IsPdf(test::ReadFile(fs::path(out).parent_path() / "real/target.pdf")));
       }},
      {"a dangling symbolic link gets its target",
       [](const std::string& d) {
         fs::create_symlink("made.pdf", d + "/dangling.pdf");
         return d + "/dangling.pdf";
       },
       nullptr,
       [](const std::string& out) {
         EXPECT_TRUE(fs::is_symlink(out));
         // symlink_status does not follow links, so made.pdf itself has to be a regular file,
         // created where the link pointed.
         EXPECT_TRUE(
             fs::is_regular_file(fs::symlink_status(fs::path(out).parent_path() / "made.pdf")));
       }},
      {"a hard link stays one",
       [](const std::string& d) {
         test::WriteFile(d + "/one.pdf", kOld);
         fs::create_hard_link(d + "/one.pdf", d + "/two.pdf");
         return d + "/one.pdf";
       },
       nullptr,
       [](const std::string& out) {
         const std::string other = fs::path(out).parent_path() / "two.pdf";
         // A new file renamed over one.pdf would have another inode and leave two.pdf with the old
         // text. The same inode, a count of 2 and the PDF read through the other name show that
         // the bytes went into the existing file.
         EXPECT_EQ(Stat(out).st_ino, Stat(other).st_ino);
         EXPECT_EQ(Stat(out).st_nlink, 2u);
         EXPECT_TRUE(IsPdf(test::ReadFile(other)));
       }},
      {"the database itself", [&](const std::string&) { return db; }, "It is the database",
       nullptr},
      {"a symbolic link to the database",
       [&](const std::string& d) {
         // The path given differs from the database's own, so a comparison of names alone would
         // let it through; the refusal has to come from the file the link leads to.
         fs::create_symlink(db, d + "/innocent.pdf");
         return d + "/innocent.pdf";
       },
       "It is the database", [](const std::string& out) { EXPECT_TRUE(fs::is_symlink(out)); }},
      {"the database's -wal file while it is in use",
       [&](const std::string&) {
         // The connection is kept in the fixture because it must stay open while the export runs:
         // SQLite may remove the -wal file when the last connection closes. The UPDATE sets a
         // column to itself, which changes no value but still writes to the log.
         holder = std::make_unique<platform::TDbConnection>();
         holder->SetConnectionString(platform::Utf8ToUtf16(db));
         holder->Open();
         holder->ExecSQL(u"UPDATE TM_商品 SET 商品名 = 商品名");
         EXPECT_TRUE(fs::exists(db + "-wal"));
         return db + "-wal";
       },
       "It is the database", nullptr},
      {"the name the database's journal would take",
       [&](const std::string&) { return db + "-journal"; }, "It is the database",
       [](const std::string& out) { EXPECT_FALSE(Exists(out)); }},
      {"a read-only file",
       [](const std::string& d) {
         // Permission bits do not stop root from opening a file for writing, so the test looks for
         // the export's own message instead of relying on a failed open.
         test::WriteFile(d + "/kept.pdf", kOld);
         ::chmod((d + "/kept.pdf").c_str(), 0444);
         return d + "/kept.pdf";
       },
       "The file is read-only.", nullptr},
      {"a read-only file with --replace-read-only",
       [](const std::string& d) {
         // The option lets the contents be replaced, yet the file must come out with its 0444 mode
         // again.
         test::WriteFile(d + "/replaced.pdf", kOld);
         ::chmod((d + "/replaced.pdf").c_str(), 0444);
         return d + "/replaced.pdf";
       },
       nullptr, [](const std::string& out) { EXPECT_EQ(Stat(out).st_mode & 07777, 0444u); },
       " --replace-read-only"},
      {"a folder",
       [](const std::string& d) {
         fs::create_directory(d + "/folder.pdf");
         return d + "/folder.pdf";
       },
       "Is a directory", nullptr},
      {"a name of 255 bytes", [&](const std::string& d) { return d + "/" + longName + ".pdf"; },
       nullptr, nullptr},
      {"a name of 256 bytes", [&](const std::string& d) { return d + "/" + longName + "x.pdf"; },
       "File name too long", [](const std::string& out) { EXPECT_FALSE(Exists(out)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c refers to an element of the array, so the subtraction gives its index: the first case
    // works in folder 0, the second in folder 1.
    const std::string caseDir = dir + "/" + std::to_string(&c - cases);
    fs::create_directory(caseDir);
    // A database of its own: a case that harms it harms no other.
    db = caseDir + "/slips.db";
    fs::copy_file(demo, db);
    const std::string out = c.prepare(caseDir);
    // False for a new name, a dangling link and a name too long, which is why the refused rows
    // below must not find a file afterwards where none was.
    const bool existed = Exists(out);
    const std::string before = existed ? test::ReadFile(out) : std::string();
    // Read after prepare, since a case may write to the database itself, and before the export, so
    // that a difference can be laid to the export.
    const std::string dbBefore = test::ReadFile(db);
    auto r = Export("--slip 1 --output " + test::Quote(out) + c.extra);
    if (c.refusal == nullptr) {
      EXPECT_EQ(r.exitCode, 0) << Stderr();
      // Standard output carries just the path as it was given, even where that is a link, and one
      // newline.
      EXPECT_EQ(r.output, out + "\n");
      EXPECT_TRUE(IsPdf(test::ReadFile(out)));
      // A file that fails the quick check has been reported already, so the deeper one is left out
      // for it.
      if (IsPdf(test::ReadFile(out))) checks::ExpectSoundPdf(out);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.output, "");
      EXPECT_NE(Stderr().find(c.refusal), std::string::npos) << Stderr();
      // (SQLite may remove the -wal file when the export closes the database.)
      if (!existed) {
        EXPECT_FALSE(Exists(out));
      }
      // Existence is asked again because the file may have gone with the export's connection, and
      // a folder has no bytes to compare.
      if (existed && Exists(out) && !fs::is_directory(out)) {
        EXPECT_EQ(test::ReadFile(out), before);
      }
    }
    EXPECT_EQ(test::ReadFile(db), dbBefore);
    // Nothing else was left in the folder.
    for (const std::string& name : Names(caseDir)) {
      // Only names that begin with a dot are looked for, because the folder rightly holds the
      // database, the prepared files and perhaps a -wal file.
      EXPECT_NE(name[0], '.') << name;
    }
    // A row with nullptr for its check leaves the std::function empty, and calling an empty one
    // would throw.
    if (c.check) c.check(out);
    // Closed only after the database has been compared: closing the last connection can move the
    // log into the database file and so change its bytes.
    holder.reset();
  }
}

// Opening a FIFO for writing blocks until something opens it for reading, so cat is started in the
// background first. The wait at the end holds the shell until cat has finished got.pdf, which is
// read below.
TEST_F(OutputTargetTest, AFifoIsWrittenDirectlyToItsReader) {
  const std::string fifo = dir + "/pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader gives up after a while, should the FIFO never be written.
  auto r =
      test::Run("(timeout 60 cat " + test::Quote(fifo) + " > " + test::Quote(dir + "/got.pdf") +
                " & " + Command("--all --output " + test::Quote(fifo)) + "; wait)");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_EQ(r.output, fifo + "\n");
  struct stat st {};
  // lstat looks at the path itself: it must still be the FIFO, not a regular file put in its
  // place.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/got.pdf")));
  checks::ExpectSoundPdf(dir + "/got.pdf");
}

TEST_F(OutputTargetTest, DevStdoutOnAPipeCarriesTheDocumentAlone) {
  // The shell keeps the export's exit status; the document goes down the
  // pipe to cat, without the path after it.
  auto r = test::Run("({ " + Command("--slip 1 --output /dev/stdout") + "; echo $? > " +
                     test::Quote(dir + "/status") + "; } | cat > " + test::Quote(dir + "/got.pdf") +
                     ")");
  // A pipeline's own status is that of its last command, here cat, so the export's status is
  // passed on through a file.
  EXPECT_EQ(test::ReadFile(dir + "/status"), "0\n") << Stderr();
  EXPECT_EQ(r.output, "");
  const std::string got = test::ReadFile(dir + "/got.pdf");
  // IsPdf wants %%EOF at the very end, so a path printed after the document would fail here. Only
  // the first 200 bytes go into the failure message.
  EXPECT_TRUE(IsPdf(got)) << got.substr(0, 200);
  checks::ExpectSoundPdf(dir + "/got.pdf");
}

TEST_F(OutputTargetTest, AnExportKilledWhileWritingLeavesOnlyTheOldOutput) {
  {
    // The block closes this connection before the export is started on the same database.
    platform::TDbConnection c;
    c.SetConnectionString(platform::Utf8ToUtf16(db));
    c.Open();
    // The recursion counts i from 1 to 8000 and adds one slip for each, to make an export long
    // enough to be interrupted.
    c.ExecSQL(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
        u"INSERT INTO T_伝票 (年月日, 取引先ID) SELECT '2024-01-01 00:00:00', 1 FROM n");
    // Joining with the ten rows of n gives ten lines to each slip numbered above 4, about 80,000
    // lines for the new slips.
    c.ExecSQL(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) "
        u"SELECT s.伝票番号, 1, 1000000, 2 FROM T_伝票 s, n WHERE s.伝票番号 > 4");
  }
  // A folder holding nothing but the output lets the list of its names be compared exactly; dir
  // also holds the database and the logs.
  const std::string outDir = dir + "/out";
  fs::create_directory(outDir);
  const std::string out = outDir + "/all.pdf";
  test::WriteFile(out, kOld);
  // SIGKILL gives a process no chance to clean up, so the half-written document must not have a
  // name in the folder at any moment it may strike. The second round starts from the same old
  // file, which the first must have left alone.
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string exe = MARQUILL_EXE;
    std::vector<std::string> args = {exe, "--database", db, "export", "--all", "--output", out};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn; the null
    // pointer after them ends the list.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = dir + "/child.txt";
    // The actions are carried out in order: descriptor 1 is opened on the log, then 2 is made a
    // copy of it. The other way round, stderr would go wherever this process's standard output
    // goes.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    // Spawned without a shell between, so pid is the export itself and the signal and exit status
    // below are its own.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Caught in the act: the document is being written into the folder.
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!caught && std::chrono::steady_clock::now() < deadline) {
      // Asked again and again without a pause, because the time in which the document is being
      // written may be short.
      caught = test::IsWritingInto(pid, outDir);
      // If the child has already ended, this reaps it and the loop stops; the ASSERT below then
      // leaves the test before a signal is sent to a pid that is no longer the child's.
      if (!caught && ::waitpid(pid, nullptr, WNOHANG) == pid) break;
    }
    ASSERT_TRUE(caught) << "the export ended before it was seen writing: " << test::ReadFile(log);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The process must have died from the signal sent; one that ended normally, with whatever exit
    // code, does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Names(outDir), std::set<std::string>{"all.pdf"});
    EXPECT_EQ(test::ReadFile(out), kOld);
  }
  // After both kills an ordinary export to the same path must work, so nothing they left behind
  // may stand in its way.
  auto r = Export("--slip 5 --output " + test::Quote(out));
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_TRUE(IsPdf(test::ReadFile(out)));
  EXPECT_EQ(Names(outDir), std::set<std::string>{"all.pdf"});
}

TEST_F(OutputTargetTest, ADatabaseNameThatIsNotUtf8IsRefusedNotChanged) {
  // The byte FF cannot occur in UTF-8, though Linux takes it in a file name. The dot ends the hex
  // escape, which would otherwise go on through any further hex digits.
  const std::string name = dir + "/db\xff.db";
  for (const char* command : {"export --all", "init"}) {
    SCOPED_TRACE(command);
    auto r = test::Run("(" + test::Quote(MARQUILL_EXE) + " --database " + test::Quote(name) + " " +
                       command + " 2>" + test::Quote(dir + "/stderr.txt") + ")");
    EXPECT_EQ(r.exitCode, 1);
    // The byte is shown as the four characters \xFF, so the message itself stays readable text.
    EXPECT_NE(Stderr().find("the database name \"" + dir + "/db\\xFF.db\" is not valid UTF-8"),
              std::string::npos)
        << Stderr();
    // The exact list shows that no database was made under an altered name, which matters most for
    // init, the command that creates one.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"slips.db", "stderr.txt"}));
  }
}

TEST_F(OutputTargetTest, AResultPathThatCannotBePrintedFailsTheExport) {
  // The program's own copy, so that its PDF_Files folder is this test's.
  const std::string bin = dir + "/bin";
  fs::create_directory(bin);
  // A hard link gives the program a second path, and so another folder, without copying it.
  fs::create_hard_link(MARQUILL_EXE, bin + "/marquill");
  fs::copy_file(std::string(MARQUILL_APP_DIR) + "/U_RPT.layout", bin + "/U_RPT.layout");
  struct Case {
    const char* what;
    const char* before;  // shell text before the export
    const char* after;   // and after it
  };
  // With >&- descriptor 1 is closed and a write fails at once. In the other case the reader closes
  // its input before it creates the file gone. The ignored SIGPIPE is inherited by the program, so
  // its write returns an error instead of killing it.
  const Case cases[] = {
      {"a closed standard output", "", " >&-"},
      // The export starts once the reader has closed its end and is leaving.
      {"a pipe whose reader has gone", "trap '' PIPE; ", " | (exec 0<&-; : > gone)"},
  };
  for (const Case& c : cases) {
    for (bool named : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", --output" : ", PDF_Files"));
      const std::string out = dir + "/named.pdf";
      const std::string command =
          Command(std::string("--slip 1") + (named ? " --output " + test::Quote(out) : ""),
                  bin + "/marquill");
      // The file from an earlier round would end the waiting loop at once, before this round's
      // reader has closed its end.
      fs::remove(dir + "/gone");
      const std::string wait = std::string(c.after).find("gone") != std::string::npos
                                   ? "while [ ! -e gone ]; do sleep 0.01; done; "
                                   : "";
      // The cd makes both sides of the pipe mean the same file by gone. The echo has a redirection
      // of its own, so the status is recorded even when the group's standard output is closed.
      test::Run("(cd " + test::Quote(dir) + "; " + c.before + "{ " + wait + command +
                "; echo $? > " + test::Quote(dir + "/status") + "; }" + c.after + ")");
      EXPECT_EQ(test::ReadFile(dir + "/status"), "1\n");
      EXPECT_NE(Stderr().find("marquill: cannot write the file's path to standard output"),
                std::string::npos)
          << Stderr();
      if (named) {
        // The file asked for is there; the message says so.
        EXPECT_TRUE(IsPdf(test::ReadFile(out)));
        EXPECT_NE(Stderr().find("was written"), std::string::npos) << Stderr();
        // Removed so that the next round cannot pass on this round's document.
        fs::remove(out);
      } else {
        // Nobody could learn the generated name: nothing is left behind.
        EXPECT_TRUE(Names(bin + "/PDF_Files").empty());
      }
    }
  }
}

// A database written by another program: the application's tables without
// their checks, one slip with one line.
void CreateForeignDatabase(const std::string& file, const platform::TVariant& date,
                           const platform::TVariant& price) {
  platform::TDbConnection c;
  c.SetConnectionString(platform::Utf8ToUtf16(file));
  c.Open();
  // The columns other than the keys have no declared type, so SQLite stores a value there as it is
  // bound: text stays text, an integer an integer and 1.5 a REAL.
  for (const char16_t* sql : {
           u"CREATE TABLE T_伝票 (伝票番号 INTEGER PRIMARY KEY, 年月日, 取引先ID)",
           u"CREATE TABLE TM_取引先 (取引先ID INTEGER PRIMARY KEY, 取引先名, 取引先郵便番号, "
           u"取引先住所)",
           u"CREATE INDEX 貸出先ID ON TM_取引先 (取引先ID)",
           u"CREATE TABLE T_明細 (伝票明細ID INTEGER PRIMARY KEY, 伝票番号, 商品ID, 価格, 数量)",
           u"CREATE INDEX T_明細_伝票番号 ON T_明細 (伝票番号)",
           u"CREATE TABLE TM_商品 (商品ID INTEGER PRIMARY KEY, 商品番号, 商品名, 標準価格)",
           u"CREATE UNIQUE INDEX PrimaryKey ON TM_商品 (商品ID)",
           u"INSERT INTO TM_取引先 VALUES (1, '外部商事', '100-0001', '東京都')",
           u"INSERT INTO TM_商品 VALUES (1, 'P-1', '品物', 0)",
       }) {
    c.ExecSQL(sql);
  }
  // Bound as a parameter, so control characters and a NUL reach the column without passing through
  // the SQL text.
  c.ExecSQL(u"INSERT INTO T_伝票 VALUES (1, ?, 1)", {date});
  c.ExecSQL(u"INSERT INTO T_明細 VALUES (1, 1, 1, ?, 2)", {price});
}

TEST_F(OutputTargetTest, ControlCharactersFromTheDatabaseAreShownEscaped) {
  const std::string foreign = dir + "/foreign.db";
  // The length is given because the text holds a NUL, at which a plain literal would stop: 15
  // characters before it, the NUL, and the 4 of tail make 20. The sequences would clear a
  // terminal's screen and set its title if they were printed raw.
  CreateForeignDatabase(foreign,
                        platform::TVariant(std::u16string(u"x\x1B[2J\x1B]0;owned\x07\0tail", 20)),
                        platform::TVariant(std::int64_t{10000}));
  db = foreign;
  auto r = Export("--slip 1 --output " + test::Quote(dir + "/out.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  const std::string err = Stderr();
  EXPECT_NE(err.find("'x\\x1B[2J\\x1B]0;owned\\x07\\x00tail' is not a date"), std::string::npos)
      << err;
  // Finding the escaped form is not enough, as the raw bytes could have been printed as well.
  EXPECT_EQ(err.find('\x1B'), std::string::npos);
  EXPECT_EQ(err.find('\0'), std::string::npos);
  EXPECT_EQ(err.find('\x07'), std::string::npos);
}

TEST_F(OutputTargetTest, AmountsAndSlipNumbersOtherProgramsWroteAreRead) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // A REAL that is an amount exactly reads as that amount.
  const std::string foreign = dir + "/foreign.db";
  CreateForeignDatabase(foreign, platform::TVariant(u"2024-05-06 00:00:00"),
                        platform::TVariant(1.5));
  // Kept for the last part of the test, which goes back to the demo database.
  const std::string demo = db;
  db = foreign;
  auto r = Export("--slip 1 --output " + test::Quote(dir + "/real.pdf"));
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::string text = checks::PageText(dir + "/real.pdf", 1);
  EXPECT_NE(text.find("1.5"), std::string::npos) << text;
  {
    platform::TDbConnection c;
    c.SetConnectionString(platform::Utf8ToUtf16(foreign));
    c.Open();
    // In binary floating point the sum is 0.30000000000000004, not 0.3, so no exact amount can be
    // read from it, and the export must refuse instead of rounding.
    c.ExecSQL(u"UPDATE T_明細 SET 価格 = 0.1 + 0.2");
  }
  r = Export("--slip 1 --output " + test::Quote(dir + "/inexact.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Stderr().find("is not an exact amount of money"), std::string::npos) << Stderr();
  EXPECT_FALSE(fs::exists(dir + "/inexact.pdf"));

  // A slip numbered past 2^31 is found by its number.
  db = demo;
  {
    platform::TDbConnection c;
    c.SetConnectionString(platform::Utf8ToUtf16(db));
    c.Open();
    c.ExecSQL(u"INSERT INTO T_伝票 VALUES (12345678901, '2024-01-01 00:00:00', 1)");
    c.ExecSQL(
        u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (12345678901, 1, 30000, 2)");
  }
  r = Export("--slip 12345678901 --output " + test::Quote(dir + "/long.pdf"));
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  text = checks::PageText(dir + "/long.pdf", 1);
  EXPECT_NE(text.find("伝票番号：12345678901"), std::string::npos) << text;
  // Twenty digits are more than a signed 64-bit number holds, whose greatest value is
  // 9223372036854775807. The message must repeat the number as typed, not one that wrapped round
  // or was cut to the limit.
  r = Export("--slip 99999999999999999999 --output " + test::Quote(dir + "/none.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Stderr().find("(no slip 99999999999999999999"), std::string::npos) << Stderr();
}

// Inputs that would hang the export or make it slow, and outputs that are
// files the export itself uses: each refused (or done) with its message.
TEST_F(OutputTargetTest, HostileInputsAndClashingOutputsAreRefusedWithTheirMessage) {
  // The program's own copy, so that the layouts beside it are this test's.
  const std::string bin = dir + "/bin";
  fs::create_directory(bin);
  fs::create_hard_link(MARQUILL_EXE, bin + "/marquill");
  const std::string exe = bin + "/marquill";
  fs::copy_file(std::string(MARQUILL_APP_DIR) + "/U_RPT.layout", bin + "/U_RPT.layout");
  // Kept to show later that the refused export left the layout untouched.
  const std::string layoutBytes = test::ReadFile(bin + "/U_RPT.layout");
  ASSERT_EQ(::mkfifo((dir + "/fifo.db").c_str(), 0600), 0);
  // A slip dated a day that does not exist (the CHECK on the stored form
  // lets it in), with a line, so that it would print.
  const std::string dates = dir + "/dates.db";
  // Copied before the long customer name goes into db further down, so the bad date is the one
  // thing out of order in this database.
  fs::copy_file(db, dates);
  ASSERT_EQ(test::Run("sqlite3 " + test::Quote(dates) +
                      " \"INSERT INTO T_伝票 VALUES (500, '2024-02-30 00:00:00', 1); INSERT INTO "
                      "T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (500, 1, 10000, 1)\"")
                .exitCode,
            0);
  // Counted after slip 500 was added, so it is included; the --all cases therefore expect one slip
  // fewer. stoi stops at the newline after the number.
  const int slipsWithLines = std::stoi(test::Run("sqlite3 " + test::Quote(dates) +
                                                 " \"SELECT count(DISTINCT 伝票番号) FROM T_明細\"")
                                           .output);
  // The bookmarks of an --all export: one a slip.
  auto slipsIn = [](const std::string& file) {
    return static_cast<int>(checks::QpdfJson(file)["outlines"].size());
  };
  // A layout beside a copy of the program that cannot be used.
  const std::string broken = dir + "/broken";
  fs::create_directory(broken);
  fs::create_hard_link(MARQUILL_EXE, broken + "/marquill");
  test::WriteFile(broken + "/U_RPT.layout", "{ not a layout");
  // Copies of the program with a layout that is a FIFO, and with an invoice
  // layout whose logo is a picture file, or a FIFO.
  auto programWith = [&](const std::string& name, const std::string& logo) {
    const std::string folder = dir + "/" + name;
    fs::create_directory(folder);
    fs::create_hard_link(MARQUILL_EXE, folder + "/marquill");
    // Without a logo the program gets a FIFO in place of its slip layout; with one it gets the
    // ordinary slip layout and an altered invoice layout.
    if (logo.empty()) {
      EXPECT_EQ(::mkfifo((folder + "/U_RPT.layout").c_str(), 0600), 0);
      return folder + "/marquill";
    }
    fs::copy_file(std::string(MARQUILL_APP_DIR) + "/U_RPT.layout", folder + "/U_RPT.layout");
    std::string invoice = test::ReadFile(std::string(MARQUILL_APP_DIR) + "/Invoice.layout");
    const std::string properties = "\"properties\": {";
    // The search for the properties starts at PRI_Logo, so the first match after it is taken and
    // not that of an earlier component. The text goes in just behind the opening brace, with a
    // comma to part it from the property that follows.
    const auto at = invoice.find(properties, invoice.find("\"PRI_Logo\""));
    invoice.insert(at + properties.size(), "\"FileName\": \"" + logo + "\", ");
    test::WriteFile(folder + "/Invoice.layout", invoice);
    return folder + "/marquill";
  };
  const std::string fifoLayout = programWith("fifo-layout", "");
  const std::string logo = dir + "/logo.bmp";
  test::BmpLayout picture = test::Bmp(2, 2, 24);
  // Two rows of 6 bytes: 2 pixels of 3 bytes each at 24 bits a pixel.
  picture.rows = {std::vector<std::uint8_t>(6, 0x80), std::vector<std::uint8_t>(6, 0x40)};
  test::WriteFile(logo, test::BmpBytes(picture));
  const std::string logoBytes = test::ReadFile(logo);
  const std::string withLogo = programWith("logo", logo);
  ASSERT_EQ(::mkfifo((dir + "/logo.fifo").c_str(), 0600), 0);
  const std::string withFifoLogo = programWith("fifo-logo", dir + "/logo.fifo");
  auto runWith = [&](const std::string& program, const std::string& args) {
    // Opening a FIFO nobody writes to would block for ever. After 60 seconds timeout ends the
    // program with status 124, which no case expects, so a hang shows up as a failure.
    return "timeout 60 env MARQUILL_NO_VIEWER=1 " + test::Quote(program) + " --database " +
           test::Quote(db) + " export " + args + " 2>" + test::Quote(dir + "/stderr.txt");
  };
  // A customer whose name is a megabyte long (as an upgraded database,
  // without the length CHECK, may hold).
  ASSERT_EQ(test::Run("sqlite3 " + test::Quote(db) +
                      " \"PRAGMA ignore_check_constraints = ON; UPDATE TM_取引先 SET 取引先名 = "
                      "replace(hex(zeroblob(1048576)), '00', 'n') WHERE 取引先ID = (SELECT "
                      "取引先ID FROM T_伝票 WHERE 伝票番号 = 1)\"")
                .exitCode,
            0);
  struct Case {
    const char* name;
    std::string command;  // the shell command
    int exitCode;
    std::string message;  // in stderr
    // The default does nothing, so the loop can call check for a case that gives none.
    std::function<void()> check = [] {};
  };
  // Like runWith, but with the program whose layouts are sound and a database of the caller's
  // choice.
  auto run = [&](const std::string& database, const std::string& args) {
    return "timeout 60 env MARQUILL_NO_VIEWER=1 " + test::Quote(exe) + " --database " +
           test::Quote(database) + " export " + args + " 2>" + test::Quote(dir + "/stderr.txt");
  };
  const std::string badDate =
      "ADOQ_Slip.年月日: the stored value '2024-02-30 00:00:00' is not a date";
  // The command strings are built here, before any case runs, and the cases run in this order.
  // Those on db take slip 2 where the megabyte-long name of slip 1's customer would be in the way,
  // and the archive folder filled here is used again after the loop.
  std::vector<Case> cases = {
      {"a bad date in one slip: --all writes every other slip",
       run(dates, "--all --output " + dir + "/dates.pdf"), 4,
       "1 slip could not be read and is not in the document; every other slip was written to",
       [&] {
         // Exit status 4 stands for a document written without some slips, so stderr must also
         // name the slip and the reason.
         EXPECT_NE(Stderr().find("not exported: slip 500: " + badDate), std::string::npos)
             << Stderr();
         checks::ExpectSoundPdf(dir + "/dates.pdf");
         EXPECT_EQ(slipsIn(dir + "/dates.pdf"), slipsWithLines - 1);
       }},
      {"a bad date in one slip: --slip names it",
       run(dates, "--slip 500 --output " + dir + "/500.pdf"), 1, "slip 500: " + badDate,
       [&] { EXPECT_FALSE(Exists(dir + "/500.pdf")); }},
      {"a bad date in one slip: another --slip is exported",
       run(dates, "--slip 1 --output " + dir + "/1.pdf"), 0, "",
       [&] { EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/1.pdf"))); }},
      {"a bad date in one slip: the invoices of every other slip",
       run(dates, "--all --layout invoice --output " + dir + "/dates-inv.pdf"), 4,
       "not exported: slip 500: Invoice_Slip.年月日: the stored value '2024-02-30 00:00:00' is not "
       "a date",
       [&] {
         checks::ExpectSoundPdf(dir + "/dates-inv.pdf");
         EXPECT_EQ(slipsIn(dir + "/dates-inv.pdf"), slipsWithLines - 1);
       }},
      {"a FIFO as the slip layout", runWith(fifoLayout, "--slip 2 --output " + dir + "/f.pdf"), 3,
       "cannot be read: it is a FIFO, not a layout file",
       [&] { EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/f.pdf"))); }},
      {"the layout's picture as the output",
       runWith(withLogo, "--slip 2 --layout invoice --output " + logo), 1,
       "It is a picture of the layout \"" + logo + "\", which this export uses",
       [&] { EXPECT_EQ(test::ReadFile(logo), logoBytes); }},
      {"the layout's picture is drawn",
       runWith(withLogo, "--slip 2 --layout invoice --output " + dir + "/logo.pdf"), 0, "",
       [&] {
         EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/logo.pdf")));
         // An image object carries /Image in its dictionary, which is found here in the raw bytes
         // of the file.
         EXPECT_NE(test::ReadFile(dir + "/logo.pdf").find("/Image"), std::string::npos);
       }},
      {"a FIFO as the layout's picture",
       runWith(withFifoLogo, "--slip 2 --layout invoice --output " + dir + "/fifo-logo.pdf"), 1,
       "TPRImage: Cannot read the picture file \"" + dir +
           "/logo.fifo\": it is a FIFO, not a "
           "regular file",
       [&] { EXPECT_FALSE(Exists(dir + "/fifo-logo.pdf")); }},
      {"a layout that cannot be used: written, with its own exit status",
       "timeout 60 env MARQUILL_NO_VIEWER=1 " + test::Quote(broken + "/marquill") + " --database " +
           test::Quote(db) + " export --slip 2 --output " + test::Quote(dir + "/fallback.pdf") +
           " 2>" + test::Quote(dir + "/stderr.txt"),
       3, "was written with the built-in layout, not the layout file (exit status 3",
       [&] {
         EXPECT_NE(Stderr().find("cannot be used; the built-in layout is used instead"),
                   std::string::npos);
         EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/fallback.pdf")));
       }},
      {"a layout that cannot be used, with --allow-fallback",
       "timeout 60 env MARQUILL_NO_VIEWER=1 " + test::Quote(broken + "/marquill") + " --database " +
           test::Quote(db) + " export --slip 2 --allow-fallback --output " +
           test::Quote(dir + "/accepted.pdf") + " 2>" + test::Quote(dir + "/stderr.txt"),
       0, "cannot be used; the built-in layout is used instead",
       [&] { EXPECT_TRUE(IsPdf(test::ReadFile(dir + "/accepted.pdf"))); }},
      {"a FIFO as the database", run(dir + "/fifo.db", "--all --output " + dir + "/a.pdf"), 1,
       "it is not a file (a FIFO"},
      {"a FIFO through MARQUILL_DATABASE",
       "MARQUILL_DATABASE=" + test::Quote(dir + "/fifo.db") +
           " timeout 60 env MARQUILL_NO_VIEWER=1 " + test::Quote(exe) + " export --all --output " +
           test::Quote(dir + "/a.pdf") + " 2>" + test::Quote(dir + "/stderr.txt"),
       1, "it is not a file (a FIFO"},
      {"the slip layout as the output", run(db, "--all --output " + bin + "/U_RPT.layout"), 1,
       "It is the slip layout",
       [&] { EXPECT_EQ(test::ReadFile(bin + "/U_RPT.layout"), layoutBytes); }},
      {"the program as the output", run(db, "--all --output " + exe), 1, "It is the program"},
      {"a megabyte-long customer name in --archive",
       run(db, "--slip 1 --layout invoice --output " + dir + "/inv.pdf --archive " + dir + "/ar"),
       0, "archived",
       [&] {
         // The name is 1,048,576 characters long: hex gives two digits for each zero byte and each
         // pair becomes one n. An archive file's name must still fit in the 255 bytes a file name
         // may have.
         for (const auto& e : fs::directory_iterator(dir + "/ar")) {
           EXPECT_LE(e.path().filename().native().size(), 255u);
         }
       }},
      {"an --archive that is a file",
       "touch " + test::Quote(dir + "/plain") + "; " +
           run(db, "--slip 2 --layout invoice --output " + dir + "/inv2.pdf --archive " + dir +
                       "/plain"),
       1, "it is not a folder; nothing was written",
       [&] { EXPECT_FALSE(Exists(dir + "/inv2.pdf")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = test::Run("(" + c.command + ")");
    EXPECT_EQ(r.exitCode, c.exitCode) << Stderr();
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr().substr(0, 2000);
    c.check();
  }
  // An archive file named as the document of the same run: the document
  // stays, the archive is refused.
  std::string archived;
  // The path found is the one the program chose when it archived slip 1. Asking for the same slip
  // again should give that name again, which is how the clash is brought about.
  for (const auto& e : fs::directory_iterator(dir + "/ar")) archived = e.path().string();
  // Without an archive file there is no name to clash with, so the rest of the test would have no
  // meaning.
  ASSERT_FALSE(archived.empty());
  // Cleared away so that the next run writes its document to this path first and then meets that
  // document when it comes to archive.
  fs::remove(archived);
  auto r = test::Run(
      "(" +
      run(db, "--slip 1 --layout invoice --output " + archived + " --archive " + dir + "/ar") +
      ")");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Stderr().find("It is the document this export wrote"), std::string::npos)
      << Stderr().substr(0, 2000);
  EXPECT_NE(Stderr().find("Not archived: slip 1"), std::string::npos) << Stderr().substr(0, 2000);
  // The refusal must spare the document already written, even though the command as a whole exits
  // with 1.
  EXPECT_TRUE(IsPdf(test::ReadFile(archived)));
}

}  // namespace
}  // namespace marquill::app
