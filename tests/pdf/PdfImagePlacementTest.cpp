// Tests of placing images: registration, resources and the drawing operators.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "pdf/PdfTestUtil.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using test::MessageOf;
using test::Written;

// The tests follow an image from a bitmap, through TPdfBitmapImage and AddImage, to a page by way
// of DrawImage. AddImage gives the image its object number and its name. DrawImage enters that
// name in the page's XObject resources and writes the drawing operators to the canvas. Most tests
// read the content before and after a draw, so that the difference is what the draw wrote. An
// ordinary document needs NewDocument before AddImage and AddPage before DrawImage.
std::unique_ptr<TPdfImage> RedDot() {
  platform::TBitmap bitmap(1, 1, platform::pf24bit);
  bitmap.SetPixel(0, 0, {255, 0, 0});
  return TPdfBitmapImage().CreateImage(bitmap);
}

std::unique_ptr<TPdfImage> IndexedDot() {
  platform::TBitmap bitmap(1, 1, platform::pf8bit);
  return TPdfBitmapImage().CreateImage(bitmap);
}

// The result is a copy of the content as it is now, so a later draw does not change a string taken
// earlier.
std::string ContentOf(const TPdfDoc& doc) {
  return std::string(doc.Canvas().Contents()->Bytes().View());
}

std::string Saved(TPdfDoc& doc) {
  platform::TMemoryStream s;
  doc.SaveToStream(s);
  return std::string(s.View());
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(ImagePlacement, ImagesAreRegisteredOnceAndNamedInOrder) {
  TPdfDoc doc;
  doc.NewDocument();
  // The entry count is also the number the next registered object gets, so it must be read before
  // the first AddImage. Each image takes one number.
  const int before = doc.ObjectMgr()->EntryCount();
  TPdfImage& first = doc.AddImage(RedDot());
  TPdfImage& second = doc.AddImage(IndexedDot());
  EXPECT_EQ(first.ObjectNumber(), before);
  EXPECT_EQ(second.ObjectNumber(), before + 1);
  EXPECT_EQ(first.Dictionary().NameByKey(u"Name")->Value(), u"Im0");
  EXPECT_EQ(second.Dictionary().NameByKey(u"Name")->Value(), u"Im1");
  // The image's own entries stay in front of its name.
  EXPECT_NE(Written(first.Dictionary()).find("/BitsPerComponent 8\r\n/Name /Im0\r\n>>"),
            std::string::npos);
  // A new document counts from Im0 again.
  doc.NewDocument();
  EXPECT_EQ(doc.AddImage(RedDot()).Dictionary().NameByKey(u"Name")->Value(), u"Im0");
}

TEST(ImagePlacement, DrawImageWritesTheMatrixAndNamesTheImageOnEachPage) {
  TPdfDoc doc;
  doc.NewDocument();
  TPdfImage& image = doc.AddImage(RedDot());
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  const std::string start = ContentOf(doc);
  // The arguments are left, top, right, bottom. The matrix gets the width 110 - 10 = 100, the
  // height 70.5 - 20.25 = 50.25 and the lower left corner (10, 20.25). The q and Q around it keep
  // the scaling from reaching later drawing.
  canvas.DrawImage(image, MakePdfRect(10, 70.5f, 110, 20.25f));
  EXPECT_EQ(ContentOf(doc).substr(start.size()), "q\n100 0 0 50.25 10 20.25 cm\n/Im0 Do\nQ\n");
  canvas.DrawImage(image, MakePdfRect(0, 10, 10, 0));
  TPdfDictionary* xobjects = TPdfDoc::PageResource(canvas.GetPage(), u"XObject");
  ASSERT_NE(xobjects, nullptr);
  EXPECT_EQ(Written(*xobjects), "<<\r\n/Im0 " + std::to_string(image.ObjectNumber()) +
                                    " 0 R\r\n>>");  // one entry for two drawings

  // Resources belong to a page, so the second page needs its own Im0 entry, which must point to
  // the same image object.
  doc.AddPage();
  canvas.DrawImage(image, MakePdfRect(0, 10, 10, 0));
  EXPECT_EQ(TPdfDoc::PageResource(canvas.GetPage(), u"XObject")->ValueByKey(u"Im0"), &image);

  const std::string file = Saved(doc);
  EXPECT_EQ(Occurrences(file, "/Subtype /Image"), 1u) << "the image is written once";
  // Two draws on the first page and one on the second.
  EXPECT_EQ(Occurrences(file, "/Im0 Do"), 3u);
  EXPECT_TRUE(marquill::test::CheckPdfStructure(file).empty());
}

TEST(ImagePlacement, IndexedImagesAddTheirProcedureSetOnce) {
  TPdfDoc doc;
  doc.NewDocument();
  TPdfImage& rgb = doc.AddImage(RedDot());
  TPdfImage& indexed = doc.AddImage(IndexedDot());
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  // This is the page's live array, not a copy, so both comparisons below see what the draws added
  // to it.
  TPdfArray* procSet = canvas.GetPage().DictionaryByKey(u"Resources")->ArrayByKey(u"ProcSet");
  canvas.DrawImage(rgb, MakePdfRect(0, 10, 10, 0));
  EXPECT_EQ(Written(*procSet), "[/PDF /Text /ImageC ]");
  canvas.DrawImage(indexed, MakePdfRect(0, 10, 10, 0));
  canvas.DrawImage(indexed, MakePdfRect(0, 10, 10, 0));
  EXPECT_EQ(Written(*procSet), "[/PDF /Text /ImageC /ImageI ]");
}

TEST(ImagePlacement, MeasuringCanvasNamesTheImageButWritesNothing) {
  TPdfDoc doc;
  // AddPage is not called here: a measuring document already has a page to which resources can be
  // added.
  doc.NewMeasuringDocument();
  TPdfImage& image = doc.AddImage(RedDot());
  const std::string before = ContentOf(doc);
  doc.Canvas().DrawImage(image, MakePdfRect(0, 10, 10, 0));
  EXPECT_EQ(ContentOf(doc), before);
  EXPECT_NE(TPdfDoc::PageResource(doc.Canvas().GetPage(), u"XObject")->ValueByKey(u"Im0"), nullptr);
}

TEST(ImagePlacement, TinyImagesAreNamedButNotDrawn) {
  TPdfDoc doc;
  doc.NewDocument();
  TPdfImage& image = doc.AddImage(RedDot());
  doc.AddPage();
  const std::string before = ContentOf(doc);
  // A side of length zero would put a zero scale in the matrix, which then could not be inverted,
  // so no operators at all are expected.
  doc.Canvas().DrawImage(image, MakePdfRect(5, 10, 5, 0));         // no width
  doc.Canvas().DrawImage(image, MakePdfRect(0, 10.001f, 10, 10));  // rounds to no height
  EXPECT_EQ(ContentOf(doc), before);
}

TEST(ImagePlacement, MisuseIsRefused) {
  TPdfDoc doc;
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.AddImage(RedDot()); }),
            "AddImage --document is null.");
  doc.NewDocument();
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { doc.AddImage(nullptr); }),
            "AddImage --image is null.");
  TPdfImage& image = doc.AddImage(RedDot());
  // A document without a page fails at the page lookup, even though the image itself was added
  // correctly.
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.Canvas().DrawImage(image, {}); }),
            "GetPage --the Page is nil");
  doc.AddPage();

  // An image never added, or added to another document.
  auto loose = RedDot();
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.Canvas().DrawImage(*loose, {}); }),
            "UseImage --image is not added to this document.");
  TPdfDoc other;
  other.NewDocument();
  // This image is Im0 in its own document, just as the first one is here, so the name cannot tell
  // them apart. The check has to look at the object itself.
  TPdfImage& foreign = other.AddImage(RedDot());
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.Canvas().DrawImage(foreign, {}); }),
            "UseImage --image is not added to this document.");
  // The image and the page are valid here, which leaves the NaN coordinate as the only reason to
  // refuse.
  EXPECT_EQ(MessageOf<EPdfInvalidValue>(
                [&] { doc.Canvas().DrawImage(image, MakePdfRect(0, std::nanf(""), 1, 0)); }),
            "DrawImage --invalid rectangle.");
  // The refused draws, the one with the bad rectangle included, must leave no name behind in the
  // page's resources.
  EXPECT_EQ(TPdfDoc::PageResource(doc.Canvas().GetPage(), u"XObject")->ElementCount(), 0);
}

}  // namespace
}  // namespace marquill::pdf
