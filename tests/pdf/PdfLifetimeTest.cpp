// What a document hands out lives as long as the document's current
// content: a reference kept past NewDocument, ReleaseDocument or the
// document's end, or one of another document, is refused with an exception
// and never read (the ASan build shows no use after free). Two documents on
// two threads write what each would write alone. Text given as UTF-8 is the
// same text as given in UTF-16.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/Stream.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using test::MessageOf;

std::unique_ptr<TPdfImage> RedDot() {
  platform::TBitmap bitmap(1, 1, platform::pf24bit);
  bitmap.SetPixel(0, 0, {255, 0, 0});
  return TPdfBitmapImage().CreateImage(bitmap);
}

TEST(Lifetime, ImagesKeptPastTheirDocumentAreRefused) {
  const std::string refused = "UseImage --image is not added to this document.";
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  TPdfImage& kept = doc.AddImage(RedDot());
  doc.Canvas().DrawImage(kept, MakePdfRect(0, 10, 10, 0));

  struct Case {
    const char* name;
    void (*renew)(TPdfDoc&);
  };
  const Case cases[] = {
      {"renewed", [](TPdfDoc& d) { d.NewDocument(); }},
      {"released and begun again",
       [](TPdfDoc& d) {
         d.ReleaseDocument();
         d.NewDocument();
       }},
  };
  TPdfImage* stale = &kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.renew(doc);
    doc.AddPage();
    EXPECT_EQ(MessageOf<EPdfInvalidOperation>(
                  [&] { doc.Canvas().DrawImage(*stale, MakePdfRect(0, 10, 10, 0)); }),
              refused);
    stale = &doc.AddImage(RedDot());  // the next round's stale image
  }

  // An image of a document that no longer exists, shown on another one.
  auto gone = std::make_unique<TPdfDoc>();
  gone->NewDocument();
  TPdfImage& orphan = gone->AddImage(RedDot());
  gone.reset();
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>(
                [&] { doc.Canvas().DrawImage(orphan, MakePdfRect(0, 10, 10, 0)); }),
            refused);
}

TEST(Lifetime, DestinationsOfAnotherOrAnEarlierDocumentAreRefused) {
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  doc.AddPage();
  TPdfDestination* earlier = &doc.CreateDestination();
  doc.NewDocument();
  doc.AddPage();
  TPdfDoc other;
  other.NewDocument();
  other.AddPage();
  TPdfDestination& foreign = other.CreateDestination();
  TPdfOutlineEntry& entry = doc.OutlineRoot().AddChild();

  const std::string outline =
      "SetDest --the destination is not one of this entry's document (made by another "
      "document, or by this one before it was renewed); use CreateDestination of this "
      "document.";
  const std::string openAction =
      "SetOpenAction --the destination is not one of this document (made by another document, "
      "or by this one before it was renewed); use CreateDestination of this document.";
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { entry.SetDest(&foreign); }), outline);
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { entry.SetDest(earlier); }), outline);
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.Root().SetOpenAction(&foreign); }),
            openAction);
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.Root().SetOpenAction(earlier); }),
            openAction);
  EXPECT_EQ(entry.Dest(), nullptr);
  EXPECT_EQ(doc.Root().OpenAction(), nullptr);

  // The document's own are taken, and null clears.
  TPdfDestination& mine = doc.CreateDestination();
  entry.SetDest(&mine);
  doc.Root().SetOpenAction(&mine);
  EXPECT_EQ(entry.Dest(), &mine);
  entry.SetDest(nullptr);
  doc.Root().SetOpenAction(nullptr);
  EXPECT_EQ(doc.Root().OpenAction(), nullptr);
}

// A small document with text in both font families, an image and a
// bookmark; the dates fixed so that two runs give the same bytes.
std::string Written(bool utf8) {
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  doc.Info().SetCreationDate(45000.5);
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  const TPdfRect line = MakePdfRect(50, 800, 546, 780);
  if (utf8) {
    doc.Info().SetTitle("請求書 Café");
    doc.Info().SetAuthor("山田 €");
    canvas.SetFont("Gothic,Bold", 12);
    canvas.TextRect(line, "請求書 ¥1,000", taRightJustify, false);
    canvas.SetFont("Times-Roman", 10);
    canvas.TextRect(MakePdfRect(50, 760, 546, 740), "Café – “quoted”", taLeftJustify, false);
    doc.OutlineRoot().AddChild().SetTitle("第1章");
  } else {
    doc.Info().SetTitle(u"請求書 Café");
    doc.Info().SetAuthor(u"山田 €");
    canvas.SetFont(u"Gothic,Bold", 12);
    canvas.TextRect(line, u"請求書 ¥1,000", taRightJustify, false);
    canvas.SetFont(u"Times-Roman", 10);
    canvas.TextRect(MakePdfRect(50, 760, 546, 740), u"Café – “quoted”", taLeftJustify, false);
    doc.OutlineRoot().AddChild().SetTitle(u"第1章");
  }
  doc.Canvas().DrawImage(doc.AddImage(RedDot()), MakePdfRect(50, 700, 100, 650));
  platform::TMemoryStream out;
  doc.SaveToStream(out);
  std::string bytes(out.View());
  // The modification date is the time of saving.
  const std::size_t mod = bytes.find("/ModDate (D:");
  if (mod != std::string::npos) bytes.erase(mod, bytes.find(')', mod) - mod);
  return bytes;
}

TEST(Lifetime, Utf8TextIsTheSameTextAsUtf16) {
  EXPECT_EQ(Written(true), Written(false));
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  EXPECT_EQ(doc.Canvas().TextWidth("Café"), doc.Canvas().TextWidth(u"Café"));
  EXPECT_EQ(&doc.GetFont("Mincyo,Italic"), &doc.GetFont(u"Mincyo,Italic"));
}

TEST(Lifetime, TwoDocumentsOnTwoThreadsWriteWhatEachWritesAlone) {
  const std::string alone = Written(false);
  std::string first, second;
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) first = Written(false);
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) second = Written(true);
  });
  a.join();
  b.join();
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
}

}  // namespace
}  // namespace marquill::pdf
