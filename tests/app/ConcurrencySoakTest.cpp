// Several clerks at once: soak_client processes edit, add and delete
// customers, products, slips and lines of one database at random for a few
// seconds; on PostgreSQL the server is restarted in the middle. Afterwards
// every record's history is rebuilt from their logs: each change a clerk
// was told was saved is in the database, none overwrote another unseen
// (that clerk was told of a conflict instead), no slip number was given
// twice, and the database passes its own checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using platform::TDbConnection;
using platform::TVariant;

constexpr int kClients = 4;

// A PostgreSQL server of the test's own, so that restarting it disturbs no
// other test.
class PrivateServer {
 public:
  PrivateServer() {
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error_)) {
      if (fs::exists(entry.path() / "bin/pg_ctl")) bin_ = (entry.path() / "bin/").string();
    }
    if (bin_.empty()) return;
    char pattern[] = "/tmp/marquill-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    if (geteuid() == 0) {
      as_ = "runuser -u postgres -- ";
      test::Run("chown postgres:postgres " + dir_);
    }
    auto init = test::Run(as_ + bin_ + "initdb -D " + dir_ + "/data -U marquill --auth=trust " +
                          "-E UTF8 --locale=C.UTF-8");
    if (init.exitCode != 0) {
      problem_ = init.output;
      return;
    }
    for (int attempt = 0; attempt < 10 && port_ == 0; ++attempt) {
      int port = 40000 + static_cast<int>((getpid() * 7 + attempt * 131) % 20000);
      auto start = test::Run(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -l " + dir_ +
                             "/log -w -o \"-c listen_addresses=127.0.0.1 -p " +
                             std::to_string(port) + " -k " + dir_ + "\" start");
      if (start.exitCode == 0) port_ = port;
    }
    if (port_ == 0) {
      problem_ = test::ReadFile(dir_ + "/log");
      return;
    }
    test::Run(as_ + bin_ + "createdb -h 127.0.0.1 -p " + std::to_string(port_) +
              " -U marquill marquill_test");
  }
  ~PrivateServer() {
    if (port_ != 0) test::Run(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -m fast -w stop");
    if (!dir_.empty()) fs::remove_all(dir_, error_);
  }
  bool Running() const { return port_ != 0; }
  std::string Problem() const { return bin_.empty() ? "no PostgreSQL server programs" : problem_; }
  std::string Url() const {
    return "postgresql://marquill@127.0.0.1:" + std::to_string(port_) + "/marquill_test";
  }
  bool Restart() {
    // The log file keeps the new server off the pipe this test reads.
    return test::Run(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -l " + dir_ +
                     "/log -m fast -w restart")
               .exitCode == 0;
  }

 private:
  std::error_code error_;
  std::string bin_, dir_, as_, problem_;
  int port_ = 0;
};

struct Entry {
  char kind = 0, table = 0;
  std::string key, oldValue, newValue, outcome;
};

struct TableOf {
  char tag;
  const char16_t* sql;                    // key and tracked value
  const char16_t* postgresSql = nullptr;  // where the engines differ
};
// A slip's date as seconds since 1970, as the clerks log it.
const TableOf kTables[] = {
    {'C', u"SELECT 取引先ID, 取引先名 FROM TM_取引先"},
    {'P', u"SELECT 商品ID, 商品名 FROM TM_商品"},
    {'S', u"SELECT 伝票番号, CAST(strftime('%s', 年月日) AS INTEGER) FROM T_伝票",
     u"SELECT 伝票番号, CAST(extract(epoch FROM 年月日) AS bigint) FROM T_伝票"},
    {'L', u"SELECT 伝票明細ID, 数量 FROM T_明細"},
};

// Every tracked value by table and key.
using Snapshot = std::map<char, std::map<std::string, std::string>>;

Snapshot Take(const std::string& setting) {
  TDbConnection c;
  c.SetConnectionString(platform::Utf8ToUtf16(setting));
  c.Open();
  Snapshot s;
  const bool postgres = c.Engine() == platform::TDbEngine::dePostgreSQL;
  for (const TableOf& t : kTables) {
    for (const auto& row : c.SelectRows(postgres && t.postgresSql ? t.postgresSql : t.sql)) {
      s[t.tag][platform::Utf16ToUtf8(row[0].AsString())] =
          row[1].IsNull() ? "~" : platform::Utf16ToUtf8(row[1].AsString());
    }
  }
  return s;
}

std::vector<Entry> ReadLog(const std::string& path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (f.size() != 6) {
      ADD_FAILURE() << path << ": bad log line " << line;
      continue;
    }
    entries.push_back({f[0][0], f[1][0], f[2], f[3], f[4], f[5]});
  }
  return entries;
}

struct Totals {
  int saved = 0, conflicts = 0, unknown = 0;
};

// Rebuilds each record's history from the logs and checks it against what
// is stored.
Totals Verify(const Snapshot& before, const Snapshot& after, const std::vector<Entry>& entries) {
  Totals totals;
  std::set<std::string> slipNumbers;
  for (const TableOf& t : kTables) {
    SCOPED_TRACE(std::string("table ") + t.tag);
    // Per key: the writes that may have changed it (saved or unknown).
    std::map<std::string, std::vector<const Entry*>> writes;
    std::map<std::string, std::string> insertedAs;  // saved inserts: key -> value
    std::set<std::string> unknownInserts;           // values
    for (const Entry& e : entries) {
      if (e.table != t.tag) continue;
      if (e.outcome == "saved") ++totals.saved;
      if (e.outcome == "conflict") ++totals.conflicts;
      if (e.outcome == "unknown") ++totals.unknown;
      if (e.outcome == "conflict") continue;
      if (e.kind == 'I') {
        if (e.newValue == "-") continue;  // failed before writing
        if (e.outcome == "saved") {
          EXPECT_EQ(insertedAs.count(e.key), 0u) << "key " << e.key << " given twice";
          insertedAs[e.key] = e.newValue;
          if (t.tag == 'S') {
            EXPECT_TRUE(slipNumbers.insert(e.key).second) << "slip number " << e.key << " twice";
          }
        } else {
          unknownInserts.insert(e.newValue);
        }
      } else if (e.key != "?") {
        writes[e.key].push_back(&e);
      }
    }
    std::set<std::string> keys;
    for (const auto& [k, v] : before.at(t.tag)) keys.insert(k);
    for (const auto& [k, v] : after.at(t.tag)) keys.insert(k);
    for (const auto& [k, v] : insertedAs) keys.insert(k);
    for (const auto& [k, v] : writes) keys.insert(k);
    for (const std::string& key : keys) {
      SCOPED_TRACE("key " + key);
      const auto& w = writes[key];
      // Two saved updates over the same value: one overwrote the other
      // unseen. (A delete that finds the record gone already is done, so
      // several clerks may be told their delete was saved.)
      std::map<std::string, int> updatesFrom;
      for (const Entry* e : w) {
        if (e->outcome == "saved" && e->kind == 'U') {
          EXPECT_EQ(++updatesFrom[e->oldValue], 1)
              << "two saved updates over the value " << e->oldValue << " (a lost update)";
        }
      }
      // Back from `value` to where the record began, through the updates
      // that set each value (every value is set by one write at most).
      auto walk = [&w](std::string value, std::set<std::string>& history) {
        history.insert(value);
        for (std::size_t step = 0; step <= w.size(); ++step) {
          const Entry* into = nullptr;
          for (const Entry* e : w) {
            if (e->kind == 'U' && e->newValue == value) into = e;
          }
          if (into == nullptr) break;
          value = into->oldValue;
          history.insert(value);
        }
        return value;
      };
      auto savedUpdatesIn = [&w](const std::set<std::string>& history) {
        for (const Entry* e : w) {
          if (e->outcome == "saved" && e->kind == 'U' && !history.count(e->newValue)) return false;
        }
        return true;
      };
      auto found = after.at(t.tag).find(key);
      std::set<std::string> history;
      std::string value;
      bool deleted = found == after.at(t.tag).end();
      if (!deleted) {
        value = walk(found->second, history);
      } else {
        // The delete that removed it read the record's last value: its
        // history holds every saved update.
        bool any = false;
        for (const Entry* e : w) {
          if (e->kind != 'D') continue;
          any = true;
          std::set<std::string> h;
          std::string begin = walk(e->oldValue, h);
          if (savedUpdatesIn(h)) {
            history = std::move(h);
            value = begin;
            break;
          }
        }
        if (!any) {
          ADD_FAILURE() << "the record is gone but nobody deleted it";
          continue;
        }
        EXPECT_FALSE(history.empty()) << "a delete removed saved changes it had not read";
        if (history.empty()) continue;
      }
      auto initial = before.at(t.tag).find(key);
      if (initial != before.at(t.tag).end()) {
        EXPECT_EQ(value, initial->second) << "the history does not begin with the value read first";
      } else if (insertedAs.count(key)) {
        EXPECT_EQ(value, insertedAs[key]) << "the history does not begin with the insert";
      } else {
        EXPECT_TRUE(unknownInserts.count(value)) << "a record nobody inserted: " << value;
      }
      // Every saved change is part of it.
      for (const Entry* e : w) {
        if (e->outcome != "saved") continue;
        if (e->kind == 'U') {
          EXPECT_TRUE(history.count(e->newValue)) << "saved change to " << e->newValue << " lost";
        } else {
          EXPECT_TRUE(deleted) << "a saved delete undone";
        }
      }
    }
  }
  return totals;
}

class ConcurrencySoakTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("ConcurrencySoak_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Runs the clerks for `seconds` on `setting`; `midway` runs half-way.
  void Soak(const std::string& setting, int seconds, const std::function<void()>& midway) {
    auto made = test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(setting) +
                          " init --demo");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Snapshot before = Take(setting);
    std::vector<pid_t> clients;
    for (int c = 1; c <= kClients; ++c) {
      std::string log = dir + "/client" + std::to_string(c) + ".log";
      std::string err = dir + "/client" + std::to_string(c) + ".err";
      pid_t pid = fork();
      if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::freopen(err.c_str(), "a", stdout);
        std::string id = std::to_string(c), secs = std::to_string(seconds),
                    seed = std::to_string(1234 + c);
        execl(MARQUILL_SOAK_CLIENT, MARQUILL_SOAK_CLIENT, setting.c_str(), id.c_str(), secs.c_str(),
              seed.c_str(), log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      ASSERT_GT(pid, 0);
      clients.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 500));
    if (midway) midway();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      int status = 0;
      waitpid(clients[i], &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "client " << i + 1 << ": "
          << test::ReadFile(dir + "/client" + std::to_string(i + 1) + ".err");
    }
    std::vector<Entry> entries;
    for (int c = 1; c <= kClients; ++c) {
      auto more = ReadLog(dir + "/client" + std::to_string(c) + ".log");
      entries.insert(entries.end(), more.begin(), more.end());
    }
    totals = Verify(before, Take(setting), entries);
    std::printf("%d saved, %d conflicts, %d unknown\n", totals.saved, totals.conflicts,
                totals.unknown);
    EXPECT_GT(totals.saved, 100);
    // The clerks did get in each other's way.
    EXPECT_GT(totals.conflicts, 0);
  }
  std::string dir;
  Totals totals;
};

TEST_F(ConcurrencySoakTest, SQLite) {
  std::string db = dir + "/soak.db";
  // A write may still give up on a file locked for longer than the busy
  // timeout (a slow disk under load): the clerk is told, as for any failure.
  Soak(db, 8, {});
  TDbConnection c;
  c.SetConnectionString(platform::Utf8ToUtf16(db));
  c.Open();
  EXPECT_EQ(c.SelectRows(u"PRAGMA integrity_check")[0][0].AsString(), u"ok");
}

TEST_F(ConcurrencySoakTest, PostgreSQLWithTheServerRestartedMidway) {
  PrivateServer server;
  if (!server.Running()) {
    if (std::getenv("CI") != nullptr) FAIL() << server.Problem();
    GTEST_SKIP() << "no PostgreSQL server of our own: " << server.Problem();
  }
  bool restarted = false;
  Soak(server.Url(), 10, [&] { restarted = server.Restart(); });
  EXPECT_TRUE(restarted);
  // The clerks were cut off, said so, and carried on.
  EXPECT_GT(totals.unknown, 0);
  std::string errors;
  for (int c = 1; c <= kClients; ++c) {
    errors += test::ReadFile(dir + "/client" + std::to_string(c) + ".err");
  }
  EXPECT_NE(errors.find("client"), std::string::npos);
  TDbConnection c;
  c.SetConnectionString(platform::Utf8ToUtf16(server.Url()));
  c.Open();
  for (const char16_t* duplicates :
       {u"SELECT 伝票番号 FROM T_伝票 GROUP BY 伝票番号 HAVING count(*) > 1",
        u"SELECT 伝票明細ID FROM T_明細 GROUP BY 伝票明細ID HAVING count(*) > 1",
        u"SELECT 取引先ID FROM TM_取引先 GROUP BY 取引先ID HAVING count(*) > 1",
        u"SELECT 商品ID FROM TM_商品 GROUP BY 商品ID HAVING count(*) > 1"}) {
    EXPECT_TRUE(c.SelectRows(duplicates).empty()) << platform::Utf16ToUtf8(duplicates);
  }
  // Every constraint still holds for every row (checked anew).
  EXPECT_TRUE(c.SelectRows(u"SELECT conname FROM pg_constraint WHERE NOT convalidated").empty());
  for (const char16_t* table : {u"T_伝票", u"T_明細", u"TM_取引先", u"TM_商品"}) {
    EXPECT_NO_THROW(c.ExecSQL(u"REINDEX TABLE " + std::u16string(table)));
  }
}

}  // namespace
}  // namespace marquill::app
