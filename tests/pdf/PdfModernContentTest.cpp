// The modern profile's content streams: the graphics state written only
// when it changes, repeated drawings as one form XObject.
#include <gtest/gtest.h>

#include <regex>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf::test {
namespace {

std::string Content(const TPdfCanvas& canvas) {
  return std::string(canvas.Contents()->Bytes().View());
}

// The state calls of a page of grid boxes, in either profile.
std::string StateCalls(TPdfOutputProfile profile) {
  TPdfDoc doc;
  doc.SetOutputProfile(profile);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& c = doc.Canvas();
  const std::size_t start = Content(c).size();  // after the page's font line
  static constexpr std::uint8_t kSolid[] = {0};
  static constexpr std::uint8_t kDash[] = {16, 8};
  c.SetRGBStrokeColor(0);  // black, as a page begins
  c.SetLineWidth(1);       // one unit, as a page begins
  c.SetDashPattern(kSolid, 0);
  c.SetLineWidth(0);
  c.SetLineWidth(0);
  c.SetRGBFillColor(0x0000FF);
  c.SetRGBFillColor(0x0000FF);
  c.SaveGraphicsState();
  c.SetLineWidth(2);
  c.SetDashPattern(kDash, 0);
  c.RestoreGraphicsState();
  c.SetLineWidth(0);            // restored by Q
  c.SetDashPattern(kSolid, 0);  // restored by Q
  c.SetLineWidth(2);
  return Content(c).substr(start);
}

TEST(PdfModernContent, GraphicsStateIsWrittenOnlyWhenItChanges) {
  EXPECT_EQ(StateCalls(opModern), "0 w\n1 0 0 rg\nq\n2 w\n[16 8 ] 0 d\nQ\n2 w\n");
  // The default profile writes every call, as it always has.
  EXPECT_EQ(StateCalls(opDefault),
            "0 0 0 RG\n1 w\n[] 0 d\n0 w\n0 w\n1 0 0 rg\n1 0 0 rg\nq\n2 w\n[16 8 ] 0 d\nQ\n0 w\n"
            "[] 0 d\n2 w\n");
}

TEST(PdfModernContent, ARepeatedDrawingIsOneFormShownOnEveryPage) {
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  int drawn = 0;
  auto box = [&](TPdfCanvas& c) {
    c.MoveTo(0, 0);
    c.LineTo(10, 0);
    c.LineTo(10, 5);
    c.CloseAndStroke();
    ++drawn;
  };
  std::vector<std::string> contents;
  for (int page = 0; page < 2; ++page) {
    doc.AddPage();
    TPdfCanvas& c = doc.Canvas();
    const std::size_t start = Content(c).size();
    c.DrawForm("box", {-1, 6, 11, -1}, 40, 700, [&] { box(c); });
    c.DrawForm("box", {-1, 6, 11, -1}, 40.5f, 650, [&] { box(c); });
    contents.push_back(Content(c).substr(start));
    TPdfDictionary* xobjects = TPdfDoc::PageResource(c.GetPage(), u"XObject");
    ASSERT_NE(xobjects, nullptr);
    EXPECT_NE(PdfCast<TPdfStream>(xobjects->ValueByKey(u"Fm0")), nullptr);
  }
  EXPECT_EQ(drawn, 1);
  const std::string shown =
      "q\n1 0 0 1 40 700 cm\n/Fm0 Do\nQ\nq\n1 0 0 1 40.5 650 cm\n/Fm0 Do\nQ\n";
  EXPECT_EQ(contents[0], shown);
  EXPECT_EQ(contents[1], shown);
  TPdfXObject* form = doc.FindForm("box");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(std::string(form->Bytes().View()), "0 0 m\n10 0 l\n10 5 l\ns\n");
  EXPECT_EQ(form->Dictionary().NameByKey(u"Subtype")->Value(), u"Form");
}

// Tw passes two-byte codes by: an embedded font's spaces carry the word
// spacing as displacements, so text is as wide as TextWidth measured it.
TEST(PdfModernContent, WordSpacingInAnEmbeddedFontIsPlacedAfterEachSpace) {
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& c = doc.Canvas();
  c.SetFont(u"Arial", 10);
  c.SetWordSpace(2);
  const std::size_t start = Content(c).size();
  c.ShowText(u"a b c");
  const std::string shown = Content(c).substr(start);
  EXPECT_TRUE(std::regex_match(
      shown, std::regex("\\[<[0-9A-F]{8}> -200 <[0-9A-F]{8}> -200 <[0-9A-F]{4}> \\] TJ\n")))
      << shown;
  c.ShowText(u"abc");  // no space: a plain Tj
  EXPECT_TRUE(Content(c).ends_with("> Tj\n"));
}

}  // namespace
}  // namespace marquill::pdf::test
