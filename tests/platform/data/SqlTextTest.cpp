// Tests of the SQL text helpers.
#include <gtest/gtest.h>

#include "marquill/data/DbConnection.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {
namespace {

TEST(SqlTextTest, FindsNonAsciiPlaceholdersOutsideQuotesAndComments) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {u"Where T_明細.伝票番号 = :伝票番号", u"Where T_明細.伝票番号 = ?", {u"伝票番号"}},
      {u"a = :x and b = :x", u"a = ? and b = ?", {u"x", u"x"}},
      {u"select ':no', \":no\" -- :no\n, :yes /* :no */",
       u"select ':no', \":no\" -- :no\n, ? /* :no */",
       {u"yes"}},
      {u"select 'it''s :no', :p", u"select 'it''s :no', ?", {u"p"}},
      {u"select x::int, ?", u"select x::int, ?", {u""}},
      {u"a = :名前　and", u"a = ?　and", {u"名前"}},
  };
  for (const auto& c : cases) {
    TParsedSql p = ParseSqlParameters(c.in);
    EXPECT_EQ(Utf16ToUtf8(p.sql), Utf16ToUtf8(c.out));
    EXPECT_EQ(p.names, c.names) << Utf16ToUtf8(c.in);
  }
}

TEST(SqlTextTest, TellsWhenMoreThanOneStatementFollows) {
  for (const char16_t* one : {u"select 1", u"select 1;", u"select 1; -- done\n", u"select 1;\n;",
                              u"select ';x', \";y\" /* ; z */"}) {
    EXPECT_FALSE(ParseSqlParameters(one).severalStatements) << Utf16ToUtf8(one);
  }
  for (const char16_t* two : {u"select 1; delete from t", u"select 1;/* */x", u"select 1;'a'"}) {
    EXPECT_TRUE(ParseSqlParameters(two).severalStatements) << Utf16ToUtf8(two);
  }
}

TEST(SqlTextTest, PlainIdentifiers) {
  for (const char16_t* good : {u"T_伝票", u"伝票番号", u"_a1", u"PrimaryKey"}) {
    EXPECT_TRUE(IsPlainIdentifier(good)) << Utf16ToUtf8(good);
  }
  for (const char16_t* bad :
       {u"", u"1a", u"a b", u"a;drop", u"a\"b", u"伝票　番号", u"a-b", u"a（b"}) {
    EXPECT_FALSE(IsPlainIdentifier(bad)) << Utf16ToUtf8(bad);
  }
  EXPECT_TRUE(SameName(u"取引先ID", u"取引先id"));
  EXPECT_FALSE(SameName(u"取引先ID", u"取引先"));
}

TEST(DbSettingTest, FilesAndUrls) {
  TDbSetting f = ParseDbSetting(u"/tmp/伝票.db");
  EXPECT_EQ(f.engine, TDbEngine::deSQLite);
  EXPECT_EQ(f.path, "/tmp/伝票.db");

  TDbSetting p = ParseDbSetting(u"postgresql://marquill@127.0.0.1:54329/marquill_test?schema=s1");
  EXPECT_EQ(p.engine, TDbEngine::dePostgreSQL);
  EXPECT_EQ(p.user, "marquill");
  EXPECT_EQ(p.host, "127.0.0.1");
  EXPECT_EQ(p.port, 54329);
  EXPECT_EQ(p.database, "marquill_test");
  EXPECT_EQ(p.schema, "s1");

  TDbSetting v6 = ParseDbSetting(u"postgres://[::1]/d%20b?sslmode=require&connect_timeout=5");
  EXPECT_EQ(v6.host, "::1");
  EXPECT_EQ(v6.port, 5432);
  EXPECT_EQ(v6.database, "d b");
  EXPECT_EQ(v6.sslMode, "require");
  EXPECT_EQ(v6.connectTimeout, 5);
}

TEST(DbSettingTest, RefusesPasswordsAndSmuggledOptions) {
  const char16_t* bad[] = {
      u"",
      u"postgresql://user:s3cret@host/db",
      u"postgresql://host/db?password=s3cret",
      u"postgresql://host:99999/db",
      u"postgresql://host:12ab/db",
      u"postgresql:///db",
      u"postgresql://host/db?sslmode=require%20host%3Devil",
      u"postgresql://host/db?schema=Bad-Name",
      u"postgresql://host/db?options=-c",
  };
  for (const char16_t* s : bad) {
    try {
      ParseDbSetting(s);
      ADD_FAILURE() << "accepted " << Utf16ToUtf8(s);
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace marquill::platform
