// Japanese text through the whole writer: a document showing one line in
// each of the sixteen faces, checked with the real PDF tools.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfJpFonts.h"
#include "marquill/platform/Text.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using marquill::test::Quote;

// Hiragana, katakana, kanji, full-width letters and digits, half-width
// katakana, a character beyond the BMP (a surrogate pair), ASCII and a
// backslash.
const std::u16string kText = u"ひらがなカタカナ漢字ＡＢＣ１２３ｶﾀｶﾅ\U00020B9Fabc\\100";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line != "\f") lines.push_back(line);
  }
  return lines;
}

class JpDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TPdfDoc doc;
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    float top = 820;
    for (std::u16string_view name : JapaneseFontNames) {
      canvas.SetFont(name, 14);
      canvas.TextRect(MakePdfRect(40, top, 560, top - 30), kText, taLeftJustify, false);
      top -= 48;
    }
    platform::TMemoryStream s;
    doc.SaveToStream(s);
    file_ = new std::string(s.View());
    dir_ = new std::string;
    path_ = new std::string;
  }
  // A folder per test: ctest runs the tests of this suite in parallel processes.
  void SetUp() override {
    *dir_ =
        marquill::test::OutputDir(std::string("JpDocument_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    *path_ = *dir_ + "/sixteen_faces.pdf";
    marquill::test::WriteFile(*path_, *file_);
  }
  static void TearDownTestSuite() {
    delete file_;
    delete dir_;
    delete path_;
  }
  static std::string* file_;
  static std::string* dir_;
  static std::string* path_;
};

std::string* JpDocument::file_ = nullptr;
std::string* JpDocument::dir_ = nullptr;
std::string* JpDocument::path_ = nullptr;

TEST_F(JpDocument, IsSoundAndShowsEachCharacterAsOneCodeInTheFont) {
  EXPECT_TRUE(marquill::test::CheckPdfStructure(*file_).empty());
  // Sixteen fonts besides the page-start Arial, F1 to F16, in face order.
  EXPECT_NE(file_->find("/F16 14 Tf\n"), std::string::npos);
  // The backslash goes out as the yen sign, the surrogate pair as one geta
  // mark: nothing outside the UCS-2 code space reaches the string.
  const std::string shown =
      "<30723089304C306A30AB30BF30AB30CA6F225B57FF21FF22FF23FF11FF12FF13FF76FF80FF76FF85"
      "301300610062006300A5003100300030> Tj\n";
  std::size_t count = 0;
  for (std::size_t at = file_->find(shown); at != std::string::npos;
       at = file_->find(shown, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 16u);
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = marquill::test::Run("qpdf --check " + Quote(*path_));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

TEST_F(JpDocument, ListsSixteenCompositeFontsNoneEmbedded) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  auto fonts = marquill::test::Run("pdffonts " + Quote(*path_));
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  std::vector<std::string> names;
  for (const std::string& line : Lines(fonts.output)) {
    if (line.find("CID TrueType") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string name, cid, trueType, encoding, embedded;
    fields >> name >> cid >> trueType >> encoding >> embedded;
    EXPECT_EQ(embedded, "no") << line;
    const bool proportional = name.rfind("MS-P", 0) == 0;
    EXPECT_EQ(encoding, proportional ? "UniJIS-UCS2-H" : "UniJIS-UCS2-HW-H") << line;
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), 16u) << fonts.output;
  EXPECT_EQ(names[0], "MS-Gothic");
  EXPECT_EQ(names[15], "MS-PMincyo,BoldItalic");
  EXPECT_EQ(fonts.output.find(" yes "), std::string::npos) << fonts.output;
}

TEST_F(JpDocument, TextComesBackWithTheYenSign) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  auto text = marquill::test::Run("pdftotext -enc UTF-8 " + Quote(*path_) + " -");
  ASSERT_EQ(text.exitCode, 0) << text.output;
  const std::string expected = "ひらがなカタカナ漢字ＡＢＣ１２３ｶﾀｶﾅ〓abc¥100";
  const std::vector<std::string> lines = Lines(text.output);
  ASSERT_EQ(lines.size(), 16u) << text.output;
  for (const std::string& line : lines) EXPECT_EQ(line, expected);
}

TEST_F(JpDocument, RendersWithTheViewersJapaneseFont) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  // poppler names the substitute it could not find; with a Japanese font
  // installed (fonts-ipafont-gothic) it finds one for every face.
  auto render = marquill::test::Run("pdftoppm -r 100 -png -singlefile " + Quote(*path_) + " " +
                                    Quote(*dir_ + "/sixteen_faces"));
  EXPECT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(render.output.find("font"), std::string::npos) << render.output;
  EXPECT_GT(marquill::test::ReadFile(*dir_ + "/sixteen_faces.png").size(), 10000u);
}

TEST(JpCanvas, MeasuresHalfAndFullWidths) {
  TPdfDoc doc;
  doc.NewMeasuringDocument();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(u"Gothic", 10);
  // 16 full-width, 4 half-width katakana, the pair (1000 + 0), 3 + 4 ASCII.
  EXPECT_FLOAT_EQ(canvas.TextWidth(kText), 225);
  canvas.SetFont(u"PGothic", 10);
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"Aあ"), 15.74f);  // 633 + 941
}

}  // namespace
}  // namespace marquill::pdf
