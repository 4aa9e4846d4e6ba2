// Captions far longer than a label: 10,000 and 100,000 characters print as
// one line that runs past the page (nothing is cut or wrapped), and the file
// stays sound for the real tools.
#include <gtest/gtest.h>

#include <string>

#include "report/ReportFixture.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

using test::ReportTest;

struct LongCase {
  const char* name;
  std::size_t length;
  TPRFontName font;
  TAlignment alignment;
  bool justified;
};

// A caption of `length` code units: kana, kanji, Latin, digits and a
// character outside the Basic Multilingual Plane, repeated.
std::u16string LongCaption(std::size_t length) {
  const std::u16string piece = u"伝票ﾃﾞﾝﾋﾟｮｳ Slip-123 (\\) \U0001F4C4 ";
  std::u16string text;
  text.reserve(length + piece.size());
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

TEST_F(ReportTest, CaptionsOfTenAndAHundredThousandCharactersGiveASoundFile) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const LongCase cases[] = {
      {"10,000 left in Gothic", 10000, fnGothic, platform::taLeftJustify, false},
      {"100,000 left in Gothic", 100000, fnGothic, platform::taLeftJustify, false},
      {"100,000 right in PGothic", 100000, fnPGothic, platform::taRightJustify, false},
      {"100,000 centred in Times", 100000, fnTimesRoman, platform::taCenter, false},
      {"100,000 justified in Mincyo", 100000, fnMincyo, platform::taLeftJustify, true},
  };
  auto& panel = Panel(40, 100, 500, 60);
  auto& label = Item<TPRLabel>(panel, 10, 10, 300, 20);
  const std::string dir = marquill::test::OutputDir("LongCaption");
  const std::string path = dir + "/long.pdf";
  report.SetFileName(path);
  report.BeginDoc();
  for (const LongCase& c : cases) {
    label.SetFontName(c.font);
    label.SetAlignment(c.alignment);
    label.SetAlignJustified(c.justified);
    label.SetCaption(LongCaption(c.length));
    ASSERT_NO_THROW(report.Print(page)) << c.name;
    // The whole caption is in the page, in one text object: two or four
    // hexadecimal digits per code unit (the composite fonts show a pair's
    // second half as nothing).
    const std::string_view content = report.Doc()->Canvas().Contents()->Bytes().View();
    EXPECT_EQ(content.find("BT\n"), content.rfind("BT\n")) << c.name;
    EXPECT_GT(content.size(), c.length * (c.font == fnTimesRoman ? 2 : 3)) << c.name;
  }
  report.EndDoc();

  const std::string bytes = marquill::test::ReadFile(path);
  for (const std::string& problem : marquill::test::CheckPdfStructure(bytes)) {
    ADD_FAILURE() << problem;
  }
  auto check = marquill::test::Run("qpdf --check " + marquill::test::Quote(path));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  auto render = marquill::test::Run("pdftoppm -r 20 -png " + marquill::test::Quote(path) + " " +
                                    marquill::test::Quote(dir + "/page"));
  EXPECT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(render.output.find("Error"), std::string::npos) << render.output;
  // The left-aligned text starts at the label; its beginning reads back.
  auto text = marquill::test::Run("pdftotext -f 1 -l 1 " + marquill::test::Quote(path) + " -");
  EXPECT_NE(text.output.find("伝票"), std::string::npos) << text.output.substr(0, 200);
  EXPECT_NE(text.output.find("ﾃﾞﾝﾋﾟｮｳ"), std::string::npos) << text.output.substr(0, 200);
}

}  // namespace
}  // namespace marquill::report
