#include <gtest/gtest.h>

#include "report/ReportFixture.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

using test::ReportTest;

// Captions far wider than the page run past its edge (nothing wraps or is
// cut) and still give a sound file.
TEST_F(ReportTest, VeryLongCaptionsPrintAndGiveAValidFile) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto& panel = Panel(40, 16, 529, 185);
  auto& label = Item<TPRLabel>(panel, 10, 21, 193, 21);
  auto& right = Item<TPRLabel>(panel, 10, 60, 193, 21);
  right.SetAlignment(platform::taRightJustify);
  std::string dir = marquill::test::OutputDir("LongCaptions");
  for (int length : {10000, 100000}) {
    std::u16string caption;
    caption.reserve(static_cast<std::size_t>(length));
    const std::u16string pattern = u"伝票ABC (x\\y) ｱ";
    while (caption.size() < static_cast<std::size_t>(length)) caption += pattern;
    caption.resize(static_cast<std::size_t>(length));
    label.SetCaption(caption);
    right.SetCaption(caption);
    std::string path = dir + "/long" + std::to_string(length) + ".pdf";
    report.SetFileName(path);
    report.BeginDoc();
    report.Print(page);
    report.EndDoc();
    std::string file = marquill::test::ReadFile(path);
    EXPECT_TRUE(marquill::test::CheckPdfStructure(file).empty()) << length;
    // Four hex digits per code unit, the whole caption in one string.
    EXPECT_GT(file.size(), static_cast<std::size_t>(length) * 8);
    auto check = marquill::test::Run("qpdf --check " + marquill::test::Quote(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  }
}

}  // namespace
}  // namespace marquill::report
