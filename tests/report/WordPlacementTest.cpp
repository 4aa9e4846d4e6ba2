// Tests that a printed report places every word where its layout says (pdftotext).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "marquill/platform/Text.h"
#include "report/SampleLayout.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

struct Word {
  double xMin, yMin;
};

// Words of every page as pdftotext -bbox places them (points, y down).
std::vector<std::multimap<std::string, Word>> WordsOf(const std::string& pdf) {
  auto run = marquill::test::Run("pdftotext -bbox " + marquill::test::Quote(pdf) + " -");
  std::vector<std::multimap<std::string, Word>> pages;
  std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  std::size_t at = 0;
  while ((at = run.output.find("<page ", at)) != std::string::npos) {
    std::size_t end = run.output.find("</page>", at);
    std::string body = run.output.substr(at, end - at);
    std::multimap<std::string, Word> words;
    for (std::sregex_iterator it(body.begin(), body.end(), word), stop; it != stop; ++it) {
      words.emplace((*it)[3], Word{std::stod((*it)[1]), std::stod((*it)[2])});
    }
    pages.push_back(std::move(words));
    at = end;
  }
  return pages;
}

TEST(GoldenReport, ThreePagesPlaceEveryWordWhereTheLayoutSays) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  platform::TForm form;
  test::SampleLayout s = test::BuildSampleLayout(form);
  std::string dir = marquill::test::OutputDir("GoldenReport");
  s.report->SetFileName(dir + "/golden.pdf");
  int row = 0;
  s.grid->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t, TRect) {
    ++row;
    s.rowLabel->SetCaption(row <= 25 ? u"Row" + platform::AsciiToUtf16(std::to_string(row)) : u"");
    s.amount->SetCaption(row <= 25 ? platform::AsciiToUtf16(std::to_string(row * 100)) : u"");
  };
  s.report->BeginDoc();
  for (int p = 1; p <= 3; ++p) {
    s.pageNo->SetCaption(platform::AsciiToUtf16(std::to_string(p)));
    s.report->Print(*s.page);
  }
  s.report->EndDoc();
  std::string path = dir + "/golden.pdf";
  auto check = marquill::test::Run("qpdf --check " + marquill::test::Quote(path));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_TRUE(marquill::test::CheckPdfStructure(marquill::test::ReadFile(path)).empty());

  auto pages = WordsOf(path);
  ASSERT_EQ(pages.size(), 3u);
  auto expectAt = [&](int pageIndex, const std::string& text, double x, double top) {
    auto range = pages[pageIndex].equal_range(text);
    ASSERT_NE(range.first, range.second) << text << " on page " << pageIndex + 1;
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
      if (std::fabs(it->second.xMin - x) <= 1 && std::fabs(it->second.yMin - top) <= 1)
        found = true;
    }
    EXPECT_TRUE(found) << text << " expected at " << x << "," << top << ", got "
                       << range.first->second.xMin << "," << range.first->second.yMin;
  };
  // Left label: at its left edge; its glyph tops lie at the label's top.
  // Four full-width characters and a blank at 16 points come before "Sales".
  expectAt(0, "Sales", 50 + 4 * 16 + 8, 36);
  // Times' glyphs reach 0.683 of the size above the baseline (96 + 0.85 x 12).
  expectAt(0, "Times", 340, 96 + 0.85 * 12 - 0.683 * 12);
  // Row 1 of page 1 is the grid's first cell at (40, 150); label (11, 24).
  expectAt(0, "Row1", 51, 174);
  expectAt(0, "Row10", 51, 174 + 9 * 60);
  expectAt(1, "Row11", 51, 174);
  expectAt(2, "Row25", 51, 174 + 4 * 60);
  // Right-aligned amounts end at the label's right edge: 2500 is 4 x 6 points wide.
  expectAt(2, "2500", 40 + 400 + 100 - 24, 174 + 4 * 60);
  // The centred page number: 100 wide at 240, one digit 6 points wide.
  for (int p = 0; p < 3; ++p) expectAt(p, std::to_string(p + 1), 240 + 47, 810);
  EXPECT_EQ(pages[2].count("Row26"), 0u);
}

}  // namespace
}  // namespace marquill::report
