// Fresh SQLite files and PostgreSQL schemas for the database tests.
#include "support/DbTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "marquill/data/DataSet.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::test {

namespace {
std::atomic<int> schemaCounter{0};

void DropSchema(const std::string& schema) {
  const char* server = std::getenv("MARQUILL_TEST_PG");
  platform::TDbConnection c;
  c.SetConnectionString(platform::Utf8ToUtf16(server));
  c.Open();
  // The name is made below from digits and letters only.
  c.ExecSQL(platform::Utf8ToUtf16("DROP SCHEMA IF EXISTS " + schema + " CASCADE"));
}
}  // namespace

std::string DbKindName(const testing::TestParamInfo<DbKind>& info) {
  return info.param == DbKind::kSQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(DbKind kind, const std::string& name) : kind_(kind) {
  // With the suite's name: tests of two suites may share a name, and ctest
  // runs them at the same time.
  std::string full = name;
  if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
    full = std::string(info->test_suite_name()) + "_" + name;
  }
  std::string safe;
  for (char c : full) safe.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  // A folder for the files a test writes beside its database, on both
  // engines: an empty one would put them at the root of the file system.
  folder_ = OutputDir("db_" + safe + (kind == DbKind::kSQLite ? "" : "_pg"));
  if (kind == DbKind::kSQLite) {
    path_ = folder_ + "/test.db";
    setting_ = path_;
    return;
  }
  const char* server = std::getenv("MARQUILL_TEST_PG");
  if (server == nullptr || *server == '\0') return;
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  schema_ = "t_" + std::to_string(getpid()) + "_" + std::to_string(++schemaCounter) + "_" +
            std::to_string(ticks % 1000000007);
  DropSchema(schema_);
  std::string base = server;
  setting_ = base;
  setting_ += base.find('?') == std::string::npos ? "?" : "&";
  setting_ += "schema=" + schema_;
}

TestDatabase::~TestDatabase() {
  if (schema_.empty()) return;
  try {
    DropSchema(schema_);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "could not drop the test schema: " << e.what();
  }
}

std::u16string TestDatabase::Setting16() const {
  return platform::Utf8ToUtf16(setting_);
}

PostVisibilityCheck::PostVisibilityCheck(platform::TDbTable& table, std::u16string setting)
    : table_(&table), setting_(std::move(setting)), previous_(table.AfterPost) {
  table.AfterPost = [this](platform::TDbDataSet& d) {
    Check();
    if (previous_) previous_(d);
  };
}

PostVisibilityCheck::~PostVisibilityCheck() {
  table_->AfterPost = previous_;
}

void PostVisibilityCheck::Check() {
  using namespace platform;
  ++checked_;
  const std::string where = Utf16ToUtf8(table_->Name()) + " after Post: ";
  // The same fields on a connection of its own, read by the key shown.
  TDbConnection other;
  other.SetConnectionString(setting_);
  other.Open();
  TDbQuery peer(u"peer");
  peer.SetConnection(&other);
  std::u16string columns, keys;
  std::vector<TField*> shown;
  for (int i = 0; i < table_->FieldCount(); ++i) {
    TField& f = table_->Fields(i);
    if (f.FieldKind() != TFieldKind::fkData) continue;
    peer.AddField(f.FieldName(), f.DataType(), f.Size()).SetPrecision(f.Precision());
    columns += (columns.empty() ? u"" : u", ") + f.FieldName();
    if (f.InKey())
      keys += (keys.empty() ? u" WHERE " : u" AND ") + f.FieldName() + u" = :" + f.FieldName();
    shown.push_back(&f);
  }
  if (keys.empty()) {
    problems_.push_back(where + "the table has no key to find the record by");
    return;
  }
  peer.SetSQL(u"SELECT " + columns + u" FROM " + table_->TableName() + keys);
  for (TField* f : shown) {
    if (f->InKey()) peer.ParamByName(f->FieldName()).value = f->Value();
  }
  peer.Open();
  if (peer.RecordCount() != 1) {
    problems_.push_back(where + "another connection finds " + std::to_string(peer.RecordCount()) +
                        " records with the key shown");
    return;
  }
  for (TField* f : shown) {
    const std::u16string stored = peer.FieldByName(f->FieldName()).AsString();
    if (stored != f->AsString()) {
      problems_.push_back(where + Utf16ToUtf8(f->FieldName()) + " shows '" +
                          Utf16ToUtf8(f->AsString()) + "', another connection reads '" +
                          Utf16ToUtf8(stored) + "'");
    }
  }
}

}  // namespace marquill::test
