// Embedded font subsets: measuring, codes, the objects written, and font
// files that cannot be used.
#include "marquill/pdf/PdfEmbeddedFont.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "PdfReaderSupport.h"
#include "PdfTestUtil.h"

namespace marquill::pdf::test {
namespace {

using marquill::test::OutputDir;
using marquill::test::Quote;

constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(PdfEmbeddedFont, FilesThatCannotBeUsedAreRefusedByName) {
  const std::string dir = OutputDir("PdfEmbeddedFont.Refused");
  marquill::test::WriteFile(dir + "/text.ttf", "this is no font\n");
  marquill::test::WriteFile(dir + "/empty.otf", "");
  ASSERT_EQ(mkfifo((dir + "/fifo.ttf").c_str(), 0600), 0);
  struct Case {
    const char* Name;
    std::string Path;
    const char* Why;
  };
  const Case cases[] = {
      {"missing", dir + "/none.ttf", "no such file"},
      {"folder", dir, "not a regular file"},
      {"fifo", dir + "/fifo.ttf", "not a regular file"},
      {"text", dir + "/text.ttf", "not a TrueType or OpenType font"},
      {"empty", dir + "/empty.otf", "it is empty"},
  };
  for (const Case& c : cases) {
    TPdfDoc doc;
    const std::string message =
        MessageOf<EPdfFontFileError>([&] { doc.RegisterFontFile(u"Mine", c.Path); });
    EXPECT_NE(message.find("\"" + c.Path + "\""), std::string::npos) << c.Name << ": " << message;
    EXPECT_NE(message.find(c.Why), std::string::npos) << c.Name << ": " << message;
  }
}

// The canvas measures with the embedded font's own advances, as the reader
// places the glyphs by the "W" array made from them.
TEST(PdfEmbeddedFont, MeasuresWithTheFontsAdvances) {
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(u"Gothic", 10);
  ASSERT_NE(dynamic_cast<TPdfEmbeddedFont*>(canvas.Attribute().Font()), nullptr);
  // IPA Gothic is fixed pitch: half and full width as the named face was.
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"A"), 5);
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"あ"), 10);
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"ｱ 1"), 15);
  // A pair is one character: the first unit has its advance, the second none.
  TPdfFont& font = *canvas.Attribute().Font();
  const std::u16string pair = u"\U0002000B";
  EXPECT_EQ(font.GetCharWidth(pair, 2), 0);

  canvas.SetFont(u"PGothic", 10);
  auto file = TPdfFontFile::Load(kIpaPGothic);
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"iW"),
                  static_cast<float>(file->WidthOfUnit(u'i') + file->WidthOfUnit(u'W')) / 100);
  EXPECT_LT(file->WidthOfUnit(u'i'), file->WidthOfUnit(u'W'));
}

TEST(PdfEmbeddedFont, TheDefaultProfileKeepsTheNamedFaces) {
  TPdfDoc doc;
  doc.NewDocument();
  EXPECT_EQ(dynamic_cast<TPdfEmbeddedFont*>(&doc.GetFont(u"Gothic")), nullptr);
  EXPECT_EQ(dynamic_cast<TPdfEmbeddedFont*>(&doc.GetFont(u"Arial")), nullptr);
}

// A registered file draws its name; what it has no glyph for is drawn as
// .notdef, listed, and still extracts as the character drawn.
TEST(PdfEmbeddedFont, RegisteredFileMissingCharactersListedAndExtracted) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const std::string file = OutputDir("PdfEmbeddedFont.Registered") + "/dejavu.pdf";
  TPdfEmbeddedFont* font = nullptr;
  {
    TPdfDoc doc;
    doc.RegisterFontFile(u"Deja", kDejaVu);
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont(u"Deja", 12);
    font = dynamic_cast<TPdfEmbeddedFont*>(canvas.Attribute().Font());
    ASSERT_NE(font, nullptr);
    canvas.BeginText();
    canvas.MoveTextPosition(40, 700);
    canvas.ShowText(u"Straße あ€ い あ");
    canvas.EndText();
    EXPECT_EQ(font->MissingCharacters(), (std::vector<char32_t>{U'あ', U'い'}));
    platform::TFileStream out(file);
    doc.SaveToStream(out);
  }
  const auto fonts = marquill::test::Run("pdffonts " + Quote(file));
  EXPECT_TRUE(std::regex_search(
      fonts.output, std::regex("[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes")))
      << fonts.output;
  EXPECT_EQ(Lines(marquill::test::Run("pdftotext -enc UTF-8 " + Quote(file) + " -").output),
            std::vector<std::string>{"Straße あ€ い あ"});
  EXPECT_EQ(marquill::test::Run("qpdf --check " + Quote(file)).exitCode, 0);
}

// Only the glyphs drawn are in the file: a subset of a few characters of
// the 6 MB IPA Gothic is a few kilobytes.
TEST(PdfEmbeddedFont, TheSubsetHoldsOnlyTheGlyphsDrawn) {
  const std::string file = OutputDir("PdfEmbeddedFont.Subset") + "/small.pdf";
  WriteLinesDocument(file, opModern, {{{u"Gothic", u"伝票番号 ABC 123"}}});
  const auto size = marquill::test::ReadFile(file).size();
  EXPECT_LT(size, 20000u);
  auto whole = TPdfFontFile::Load(kIpaGothic);
  EXPECT_FALSE(whole->IsCff());
}

// Saving again writes the fonts' streams anew in the same objects: the
// second file is as sound and no larger than the first.
TEST(PdfEmbeddedFont, ADocumentSavedTwiceWritesItsFontsOnce) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string dir = OutputDir("PdfEmbeddedFont.SavedTwice");
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(u"Gothic", 12);
  canvas.BeginText();
  canvas.MoveTextPosition(40, 700);
  canvas.ShowText(u"伝票 1");
  canvas.EndText();
  for (const char* name : {"/first.pdf", "/second.pdf"}) {
    platform::TFileStream out(dir + name);
    doc.SaveToStream(out);
  }
  const auto first = marquill::test::ReadFile(dir + "/first.pdf");
  const auto second = marquill::test::ReadFile(dir + "/second.pdf");
  EXPECT_EQ(second.size(), first.size());
  const auto check = marquill::test::Run("qpdf --check " + Quote(dir + "/second.pdf"));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(
      Lines(
          marquill::test::Run("pdftotext -enc UTF-8 " + Quote(dir + "/second.pdf") + " -").output),
      std::vector<std::string>{"伝票 1"});
}

}  // namespace
}  // namespace marquill::pdf::test
