// Labels that link to a web page (Url) and draw with a font registered from a
// file (PdfFont): the brand_letter example read back by poppler and MuPDF,
// the layout properties written only where set, and the errors that name
// what is wrong.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

namespace mt = marquill::test;
using mt::Quote;

// The tests need this font installed at this very path. Its face name, DejaVuSerif, is what the
// checks look for in the finished PDF files.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Runs the example program as a separate process before each test, so the tests read a finished
// file and share nothing with the code that wrote it.
class BrandLetter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory carries the name of the running test, so each test has its own letter and none
    // overwrites another's.
    dir = mt::OutputDir(std::string("BrandLetter.") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/letter.pdf";
    // The program takes the layout, the font and the file to write, in this order. Its error
    // stream is joined to its output so that a failure below shows what it said.
    auto run = mt::Run(Quote(MARQUILL_BRAND_LETTER) + " " + Quote(MARQUILL_BRAND_LAYOUT) + " " +
                       Quote(kFont) + " " + Quote(file) + " 2>&1");
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on to
    // read a letter that was not written.
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  std::string dir;
  std::string file;
};

TEST_F(BrandLetter, PopplerFindsBothLinksAndTheEmbeddedFont) {
  MARQUILL_REQUIRE_TOOL("pdfinfo");
  auto urls = mt::Run("pdfinfo -url " + Quote(file));
  ASSERT_EQ(urls.exitCode, 0) << urls.output;
  // The line gives the page, the kind of link and its target. The line feed at the end makes sure
  // the address stops there and has nothing after it.
  EXPECT_NE(urls.output.find("   1  Annotation    https://example.com/marquill/shop\n"),
            std::string::npos)
      << urls.output;
  EXPECT_NE(urls.output.find("   1  Annotation    https://example.com/marquill/terms\n"),
            std::string::npos)
      << urls.output;
  auto fonts = mt::Run("pdffonts " + Quote(file));
  // A subset (six letters and a plus) of the file's face, embedded, with a ToUnicode map.
  EXPECT_TRUE(std::regex_search(
      fonts.output, std::regex("[A-Z]{6}\\+DejaVuSerif +CID TrueType +Identity-H +yes yes yes")))
      << fonts.output;
  auto text = mt::Run("pdftotext -raw " + Quote(file) + " -");
  EXPECT_NE(text.output.find("Marquill Stationery\n"), std::string::npos) << text.output;
  // The paragraph comes from a wrapping label, so the break after "Read" is part of what is
  // checked. With -raw the text keeps the order in which the page draws it.
  EXPECT_NE(text.output.find("Orders placed before noon leave the same day. Read\n"
                             "the terms of delivery on our site.\n"),
            std::string::npos)
      << text.output;
  // Asked for only here, after the checks that need nothing but poppler's tools.
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = mt::Run("qpdf --check " + Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The area to click is the label's box and not the extent of its text: 300 x 16 for the first link
// and 300 x 60 for the second, which spans several lines.
TEST_F(BrandLetter, MuPdfFindsTheLinksOverTheLabelsBoxes) {
  MARQUILL_REQUIRE_TOOL("mutool");
  const std::string script = dir + "/links.js";
  // mutool runs JavaScript, so a small script prints each link of the first page as its box and
  // address, one to a line. The letter's path reaches it as scriptArgs[0].
  mt::WriteFile(script,
                "var doc = new PDFDocument(scriptArgs[0]);\n"
                "var links = doc.loadPage(0).getLinks();\n"
                "for (var i = 0; i < links.length; ++i)\n"
                "  print(links[i].bounds + ' ' + links[i].uri);\n");
  auto run = mt::Run("mutool run " + Quote(script) + " " + Quote(file) + " 2>&1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The labels' boxes on the page (the panel at 40, 40; MuPDF counts from the top).
  EXPECT_NE(run.output.find("40,80,340,96 https://example.com/marquill/shop\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("40,110,340,170 https://example.com/marquill/terms\n"),
            std::string::npos)
      << run.output;
  // The error stream is thrown away here so that warnings do not mix with the page's text.
  auto text = mt::Run("mutool draw -q -F txt -o - " + Quote(file) + " 2>/dev/null");
  EXPECT_NE(text.output.find("Marquill Stationery"), std::string::npos) << text.output;
}

// One label has neither property and the other has both, so each name must occur exactly once in
// the saved text.
TEST(LabelLayoutProperties, UrlAndPdfFontAreWrittenOnlyWhereSet) {
  RegisterReportClasses();
  platform::TForm form;
  auto& page = form.Create<TPRPage>();
  page.SetName(u"Page");
  page.SetParent(&form);
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetParent(&page);
  auto& plain = form.Create<TPRLabel>();
  plain.SetName(u"Plain");
  plain.SetParent(&panel);
  auto& linked = form.Create<TPRWrapLabel>();
  linked.SetName(u"Linked");
  linked.SetParent(&panel);
  linked.SetUrl(u"https://example.com/a?b=c");
  linked.SetPdfFont(u"Brand");
  const std::string text = platform::SaveLayoutToString(form);
  EXPECT_EQ(text.find("\"Url\""), text.rfind("\"Url\"")) << text;  // once: Linked's
  EXPECT_NE(text.find("\"Url\": \"https://example.com/a?b=c\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"PdfFont\": \"Brand\""), std::string::npos) << text;
  // The first and the last place being the same means the name does not occur twice. Equality
  // alone would also hold if it were absent; the check just above rules that out.
  EXPECT_EQ(text.find("\"PdfFont\""), text.rfind("\"PdfFont\"")) << text;
  const std::string path = mt::OutputDir("LabelLayoutProperties") + "/labels.layout";
  mt::WriteFile(path, text);
  auto loaded = platform::LoadLayoutAs<platform::TForm>(path);
  auto& back = platform::FindComponentAs<TPRWrapLabel>(*loaded, u"Linked");
  EXPECT_EQ(back.Url(), u"https://example.com/a?b=c");
  EXPECT_EQ(back.PdfFont(), u"Brand");
  // A property not in the file comes back as the empty default, so leaving it out loses nothing.
  EXPECT_TRUE(platform::FindComponentAs<TPRLabel>(*loaded, u"Plain").Url().empty());
}

// Takes one page through three states: the font name unknown, a file that is no font, and the font
// registered. The label stays the same throughout; what changes is what the report knows under the
// name.
TEST(LabelFonts, AFontNoDocumentKnowsOrAFileThatIsNoFontIsNamed) {
  RegisterReportClasses();
  const std::string dir = mt::OutputDir("LabelFonts");
  platform::TForm form;
  auto& report = form.Create<TPReport>();
  auto& page = form.Create<TPRPage>();
  page.SetParent(&form);
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetParent(&page);
  panel.SetBounds(40, 40, 400, 100);
  auto& label = form.Create<TPRLabel>();
  label.SetParent(&panel);
  label.SetBounds(0, 0, 200, 20);
  label.SetCaption("Hello");
  label.SetPdfFont(u"Brand");
  // A design view of a page no report printed measures with the label's face.
  EXPECT_GT(label.GetTextWidth(), 0);
  // Printed without the font registered: the name is said.
  report.SetFileName(dir + "/unknown.pdf");
  // Beginning the document does not yet look at the fonts of the labels. The error is expected
  // from Print, where the name is needed.
  report.BeginDoc();
  try {
    report.Print(page);
    ADD_FAILURE() << "printed with an unknown font";
  } catch (const platform::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Brand"), std::string::npos) << e.what();
  }
  // The failed print leaves the document open, so it is given up before the same report begins
  // another one below.
  report.Abort();
  const std::string notAFont = dir + "/not-a-font.ttf";
  mt::WriteFile(notAFont, "no font here");
  try {
    // The file is read when it is registered, so a bad one is reported here, by its file name, and
    // not later in the middle of printing. The failed attempt leaves the name Brand free for the
    // real font.
    report.RegisterFontFile(u"Brand", notAFont);
    ADD_FAILURE() << "registered a file that is no font";
  } catch (const pdf::EPdfFontFileError& e) {
    EXPECT_NE(std::string(e.what()).find("not-a-font.ttf"), std::string::npos) << e.what();
  }
  // Registered, the same page prints, and the width is the font's.
  report.RegisterFontFile(u"Brand", kFont);
  report.SetFileName(dir + "/known.pdf");
  report.BeginDoc();
  report.Print(page);
  report.EndDoc();
  // The face name stands readable in the file's bytes, so a plain search shows that the registered
  // font was used.
  EXPECT_NE(mt::ReadFile(dir + "/known.pdf").find("DejaVuSerif"), std::string::npos);
}

}  // namespace
}  // namespace marquill::report
