// Fresh databases for tests: a new SQLite file in the test output, or a new
// schema on the PostgreSQL server named by MARQUILL_TEST_PG.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marquill::platform {
class TDbDataSet;
class TDbTable;
}  // namespace marquill::platform

namespace marquill::test {

enum class DbKind { kSQLite, kPostgres };

std::string DbKindName(const testing::TestParamInfo<DbKind>& info);

class TestDatabase {
 public:
  // `name` and the running test's suite name the SQLite file's folder (one
  // per test).
  TestDatabase(DbKind kind, const std::string& name);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False when PostgreSQL was asked for but MARQUILL_TEST_PG is not set.
  bool Available() const { return !setting_.empty(); }
  DbKind Kind() const { return kind_; }
  // The database setting (file path or URL), UTF-8 and UTF-16.
  const std::string& Setting() const { return setting_; }
  std::u16string Setting16() const;
  // The SQLite file, or empty.
  const std::string& Path() const { return path_; }
  // A folder of this test's own for the files it writes (on both engines).
  const std::string& Folder() const { return folder_; }

 private:
  DbKind kind_;
  std::string setting_, path_, folder_, schema_;
};

// The table 品目 the data layer's tests work on, in the engine's own types: 番号 numbered by
// the engine, 名前 (NOT NULL when `nameRequired`), 価格 money with four places (default 0),
// 数量 (default 1) and 日付 to the second.
std::u16string ItemTableSql(DbKind kind, bool nameRequired = false);

// After every Post of `table`, reads the record through a connection of its
// own to `setting` and compares it with what the table shows: a value the
// user was told is saved must be committed, visible to any other program.
// Each difference is kept in Problems(). Chains to the table's AfterPost and
// puts it back at the end; the table must outlive the check.
class PostVisibilityCheck {
 public:
  PostVisibilityCheck(platform::TDbTable& table, std::u16string setting);
  ~PostVisibilityCheck();
  PostVisibilityCheck(const PostVisibilityCheck&) = delete;
  PostVisibilityCheck& operator=(const PostVisibilityCheck&) = delete;

  const std::vector<std::string>& Problems() const { return problems_; }
  int Checked() const { return checked_; }

 private:
  void Check();

  platform::TDbTable* table_;
  std::u16string setting_;
  std::function<void(platform::TDbDataSet&)> previous_;
  std::vector<std::string> problems_;
  int checked_ = 0;
};

}  // namespace marquill::test

// Skips the test when the PostgreSQL server is not configured, and fails it
// under CI, where the database tests must always run.
#define MARQUILL_REQUIRE_DB(db)                                                        \
  do {                                                                                 \
    if (!(db).Available()) {                                                           \
      if (std::getenv("CI") != nullptr) FAIL() << "MARQUILL_TEST_PG is not set in CI"; \
      GTEST_SKIP() << "MARQUILL_TEST_PG is not set";                                   \
    }                                                                                  \
  } while (0)
