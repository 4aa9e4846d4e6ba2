// Exports only read the database: one that cannot be written exports all
// the same, and none is changed by an export (its bytes, its journal mode,
// the files beside it, a PostgreSQL schema).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;

// Quoted because it is pasted into shell command lines.
std::string Marquill() {
  return test::Quote(MARQUILL_EXE);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& dir) {
  // The map is ordered by name, so two snapshots compare with == whatever order the directory is
  // listed in. Subfolders are noted but not entered.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? test::ReadFile(entry.path().string()) : "(not a file)";
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// A small tmpfs mounted for the test's life; Mounted() is false where the
// process may not mount.
class SmallTmpfs {
 public:
  // A refused mount is only recorded, so the caller must ask Mounted() before relying on the size
  // limit.
  SmallTmpfs(const std::string& dir, const std::string& size) : dir_(dir) {
    fs::create_directories(dir);
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallTmpfs() {
    // A lazy unmount detaches the folder at once even if some process still holds a file in it
    // open.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Writes until the file system is full.
void FillUp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_ returns from this function only; the calling test carries on.
  ASSERT_NE(f, nullptr);
  std::string block(4096, 'x');
  // The flush after each block matters: fwrite alone may succeed into the stdio buffer when the
  // disk has no room left.
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  // Nothing more fits, not even a little.
  std::FILE* g = std::fopen((path + "2").c_str(), "wb");
  // Failing to open the second file also counts as full.
  if (g != nullptr) {
    bool wrote =
        std::fwrite(block.data(), 1, block.size(), g) == block.size() && std::fflush(g) == 0;
    std::fclose(g);
    ASSERT_FALSE(wrote) << "the file system is not full";
  }
}

// Each test gets its own folder. The PDF and the captured stderr go to its "out" subfolder, apart
// from the database folders, so that comparing a database folder before and after shows only what
// was done to the database.
class ReadOnlyExportTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("ReadOnlyExport_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    out = dir + "/out";
    fs::create_directories(out);
    // Writable for the unprivileged user some cases run as.
    fs::permissions(out, fs::perms::all);
  }
  void TearDown() override {
    // The read-only folders must be removable by the next run.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // Only adds the owner's bits; the iterator yields a folder before it descends into it.
      if (entry.is_directory())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  // A demo database in a folder of its own.
  std::string MakeDemo(const std::string& folder) {
    fs::create_directories(folder);
    std::string db = folder + "/demo.db";
    auto r = test::Run(Marquill() + " --database " + test::Quote(db) + " init --demo");
    // EXPECT_ rather than ASSERT_, which cannot be used in a function that returns a value.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return db;
  }
  test::CommandResult Export(const std::string& db, const std::string& prefix = "") {
    // The prefix stands between the environment setting and the program, so it must be empty or
    // end in a blank. The shell opens stderr.txt as the test's own user, before any prefix changes
    // the user.
    return test::Run("(MARQUILL_NO_VIEWER=1 " + prefix + Marquill() + " export --all --database " +
                     test::Quote(db) + " --output " + test::Quote(out + "/all.pdf") + " 2>" +
                     test::Quote(out + "/stderr.txt") + ")");
  }
  // The messages of the latest Export only, since each run truncates the file.
  std::string Stderr() { return test::ReadFile(out + "/stderr.txt"); }
  std::string dir, out;
};

// Each case prepares a demo database that this program could not, or must
// not, write, and the export reads it as it is.
TEST_F(ReadOnlyExportTest, UnwritableAndForeignModeDatabasesExportAndStayByteForByte) {
  struct Case {
    const char* name;
    // Prepares the folder holding `db`; returns the command prefix to run
    // the export with, or sets `skip`.
    std::function<std::string(const std::string& folder, const std::string& db, std::string& skip)>
        prepare;
  };
  // Declared outside the cases because the mount has to outlive the prepare call that makes it,
  // through the export and both snapshots.
  std::unique_ptr<SmallTmpfs> tmpfs;
  std::vector<Case> cases = {
      {"WAL file in a writable folder",
       [](const std::string&, const std::string&, std::string&) { return std::string(); }},
      {"rollback-journal file",
       [](const std::string&, const std::string& db, std::string& skip) {
         if (!test::HaveTool("sqlite3")) skip = "no sqlite3";
         // The journal mode is stored in the file itself, so an export that switched it back to
         // WAL would show up as changed bytes.
         test::Run("sqlite3 " + test::Quote(db) + " 'PRAGMA journal_mode=DELETE'");
         return std::string();
       }},
      {"0444 file in a 0555 folder, as nobody",
       [](const std::string& folder, const std::string& db, std::string& skip) {
         fs::permissions(db, fs::perms(0444));
         fs::permissions(folder, fs::perms(0555));
         // A privileged user is not bound by the mode bits, so the export has to run as someone
         // else for 0444 and 0555 to mean anything.
         std::string prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
         // Checks all that the case rests on: nobody can read the database, can run the program
         // and cannot write the folder. If setpriv itself fails, the case is skipped too.
         auto probe = test::Run(prefix + "test -r " + test::Quote(db) + " -a -x " + Marquill() +
                                " -a ! -w " + test::Quote(folder));
         if (probe.exitCode != 0) skip = "cannot run as the user nobody here: " + probe.output;
         return prefix;
       }},
      {"file on a full tmpfs",
       [this, &tmpfs](const std::string& folder, const std::string& db, std::string& skip) {
         // The database moves onto the small file system, which is then
         // filled up.
         std::string bytes = test::ReadFile(db);
         // The mount will hide what the folder holds, so the bytes were read into memory first.
         fs::remove(db);
         tmpfs = std::make_unique<SmallTmpfs>(folder, "1m");
         if (!tmpfs->Mounted()) {
           skip = "cannot mount a tmpfs here";
           return std::string();
         }
         // Must come before FillUp, which leaves no room for it.
         test::WriteFile(db, bytes);
         FillUp(dir + "/full/filler");
         return std::string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = dir + "/full";
    fs::remove_all(folder);
    std::string db = MakeDemo(folder);
    std::string skip;
    std::string prefix = c.prepare(folder, db, skip);
    if (!skip.empty()) {
      // Printed instead of using GTEST_SKIP, which would end the whole test and drop the remaining
      // cases.
      std::printf("[  SKIPPED ] case '%s': %s\n", c.name, skip.c_str());
    } else {
      // Taken after prepare, so changed modes and filler files belong to the starting state.
      auto before = FolderBytes(folder);
      auto r = Export(db, prefix);
      EXPECT_EQ(r.exitCode, 0) << Stderr();
      EXPECT_EQ(Stderr(), "");
      EXPECT_GT(fs::file_size(out + "/all.pdf"), 1000u);
      auto after = FolderBytes(folder);
      // Names are compared first so that a stray file is listed by name; the byte comparison below
      // prints only a short message.
      EXPECT_EQ(Names(after), Names(before));
      EXPECT_TRUE(after == before) << "the database folder changed";
    }
    // Otherwise a later case could pass on this case's PDF.
    fs::remove(out + "/all.pdf");
    // Unmounted before the next round's remove_all, which cannot remove a mount point.
    tmpfs.reset();
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(ReadOnlyExportTest, AMissingDatabaseIsNamedAndNotCreated) {
  std::string db = dir + "/typo.db";
  auto r = Export(db);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Stderr(), "marquill: Cannot open the database " + db + ": no such database\n");
  EXPECT_FALSE(fs::exists(db));
  EXPECT_FALSE(fs::exists(out + "/all.pdf"));
  // Not even a journal or other side file may appear next to the missing database.
  EXPECT_EQ(Names(FolderBytes(dir)), std::vector<std::string>{"out"});
}

TEST_F(ReadOnlyExportTest, AForeignDatabaseIsRefusedAndLeftAsItWas) {
  MARQUILL_REQUIRE_TOOL("sqlite3");
  struct Case {
    const char* name;
    const char* sql;  // run on a new file; empty: a file of no bytes
    const char* message;
  };
  // Messages are matched as substrings listing the missing tables. The second case has T_伝票, so
  // its list starts at TM_取引先; the third checks only the start of the list.
  for (const Case& c : std::vector<Case>{
           {"other tables", "CREATE TABLE 顧客 (番号 INTEGER); INSERT INTO 顧客 VALUES (1);",
            "is not a slip database: it has no table T_伝票, TM_取引先, T_明細, TM_商品"},
           {"one slip table dropped",
            "CREATE TABLE T_伝票 (伝票番号 INTEGER PRIMARY KEY, 年月日 TEXT, 取引先ID INTEGER);",
            "is not a slip database: it has no table TM_取引先, T_明細, TM_商品"},
           {"empty file", "", "is not a slip database: it has no table T_伝票"},
       }) {
    SCOPED_TRACE(c.name);
    std::string folder = dir + "/foreign";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string db = folder + "/other.db";
    if (*c.sql != '\0') {
      auto made = test::Run("sqlite3 " + test::Quote(db) + " " + test::Quote(c.sql));
      ASSERT_EQ(made.exitCode, 0) << made.output;
    } else {
      // SQLite opens a file of no bytes as an empty database, so the refusal has to come from the
      // missing tables.
      test::WriteFile(db, "");
    }
    auto before = FolderBytes(folder);
    auto r = Export(db);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
    EXPECT_TRUE(FolderBytes(folder) == before) << "the foreign database changed";
    EXPECT_FALSE(fs::exists(out + "/all.pdf"));
  }
}

TEST_F(ReadOnlyExportTest, OnPostgreSQLASchemaIsNotCreatedAndTheSessionOnlyReads) {
  test::TestDatabase db(test::DbKind::kPostgres, "ReadOnlyExport_PG");
  MARQUILL_REQUIRE_DB(db);
  // The test database's schema does not exist until something creates it.
  auto r = Export(db.Setting());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Stderr().find(": the schema t_"), std::string::npos) << Stderr();
  EXPECT_NE(Stderr().find(" does not exist"), std::string::npos) << Stderr();
  // A second connection, made without the test's schema setting, looks at the server independently
  // of the export.
  platform::TDbConnection server;
  server.SetConnectionString(platform::Utf8ToUtf16(std::getenv("MARQUILL_TEST_PG")));
  server.Open();
  // Skips the 7 characters of "schema=" and takes all that follows, so the schema must be the last
  // part of the setting.
  std::string schema = db.Setting().substr(db.Setting().find("schema=") + 7);
  EXPECT_TRUE(server
                  .SelectRows(u"SELECT 1 FROM pg_namespace WHERE nspname = ?",
                              {platform::TVariant(platform::Utf8ToUtf16(schema))})
                  .empty());

  // Made by the program's init, the schema exports.
  auto made = test::Run(Marquill() + " --database " + test::Quote(db.Setting()) + " init --demo");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  r = Export(db.Setting());
  EXPECT_EQ(r.exitCode, 0) << Stderr();

  platform::TDbConnection reader;
  reader.SetConnectionString(db.Setting16());
  // Set before Open, as in the SQLite test below.
  reader.SetReadOnly(true);
  reader.Open();
  EXPECT_EQ(reader.SelectRows(u"SELECT count(*) FROM T_伝票")[0][0].AsInteger(), 5);
  EXPECT_THROW(reader.ExecSQL(u"DELETE FROM T_明細"), platform::EDatabaseError);
  EXPECT_THROW(reader.BeginTrans(), platform::EDatabaseError);
  // The demo slips have 23 + 10 + 0 + 3 + 2 = 38 lines, so the refused DELETE removed none. This
  // connection has to name the schema in the query.
  EXPECT_EQ(
      server.SelectRows(u"SELECT count(*) FROM " + platform::Utf8ToUtf16(schema) + u".T_明細")[0][0]
          .AsInteger(),
      38);
}

// While it is open the reader shares the writers' index (-wal, -shm), so that
// someone may save meanwhile; closed, it leaves the folder as it found it.
TEST_F(ReadOnlyExportTest, AReadOnlySQLiteConnectionRefusesWritesAndLeavesNoFiles) {
  std::string folder = dir + "/db";
  std::string db = MakeDemo(folder);
  auto before = FolderBytes(folder);
  platform::TDbConnection reader;
  reader.SetConnectionString(platform::Utf8ToUtf16(db));
  reader.SetReadOnly(true);
  reader.Open();
  EXPECT_EQ(reader.SelectRows(u"SELECT count(*) FROM T_伝票")[0][0].AsInteger(), 5);
  EXPECT_THROW(reader.ExecSQL(u"DELETE FROM T_明細"), platform::EDatabaseError);
  EXPECT_THROW(reader.BeginTrans(), platform::EDatabaseError);
  for (const std::string& name : Names(FolderBytes(folder))) {
    EXPECT_TRUE(name == "demo.db" || name == "demo.db-wal" || name == "demo.db-shm") << name;
  }
  reader.Close();
  EXPECT_TRUE(FolderBytes(folder) == before);
}

}  // namespace
}  // namespace marquill::app
