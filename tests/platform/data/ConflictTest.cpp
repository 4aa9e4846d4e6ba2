// Two users on one database, each with a connection and a table of their
// own: a save or delete over a change the other made since reading is a
// conflict for the one who saves last, never a silent overwrite.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "marquill/data/DataSet.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"

namespace marquill::platform {
namespace {

using test::DbKind;
using test::TestDatabase;

std::string U8(std::u16string_view s) {
  return Utf16ToUtf8(s);
}

// One user: a connection and the table read through it.
struct User {
  explicit User(const std::u16string& setting) {
    conn.SetConnectionString(setting);
    conn.Open();
    table.SetConnection(&conn);
    table.SetTableName(u"品目");
    table.AddField(u"番号", TFieldType::ftAutoInc);
    名前 = &table.AddField(u"名前", TFieldType::ftWideString, 10);
    価格 = &table.AddField(u"価格", TFieldType::ftBCD, 4);
    日付 = &table.AddField(u"日付", TFieldType::ftDateTime);
    table.Open();
  }
  // Sets one field of the first record and saves it.
  void Save(TField* field, const char16_t* text) {
    table.First();
    table.Edit();
    field->SetAsString(text);
    table.Post();
  }
  TDbConnection conn;
  TDbTable table{u"品目"};
  TField *名前 = nullptr, *価格 = nullptr, *日付 = nullptr;
};

class ConflictTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    Fresh();
  }
  // The table anew with its one record.
  void Fresh() {
    TDbConnection setup;
    setup.SetConnectionString(db->Setting16());
    setup.Open();
    setup.ExecSQL(u"DROP TABLE IF EXISTS 品目");
    setup.ExecSQL(test::ItemTableSql(GetParam()));
    // 日付 stays null: a null read must still be null.
    setup.ExecSQL(u"INSERT INTO 品目 (名前, 価格) VALUES ('りんご', 0)");
  }
  // What is stored now, read by a third connection.
  std::string Stored() {
    User reader(db->Setting16());
    reader.table.First();
    return U8(reader.名前->AsString()) + "|" + U8(reader.価格->AsString()) + "|" +
           U8(reader.日付->AsString());
  }
  std::unique_ptr<TestDatabase> db;
};

// Both users read the record; the first saves `first`, then the second
// tries `second`.
struct Case {
  const char* name;
  std::function<void(User&)> first;
  std::function<void(User&)> second;
  bool conflict;
  const char* stored;  // after the second's attempt
};

TEST_P(ConflictTest, TheLaterOfTwoSavesIsAConflictOnlyWhereTheyOverlap) {
  for (const Case& c : std::vector<Case>{
           {"same text field", [](User& u) { u.Save(u.名前, u"みかん"); },
            [](User& u) { u.Save(u.名前, u"ぶどう"); }, true, "みかん|0|"},
           {"same money field", [](User& u) { u.Save(u.価格, u"12.5"); },
            [](User& u) { u.Save(u.価格, u"99"); }, true, "りんご|12.5|"},
           {"a field read as null", [](User& u) { u.Save(u.日付, u"2024-05-01 10:00:00"); },
            [](User& u) { u.Save(u.日付, u"2030-01-01 00:00:00"); }, true,
            "りんご|0|2024/05/01 10:00:00"},
           {"different fields", [](User& u) { u.Save(u.名前, u"みかん"); },
            [](User& u) { u.Save(u.価格, u"7"); }, false, "みかん|7|"},
           {"other deleted it",
            [](User& u) {
              u.table.First();
              u.table.Delete();
            },
            [](User& u) { u.Save(u.名前, u"ぶどう"); }, true, ""},
       }) {
    SCOPED_TRACE(c.name);
    Fresh();
    User a(db->Setting16()), b(db->Setting16());
    c.first(a);
    if (c.conflict) {
      try {
        c.second(b);
        ADD_FAILURE() << "no conflict";
      } catch (const EDatabaseConflict& e) {
        EXPECT_EQ(&e.DataSet(), &b.table);
        EXPECT_EQ(e.Write(), EDatabaseConflict::TWrite::cwPost);
        bool deleted = e.Kind() == EDatabaseConflict::TKind::ckDeleted;
        EXPECT_EQ(deleted, *c.stored == '\0');
        EXPECT_NE(std::string(e.what()).find(deleted ? "it no longer exists"
                                                     : "changed by another user since you "
                                                       "opened it"),
                  std::string::npos)
            << e.what();
        // The edit is kept until the user decides.
        EXPECT_EQ(b.table.State(), TDataSetState::dsEdit);
        EXPECT_TRUE(b.table.Modified());
      }
    } else {
      c.second(b);
      EXPECT_EQ(b.table.State(), TDataSetState::dsBrowse);
    }
    if (*c.stored == '\0') {
      User reader(db->Setting16());
      EXPECT_TRUE(reader.table.IsEmpty());
    } else {
      EXPECT_EQ(Stored(), c.stored);
    }
    b.table.Cancel();
  }
}

TEST_P(ConflictTest, AfterAConflictTheUserReloadsOrOverwrites) {
  User a(db->Setting16()), b(db->Setting16());
  a.Save(a.名前, u"みかん");
  b.table.First();
  b.table.Edit();
  b.名前->SetAsString(u"ぶどう");
  EXPECT_THROW(b.table.Post(), EDatabaseConflict);
  // Overwrite: the pending value is written over the other's.
  b.table.Post(TWriteCheck::wcKeyOnly);
  EXPECT_EQ(Stored(), "ぶどう|0|");
  // The record as now stored is what the next save compares with.
  b.Save(b.名前, u"もも");
  EXPECT_EQ(Stored(), "もも|0|");

  // Reload: the pending value is dropped and the other's change shown.
  a.table.First();
  a.table.Edit();
  a.名前->SetAsString(u"なし");
  EXPECT_THROW(a.table.Post(), EDatabaseConflict);
  a.table.Cancel();
  a.table.Refresh();
  EXPECT_EQ(U8(a.名前->AsString()), "もも");
  a.Save(a.名前, u"かき");
  EXPECT_EQ(Stored(), "かき|0|");
}

TEST_P(ConflictTest, DeletingARecordChangedMeanwhileIsAConflictAndOneGoneAlreadyIsNot) {
  User a(db->Setting16()), b(db->Setting16());
  a.Save(a.価格, u"5");
  b.table.First();
  try {
    b.table.Delete();
    ADD_FAILURE() << "no conflict";
  } catch (const EDatabaseConflict& e) {
    EXPECT_EQ(e.Write(), EDatabaseConflict::TWrite::cwDelete);
    EXPECT_EQ(e.Kind(), EDatabaseConflict::TKind::ckChanged);
  }
  EXPECT_EQ(b.table.RecordCount(), 1);
  EXPECT_EQ(Stored(), "りんご|5|");
  // Delete anyway.
  b.table.Delete(TWriteCheck::wcKeyOnly);
  EXPECT_TRUE(b.table.IsEmpty());
  {
    User reader(db->Setting16());
    EXPECT_TRUE(reader.table.IsEmpty());
  }
  // The other still shows it; deleting it again is what was asked.
  a.table.First();
  a.table.Delete();
  EXPECT_TRUE(a.table.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ConflictTest, testing::Values(DbKind::kSQLite, DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::platform
