// What the design view shows of an item stands where the printed page has it: every
// character's origin and every box edge within a pixel, read from the PDF by MuPDF and from
// the design view's drawing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "marquill/platform/RecordingSurface.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReportItems.h"
#include "report/ReportFixture.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

using platform::TSurfaceOp;

struct Glyph {
  double x;
  double y;  // the top of the text's line
  std::string c;
};

// A character as MuPDF's XML writes it: itself, a character reference or an entity.
std::string XmlChar(const std::string& text) {
  if (text.rfind("&#x", 0) == 0) {
    const auto code = static_cast<char32_t>(std::stoul(text.substr(3), nullptr, 16));
    std::u16string unit;
    if (code >= 0x10000) {
      unit += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      unit += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit += static_cast<char16_t>(code);
    }
    return platform::Utf16ToUtf8(unit);
  }
  if (text == "&amp;") return "&";
  if (text == "&lt;") return "<";
  if (text == "&gt;") return ">";
  if (text == "&quot;") return "\"";
  if (text == "&apos;") return "'";
  return text;
}

// The characters of page 1 as MuPDF places them (points, y down), the baseline taken back
// to the top of the line the way the page puts it under the item's top.
std::vector<Glyph> PrintedGlyphs(const std::string& pdf, float fontSize) {
  auto run =
      marquill::test::Run("mutool draw -q -F stext -o - " + marquill::test::Quote(pdf) + " 1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<Glyph> glyphs;
  std::regex ch(R"re(<char [^>]*\bx="([-0-9.]+)" y="([-0-9.]+)"[^>]*\bc="([^"]*)")re");
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), ch), stop; it != stop; ++it) {
    const std::string c = XmlChar((*it)[3]);
    if (c == " ") continue;
    glyphs.push_back({std::stod((*it)[1]), std::stod((*it)[2]) - 0.85 * fontSize, c});
  }
  return glyphs;
}

// The characters the design view draws, one TextOut each or a line at a time (then the
// line's first character is placed, the rest follow in the screen font), in page
// coordinates.
std::vector<Glyph> PaintedGlyphs(const platform::TRecordingSurface& surface) {
  std::vector<Glyph> glyphs;
  for (const TSurfaceOp& op : surface.Ops()) {
    if (op.Kind != TSurfaceOp::soText || op.Text.empty() || op.Text == u" ") continue;
    glyphs.push_back({static_cast<double>(op.Rect.Left), static_cast<double>(op.Rect.Top),
                      platform::Utf16ToUtf8(op.Text)});
  }
  return glyphs;
}

struct LabelCase {
  const char* name;
  TAlignment alignment;
  bool justified;
  float charSpace;
  TPRFontName font;
  const char16_t* caption;
};

class PrintPaintAgree : public test::ReportTest {
 protected:
  // Prints the page alone into a file of this test's folder and gives its path.
  std::string PrintToFile(const std::string& name) {
    const std::string path = FDir + "/" + name + ".pdf";
    report.SetFileName(path);
    report.BeginDoc();
    report.Print(page);
    report.EndDoc();
    return path;
  }
  // A folder of its own: the tests of this suite run side by side.
  const std::string FDir =
      marquill::test::OutputDir(std::string("PrintPaintAgree-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Paints the panel as the design view does, at its place on the page.
  static platform::TRecordingSurface PaintItem(TPRLayoutPanel& panel, TPRItem& item) {
    platform::TRecordingSurface surface;
    surface.SetOrigin({panel.Left() + item.Left(), panel.Top() + item.Top()});
    item.Paint(surface);
    return surface;
  }
};

TEST_F(PrintPaintAgree, EveryLabelCharacterStartsWithinAPixelOfItsPrintedOrigin) {
  MARQUILL_REQUIRE_TOOL("mutool");
  const LabelCase cases[] = {
      {"left", platform::taLeftJustify, false, 0, fnArial, u"Invoice No. 2027"},
      {"right", platform::taRightJustify, false, 0, fnArial, u"Total 12,345"},
      {"centre", platform::taCenter, false, 0, fnTimesRoman, u"Centred title"},
      {"char space", platform::taLeftJustify, false, 2.5f, fnFixedWidth, u"SPACED OUT"},
      {"japanese right", platform::taRightJustify, false, 0, fnGothic, u"株式会社山田商事"},
      {"proportional japanese", platform::taCenter, false, 1, fnPMincyo, u"ご請求金額（税込）"},
      {"justified", platform::taLeftJustify, true, 0, fnMincyo, u"請求書"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPRLayoutPanel& panel = Panel(40, 100, 500, 60);
    auto& label = Item<TPRLabel>(panel, 17, 11, 300, 20);
    label.SetFontName(c.font);
    label.SetFontSize(12);
    label.SetAlignment(c.alignment);
    label.SetAlignJustified(c.justified);
    label.SetCharSpace(c.charSpace);
    label.SetCaption(c.caption);
    const std::vector<Glyph> printed = PrintedGlyphs(PrintToFile(c.name), 12);
    const std::vector<Glyph> painted = PaintedGlyphs(PaintItem(panel, label));
    ASSERT_EQ(printed.size(), painted.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
      SCOPED_TRACE(printed[i].c);
      EXPECT_EQ(printed[i].c, painted[i].c);
      EXPECT_NEAR(printed[i].x, painted[i].x, 1.0);
      EXPECT_NEAR(printed[i].y, painted[i].y, 1.0);
    }
    panel.SetParent(nullptr);  // off the page: the next case prints alone
  }
}

TEST_F(PrintPaintAgree, EveryWrappedLineStartsWithinAPixelOfItsPrintedOrigin) {
  MARQUILL_REQUIRE_TOOL("mutool");
  for (TAlignment alignment :
       {platform::taLeftJustify, platform::taCenter, platform::taRightJustify}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    TPRLayoutPanel& panel = Panel(40, 100, 500, 120);
    auto& wrap = Item<TPRWrapLabel>(panel, 9, 5, 120, 100);
    wrap.SetFontName(fnGothic);
    wrap.SetFontSize(10);
    wrap.SetAlignment(alignment);
    wrap.SetCaption(u"お支払いは月末締め翌月末までに下記口座へお振り込みください。");
    const std::vector<Glyph> printed = PrintedGlyphs(PrintToFile("wrap"), 10);
    const std::vector<Glyph> lines = PaintedGlyphs(PaintItem(panel, wrap));
    ASSERT_GE(lines.size(), 3u);
    // Each painted line's first character is the printed character that starts it.
    std::size_t at = 0;
    for (const Glyph& line : lines) {
      SCOPED_TRACE(line.c);
      const std::u16string text = platform::Utf8ToUtf16(line.c);
      ASSERT_LT(at, printed.size());
      EXPECT_EQ(printed[at].c, platform::Utf16ToUtf8(text.substr(0, 1)));
      EXPECT_NEAR(printed[at].x, line.x, 1.0);
      EXPECT_NEAR(printed[at].y, line.y, 1.0);
      at += text.size();
    }
    EXPECT_EQ(at, printed.size());
    panel.SetParent(nullptr);  // off the page: the next case prints alone
  }
}

// The edges of what a shape strokes: least and greatest x and y of its path.
struct Edges {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  void Take(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// The path points of the printed content (moveto and lineto), turned to y down.
Edges PrintedEdges(const std::string& content, int pageHeight) {
  Edges e;
  std::regex point(R"re(([-0-9.]+) ([-0-9.]+) [ml]\n)re");
  for (std::sregex_iterator it(content.begin(), content.end(), point), stop; it != stop; ++it) {
    e.Take(std::stod((*it)[1]), pageHeight - std::stod((*it)[2]));
  }
  return e;
}

// The design view's strokes: a line's start and its last painted point.
Edges PaintedEdges(const platform::TRecordingSurface& surface) {
  Edges e;
  for (const TSurfaceOp& op : surface.Ops()) {
    if (op.Kind != TSurfaceOp::soLine) continue;
    const int dx = (op.Rect.Right > op.Rect.Left) - (op.Rect.Right < op.Rect.Left);
    const int dy = (op.Rect.Bottom > op.Rect.Top) - (op.Rect.Bottom < op.Rect.Top);
    e.Take(op.Rect.Left, op.Rect.Top);
    e.Take(op.Rect.Right - dx, op.Rect.Bottom - dy);
  }
  return e;
}

TEST_F(PrintPaintAgree, EveryShapesEdgesLieWithinAPixelOfThePrintedOnes) {
  struct ShapeCase {
    const char* name;
    bool line;
    int width;
    int height;
    TPRLineDirection direction;
  };
  const ShapeCase cases[] = {
      {"box", false, 120, 40, prLeftTopToRightBottom},
      {"thin box", false, 120, 1, prLeftTopToRightBottom},
      {"horizontal line", true, 200, 1, prLeftTopToRightBottom},
      {"vertical line", true, 1, 90, prLeftTopToRightBottom},
      {"falling diagonal", true, 80, 50, prLeftTopToRightBottom},
      {"rising diagonal", true, 80, 50, prLeftBottomToRightTop},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPRLayoutPanel& panel = Panel(40, 100, 500, 200);
    TPRShape* shape = nullptr;
    if (c.line) {
      auto& line = Item<TPRLine>(panel, 23, 31, c.width, c.height);
      line.SetLineDirection(c.direction);
      shape = &line;
    } else {
      shape = &Item<TPRRect>(panel, 23, 31, c.width, c.height);
    }
    const Edges printed = PrintedEdges(PrintOnce(), page.Height());
    const Edges painted = PaintedEdges(PaintItem(panel, *shape));
    EXPECT_NEAR(printed.left, painted.left, 1.0);
    EXPECT_NEAR(printed.top, painted.top, 1.0);
    EXPECT_NEAR(printed.right, painted.right, 1.0);
    EXPECT_NEAR(printed.bottom, painted.bottom, 1.0);
    panel.SetParent(nullptr);  // off the page: the next case prints alone
  }
}

}  // namespace
}  // namespace marquill::report
