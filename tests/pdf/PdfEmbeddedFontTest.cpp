// Embedded font subsets: measuring, codes, the objects written, and font
// files that cannot be used.
#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/pdf/PdfProfile.h"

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

// What the profile's face lacks (𠮷 in IPA Gothic, kana in Nimbus Sans) is drawn from the
// Noto CJK face, embedded as a subset of its own, placed where the measuring put it (word
// spacing included) and extracted as itself by every reader; a character no installed face
// has is told to the canvas's observer; a document that needs no fallback holds none.
TEST(PdfEmbeddedFont, ACharacterTheFaceLacksIsDrawnFromTheFallbackFace) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  if (!ModernProfileFallback(u"Gothic")) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  const std::string dir = OutputDir("PdfEmbeddedFont.Fallback");
  const std::u16string lacked = u"\U00010480";  // Osmanya: neither IPA nor Noto CJK has it
  std::vector<char32_t> told;
  float kanaWidth = 0;
  {
    TPdfDoc doc;
    doc.SetOutputProfile(opModern);
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetUnprintableObserver([&](char32_t c, std::u16string_view) { told.push_back(c); });
    canvas.SetFont(u"Arial", 10);
    // Nimbus Sans has no kana: the advance is Noto's full width, not the .notdef's.
    kanaWidth = canvas.TextWidth(u"あ");
    canvas.SetFont(u"Gothic", 10);
    canvas.SetWordSpace(5);
    // The second line as IPA Gothic draws it alone (吉 is as wide as 𠮷).
    float y = 700;
    for (const std::u16string line : {u"㈱𠮷野 A B", u"㈱吉野 A B"}) {
      canvas.BeginText();
      canvas.MoveTextPosition(40, y);
      canvas.ShowText(line);
      canvas.EndText();
      y -= 100;
    }
    canvas.SetWordSpace(0);
    canvas.BeginText();
    canvas.MoveTextPosition(40, 500);
    canvas.ShowText(u"山田" + lacked + u"商事");
    canvas.EndText();
    // PGothic falls back to the same file: one subset serves both.
    canvas.SetFont(u"PGothic", 10);
    canvas.BeginText();
    canvas.MoveTextPosition(40, 400);
    canvas.ShowText(u"𠮷田");
    canvas.EndText();
    platform::TFileStream out(dir + "/fallback.pdf");
    doc.SaveToStream(out);
  }
  EXPECT_FLOAT_EQ(kanaWidth, 10);
  EXPECT_EQ(told, std::vector<char32_t>{U'\U00010480'});
  const std::string file = Quote(dir + "/fallback.pdf");
  const auto fonts = marquill::test::Run("pdffonts " + file).output;
  EXPECT_TRUE(std::regex_search(
      fonts, std::regex("[A-Z]{6}\\+NotoSansCJKjp-Regular +CID Type 0C \\(OT\\) +Identity-H +yes "
                        "yes yes")))
      << fonts;
  EXPECT_EQ(fonts.find("NotoSansCJKjp"), fonts.rfind("NotoSansCJKjp")) << fonts;
  EXPECT_EQ(marquill::test::Run("qpdf --check " + file).exitCode, 0);
  // The reader places A and B of the first line where it places them in the second: the
  // fallback's runs keep the advances and the displacement after each space.
  const std::string boxes = marquill::test::Run("pdftotext -bbox " + file + " -").output;
  for (const char* word : {"A", "B"}) {
    std::vector<std::string> xs;
    const std::regex box(std::string("<word xMin=\"([0-9.]+)\"[^>]*>") + word + "<");
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), box), end; it != end; ++it) {
      xs.push_back((*it)[1]);
    }
    ASSERT_EQ(xs.size(), 2u) << word << "\n" << boxes;
    EXPECT_EQ(xs[0], xs[1]) << word << "\n" << boxes;
  }
  for (const Reader& reader : Readers()) {
    MARQUILL_REQUIRE_TOOL(reader.Tool);
    const auto run = marquill::test::Run(reader.Command(file));
    // (Ghostscript's txtwrite garbles any character beyond the BMP, whatever the font.)
    const std::string name = std::string(reader.Name) == "ghostscript" ? "野" : "㈱𠮷野";
    EXPECT_NE(run.output.find(name), std::string::npos) << reader.Name << "\n" << run.output;
    EXPECT_NE(run.output.find("商事"), std::string::npos) << reader.Name << "\n" << run.output;
  }
  // Without a character the face lacks, nothing of the fallback is in the file.
  WriteLinesDocument(dir + "/plain.pdf", opModern, {{{u"Gothic", u"㈱吉野商店"}}});
  EXPECT_EQ(marquill::test::Run("pdffonts " + Quote(dir + "/plain.pdf")).output.find("Noto"),
            std::string::npos);
}

}  // namespace
}  // namespace marquill::pdf::test
