// Tests of the object registry and the cross-reference table.
#include <gtest/gtest.h>

#include <regex>

#include "marquill/pdf/PdfDoc.h"
#include "pdf/PdfTestUtil.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

// The width is a minimum: 123456 stays whole in a field of 5, since cutting digits would give a
// different number. Negative input is written as zeros.
TEST(ZeroPad, PadsNegativesAsZeroAndNeverCuts) {
  EXPECT_EQ(ZeroPad(-1, 10), "0000000000");
  EXPECT_EQ(ZeroPad(65535, 5), "65535");
  EXPECT_EQ(ZeroPad(123456, 5), "123456");
  EXPECT_EQ(ZeroPad(11, 10), "0000000011");
}

// Ten offset digits, a blank, five generation digits, a blank and the type letter make 18; the
// table adds CR LF, giving entries of 20 bytes. An entry with a value is in use ("n"), one without
// is free ("f").
TEST(XrefEntry, LinesAreEighteenCharacters) {
  TPdfXrefEntry free;
  free.SetGenerationNumber(65535);
  EXPECT_EQ(free.FormatLine(), "0000000000 65535 f");
  TPdfXrefEntry used(std::make_unique<TPdfNull>());
  used.SetByteOffset(11);
  EXPECT_EQ(used.FormatLine(), "0000000011 00000 n");
  EXPECT_EQ(used.EntryType(), "n");
}

// Entry 0 heads the free list and has no value, so asking for it gives null. Number 1 has no entry
// at all and raises instead.
TEST(Xref, NewRegistryHasOnlyTheFreeEntry) {
  TPdfXref xref;
  EXPECT_EQ(xref.EntryCount(), 1);
  EXPECT_EQ(xref.ObjectByNumber(0), nullptr);
  platform::TMemoryStream s;
  xref.WriteTo(s);
  EXPECT_EQ(s.View(), "xref\r\n0 1\r\n0000000000 65535 f\r\n");
  EXPECT_THROW(xref.ObjectByNumber(1), platform::EListError);
}

TEST(Xref, NumbersInOrderAndRefusesNonDirectObjects) {
  TPdfXref xref;
  auto first = std::make_unique<TPdfNumber>(1);
  // Kept because ownership moves to the registry; it shows below that number 1 is this same object
  // and not a copy.
  TPdfNumber* firstPtr = first.get();
  TPdfObject& a = xref.AddObject(std::move(first));
  TPdfObject& b = xref.AddObject(std::make_unique<TPdfNumber>(2));
  EXPECT_EQ(a.ObjectNumber(), 1);
  EXPECT_EQ(b.ObjectNumber(), 2);
  EXPECT_EQ(a.ObjectKind(), okIndirect);
  EXPECT_EQ(xref.ObjectByNumber(1), firstPtr);
  EXPECT_EQ(xref.EntryCount(), 3);

  auto reference = TPdfVirtualObject::CreateVirtual(1);
  // Held as a pointer to the base class so that AddObject can bind to this very pointer. Passing
  // the derived pointer would convert it into a temporary, which would destroy the object when the
  // call throws, and the check that the caller still has it could not be made.
  std::unique_ptr<TPdfObject> asObject(std::move(reference));
  try {
    xref.AddObject(std::move(asObject));
    FAIL();
  } catch (const EPdfInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "AddObject --wrong object type.");
  }
  EXPECT_NE(asObject, nullptr);  // still the caller's
  EXPECT_EQ(xref.EntryCount(), 3);
}

// Eight characters of version text, the blank, CR and LF make 11, which is also the offset of the
// first object in a file.
TEST(Header, IsElevenBytesWithABlankBeforeTheLineEnd) {
  TPdfHeader header;
  platform::TMemoryStream s;
  header.WriteTo(s);
  EXPECT_EQ(s.View(), "%PDF-1.2 \r\n");
  EXPECT_EQ(s.Size(), 11);
}

TEST(Trailer, WritesSizeRootInfoAndStartxref) {
  TPdfXref xref;
  auto& root = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  auto& info = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  TPdfTrailer trailer(&xref);
  trailer.Dictionary().PutItem(u"Root", root);
  trailer.Dictionary().PutItem(u"Info", info);
  // Size is in the dictionary from the start and is changed in place. Putting it anew would move
  // it behind Root and Info and change the expected bytes.
  trailer.Dictionary().NumberByKey(u"Size")->SetValue(7);
  trailer.SetXrefAddress(1234);
  platform::TMemoryStream s;
  trailer.WriteTo(s);
  EXPECT_EQ(s.View(),
            "trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\n"
            "startxref\r\n1234\r\n%%EOF\r\n");
}

// Assembles a whole file by hand from the registry, header, values and
// trailer, the way the document writes one.
std::string SmallFile() {
  TPdfXref xref;
  TPdfHeader header;
  TPdfTrailer trailer(&xref);
  // Numbers follow the order of registration: catalog 1, info 2, pages 3, page 4, contents 5. The
  // layout test relies on them, so a new object belongs after these.
  auto& catalog = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  catalog.PutNameItem(u"Type", u"Catalog");
  auto& info = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  info.PutItem(u"Producer", std::make_unique<TPdfText>(u"Marquill"));
  info.PutItem(u"Title", std::make_unique<TPdfText>(u"\u4F1D\u7968"));
  auto& pages = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  pages.PutNameItem(u"Type", u"Pages");
  pages.PutItem(u"Kids", std::make_unique<TPdfArray>(&xref));
  pages.PutNumberItem(u"Count", 0);
  catalog.PutItem(u"Pages", pages);
  auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  // Kids and Count are separate values, and nothing here ties them together; adding a page means
  // changing both.
  pages.ArrayByKey(u"Kids")->Add(page);
  pages.NumberByKey(u"Count")->SetValue(1);
  page.PutNameItem(u"Type", u"Page");
  // Page and page tree point at each other. Both sides are references, so writing one does not
  // descend into the other without end.
  page.PutItem(u"Parent", pages);
  page.PutItem(u"MediaBox", MakeNumberArray(&xref, {0, 0, 596, 842}));
  // The resources are moved into the page as a direct value. They take no number and add no entry
  // to the table.
  auto resources = std::make_unique<TPdfDictionary>(&xref);
  resources->PutItem(u"Font", std::make_unique<TPdfDictionary>(&xref));
  page.PutItem(u"Resources", std::move(resources));
  auto& contents = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
  page.PutItem(u"Contents", contents);
  trailer.Dictionary().PutItem(u"Root", catalog);
  trailer.Dictionary().PutItem(u"Info", info);

  platform::TMemoryStream out;
  header.WriteTo(out);
  // Starts at 1 because entry 0 is the free entry and has no value to write.
  for (int i = 1; i < xref.EntryCount(); ++i) {
    // The position is taken before the object is written, as the table must give the place where
    // "n 0 obj" begins.
    auto position = static_cast<std::int32_t>(out.Position());
    xref.EntryAt(i).Value()->WriteIndirect(out);
    xref.EntryAt(i).SetByteOffset(position);
  }
  // Taken after the last object and before the table, so it is the offset of the word "xref". The
  // table itself comes after the loop because it prints the offsets set there.
  trailer.SetXrefAddress(static_cast<std::int32_t>(out.Position()));
  xref.WriteTo(out);
  // The count includes the free entry: five objects give 6, one more than the highest number.
  trailer.Dictionary().NumberByKey(u"Size")->SetValue(xref.EntryCount());
  trailer.WriteTo(out);
  return std::string(out.View());
}

TEST(FileLayout, EveryOffsetPointsAtItsObject) {
  std::string file = SmallFile();
  EXPECT_EQ(file.substr(0, 11), "%PDF-1.2 \r\n");
  EXPECT_EQ(file.substr(11, 9), "1 0 obj\r\n");
  // The section follows the last object directly.
  std::size_t xrefAt = file.rfind("endobj\r\nxref\r\n");
  ASSERT_NE(xrefAt, std::string::npos);
  // Skips "endobj" and its line end, 8 characters, to stand on "xref".
  xrefAt += 8;
  std::smatch m;
  // A named string, because the match results point into it and are read after the search.
  std::string tail = file.substr(xrefAt);
  ASSERT_TRUE(std::regex_search(tail, m, std::regex("startxref\r\n(\\d+)\r\n%%EOF\r\n$")));
  EXPECT_EQ(std::stoul(m[1]), xrefAt);
  ASSERT_EQ(tail.substr(6, 5), "0 6\r\n");
  for (int n = 0; n < 6; ++n) {
    // "xref\r\n" takes 6 characters and "0 6\r\n" 5, so entries start at 11 and are 20 apart;
    // entry 3 is at 71.
    std::string line = tail.substr(11 + 20 * n, 20);
    ASSERT_EQ(line.substr(18), "\r\n") << n;
    if (n == 0) {
      EXPECT_EQ(line, "0000000000 65535 f\r\n");
      continue;
    }
    std::size_t offset = std::stoul(line.substr(0, 10));
    // " 0 obj" is 6 characters, so for object 3 the 7 characters "3 0 obj" are compared at the
    // offset the table gives.
    EXPECT_EQ(file.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
        << "object " << n;
  }
  EXPECT_NE(tail.find("/Size 6\r\n/Root 1 0 R\r\n/Info 2 0 R"), std::string::npos);
}

TEST(FileLayout, PassesTheStructuralCheck) {
  std::string file = SmallFile();
  EXPECT_TRUE(marquill::test::CheckPdfStructure(file).empty());
  // The check itself must see a broken length and an unbalanced stream.
  std::string broken = file;
  // The replacement has the same length, so the offsets in the table stay right and the stream's
  // length is the one thing that is wrong.
  broken.replace(broken.find("/Length 0"), 9, "/Length 1");
  EXPECT_FALSE(marquill::test::CheckPdfStructure(broken).empty());
  // The escaped parenthesis does not end the string, so the first Q is text and not an operator;
  // the q is closed by the last one.
  EXPECT_EQ(marquill::test::CheckContentStream("q BT (a\\) Q) Tj ET Q").size(), 0u);
  // A q left open inside the text object gives one finding. Likewise eight hex digits below pass,
  // while seven give one finding.
  EXPECT_EQ(marquill::test::CheckContentStream("BT q ET").size(), 1u);
  EXPECT_EQ(marquill::test::CheckContentStream("BT <00410042> Tj ET").size(), 0u);
  EXPECT_EQ(marquill::test::CheckContentStream("BT <0041004> Tj ET").size(), 1u);
}

TEST(FileLayout, QpdfAcceptsTheFile) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  std::string path = marquill::test::OutputDir("FileLayout") + "/small.pdf";
  marquill::test::WriteFile(path, SmallFile());
  auto result = marquill::test::Run("qpdf --check " + marquill::test::Quote(path));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The output is searched as well, so a warning fails the test whatever the exit code.
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
}

TEST(Ownership, ReplacingDeletingAndDestroyingFreeEverythingOnce) {
  // Run under the sanitizers: any leak or double free shows there.
  auto xref = std::make_unique<TPdfXref>();
  auto& shared = RegisterObject(*xref, std::make_unique<TPdfDictionary>(xref.get()));
  auto& holder = RegisterObject(*xref, std::make_unique<TPdfDictionary>(xref.get()));
  holder.PutItem(u"A", std::make_unique<TPdfText>(u"first"));
  // Replaces the first text, which the dictionary owned and must free.
  holder.PutItem(u"A", std::make_unique<TPdfText>(u"second"));
  // The registry owns `shared`; the dictionary and the array hold references to it, so replacing
  // or repeating them must not free it.
  holder.PutItem(u"S", shared);
  holder.PutItem(u"S", shared);
  auto array = std::make_unique<TPdfArray>(xref.get());
  array->Add(shared);
  array->Add(shared);
  // This stream is never registered, so the array owns it and the dictionary owns the array: it
  // goes when `holder` does.
  array->Add(std::make_unique<TPdfStream>(xref.get()));
  holder.PutItem(u"Arr", std::move(array));
  holder.DeleteItem(u"A");
  EXPECT_EQ(holder.ArrayByKey(u"Arr")->ItemAt(1), &shared);
  for (int i = 0; i < 1000; ++i) {
    auto& d = RegisterObject(*xref, std::make_unique<TPdfDictionary>(xref.get()));
    // A thousand dictionaries refer to `holder`, and the registry owns them all. Tearing it down
    // must not free `holder` through those references.
    d.PutItem(u"Next", holder);
  }
  // Ends the life of every registered object; `shared` and `holder` are dangling from here on.
  xref.reset();
}

}  // namespace
}  // namespace marquill::pdf
