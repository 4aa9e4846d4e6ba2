// Forward-only cursors against a real SQLite file and a real PostgreSQL server: the
// values a data set reads, a batch held at a time, and two cursors read in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "marquill/data/Cursor.h"
#include "marquill/data/DataSet.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

using test::DbKind;
using test::TestDatabase;

const char16_t* kInOrder = u"select 番号, 名前, 価格, 数量, 日付 from 品目 order by 番号";
constexpr int kRows = 50;

class CursorTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    conn.SetConnectionString(db->Setting16());
    conn.Open();
    conn.ExecSQL(test::ItemTableSql(GetParam()));
    TDbTable table(u"品目");
    table.SetConnection(&conn);
    table.SetTableName(u"品目");
    table.AddField(u"番号", TFieldType::ftAutoInc);
    TField& name = table.AddField(u"名前", TFieldType::ftWideString, 10);
    TField& price = table.AddField(u"価格", TFieldType::ftBCD, 4);
    TField& count = table.AddField(u"数量", TFieldType::ftInteger);
    TField& date = table.AddField(u"日付", TFieldType::ftDateTime);
    table.Open();
    // Texts, money with places, dates with and without a time, and nulls.
    for (int i = 1; i <= kRows; ++i) {
      table.Append();
      if (i % 7 != 0) name.SetAsString(u"品目" + AsciiToUtf16(std::to_string(i)));
      price.SetAsString(AsciiToUtf16(std::to_string(i * 37) + "." + std::to_string(i % 10)));
      if (i % 5 == 0) count.Clear();
      if (i % 3 != 0) {
        date.SetAsString(
            AsciiToUtf16("2024/05/" + std::to_string(i % 28 + 1) + (i % 2 ? " 12:34:56" : "")));
      }
      table.Post();
    }
    shape.SetConnection(&conn);
    shape.SetSQL(kInOrder);
    for (auto [field, type] : {std::pair{u"番号", TFieldType::ftAutoInc},
                               {u"名前", TFieldType::ftWideString},
                               {u"価格", TFieldType::ftBCD},
                               {u"数量", TFieldType::ftInteger},
                               {u"日付", TFieldType::ftDateTime}}) {
      shape.AddField(field, type, type == TFieldType::ftBCD ? 4 : 10);
    }
  }

  // Every row's texts, field by field, as the data set reads them.
  std::vector<std::vector<std::u16string>> DataSetTexts() {
    std::vector<std::vector<std::u16string>> rows;
    shape.Open();
    for (shape.First(); !shape.Eof(); shape.Next()) {
      rows.emplace_back();
      for (int f = 0; f < shape.FieldCount(); ++f)
        rows.back().push_back(shape.Fields(f).AsString());
    }
    shape.Close();
    return rows;
  }

  std::vector<std::u16string> Texts(const TDbCursor& cursor) {
    std::vector<std::u16string> row;
    for (int f = 0; f < shape.FieldCount(); ++f) row.push_back(cursor.AsString(shape.Fields(f)));
    return row;
  }

  // The most rows a cursor may hold at once.
  int Bound(int batch) const { return GetParam() == DbKind::kSQLite ? 1 : batch; }

  std::unique_ptr<TestDatabase> db;
  TDbConnection conn;
  TDbQuery shape{u"品目一覧"};
};

TEST_P(CursorTest, ReadsEveryRowAsTheDataSetDoesHoldingABatchAtATime) {
  const auto expected = DataSetTexts();
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRows));
  TDbCursor cursor(u"品目カーソル", shape);
  cursor.SetBatchSize(7);
  cursor.Open(kInOrder);
  EXPECT_TRUE(conn.InReadSnapshot());
  std::vector<std::vector<std::u16string>> read;
  int most = 0;
  for (; !cursor.Eof(); cursor.Next()) {
    most = std::max(most, cursor.RowsHeld());
    EXPECT_GE(cursor.RowsHeld(), 1);
    read.push_back(Texts(cursor));
  }
  EXPECT_EQ(read, expected);
  // Never more than a batch; and PostgreSQL really fetches whole batches.
  EXPECT_EQ(most, Bound(7));
  EXPECT_EQ(cursor.RowsHeld(), 0);
  EXPECT_TRUE(cursor.Value(shape.Fields(0)).IsNull());
  cursor.Close();
  EXPECT_FALSE(conn.InReadSnapshot());
}

TEST_P(CursorTest, TwoCursorsReadInStepOnOneConnectionAndOneSnapshot) {
  const auto expected = DataSetTexts();
  TDbCursor up(u"昇順", shape), down(u"降順", shape);
  up.SetBatchSize(3);
  down.SetBatchSize(4);
  up.Open(kInOrder);
  down.Open(u"select 番号, 名前, 価格, 数量, 日付 from 品目 order by 番号 desc");
  // Another program's row, committed after the cursors began, is not seen.
  TDbConnection other;
  other.SetConnectionString(db->Setting16());
  other.Open();
  other.ExecSQL(u"insert into 品目 (名前) values ('後から')");
  std::vector<std::vector<std::u16string>> ups, downs;
  for (int step = 0; !up.Eof() || !down.Eof(); ++step) {
    if (!up.Eof()) {
      ups.push_back(Texts(up));
      up.Next();
    }
    // A statement of its own between the fetches takes nothing from them.
    if (step == 10) {
      EXPECT_EQ(conn.SelectRows(u"select count(*) from 品目")[0][0].AsInteger(), kRows);
    }
    if (!down.Eof()) {
      downs.push_back(Texts(down));
      down.Next();
    }
  }
  EXPECT_EQ(ups, expected);
  std::reverse(downs.begin(), downs.end());
  EXPECT_EQ(downs, expected);
  up.Close();
  EXPECT_TRUE(conn.InReadSnapshot());  // the other cursor still reads
  down.Close();
  EXPECT_FALSE(conn.InReadSnapshot());
  EXPECT_EQ(DataSetTexts().size(), static_cast<std::size_t>(kRows + 1));
}

TEST_P(CursorTest, WhatACursorCannotReadIsRefusedAndLeavesNoSnapshot) {
  struct Case {
    const char* name;
    const char16_t* sql;
    const char* message;
  };
  for (const Case& c : {
           Case{"a parameter", u"select 番号, 名前, 価格, 数量, 日付 from 品目 where 番号 = :n",
                "takes no parameters"},
           Case{"two statements",
                u"select 番号, 名前, 価格, 数量, 日付 from 品目; delete from 品目",
                "more than one statement"},
           Case{"a field's column missing", u"select 番号, 名前 from 品目", "'価格' not found"},
           Case{"bad SQL", u"select 番号 from 品目の無い表", ""},
       }) {
    SCOPED_TRACE(c.name);
    TDbCursor cursor(u"品目カーソル", shape);
    try {
      cursor.Open(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(cursor.Active());
    EXPECT_TRUE(cursor.Eof());
    EXPECT_FALSE(conn.InReadSnapshot());
  }
  // Nothing was deleted, and the connection reads on.
  EXPECT_EQ(DataSetTexts().size(), static_cast<std::size_t>(kRows));
}

// More rows than are read ahead at once, and on SQLite one that cannot be read
// as its field's type.
void AddRows(TDbConnection& conn, DbKind kind, int last) {
  const std::string n = std::to_string(last);
  if (kind == DbKind::kSQLite) {
    conn.ExecSQL(
        AsciiToUtf16("WITH RECURSIVE n(i) AS (SELECT 51 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     n + ") ") +
        u"INSERT INTO 品目 (名前, 価格, 数量) SELECT '品目' || i, i * 10000, i FROM n");
  } else {
    conn.ExecSQL(
        u"INSERT INTO 品目 (名前, 価格, 数量) SELECT '品目' || i, i, i"
        u" FROM generate_series(51, " +
        AsciiToUtf16(n) + u") i");
  }
}

TEST_P(CursorTest, ReadingAheadReadsTheSameRowsHoldingAFewBatches) {
  AddRows(conn, GetParam(), 2000);
  const auto expected = DataSetTexts();
  ASSERT_EQ(expected.size(), 2000u);
  // Two cursors reading ahead at once on the connection, with one that
  // does not between them.
  TDbCursor up(u"昇順", shape), down(u"降順", shape), plain(u"そのまま", shape);
  up.SetReadAhead(true);
  down.SetReadAhead(true);
  up.SetBatchSize(100);
  down.SetBatchSize(100);
  plain.SetBatchSize(100);
  up.Open(kInOrder);
  down.Open(u"select 番号, 名前, 価格, 数量, 日付 from 品目 order by 番号 desc");
  plain.Open(kInOrder);
  // Their threads leave the signals that end the program to its own.
  for (pid_t helper : test::OtherThreads()) EXPECT_TRUE(test::ThreadBlocks(helper, SIGTERM));
  std::vector<std::vector<std::u16string>> ups, downs, plains;
  int most = 0;
  while (!up.Eof() || !down.Eof() || !plain.Eof()) {
    for (TDbCursor* c : {&up, &down, &plain}) {
      if (c->Eof()) continue;
      most = std::max(most, c->RowsHeld());
      (c == &up ? ups : c == &down ? downs : plains).push_back(Texts(*c));
      c->Next();
    }
  }
  EXPECT_EQ(ups, expected);
  EXPECT_EQ(plains, expected);
  std::reverse(downs.begin(), downs.end());
  EXPECT_EQ(downs, expected);
  // PostgreSQL's reader holds its batch besides the rows read ahead.
  EXPECT_LE(most, TDbCursor::kReadAheadRows + (GetParam() == DbKind::kSQLite ? 1 : 100));
  EXPECT_GT(most, GetParam() == DbKind::kSQLite ? 1 : 100);
  up.Close();
  down.Close();
  plain.Close();
  EXPECT_FALSE(conn.InReadSnapshot());
}

TEST_P(CursorTest, AValueThatCannotBeReadFailsAtItsRowAndTheRowsAfterStillRead) {
  if (GetParam() != DbKind::kSQLite) GTEST_SKIP() << "PostgreSQL stores only numbers there";
  AddRows(conn, GetParam(), 2000);
  conn.ExecSQL(u"UPDATE 品目 SET 数量 = 'たくさん' WHERE 番号 = 1500");
  const std::int64_t total = conn.SelectRows(u"select count(*) from 品目").at(0).at(0).AsInteger();
  const TField& number = shape.FieldByName(u"番号");
  const TField& count = shape.FieldByName(u"数量");
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "reading ahead" : "row by row");
    TDbCursor cursor(u"品目カーソル", shape);
    cursor.SetReadAhead(ahead);
    cursor.Open(kInOrder);
    std::int64_t read = 0;
    std::vector<std::int64_t> failedRows;
    std::string message;
    for (; !cursor.Eof(); cursor.Next()) {
      ++read;
      try {
        (void)cursor.Value(count);
      } catch (const EStoredValueError& e) {
        message = e.what();
        // The row's other values read.
        failedRows.push_back(cursor.Value(number).AsInteger());
      }
    }
    EXPECT_EQ(read, total);
    EXPECT_EQ(failedRows, std::vector<std::int64_t>{1500});
    EXPECT_NE(message.find("数量: the stored value 'たくさん'"), std::string::npos) << message;
    cursor.Close();
    EXPECT_FALSE(conn.InReadSnapshot());
  }
  // A cursor closed while its thread reads on stops it.
  TDbCursor early(u"途中まで", shape);
  early.SetReadAhead(true);
  early.Open(kInOrder);
  early.Next();
  early.Close();
  EXPECT_FALSE(conn.InReadSnapshot());
}

TEST_P(CursorTest, ColumnsOfOtherTypesReadAsTheDataSetReadsThem) {
  if (GetParam() != DbKind::kPostgres) GTEST_SKIP() << "the types are PostgreSQL's";
  AddRows(conn, GetParam(), 300);
  // Each field of the shape given a column of another type: what the data
  // set makes of it through the driver, the cursor makes of it too, read
  // ahead or not (a type the cursor does not decode itself goes through
  // the driver, and is not read ahead).
  const struct {
    const char* name;
    const char16_t* sql;
  } cases[] = {
      {"numbers and dates as other types",
       u"select 番号, 番号::int8 * 1000000000000 as 名前, 価格::text as 価格,"
       u" 数量::int4 as 数量, 日付::date as 日付 from 品目 order by 番号"},
      {"short numbers, fixed texts, fractions of a second",
       u"select 番号::int2 as 番号, 名前::char(12) as 名前, 価格,"
       u" 数量::int2 as 数量, 日付 + interval '0.75 second' as 日付 from 品目 order by 番号"},
      {"texts read as numbers and dates",
       u"select 番号::text as 番号, 名前::varchar as 名前, 価格::text::numeric(12, 2) as 価格,"
       u" 数量::text as 数量, to_char(日付, 'YYYY-MM-DD HH24:MI:SS') as 日付"
       u" from 品目 order by 番号"},
      {"a type read through the driver",
       u"select 番号, (番号 % 2 = 0) as 名前, 価格::float8 as 価格, 数量, 日付"
       u" from 品目 order by 番号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shape.SetSQL(c.sql);
    const auto expected = DataSetTexts();
    ASSERT_EQ(expected.size(), 300u);
    for (bool ahead : {false, true}) {
      SCOPED_TRACE(ahead ? "reading ahead" : "row by row");
      TDbCursor cursor(u"品目カーソル", shape);
      cursor.SetBatchSize(64);
      cursor.SetReadAhead(ahead);
      cursor.Open(c.sql);
      std::vector<std::vector<std::u16string>> read;
      for (; !cursor.Eof(); cursor.Next()) read.push_back(Texts(cursor));
      EXPECT_EQ(read, expected);
      cursor.Close();
      EXPECT_FALSE(conn.InReadSnapshot());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CursorTest, testing::Values(DbKind::kSQLite, DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::platform
