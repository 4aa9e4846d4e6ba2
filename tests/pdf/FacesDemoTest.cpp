// The example program's file, read back by the real PDF tools.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "marquill/pdf/PdfFonts.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using marquill::test::Quote;
namespace mt = marquill::test;

// Runs the demo program afresh for each test, then hands the PDF it wrote to external command-line
// tools and compares their output with fixed text. The fixture's SetUp makes the file and the test
// bodies only read it, so page count, titles and outline shape expected here must change together
// with the demo. The face table from StandardFaces() drives the text and font tests. This sample
// must match the string the demo prints after each face name; its accents, curly quotes, dash and
// euro sign exercise codes beyond ASCII.
const char kSampleUtf8[] = "Café déjà vu – “quoted” ‘single’ €12";

// Each test writes its own file (ctest runs the tests side by side).
class FacesDemo : public ::testing::Test {
 protected:
  // The ASSERT matters: a fatal failure in SetUp makes gtest skip the test body, so no tool is run
  // on a file the demo failed to write.
  void SetUp() override {
    dir =
        marquill::test::OutputDir(std::string("FacesDemo.") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/faces.pdf";
    auto run = mt::Run(Quote(MARQUILL_FACES_DEMO) + " " + Quote(file));
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  std::string dir;
  std::string file;
};

TEST_F(FacesDemo, PassesQpdfCheckWithoutWarnings) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = mt::Run("qpdf --check " + Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The exit code alone does not show that the streams were decoded, so qpdf's closing sentence is
  // looked for as well.
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos);
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

TEST_F(FacesDemo, TextOfEveryFaceComesBackExactly) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  auto text = mt::Run("pdftotext -enc UTF-8 -f 1 -l 1 " + Quote(file) + " -");
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const TPdfStandardFace& face : StandardFaces()) {
    // The newline at the end ties the match to the end of the line, so stray characters after the
    // sample fail.
    std::string line = platform::Utf16ToUtf8(face.Name) + ": " + kSampleUtf8 + "\n";
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n---\n" << text.output;
  }
}

TEST_F(FacesDemo, InfoAndPageCount) {
  MARQUILL_REQUIRE_TOOL("pdfinfo");
  auto info = mt::Run("pdfinfo " + Quote(file));
  ASSERT_EQ(info.exitCode, 0) << info.output;
  // The runs of blanks are pdfinfo's column padding and belong to the match.
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Title:           Marquill standard faces\n"), std::string::npos);
  EXPECT_NE(info.output.find("Producer:        Marquill version 0.9\n"), std::string::npos);
  EXPECT_NE(info.output.find("Page size:       596 x 842 pts"), std::string::npos);
}

TEST_F(FacesDemo, FontsAreTheTwelveBaseFontsNotEmbedded) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  auto fonts = mt::Run("pdffonts " + Quote(file));
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  for (const TPdfStandardFace& face : StandardFaces()) {
    // The trailing blank keeps a base name from matching a longer one: "Courier " does not fit a
    // row that starts with "Courier-Bold". The newline put before it in the search ties it to the
    // start of a row.
    std::string row = platform::Utf16ToUtf8(face.BaseFont) + " ";
    std::size_t at = fonts.output.find("\n" + row);
    ASSERT_NE(at, std::string::npos) << row << fonts.output;
    std::string line = fonts.output.substr(at + 1, fonts.output.find('\n', at + 1) - at - 1);
    // The three "no" columns are embedded, subset and ToUnicode map.
    EXPECT_NE(line.find("Type 1            WinAnsi          no  no  no"), std::string::npos)
        << line;
  }
}

// "title" and the 1-based target page of each entry, nested as built.
std::string OutlineShape(const nlohmann::json& entries) {
  std::string out;
  for (const auto& e : entries) {
    // The entries are const, so operator[] cannot add a missing key; title, destpageposfrom1 and
    // kids must be present in each entry.
    out += e["title"].get<std::string>() + "@" + std::to_string(e["destpageposfrom1"].get<int>());
    if (!e["kids"].empty()) {
      // Appended piece by piece: `"(" + temporary` trips GCC 12's false
      // -Wrestrict at -O2 and above.
      out += '(';
      out += OutlineShape(e["kids"]);
      out += ')';
    }
    out += ";";
  }
  return out;
}

TEST_F(FacesDemo, OutlineCatalogAndOpenActionReadBack) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  // Standard error is dropped so that a message from qpdf cannot mix with the JSON and break the
  // parse.
  auto dump = mt::Run("qpdf --json " + Quote(file) + " 2>/dev/null");
  ASSERT_EQ(dump.exitCode, 0) << dump.output.substr(0, 2000);
  nlohmann::json json = nlohmann::json::parse(dump.output);
  const nlohmann::json& outlines = json["outlines"];
  EXPECT_EQ(OutlineShape(outlines),
            "Faces@1(Courier@1;Helvetica@1;Times@1;);"
            "Sizes and alignments@2(Clipped text@2;);"
            "Lines and colours@3;");
  // Element 0 of a destination array is the page; element 1 names the kind of view.
  EXPECT_EQ(outlines[0]["dest"][1], "/Fit");
  EXPECT_EQ(outlines[0]["kids"][0]["dest"][1], "/XYZ");
  EXPECT_EQ(outlines[0]["open"], false);  // entries with children are closed

  const nlohmann::json& pages = json["pages"];
  ASSERT_EQ(pages.size(), 3u);
  std::string firstPage = pages[0]["object"];
  // The catalog is object 1.
  const nlohmann::json* catalog = nullptr;
  for (const auto& section : json["qpdf"]) {
    // The objects sit in one of several sections, so each is probed for the key. The pointer
    // refers into json, which must stay alive and unchanged while it is used.
    if (section.contains("obj:1 0 R")) catalog = &section["obj:1 0 R"]["value"];
  }
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ((*catalog)["/Type"], "/Catalog");
  EXPECT_EQ((*catalog)["/OpenAction"], nlohmann::json::array({firstPage, "/Fit"}));
  EXPECT_EQ((*catalog)["/PageMode"], "/UseOutlines");
  EXPECT_EQ((*catalog)["/PageLayout"], "/OneColumn");
  EXPECT_EQ((*catalog)["/ViewerPreferences"],
            nlohmann::json({{"/FitWindow", true}, {"/CenterWindow", true}}));
}

TEST_F(FacesDemo, PagesRenderToImages) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  // At 60 dpi a page of 596 x 842 points becomes about 497 x 702 pixels.
  auto render = mt::Run("pdftoppm -png -r 60 " + Quote(file) + " " + Quote(dir + "/page"));
  ASSERT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(render.output, "");  // no complaints from the renderer
  for (const char* page : {"/page-1.png", "/page-2.png", "/page-3.png"}) {
    std::string png = marquill::test::ReadFile(dir + page);
    // The size is asserted first because substr(1, 3) throws on an empty string. The signature's
    // byte 0 is not a letter, hence the start at 1.
    ASSERT_GT(png.size(), 5000u) << page;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

}  // namespace
}  // namespace marquill::pdf
