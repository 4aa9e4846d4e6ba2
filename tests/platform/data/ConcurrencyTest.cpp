// Two processes on one SQLite file: the second is the db_peer program.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "marquill/data/DataSet.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

std::string U8(std::u16string_view s) {
  return Utf16ToUtf8(s);
}

// The peer, started with its standard output readable.
class Peer {
 public:
  explicit Peer(const std::string& args) {
    // popen runs the line through a shell, so callers must quote the arguments that need it. If it
    // fails, pipe_ is null: ReadLine then returns an empty string and Wait returns -1.
    pipe_ = popen((test::Quote(MARQUILL_DB_PEER) + " " + args).c_str(), "r");
  }
  // Waits for the peer even when a test stops early, so it does not run on into the next test.
  ~Peer() { Wait(); }
  // Blocks until the peer prints a line; returns it without the newline.
  std::string ReadLine() {
    char buf[256] = {};
    if (pipe_ == nullptr || std::fgets(buf, sizeof buf, pipe_) == nullptr) return {};
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  int Wait() {
    // pclose may be called only once per pipe; later calls, such as the destructor's, return the
    // saved status. A peer ended by a signal gives -1.
    if (pipe_ == nullptr) return status_;
    int s = pclose(pipe_);
    pipe_ = nullptr;
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return status_;
  }

 private:
  std::FILE* pipe_ = nullptr;
  int status_ = -1;
};

class TwoProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test. The table is created here, before a peer starts, because the
    // peer only opens it.
    db = std::make_unique<test::TestDatabase>(
        test::DbKind::kSQLite, testing::UnitTest::GetInstance()->current_test_info()->name());
    conn.SetConnectionString(db->Setting16());
    conn.Open();
    conn.ExecSQL(u"CREATE TABLE 品目 (番号 INTEGER PRIMARY KEY AUTOINCREMENT, 名前 TEXT)");
    table.SetConnection(&conn);
    table.SetTableName(u"品目");
    table.AddField(u"番号", TFieldType::ftAutoInc);
    名前 = &table.AddField(u"名前", TFieldType::ftWideString, 10);
    table.Open();
  }

  // Call it last, as it closes the table and the connection before the sqlite3 tool reads the
  // file. WAL mode is recorded in the file itself, so another process can see it.
  void ExpectIntact() {
    MARQUILL_REQUIRE_TOOL("sqlite3");
    table.Close();
    conn.Close();
    auto check = test::Run("sqlite3 " + test::Quote(db->Path()) + " 'PRAGMA integrity_check'");
    EXPECT_EQ(check.output, "ok\n");
    auto mode = test::Run("sqlite3 " + test::Quote(db->Path()) + " 'PRAGMA journal_mode'");
    EXPECT_EQ(mode.output, "wal\n");
  }

  // Joins the names in key order, each followed by a comma, which shows who inserted first.
  std::string Names() {
    std::string all;
    for (auto& row : conn.SelectRows(u"SELECT 名前 FROM 品目 ORDER BY 番号")) {
      all += U8(row[0].AsString()) + ",";
    }
    return all;
  }

  // Members are destroyed in reverse order: the table goes before its connection, and both before
  // the database.
  std::unique_ptr<test::TestDatabase> db;
  TDbConnection conn;
  TDbTable table{u"品目"};
  TField* 名前 = nullptr;
};

TEST_F(TwoProcessTest, APostInOneIsSeenAfterARefreshInTheOther) {
  table.Append();
  名前->SetAsString(u"ここ");
  table.Post();
  Peer peer(test::Quote(db->Path()) + " insert よそ");
  ASSERT_EQ(peer.Wait(), 0);
  // The peer has already committed, yet the open table still counts one record until Refresh.
  EXPECT_EQ(table.RecordCount(), 1);
  table.Refresh();
  ASSERT_EQ(table.RecordCount(), 2);
  table.Last();
  EXPECT_EQ(U8(名前->AsString()), "よそ");
  ExpectIntact();
}

TEST_F(TwoProcessTest, AWriterWaitsForTheLockHolder) {
  // Far longer than the 800 ms the peer holds the lock, so the post waits and does not give up.
  conn.SetBusyTimeout(20000);
  Peer peer(test::Quote(db->Path()) + " hold 800 先");
  // The peer prints this after its insert, inside the open transaction, so the lock is surely held
  // when the post starts.
  ASSERT_EQ(peer.ReadLine(), "locked");
  table.Append();
  名前->SetAsString(u"後");
  table.Post();  // waits until the peer commits
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(Names(), "先,後,");
  ExpectIntact();
}

TEST_F(TwoProcessTest, AWriterThatGivesUpSaysSoAndKeepsTheRecord) {
  table.Close();
  conn.Close();
  // Much shorter than the 3000 ms hold, so the first post runs out of time while the peer still
  // has the lock.
  conn.SetBusyTimeout(200);
  conn.Open();
  table.Open();
  Peer peer(test::Quote(db->Path()) + " hold 3000 先");
  ASSERT_EQ(peer.ReadLine(), "locked");
  table.Append();
  名前->SetAsString(u"後");
  try {
    table.Post();
    FAIL() << "the post did not wait for the lock";
  } catch (const EDatabaseBusy& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("is locked by another program; gave up after waiting 200 ms"),
              std::string::npos)
        << m;
  }
  // The failed post leaves the record in insert state with its value, so the second Post below
  // succeeds without entering it again, once the peer has exited and released the lock.
  EXPECT_EQ(table.State(), TDataSetState::dsInsert);
  EXPECT_EQ(U8(名前->AsString()), "後");
  EXPECT_EQ(peer.Wait(), 0);
  table.Post();
  EXPECT_EQ(Names(), "先,後,");
  ExpectIntact();
}

}  // namespace
}  // namespace marquill::platform
