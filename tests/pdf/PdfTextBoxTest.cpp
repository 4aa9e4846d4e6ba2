// The text box: line breaking by the Japanese rules with katakana words kept
// whole, what did not fit, and the textbox example's lines as poppler
// (pdftotext) and MuPDF (mutool) read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PdfTestUtil.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfTextBox.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {
namespace {

namespace mt = marquill::test;
using mt::Quote;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// ASCII half as wide as everything else.
float TestWidth(std::u16string_view unit) {
  return unit[0] < 0x80 ? 5.0f : 10.0f;
}

struct BreakCase {
  const char* name;
  std::u16string text;
  float width;
  std::vector<std::string> lines;
  std::vector<bool> endsParagraph;
};

TEST(BreakTextLines, KeepKatakanaWordsAndTheJapaneseRules) {
  const std::vector<BreakCase> cases = {
      {"a katakana word goes down whole", u"あいコーヒー", 50, {"あい", "コーヒー"}, {false, true}},
      {"a katakana word longer than a line breaks inside",
       u"カスタマーサービス",
       50,
       {"カスタマー", "サービス"},
       {false, true}},
      {"and never before ー or a small kana",
       u"コンピューター",
       40,
       {"コン", "ピュー", "ター"},
       {false, false, true}},
      {"the middle dot is no part of a word",
       u"マルク・メンバー",
       50,
       {"マルク・", "メンバー"},
       {false, true}},
      {"no line starts with a closing bracket", u"あいうえお」か", 50, {"あいうえ", "お」か"}, {}},
      {"no line ends with an opening bracket", u"あいうえ「お」", 50, {"あいうえ", "「お」"}, {}},
      {"a full stop hangs and ends the paragraph", u"あいうえお。", 50, {"あいうえお。"}, {true}},
      {"Latin words stay whole", u"hello world foo", 60, {"hello world", "foo"}, {false, true}},
      {"a line feed ends a paragraph", u"ab\ncd", 100, {"ab", "cd"}, {true, true}},
  };
  for (const BreakCase& c : cases) {
    std::vector<std::string> lines;
    std::vector<bool> ends;
    for (const TPdfTextLine& line : BreakTextLines(c.text, c.width, TestWidth)) {
      lines.push_back(Utf16ToUtf8(std::u16string_view(c.text).substr(line.Start, line.Length)));
      ends.push_back(line.EndsParagraph);
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    if (!c.endsParagraph.empty()) {
      EXPECT_EQ(ends, c.endsParagraph) << c.name;
    }
  }
  // Without the katakana rule a word breaks where kana would.
  TPdfLineBreakRules loose;
  loose.KeepKatakanaRuns = false;
  const auto lines = BreakTextLines(u"あいコーヒー", 50, TestWidth, loose);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Length, 4u);  // あいコー
}

struct FitCase {
  const char* name;
  float bottom;
  bool alwaysFirstLine;
  std::size_t lines;
  std::string remaining;
};

TEST(TextBox, SaysWhatDidNotFit) {
  TPdfDoc doc;
  doc.NewMeasuringDocument();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont("Gothic", 10);  // 10 points per character
  // Three lines of five characters, 12 points apart; a line fits when its
  // top is 10 points above the bottom (tops at 100, 88, 76).
  const std::u16string text = u"あいうえおかきくけこさしすせそ";
  const std::vector<FitCase> cases = {
      {"all three fit", 66, false, 3, ""},
      {"two fit", 70, false, 2, "さしすせそ"},
      {"none fits", 95, false, 0, "あいうえおかきくけこさしすせそ"},
      {"the first line whatever the height", 95, true, 1, "かきくけこさしすせそ"},
  };
  for (const FitCase& c : cases) {
    TPdfTextBoxOptions options;
    options.AlwaysFirstLine = c.alwaysFirstLine;
    const TPdfTextBoxResult result =
        MeasureTextBox(canvas, MakePdfRect(0, 100, 50, c.bottom), text, options);
    EXPECT_EQ(result.Lines.size(), c.lines) << c.name;
    EXPECT_EQ(Utf16ToUtf8(result.Remaining), c.remaining) << c.name;
    EXPECT_EQ(result.FittedLength + result.Remaining.size(), text.size()) << c.name;
    EXPECT_EQ(result.AllFitted(), c.remaining.empty()) << c.name;
    EXPECT_FLOAT_EQ(result.Height, 12.0f * static_cast<float>(c.lines)) << c.name;
  }
  EXPECT_NE(MessageOf<EPdfInvalidValue>([&] {
              MeasureTextBox(canvas, MakePdfRect(0, NAN, 50, 0), text);
            }).find("TextBox"),
            std::string::npos);
}

// The example's lines, as a reader extracts them, without blank lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, std::regex("\\s+"), " ");
    line = std::regex_replace(line, std::regex("^ | $|\f"), "");
    // MuPDF says on stdout that it draws without colour management.
    if (!line.empty() && line.rfind("warning:", 0) != 0) lines.push_back(line);
  }
  return lines;
}

const std::string kJapanese =
    "本日はご来店いただき、誠にありがとうございました。当店のポイントカード「マルクイル・"
    "メンバーズ」は、お会計の際にご提示ください。コーヒー一杯ごとにスタンプを一つ押します"
    "（お一人様一日三個まで）。ご不明な点はカスタマーサービスまでお問い合わせください。";

bool IsKatakana(char16_t c) {
  return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC;
}

class TextBoxExample : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        mt::OutputDir("TextBoxExample." +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    file = dir + "/textbox.pdf";
    auto run = mt::Run(Quote(MARQUILL_TEXTBOX_EXAMPLE) + " " + Quote(file));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("first box: 5 lines, second box: 3 lines, left over: 0"),
              std::string::npos)
        << run.output;
  }
  std::string dir;
  std::string file;
};

TEST_F(TextBoxExample, PopplerAndMuPdfReadTheSameLinesByTheRules) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("mutool");
  auto poppler = mt::Run("pdftotext -raw " + Quote(file) + " - 2>&1");
  ASSERT_EQ(poppler.exitCode, 0) << poppler.output;
  auto mupdf = mt::Run("mutool draw -q -F txt -o - " + Quote(file) + " 2>/dev/null");
  ASSERT_EQ(mupdf.exitCode, 0) << mupdf.output;
  const std::vector<std::string> lines = Lines(poppler.output);
  EXPECT_EQ(Lines(mupdf.output), lines);
  ASSERT_EQ(lines.size(), 22u) << poppler.output;

  // The Latin paragraph: eight lines over two boxes, no word cut, nothing lost.
  std::string latin;
  for (int k = 0; k < 8; ++k) latin += (k > 0 ? " " : "") + lines[k];
  EXPECT_EQ(latin,
            "Marquill lays out a paragraph in a box of its own: it measures every word in the "
            "font it draws with, breaks the lines between words and never inside one, and "
            "spreads each wrapped line to the full width of the box when the box is justified. "
            "Whatever does not fit is handed back to the caller, which may continue it in the "
            "next box, as this second column shows.");

  // The Japanese paragraph: ten lines, whole, by the rules.
  std::string japanese;
  for (int k = 8; k < 18; ++k) {
    const std::u16string line = Utf8ToUtf16(lines[k]);
    japanese += lines[k];
    EXPECT_FALSE(IsNoLineStartChar(line.front())) << lines[k];
    EXPECT_FALSE(IsNoLineEndChar(line.back())) << lines[k];
    if (k > 8) {
      const std::u16string before = Utf8ToUtf16(lines[k - 1]);
      EXPECT_FALSE(IsKatakana(before.back()) && IsKatakana(line.front()))
          << lines[k - 1] << " / " << lines[k];
    }
  }
  EXPECT_EQ(japanese, kJapanese);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 18, lines.end()),
      (std::vector<std::string>{"Centred lines", "under each other", "Right-aligned", "lines"}));
}

TEST_F(TextBoxExample, JustifiedLinesReachTheRightEdge) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  auto run = mt::Run("pdftotext -bbox-layout " + Quote(file) + " - 2>&1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Each <line> with its extent: left, top (from the page's top), right.
  const std::regex lineRe("<line xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"");
  struct Extent {
    double left, top, right;
  };
  std::vector<Extent> left, right;  // the page's two columns, top down
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), lineRe);
       it != std::sregex_iterator(); ++it) {
    const Extent e{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])};
    (e.left < 300 ? left : right).push_back(e);
  }
  auto byTop = [](const Extent& a, const Extent& b) { return a.top < b.top; };
  std::sort(left.begin(), left.end(), byTop);
  std::sort(right.begin(), right.end(), byTop);
  ASSERT_EQ(left.size(), 15u) << run.output;  // five Latin lines, ten Japanese
  ASSERT_EQ(right.size(), 7u) << run.output;  // three Latin, two centred, two right-aligned
  // Both boxes' wrapped lines end at their right edge (292 and 536); the
  // paragraph's last line ("second column shows.") does not.
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(left[k].right, 292, 1.0) << "line " << k;
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(right[k].right, 536, 1.0) << "line " << k + 5;
  EXPECT_LT(right[2].right, 536 - 40);
  // The Japanese lines start at the box's left, 18 points apart.
  for (int k = 6; k < 15; ++k) EXPECT_NEAR(left[k].top - left[k - 1].top, 18, 0.01) << k;
  // Centred within 316..536, right-aligned at 536.
  for (int k = 3; k < 5; ++k) EXPECT_NEAR((right[k].left + right[k].right) / 2, 426, 1.5) << k;
  for (int k = 5; k < 7; ++k) EXPECT_NEAR(right[k].right, 536, 1.0) << k;
}

}  // namespace
}  // namespace marquill::pdf::test
