// Exports while others save: export --all runs again and again while writer
// processes insert, update and delete on SQLite (WAL and rollback journal)
// and PostgreSQL. None may fail, and each file must be the document of one
// committed state. Four exporters share the rounds (1000 by default) on every
// engine; in the rollback journal a reader waits for a moment between the
// writers' commits, which the read snapshot waits out. MARQUILL_EXPORT_SOAK_ROUNDS
// sets the rounds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;

int Rounds() {
  const char* text = std::getenv("MARQUILL_EXPORT_SOAK_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 1000;
}

// Two committed states the writer moves between: lines of every other slip
// change, a line comes and goes.
const std::string kToB =
    "BEGIN; UPDATE T_明細 SET 数量 = 数量 + 1 WHERE 伝票番号 % 2 = 0; "
    "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量, 税率) VALUES (1, NULL, 1230000, 7, 10); "
    "COMMIT;";
const std::string kToA =
    "BEGIN; UPDATE T_明細 SET 数量 = 数量 - 1 WHERE 伝票番号 % 2 = 0; "
    "DELETE FROM T_明細 WHERE 価格 = 1230000 AND 数量 = 7 AND 商品ID IS NULL; COMMIT;";
// A save that changes nothing the export prints, but rewrites pages.
const std::string kTouch = "BEGIN; UPDATE T_伝票 SET 取引先ID = 取引先ID; COMMIT;";
// More slips, copies of the demo's, so that each save changes many pages.
const std::string kGrow =
    "INSERT INTO T_伝票 (年月日, 取引先ID) SELECT 年月日, 取引先ID FROM T_伝票; "
    "INSERT INTO T_伝票 (年月日, 取引先ID) SELECT 年月日, 取引先ID FROM T_伝票; "
    "INSERT INTO T_伝票 (年月日, 取引先ID) SELECT 年月日, 取引先ID FROM T_伝票; "
    "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量, 税率) SELECT s.伝票番号, m.商品ID, m.価格, "
    "m.数量, m.税率 FROM T_伝票 s JOIN T_明細 m ON m.伝票番号 = ((s.伝票番号 - 1) % 5) + 1 "
    "WHERE s.伝票番号 > 5;";

// The document's bytes with the time it was made (its ModDate) blanked out:
// only the data must be the same.
std::string Undated(std::string bytes) {
  const std::string key = "/ModDate (D:";
  const auto at = bytes.find(key);
  if (at != std::string::npos && at + key.size() + 14 <= bytes.size()) {
    bytes.replace(at + key.size(), 14, 14, '0');
  }
  return bytes;
}

class ExportSoakTest : public testing::TestWithParam<std::string> {
 protected:
  // The shell command that runs `sql` as one client of the engine.
  std::string Client(const std::string& sql) {
    if (!schema.empty()) {
      return "psql -q -X -v ON_ERROR_STOP=1 " + test::Quote(server) + " -c " +
             test::Quote("SET search_path TO " + schema + "; " + sql) + " >/dev/null";
    }
    return "sqlite3 -cmd '.timeout 20000' " + test::Quote(db->Path()) + " " + test::Quote(sql) +
           " >/dev/null";
  }
  // A writer process: `sql` again and again, each time a new client, until
  // the stop file appears.
  pid_t StartWriter(const std::vector<std::string>& sqls) {
    std::string loop = "while [ ! -e " + test::Quote(dir + "/stop") + " ]; do ";
    for (const std::string& sql : sqls)
      loop += Client(sql) + " || echo fail >>" + test::Quote(dir + "/writer-failures") + "; ";
    loop += "done";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  test::CommandResult Export(const std::string& out) {
    // Its messages alone (in a subshell of their own: Run sends the standard
    // error of the whole line where the standard output goes).
    return test::Run("(MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " export --all --output " + test::Quote(out) +
                     " 2>&1 >/dev/null)");
  }

  std::unique_ptr<test::TestDatabase> db;
  std::string dir, server, schema;
};

TEST_P(ExportSoakTest, ExportsWhileOthersSaveNeverFailAndShowOneCommittedState) {
  const std::string engine = GetParam();
  const bool postgres = engine == "PostgreSQL";
  db = std::make_unique<test::TestDatabase>(
      postgres ? test::DbKind::kPostgres : test::DbKind::kSQLite, "ExportSoak_" + engine);
  MARQUILL_REQUIRE_DB(*db);
  if (!test::HaveTool(postgres ? "psql" : "sqlite3")) GTEST_SKIP() << "no client";
  dir = test::OutputDir("ExportSoak_" + engine);
  if (postgres) {
    server = std::getenv("MARQUILL_TEST_PG");
    schema = db->Setting().substr(db->Setting().find("schema=") + 7);
  }
  auto made = test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db->Setting()) +
                        " init --demo");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ASSERT_EQ(test::Run(Client(kGrow)).exitCode, 0);
  const bool rollbackJournal = engine == "SQLite-rollback";
  if (rollbackJournal) {
    ASSERT_EQ(test::Run(Client("PRAGMA journal_mode=DELETE")).exitCode, 0);
  }
  // The document of each state, made while nobody writes.
  ASSERT_EQ(Export(dir + "/a.pdf").exitCode, 0);
  ASSERT_EQ(test::Run(Client(kToB)).exitCode, 0);
  ASSERT_EQ(Export(dir + "/b.pdf").exitCode, 0);
  ASSERT_EQ(test::Run(Client(kToA)).exitCode, 0);
  const std::string a = Undated(test::ReadFile(dir + "/a.pdf"));
  const std::string b = Undated(test::ReadFile(dir + "/b.pdf"));
  ASSERT_NE(a, b);

  const pid_t mover = StartWriter({kToB, kToA});
  const pid_t toucher = StartWriter({kTouch});
  std::atomic<int> failures{0}, inA{0}, inB{0}, torn{0}, next{0};
  const int rounds = Rounds();
  // Each exporter takes the next round until all are done, into a file of its own.
  auto exporter = [&](int number) {
    const std::string out = dir + "/out-" + std::to_string(number) + ".pdf";
    for (int round; (round = next++) < rounds;) {
      auto r = Export(out);
      if (r.exitCode != 0) {
        if (++failures <= 3) {
          ADD_FAILURE() << "export " << round << " failed (exit status " << r.exitCode
                        << "): " << r.output;
        }
        continue;
      }
      const std::string bytes = Undated(test::ReadFile(out));
      if (bytes == a) {
        ++inA;
      } else if (bytes == b) {
        ++inB;
      } else {
        ++torn;
        fs::copy_file(out, dir + "/torn-" + std::to_string(round) + ".pdf");
      }
    }
  };
  std::vector<std::thread> exporters;
  for (int number = 0; number < 4; ++number) {
    exporters.emplace_back(exporter, number);
  }
  for (std::thread& t : exporters) t.join();
  test::WriteFile(dir + "/stop", "");
  for (pid_t pid : {mover, toucher}) ::waitpid(pid, nullptr, 0);
  std::printf("%s: %d exports, %d in state A, %d in state B, %d failed, %d of neither\n",
              engine.c_str(), rounds, inA.load(), inB.load(), failures.load(), torn.load());
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  // The writers really wrote meanwhile.
  EXPECT_GT(inA.load(), 0);
  EXPECT_GT(inB.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportSoakTest,
                         testing::Values("SQLite-WAL", "SQLite-rollback", "PostgreSQL"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace marquill::app
