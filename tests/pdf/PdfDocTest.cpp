// Tests of the document: skeleton objects, pages, fonts and saving.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "PdfClassRegistration.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfFonts.h"
#include "pdf/PdfTestUtil.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using test::Body;
using test::MessageOf;

// Looks a dictionary up by its object number. The result is the document's own object, not a copy,
// so tests can compare its address with what the accessors return as well as check its written
// body.
TPdfDictionary& ObjectAt(const TPdfDoc& doc, int number) {
  auto* dictionary = dynamic_cast<TPdfDictionary*>(doc.ObjectMgr()->ObjectByNumber(number));
  EXPECT_NE(dictionary, nullptr) << "object " << number;
  return *dictionary;
}

// Reads the content stream the canvas is on now. After AddPage that is the new page's stream, so
// operators written to an earlier page do not show up here.
std::string ContentOf(const TPdfDoc& doc) {
  return std::string(doc.Canvas().Contents()->Bytes().View());
}

std::string Saved(TPdfDoc& doc) {
  platform::TMemoryStream s;
  doc.SaveToStream(s);
  return std::string(s.View());
}

// Object numbers follow the order in which NewDocument creates things, and references in the file
// depend on them. With outlines on, the outline root takes number 2 and pushes the information
// dictionary and the page tree up by one, to 3 and 4.
TEST(Document, NewDocumentNumbersItsSkeleton) {
  struct Case {
    bool outlines;
    int catalog, outlineRoot, info, pages;
    const char* catalogBody;
  };
  const Case cases[] = {
      {false, 1, 0, 2, 3, "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>"},
      {true, 1, 2, 3, 4, "<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 4 0 R\r\n>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outlines);
    TPdfDoc doc;
    // The outline choice has to be made before NewDocument, which is when the outline root is
    // created and linked from the catalog.
    doc.SetUseOutlines(c.outlines);
    doc.NewDocument();
    // The page tree is the last skeleton object, and entry 0 of the cross-reference table is
    // counted too. With the page tree at number 3 there are 4 entries, 0 to 3.
    EXPECT_EQ(doc.ObjectMgr()->EntryCount(), c.pages + 1);
    EXPECT_EQ(doc.Root().Data(), &ObjectAt(doc, c.catalog));
    EXPECT_EQ(Body(ObjectAt(doc, c.catalog)), c.catalogBody);
    EXPECT_EQ(doc.Info().Data(), &ObjectAt(doc, c.info));
    EXPECT_EQ(Body(ObjectAt(doc, c.pages)), "<<\r\n/Type /Pages\r\n/Kids []\r\n/Count 0\r\n>>");
    if (c.outlines) {
      EXPECT_EQ(doc.OutlineRoot().Data(), &ObjectAt(doc, c.outlineRoot));
    }
    // The first page, its contents and the page-start font follow.
    doc.AddPage();
    // AddPage creates three objects. Without outlines the count goes from 4 to 7, with the page at
    // 4, its contents at 5 and the font at 6.
    EXPECT_EQ(doc.ObjectMgr()->EntryCount(), c.pages + 4);
    EXPECT_EQ(TypeNameOf(ObjectAt(doc, c.pages + 1)), u"Page");
    EXPECT_NE(dynamic_cast<TPdfStream*>(doc.ObjectMgr()->ObjectByNumber(c.pages + 2)), nullptr);
    // GetFont hands back the font AddPage already made. A second Arial would have a higher number
    // and a different address.
    EXPECT_EQ(doc.GetFont(u"Arial").Data(), &ObjectAt(doc, c.pages + 3));
  }
}

// Compares whole bodies, so a change in key order, in the spacing inside arrays or in object
// numbering fails here. The numbers are those of a document without outlines: page tree 3, page 4,
// contents 5, Arial 6.
TEST(Document, PageDictionaryIsWrittenExactly) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  EXPECT_EQ(Body(ObjectAt(doc, 4)),
            "<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/MediaBox [0 0 596 842 ]\r\n"
            "/Resources <<\r\n/Font <<\r\n/F0 6 0 R\r\n>>\r\n/XObject <<\r\n>>\r\n"
            "/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents 5 0 R\r\n>>");
  EXPECT_EQ(Body(ObjectAt(doc, 6)),
            "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding /WinAnsiEncoding\r\n"
            "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Helvetica\r\n/Name /F0\r\n>>");
}

// Font objects are shared by the document, while each page lists the fonts it uses in its own
// resources. Both pages must therefore map F0 to the same object 6.
TEST(Document, EveryPageStartsWithTheArialLineAndItsOwnResource) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");
  // Creating Times-Roman uses up object number 7, which is why the second page below is number 8.
  doc.Canvas().SetFont(u"Times-Roman", 12);
  doc.AddPage();
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");
  EXPECT_EQ(Body(ObjectAt(doc, 3)), "<<\r\n/Type /Pages\r\n/Kids [4 0 R 8 0 R ]\r\n/Count 2\r\n>>");
  for (int page : {4, 8}) {
    // ValueByKey yields the object behind the reference, so Parent can be compared by address with
    // the page tree itself.
    EXPECT_EQ(ObjectAt(doc, page).ValueByKey(u"Parent"), &ObjectAt(doc, 3));
    TPdfDictionary* fonts = TPdfDoc::PageResource(ObjectAt(doc, page), u"Font");
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->ValueByKey(u"F0"), &ObjectAt(doc, 6));
  }
  // Times-Roman (7) is in the first page's resources only.
  EXPECT_EQ(TPdfDoc::PageResource(ObjectAt(doc, 4), u"Font")->ElementCount(), 2);
  // The second page lists only its page-start font. The font chosen on the first page is not
  // carried over.
  EXPECT_EQ(TPdfDoc::PageResource(ObjectAt(doc, 8), u"Font")->ElementCount(), 1);
}

// Arial already exists as object 6 when the second page starts, so no new font object is made and
// that page gets the next number, 7.
TEST(Document, TwoPagesWithoutFontChangeAreKidsFourAndSeven) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  doc.AddPage();
  EXPECT_EQ(Body(ObjectAt(doc, 3)), "<<\r\n/Type /Pages\r\n/Kids [4 0 R 7 0 R ]\r\n/Count 2\r\n>>");
}

// What an unknown font name's error offers instead: every registered name.
constexpr const char* kRegisteredFontNames =
    " (registered font names: \"Arial\", \"Arial-Bold\", \"Arial-BoldItalic\", "
    "\"Arial-Italic\", \"FixedWidth\", \"FixedWidth-Bold\", \"FixedWidth-BoldItalic\", "
    "\"FixedWidth-Italic\", \"Gothic\", \"Gothic,Bold\", \"Gothic,BoldItalic\", "
    "\"Gothic,Italic\", \"Mincyo\", \"Mincyo,Bold\", \"Mincyo,BoldItalic\", "
    "\"Mincyo,Italic\", \"PGothic\", \"PGothic,Bold\", \"PGothic,BoldItalic\", "
    "\"PGothic,Italic\", \"PMincyo\", \"PMincyo,Bold\", \"PMincyo,BoldItalic\", "
    "\"PMincyo,Italic\", \"Times-Bold\", \"Times-BoldItalic\", \"Times-Italic\", "
    "\"Times-Roman\")";

// No page is added here, so F0 goes to the first font asked for and not to a page-start font.
// Resource names count up in order of creation.
TEST(Document, GetFontMakesEachNameOnceWithResourceNamesInOrder) {
  TPdfDoc doc;
  doc.NewDocument();
  TPdfFont& arial = doc.GetFont(u"Arial");
  // Taken after the first request, so the check below shows that asking again for the same name
  // adds no object.
  const int count = doc.ObjectMgr()->EntryCount();
  EXPECT_EQ(&doc.GetFont(u"Arial"), &arial);
  EXPECT_EQ(doc.ObjectMgr()->EntryCount(), count);
  TPdfFont& times = doc.GetFont(u"Times-Roman");
  EXPECT_EQ(arial.Data()->NameByKey(u"Name")->Value(), u"F0");
  EXPECT_EQ(times.Data()->NameByKey(u"Name")->Value(), u"F1");
  EXPECT_EQ(times.Name(), u"Times-Roman");
  // The document compares names exactly.
  EXPECT_EQ(MessageOf<Exception>([&] { doc.GetFont(u"arial"); }),
            "CreateFont --InvalidFontName:arial" + std::string(kRegisteredFontNames));
}

// Covers three states in which calls are refused: a document never begun, one begun but without a
// page, and one released after having a page. The exact message matters, because it names the call
// that was refused.
TEST(Document, ErrorsWithoutADocumentOrOutsideTheirState) {
  TPdfDoc none;
  TPdfDoc plain;
  plain.NewDocument();
  TPdfDoc released;
  released.NewDocument();
  released.AddPage();
  released.ReleaseDocument();
  // Shared by all the save cases, so a single size check after the loop covers every refused save.
  platform::TMemoryStream stream;
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
    // Set for the unknown font name, whose error is caught as the general Exception. The other
    // cases must raise EPdfInvalidOperation.
    bool baseClass = false;
  };
  const Case cases[] = {
      {"Canvas", [&] { none.Canvas(); }, "GetCanvas --Document is null"},
      {"Info", [&] { none.Info(); }, "GetInfo --this method can not use this state.."},
      {"Root", [&] { none.Root(); }, "GetRoot --this method can not use this state.."},
      {"OutlineRoot", [&] { none.OutlineRoot(); }, "GetOutlineRoot --document is null.."},
      {"OutlineRoot plain", [&] { plain.OutlineRoot(); },
       "GetOutlineRoot --not use outline mode.."},
      {"AddPage", [&] { none.AddPage(); }, "AddPage --current pages null."},
      {"AddPage released", [&] { released.AddPage(); }, "AddPage --current pages null."},
      {"GetFont", [&] { none.GetFont(u"Arial"); }, "GetFont --document is null."},
      {"SaveToStream", [&] { none.SaveToStream(stream); },
       "SaveToStream --there is no document to save."},
      {"SaveToStream no page", [&] { plain.SaveToStream(stream); },
       "SaveToStream --there is no document to save."},
      {"SaveToStream released", [&] { released.SaveToStream(stream); },
       "SaveToStream --there is no document to save."},
      {"CreateFont", [&] { plain.GetFont(u"NoSuchFont"); },
       "CreateFont --InvalidFontName:NoSuchFont" + std::string(kRegisteredFontNames), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.baseClass) {
      EXPECT_EQ(MessageOf<Exception>(c.call), c.message);
    } else {
      EXPECT_EQ(MessageOf<EPdfInvalidOperation>(c.call), c.message);
    }
  }
  EXPECT_EQ(stream.Size(), 0);  // nothing written by the refused saves
}

TEST(Document, ReleaseAndRenewLeaveOnlyTheNewDocument) {
  TPdfDoc doc;
  doc.ReleaseDocument();  // nothing to release
  EXPECT_FALSE(doc.HasDocument());
  doc.NewDocument();
  doc.AddPage();
  doc.GetFont(u"Times-Bold");
  // Starting again without releasing first must drop the old page, its contents and both fonts.
  doc.NewDocument();
  EXPECT_TRUE(doc.HasDocument());
  // Entry 0 plus the new catalog, information dictionary and page tree. Anything left from the old
  // document would raise the count above 4.
  EXPECT_EQ(doc.ObjectMgr()->EntryCount(), 4);
  EXPECT_TRUE(doc.Fonts().empty());
  EXPECT_FALSE(doc.Canvas().HasPage());
  // The next page starts afresh with the Arial line.
  doc.AddPage();
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");
}

// Follows the file the way a reader does: header, objects, cross-reference table, trailer. The
// text drawn first only gives the page some content and adds no object, so there are six objects
// and the table has 7 entries.
TEST(Document, SavedFileHasTheLayoutOfAPdfFile) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().TextRect(MakePdfRect(50, 821, 300, 800), u"Hello", taLeftJustify, false);
  const std::string file = Saved(doc);
  ASSERT_EQ(file.substr(0, 11), "%PDF-1.2 \r\n");
  // The header line is 11 bytes long, so object 1 starts at offset 11 and its table entry reads
  // 0000000011 00000 n.
  EXPECT_EQ(file.substr(11, 9), "1 0 obj\r\n");
  // Each recorded offset points at its object, and startxref at "xref".
  const std::size_t xrefAt = file.rfind("xref\r\n0 7\r\n");
  ASSERT_NE(xrefAt, std::string::npos);
  for (int n = 1; n < 7; ++n) {
    // Offsets are recorded while saving, so they can be read only after Saved has run.
    const int offset = doc.ObjectMgr()->EntryAt(n).ByteOffset();
    EXPECT_EQ(file.substr(static_cast<std::size_t>(offset), 8), std::to_string(n) + " 0 obj\r")
        << n;
    // The search begins at the table, so a match must come from there and not from an object's
    // data.
    EXPECT_NE(file.find(ZeroPad(offset, 10) + " 00000 n\r\n", xrefAt), std::string::npos);
  }
  EXPECT_NE(
      file.find("trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" +
                std::to_string(xrefAt) + "\r\n%%EOF\r\n"),
      std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 7), "%%EOF\r\n");
  // Information: Producer, CreationDate, ModDate, in that order.
  std::regex info(
      "2 0 obj\r\n<<\r\n/Producer \\(Marquill version 0\\.9\\)\r\n/CreationDate "
      "\\(D:\\d{14}\\)\r\n/ModDate \\(D:\\d{14}\\)\r\n>>\r\nendobj");
  EXPECT_TRUE(std::regex_search(file, info));
  // The hidden state and widths never reach the file.
  EXPECT_EQ(file.find("Widths"), std::string::npos);
  EXPECT_EQ(file.find("_Font"), std::string::npos);

  // The file is written out before the tool check, and the byte checks above come earlier still,
  // so neither depends on qpdf being installed.
  const std::string dir = marquill::test::OutputDir("DocumentSaved");
  marquill::test::WriteFile(dir + "/saved.pdf", file);
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = marquill::test::Run("qpdf --check " + marquill::test::Quote(dir + "/saved.pdf"));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The output is searched as well as the exit code, so that a mere warning also fails the test.
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

// A measuring document has a page at once, without AddPage. Drawing calls update the canvas state
// and register fonts but append no operators to the content stream.
TEST(Document, MeasuringDocumentMeasuresButWritesNothing) {
  TPdfDoc doc;
  doc.NewMeasuringDocument();
  TPdfCanvas& canvas = doc.Canvas();
  EXPECT_TRUE(canvas.IsVirtual());
  canvas.SetFont(u"Times-Roman", 20);
  canvas.TextRect(MakePdfRect(0, 100, 100, 0), u"abc", taCenter, true);
  canvas.MoveTo(1, 2);
  canvas.SetCharSpace(1);
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");  // the first page's start only
  EXPECT_EQ(canvas.Attribute().CharSpace(), 1);
  // Fonts still go into the page's resources; measuring works as ever.
  EXPECT_NE(TPdfDoc::PageResource(canvas.GetPage(), u"Font")->ValueByKey(u"F1"), nullptr);
  EXPECT_FLOAT_EQ(canvas.TextWidth(u"a"), 8.88f);  // 444 x 20 / 1000, +1 -1
}

// The registry of font classes is shared by the whole process, not held by a document. This test
// empties it, so it must end with the faces registered again for any test that runs after it.
TEST(Document, StandardFacesAreRegisteredBeforeAnyDocumentAsks) {
  for (const TPdfStandardFace& face : StandardFaces()) {
    EXPECT_TRUE(TPdfFontClasses::Instance().Contains(face.Name));
  }
  InitializePdfUnits();  // idempotent
  // A single call clears the faces even though InitializePdfUnits was just repeated, so the two
  // calls are not counted against each other.
  FinalizePdfUnits();
  EXPECT_FALSE(TPdfFontClasses::Instance().Contains(u"Arial"));
  {
    TPdfDoc doc;
    doc.NewDocument();
    // A new document registers them again if the units were shut down.
    EXPECT_NO_THROW(doc.GetFont(u"Arial"));
  }
  // Only Arial was asked for, yet the other faces are back too, and they stay registered after the
  // document is gone.
  EXPECT_TRUE(TPdfFontClasses::Instance().Contains(u"Times-BoldItalic"));
}

// A destination points at the canvas's current page, so creating one fails until a page has been
// added.
TEST(Document, CreateDestinationIsOwnedByTheDocument) {
  TPdfDoc doc;
  doc.NewDocument();
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { doc.CreateDestination(); }),
            "GetPage --the Page is nil");
  doc.AddPage();
  TPdfDestination& dest = doc.CreateDestination();
  EXPECT_EQ(&dest.Page(), &ObjectAt(doc, 4));
  // A new destination starts with left 0, top 0 and zoom 1, written after a reference to the page,
  // object 4.
  EXPECT_EQ(test::Written(*dest.GetValue()), "[4 0 R /XYZ 0 0 1 ]");
}

}  // namespace
}  // namespace marquill::pdf
