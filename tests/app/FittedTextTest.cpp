// Texts that do not fit their cells, in the invoice and the slip layout: long product and
// customer names, twelve-digit amounts and long addresses shrink or wrap inside their
// cells. Checked on the files the command line writes, through mupdf's glyph positions
// (no two glyphs overlap, none crosses a column's rule or the name's underline) and
// poppler's text (nothing is lost, a katakana word is never broken).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

struct Glyph {
  double x0, x1, top, bottom;  // the glyph's em box: from its baseline, 0.8 up and 0.2 down
  std::string c;
};

// The glyphs of the first page, from mupdf's structured text. The layouts' cells print in
// the fixed-pitch Gothic, whose advance is the em, or half of it for ASCII and half-width
// kana: that is a glyph's width here (mupdf's quads are the glyphs of the font it draws
// with in place of one that is not embedded, narrower or wider than the file's widths).
std::vector<Glyph> Glyphs(const std::string& pdf) {
  const std::string xml =
      test::Run("mutool draw -q -F stext -o - " + test::Quote(pdf) + " 1 2>/dev/null").output;
  static const std::regex font(R"re(^<font name="([^"]*)" size="([0-9.]+)">)re");
  static const std::regex glyph(
      R"re(^<char quad="([-0-9.e]+) [-0-9.e]+ ([-0-9.e]+) [^"]*" x="[-0-9.e]+" y="([-0-9.e]+)"[^>]* c="([^"]*)"/>)re");
  std::vector<Glyph> glyphs;
  double size = 0;
  bool fixed = true;
  for (std::size_t at = 0; at < xml.size();) {
    const std::size_t next = std::min(xml.find('<', at + 1), xml.size());
    const std::string tag = xml.substr(at, next - at);
    std::smatch m;
    if (std::regex_search(tag, m, font)) {
      fixed = m[1].str().find("Gothic") != std::string::npos &&
              m[1].str().find("PGothic") == std::string::npos;
      size = std::stod(m[2]);
    } else if (std::regex_search(tag, m, glyph)) {
      const std::string c = m[4];
      const double x = std::stod(m[1]), y = std::stod(m[3]);
      // One byte, or an entity below U+0080 or of half-width kana, is half the em.
      bool half = c.size() == 1 || c.rfind("&amp;", 0) == 0 || c.rfind("&lt;", 0) == 0 ||
                  c.rfind("&gt;", 0) == 0 || c.rfind("&quot;", 0) == 0;
      if (c.rfind("&#x", 0) == 0) {
        const long code = std::stol(c.substr(3), nullptr, 16);
        half = code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F);
      }
      const double right = fixed ? x + (half ? size / 2 : size) : std::stod(m[2]);
      glyphs.push_back({x, right, y - 0.8 * size, y + 0.2 * size, c});
    }
    at = next;
  }
  std::erase_if(glyphs, [](const Glyph& g) { return g.c == " "; });
  return glyphs;
}

std::string Compact(std::string text) {
  for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
  // The slip prints amounts without separators, the invoice with them.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f' || c == ','; });
  return text;
}

struct Cells {
  std::vector<double> rules;  // the x of the grid's column rules
  double gridTop, gridBottom;
  double nameTop, nameBottom, nameRight;  // where the customer's name may print
};

const Cells kInvoice{{112, 312, 388, 436, 480}, 232, 632, 83, 108, 332};
const Cells kSlip{{150, 310, 400, 460}, 199, 799, 85, 125, 340};

struct FitCase {
  const char* name;
  std::vector<std::u16string> sql;
  std::vector<std::string> texts;  // printed whole, in this order of reading
};

class FittedTextTest : public testing::Test {
 protected:
  void SetUp() override {
    MARQUILL_REQUIRE_TOOL("mutool");
    MARQUILL_REQUIRE_TOOL("pdftotext");
    dir = test::OutputDir("FittedText");
  }
  test::CommandResult Run(const std::string& db, const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db) + " " + args + " 2>&1");
  }
  std::string dir;
};

TEST_F(FittedTextTest, LongTextsShrinkOrWrapInsideTheirCellsAndNeverOverprint) {
  const std::vector<FitCase> cases = {
      {"the demo slip as it is", {}, {"ボールペン（黒）"}},
      {"a 30-character product name",
       {u"UPDATE TM_商品 SET 商品名 = "
        u"'ステンレス製多機能ボールペン替芯セット業務用徳用大容量パック'"
        u" WHERE 商品ID = 1"},
       {"ステンレス製多機能ボールペン替芯セット業務用徳用大容量パック"}},
      {"a twelve-digit amount",
       {u"UPDATE T_明細 SET 価格 = 123456789012500, 数量 = 10 WHERE 伝票明細ID = 39"},
       {"123,456,789,012.5"}},
      {"a long customer name",
       {u"UPDATE TM_取引先 SET 取引先名 = "
        u"'株式会社ヤマダ・インターナショナル・トレーディング東京本社'"
        u" WHERE 取引先ID = 1"},
       {"株式会社ヤマダ・インターナショナル・トレーディング東京本社"}},
      {"a long address",
       {u"UPDATE TM_取引先 SET 取引先住所 = '東京都千代田区丸の内一丁目二番三号　"
        u"丸の内グランドセントラルタワーアネックス二十一階南側受付' WHERE 取引先ID = 1",
        u"UPDATE TM_自社 SET 住所 = '東京都千代田区丸の内一丁目二番三号　"
        u"丸の内グランドセントラルタワーアネックス二十一階南側受付'"},
       {"丸の内グランドセントラルタワーアネックス二十一階南側受付"}},
      {"all of them at once",
       {u"UPDATE TM_商品 SET 商品名 = "
        u"'ステンレス製多機能ボールペン替芯セット業務用徳用大容量パック'",
        u"UPDATE T_明細 SET 価格 = 123456789012500, 数量 = 10 WHERE 伝票番号 = 6",
        u"UPDATE TM_取引先 SET 取引先名 = "
        u"'株式会社ヤマダ・インターナショナル・トレーディング東京本社'"},
       {"株式会社ヤマダ・インターナショナル・トレーディング東京本社",
        "ステンレス製多機能ボールペン替芯セット業務用徳用大容量パック", "123,456,789,012.5"}},
  };
  int n = 0;
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = dir + "/case" + std::to_string(++n) + ".db";
    std::filesystem::remove(db);
    ASSERT_EQ(Run(db, "init --demo --invoices").exitCode, 0);
    {
      platform::TDbConnection connection;
      connection.SetConnectionString(platform::Utf8ToUtf16(db));
      connection.Open();
      for (const std::u16string& sql : c.sql) connection.ExecSQL(sql);
    }
    for (const bool invoice : {true, false}) {
      SCOPED_TRACE(invoice ? "invoice" : "slip");
      const Cells& cells = invoice ? kInvoice : kSlip;
      const std::string pdf =
          dir + "/case" + std::to_string(n) + (invoice ? "_invoice.pdf" : "_slip.pdf");
      auto r = Run(db, std::string("export --slip 6 ") + (invoice ? "--layout invoice " : "") +
                           "--output " + test::Quote(pdf));
      ASSERT_EQ(r.exitCode, 0) << r.output;
      // Nothing lost: every text is there, whole, in the order it reads.
      const std::string raw = test::Run("pdftotext -raw " + test::Quote(pdf) + " -").output;
      std::size_t from = 0;
      for (const std::string& text : c.texts) {
        const std::size_t at = Compact(raw).find(Compact(text), from);
        EXPECT_NE(at, std::string::npos) << text << "\n" << raw;
        if (at != std::string::npos) from = at;
      }
      // A katakana word is never broken across lines.
      for (const char* word : {"マーキルビル", "グランドセントラルタワーアネックス"}) {
        if (Compact(raw).find(word) != std::string::npos) {
          EXPECT_NE(raw.find(word), std::string::npos) << word << " is broken:\n" << raw;
        }
      }
      const std::vector<Glyph> glyphs = Glyphs(pdf);
      ASSERT_GT(glyphs.size(), 50u);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
          const Glyph& h = glyphs[j];
          const double w = std::min(g.x1, h.x1) - std::max(g.x0, h.x0);
          const double t = std::min(g.bottom, h.bottom) - std::max(g.top, h.top);
          EXPECT_FALSE(w > 0.3 && t > 0.3)
              << g.c << " at " << g.x0 << "," << g.top << " overprints " << h.c << " at " << h.x0
              << "," << h.top;
        }
        const double middle = (g.top + g.bottom) / 2;
        if (middle > cells.gridTop && middle < cells.gridBottom) {
          for (double rule : cells.rules) {
            EXPECT_FALSE(g.x0 < rule - 0.3 && g.x1 > rule + 0.3)
                << g.c << " at " << g.x0 << "," << g.top << " crosses the rule at " << rule;
          }
        }
        if (middle > cells.nameTop && middle < cells.nameBottom) {
          EXPECT_LE(g.x1, cells.nameRight + 0.3) << g.c << " at " << g.x0 << " past the name's end";
        }
      }
    }
  }
}

}  // namespace
}  // namespace marquill::app
