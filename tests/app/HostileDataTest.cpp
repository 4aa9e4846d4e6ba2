// Exports of databases whose data is hostile to a PDF writer: PDF delimiters
// and escapes, line ends and other control characters, lone surrogates,
// emoji, texts at the full size of their fields, empty texts, Latin-1 and
// code page 1252 specials, bytes that are not UTF-8 at all, and amounts at
// the edges of the money range. Every file the command line writes must pass
// qpdf --check without a warning, the structural check, and render with
// pdftoppm and mutool draw without an error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "PdfChecks.h"
#include "Schema.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using platform::TVariant;

std::string Marquill() {
  return test::Quote(MARQUILL_EXE);
}

// A text of `count` copies of `unit`.
std::u16string Repeat(std::u16string_view unit, int count) {
  std::u16string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// Texts for every text field: name (30), postal code (8), address (50),
// product number (20) and product name (30), in that order; null where the
// field is left empty.
struct HostileSlip {
  const char* what;
  TVariant name, postal, address, number, product;
};

std::vector<HostileSlip> HostileSlips() {
  const std::u16string controls = {0x01, 0x02, 0x07, 0x08, 0x0B, 0x0C, 0x1B, 0x7F, 0x00, u'x'};
  return {
      {"delimiters and escapes", u"(a) ((b) \\ \\\\ \\( c)))", u"(1)\\2", u"<<>> [] {} /%# %%EOF",
       u"endstream", u"endobj trailer startxref"},
      {"line ends and tabs", u"first\rsecond\nthird\r\n", u"\t100\t", u"\r\n\r\n\r\n", u"A\tB",
       u"line\nbreak"},
      {"other control characters", controls, std::u16string(controls.substr(0, 8)), controls,
       controls, controls},
      {"lone surrogates", u"\xD800 high, \xDC00 low", u"\xDBFF\xDBFF", u"x\xDFFFy\xD800", u"\xDC00",
       u"\xD83D"},
      {"emoji", u"😀👨‍👩‍👧‍👦🇯🇵", u"🙂", u"🏢 東京 🗼", u"📎📎",
       u"✂️ ❤️ 🍣"},
      {"full size", Repeat(u"漢", 30), u"100-0001", Repeat(u"Ｗ", 50), Repeat(u"9", 20),
       Repeat(u"𠮷", 30)},
      {"empty texts", u"", u"", u"", u"", u""},
      {"nulls", TVariant(), TVariant(), TVariant(), TVariant(), TVariant()},
      {"Latin-1", u"Àÿ©®±µ¶·ß÷¡¿", u"\u00A0\u00AD", u"Crème brûlée, Zürich – Ørsted",
       u"\u00FE\u00FF\u00D7", u"ÆØÅ æøå"},
      {"code page 1252", u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ", u"‘’“”•–", u"—˜™š›œžŸ", u"\u0080\u0081\u009F",
       u"\uFEFF\uFFFE\uFFFF"},
  };
}

struct Amount {
  std::int64_t raw;  // ten-thousandths
  TVariant quantity;
};

// Prices at the edges of the money range with quantities that keep every
// line amount inside it, and the smallest amounts.
const std::vector<Amount>& Amounts() {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static const std::vector<Amount> amounts = {
      {kMax, 1},     {kMin, 1}, {kMin + 1, -1},      {kMax / 10000, 10000},    {1, 1},
      {-1, 1},       {0, 0},    {10000, 2147483647}, {10000, -2147483647 - 1}, {5, TVariant()},
      {kMax / 2, 2},
  };
  return amounts;
}

class HostileDataTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("HostileData_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Writes and opens `file` with the application's tables.
  void Create(platform::TDbConnection& c, const std::string& file) {
    c.SetConnectionString(platform::Utf8ToUtf16(file));
    c.Open();
    EnsureSchema(c);
  }

  // Exports (all slips, or one) and checks the file with every tool.
  void ExportAndCheck(const std::string& db, const std::string& what, const std::string& args) {
    SCOPED_TRACE(what);
    const std::string out = dir + "/" + what + ".pdf";
    auto r = test::Run("(MARQUILL_NO_VIEWER=1 " + Marquill() + " --database " + test::Quote(db) +
                       " export " + args + " --output " + test::Quote(out) + ")");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    checks::ExpectSoundPdf(out);
    auto check = test::Run("qpdf --check " + test::Quote(out));
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    auto poppler =
        test::Run("pdftoppm -r 30 -png " + test::Quote(out) + " " + test::Quote(dir + "/" + what));
    EXPECT_EQ(poppler.exitCode, 0) << poppler.output;
    EXPECT_EQ(poppler.output.find("Error"), std::string::npos) << poppler.output;
    auto mupdf = test::Run("mutool draw -q -r 30 -o " + test::Quote(dir + "/" + what + "-%d.png") +
                           " " + test::Quote(out));
    EXPECT_EQ(mupdf.exitCode, 0) << mupdf.output;
    EXPECT_EQ(mupdf.output.find("error"), std::string::npos) << mupdf.output;
  }

  std::string dir;
};

TEST_F(HostileDataTest, HostileTextsExportToSoundFiles) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("mutool");
  const std::string db = dir + "/texts.db";
  const std::vector<HostileSlip> slips = HostileSlips();
  {
    // Through the data layer, with bound values, as the windows store them.
    platform::TDbConnection c;
    Create(c, db);
    c.BeginTrans();
    for (std::size_t i = 0; i < slips.size(); ++i) {
      const HostileSlip& s = slips[i];
      const auto id = static_cast<std::int64_t>(i + 1);
      c.ExecSQL(
          u"INSERT INTO TM_取引先 (取引先ID, 取引先名, 取引先郵便番号, 取引先住所) "
          u"VALUES (?, ?, ?, ?)",
          {TVariant(id), s.name, s.postal, s.address});
      c.ExecSQL(u"INSERT INTO TM_商品 (商品ID, 商品番号, 商品名, 標準価格) VALUES (?, ?, ?, 0)",
                {TVariant(id), s.number, s.product});
      c.ExecSQL(u"INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) VALUES (?, ?, ?)",
                {TVariant(id), TVariant(u"2024-02-29 23:59:59"), TVariant(id)});
      // Eleven lines: a full page and one more on a second page.
      for (int line = 0; line < 11; ++line) {
        c.ExecSQL(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (?, ?, ?, ?)",
                  {TVariant(id), TVariant(id), TVariant(std::int64_t{1234567}), TVariant(line)});
      }
    }
    c.CommitTrans();
  }
  ExportAndCheck(db, "all", "--all");
  for (std::size_t i = 0; i < slips.size(); ++i) {
    ExportAndCheck(db, slips[i].what, "--slip " + std::to_string(i + 1));
  }
}

TEST_F(HostileDataTest, BytesThatAreNotUtf8AndEdgeAmountsExportToSoundFiles) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("mutool");
  const std::string db = dir + "/bytes.db";
  {
    // Another writer (the sqlite3 shell, say) may store any bytes as text:
    // a stray continuation byte, an overlong form, an encoded surrogate, a
    // code point beyond U+10FFFF and a sequence cut short.
    platform::TDbConnection c;
    Create(c, db);
    c.BeginTrans();
    c.ExecSQL(
        u"INSERT INTO TM_取引先 VALUES (1, CAST(X'80C0AF41' AS TEXT), "
        u"CAST(X'EDA080' AS TEXT), CAST(X'F4908080E381' AS TEXT))");
    c.ExecSQL(u"INSERT INTO TM_商品 VALUES (1, CAST(X'FFFE00' AS TEXT), CAST(X'C3' AS TEXT), 0)");
    c.ExecSQL(u"INSERT INTO T_伝票 VALUES (1, '2024-12-31 00:00:00', 1)");
    for (const Amount& a : Amounts()) {
      c.ExecSQL(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (1, 1, ?, ?)",
                {TVariant(a.raw), a.quantity});
    }
    c.CommitTrans();
  }
  ExportAndCheck(db, "bytes-all", "--all");
  ExportAndCheck(db, "bytes-slip", "--slip 1");
  // The edge amounts read back as they are stored.
  const std::string text = checks::PageText(dir + "/bytes-slip.pdf", 1);
  EXPECT_NE(text.find("922337203685477.5807"), std::string::npos) << text;
  EXPECT_NE(text.find("-922337203685477.5808"), std::string::npos) << text;
}

// A slip dated a day that does not exist: --all writes every other slip,
// names the bad one with its stored value and exits 4; --slip N names it and
// writes nothing. PostgreSQL's timestamp column refuses such a date, so
// there the slips are in a table whose date is text, as another program's
// table may be.
class UnreadableSlipTest : public testing::TestWithParam<test::DbKind> {};

TEST_P(UnreadableSlipTest, ASlipWhoseDateCannotBeReadFailsAlone) {
  test::TestDatabase db(GetParam(), "UnreadableSlip");
  MARQUILL_REQUIRE_DB(db);
  const std::string dir = db.Folder();
  auto made = test::Run(Marquill() + " --database " + test::Quote(db.Setting()) + " init --demo");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  int slipsWithLines = 0;
  {
    platform::TDbConnection c;
    c.SetConnectionString(db.Setting16());
    c.Open();
    const char16_t* slip = u"INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) VALUES (500, ?, 1)";
    if (GetParam() == test::DbKind::kPostgres) {
      EXPECT_THROW(c.ExecSQL(slip, {TVariant(u"2024-02-30 00:00:00")}), platform::EDatabaseError);
      c.ExecSQL(u"ALTER TABLE T_伝票 ALTER COLUMN 年月日 TYPE text");
      // Another program's table has no trigger of the billing cycle (which
      // reads the date as one).
      c.ExecSQL(u"ALTER TABLE T_伝票 DISABLE TRIGGER USER");
    }
    c.ExecSQL(slip, {TVariant(u"2024-02-30 00:00:00")});
    c.ExecSQL(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (500, 1, 10000, 1)");
    slipsWithLines = static_cast<int>(
        c.SelectRows(u"SELECT count(DISTINCT 伝票番号) FROM T_明細").at(0).at(0).AsInteger());
  }
  auto exportArgs = [&](const std::string& args) {
    return test::Run("(MARQUILL_NO_VIEWER=1 " + Marquill() + " --database " +
                     test::Quote(db.Setting()) + " export " + args + " 2>" +
                     test::Quote(dir + "/stderr.txt") + ")");
  };
  const std::string told = "slip 500: ADOQ_Slip.年月日: the stored value '2024-02-30 00:00:00'";
  const std::string all = dir + "/all.pdf";
  auto r = exportArgs("--all --output " + test::Quote(all));
  std::string err = test::ReadFile(dir + "/stderr.txt");
  EXPECT_EQ(r.exitCode, 4) << err;
  EXPECT_EQ(r.output, all + "\n");
  EXPECT_NE(err.find("not exported: " + told + " is not a date"), std::string::npos) << err;
  EXPECT_NE(err.find("every other slip was written to \"" + all + "\""), std::string::npos) << err;
  checks::ExpectSoundPdf(all);
  EXPECT_EQ(checks::QpdfJson(all)["outlines"].size(), static_cast<std::size_t>(slipsWithLines - 1));

  const std::string one = dir + "/500.pdf";
  r = exportArgs("--slip 500 --output " + test::Quote(one));
  err = test::ReadFile(dir + "/stderr.txt");
  EXPECT_EQ(r.exitCode, 1) << err;
  EXPECT_NE(err.find(told), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(one));
}

INSTANTIATE_TEST_SUITE_P(Engines, UnreadableSlipTest,
                         testing::Values(test::DbKind::kSQLite, test::DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::app
