// Tests of the Japanese fonts: CIDs, widths and the fast tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PdfJpCMap.h"
#include "marquill/pdf/PdfJpFonts.h"
#include "marquill/platform/Text.h"
#include "pdf/PdfTestUtil.h"
#include "support/JpFontReference.h"

namespace marquill::pdf {
namespace {

// Fonts are built here in two ways. MakeFont looks a face up in the process-wide registry
// TPdfFontClasses and lets its factory add the font's objects to a fresh TPdfXref, while TestFont
// builds a small font around a hand-made "W" array. The results are checked as written bytes, as
// dictionary values and as widths, and the fast lookups are compared with the plain scans in the
// reference namespace. Tests that go through MakeFont need the faces registered first, so whatever
// removes them from the registry has to put them back.
std::unique_ptr<TPdfFont> MakeFont(TPdfXref& xref, std::u16string_view name) {
  const auto* factory = TPdfFontClasses::Instance().Find(name);
  if (factory == nullptr) throw std::runtime_error("not registered");
  return (*factory)(xref, std::u16string(name));
}

class JpFonts : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Without it MakeFont finds no factory and
  // throws. The JpWidthWalk tests do without this fixture because TestFont constructs its
  // TPdfType0Font directly.
  static void SetUpTestSuite() { RegisterJapaneseFonts(); }
};

// Returns the object with its "n 0 obj" header and "endobj" line, so the comparisons also pin the
// object number, the key order and each CR LF. The number must belong to a registered object,
// since the pointer is used unchecked.
std::string WrittenIndirect(const TPdfXref& xref, int number) {
  platform::TMemoryStream s;
  xref.ObjectByNumber(number)->WriteIndirect(s);
  return std::string(s.View());
}

TEST_F(JpFonts, GothicWritesItsThreeObjectsExactly) {
  TPdfXref xref;
  auto font = MakeFont(xref, u"Gothic");
  // Three objects give four entries, because a PDF cross-reference table begins with the free
  // entry for object 0. The font's own objects are therefore 1 to 3.
  ASSERT_EQ(xref.EntryCount(), 4);
  EXPECT_EQ(font->Name(), u"Gothic");
  EXPECT_EQ(font->Data(), xref.ObjectByNumber(1));
  EXPECT_EQ(WrittenIndirect(xref, 1),
            "1 0 obj\r\n<<\r\n"
            "/BaseFont /MS-Gothic\r\n"
            "/DescendantFonts [2 0 R ]\r\n"
            "/Type /Font\r\n"
            "/Subtype /Type0\r\n"
            "/Encoding /UniJIS-UCS2-HW-H\r\n"
            ">>\r\nendobj\r\n");
  // The "W" array uses the range form: CIDs 231 to 631 are all 500 wide, and a viewer takes the
  // "DW" value of 1000 for any CID outside that range.
  EXPECT_EQ(
      WrittenIndirect(xref, 2),
      "2 0 obj\r\n<<\r\n"
      "/Type /Font\r\n"
      "/Subtype /CIDFontType2\r\n"
      "/WinCharSet /128\r\n"
      "/BaseFont /MS-Gothic\r\n"
      "/CIDSystemInfo <<\r\n/Registry (Adobe)\r\n/Ordering (Japan1)\r\n/Supplement 2\r\n>>\r\n"
      "/DW 1000\r\n"
      "/W [231 631 500 ]\r\n"
      "/FontDescriptor 3 0 R\r\n"
      ">>\r\nendobj\r\n");
  EXPECT_EQ(WrittenIndirect(xref, 3),
            "3 0 obj\r\n<<\r\n"
            "/Type /FontDescriptor\r\n"
            "/FontName /MS-Gothic\r\n"
            "/Ascent 859\r\n"
            "/CapHeight 859\r\n"
            "/Descent -141\r\n"
            "/MissingWidth 500\r\n"
            "/Flags 5\r\n"
            "/ItalicAngle 0\r\n"
            "/StemV 78\r\n"
            "/FontBBox [0 -141 1000 859 ]\r\n"
            ">>\r\nendobj\r\n");
}

TEST_F(JpFonts, EveryFaceNamesItsFontAndDescriptorValues) {
  struct Face {
    std::u16string_view name;
    std::u16string_view fontName;
    std::u16string_view encoding;
    int flags, italicAngle, stemV;
  };
  const std::u16string_view hw = u"UniJIS-UCS2-HW-H", p = u"UniJIS-UCS2-H";
  // The rows must stay in the order of JapaneseFontNames, as the loop compares the two by index.
  // Within a family, bold adds 262144 to the flags (5 becomes 262149) and doubles StemV from 78 to
  // 156, while italic changes only the angle. The proportional faces have flags one lower than
  // their fixed-width counterparts.
  const Face faces[] = {
      {u"Gothic", u"MS-Gothic", hw, 5, 0, 78},
      {u"Gothic,Bold", u"MS-Gothic,Bold", hw, 262149, 0, 156},
      {u"Gothic,Italic", u"MS-Gothic,Italic", hw, 5, -11, 78},
      {u"Gothic,BoldItalic", u"MS-Gothic,BoldItalic", hw, 262149, -11, 156},
      {u"Mincyo", u"MS-Mincyo", hw, 7, 0, 78},
      {u"Mincyo,Bold", u"MS-Mincyo,Bold", hw, 262151, 0, 156},
      {u"Mincyo,Italic", u"MS-Mincyo,Italic", hw, 7, -11, 78},
      {u"Mincyo,BoldItalic", u"MS-Mincyo,BoldItalic", hw, 262151, -11, 156},
      {u"PGothic", u"MS-PGothic", p, 4, 0, 78},
      {u"PGothic,Bold", u"MS-PGothic,Bold", p, 262148, 0, 156},
      {u"PGothic,Italic", u"MS-PGothic,Italic", p, 4, -11, 78},
      {u"PGothic,BoldItalic", u"MS-PGothic,BoldItalic", p, 262148, -11, 156},
      {u"PMincyo", u"MS-PMincyo", p, 6, 0, 78},
      {u"PMincyo,Bold", u"MS-PMincyo,Bold", p, 262150, 0, 156},
      {u"PMincyo,Italic", u"MS-PMincyo,Italic", p, 6, -11, 78},
      {u"PMincyo,BoldItalic", u"MS-PMincyo,BoldItalic", p, 262150, -11, 156},
  };
  // Stops the test when the counts differ, because the loop indexes JapaneseFontNames with the
  // positions of this table.
  ASSERT_EQ(std::size(faces), std::size(JapaneseFontNames));
  for (std::size_t i = 0; i < std::size(faces); ++i) {
    const Face& f = faces[i];
    SCOPED_TRACE(platform::Utf16ToUtf8(f.name));
    EXPECT_EQ(JapaneseFontNames[i], f.name);
    // Each face gets a table of its own, so the entry count at the end of the loop body covers one
    // font's objects and nothing left by the face before.
    TPdfXref xref;
    auto font = MakeFont(xref, f.name);
    EXPECT_EQ(font->Name(), f.name);
    TPdfDictionary& type0 = *font->Data();
    // The array is written as a reference, "[2 0 R ]", but ItemAt has to yield the dictionary
    // itself here: the cast result is dereferenced at once.
    TPdfDictionary& descendant =
        *dynamic_cast<TPdfDictionary*>(type0.ArrayByKey(u"DescendantFonts")->ItemAt(0));
    TPdfDictionary& descriptor = *descendant.DictionaryByKey(u"FontDescriptor");
    EXPECT_EQ(type0.NameByKey(u"BaseFont")->Value(), f.fontName);
    EXPECT_EQ(type0.NameByKey(u"Encoding")->Value(), f.encoding);
    EXPECT_EQ(descendant.NameByKey(u"BaseFont")->Value(), f.fontName);
    EXPECT_EQ(descriptor.NameByKey(u"FontName")->Value(), f.fontName);
    EXPECT_EQ(descriptor.NumberByKey(u"Flags")->Value(), f.flags);
    EXPECT_EQ(descriptor.NumberByKey(u"ItalicAngle")->Value(), f.italicAngle);
    EXPECT_EQ(descriptor.NumberByKey(u"StemV")->Value(), f.stemV);
    // The three entries come right after MissingWidth and before FontBBox.
    ASSERT_EQ(descriptor.ElementCount(), 10);
    // Elements count from zero: Type, FontName, Ascent, CapHeight, Descent and MissingWidth take 0
    // to 5, which puts Flags at 6, ItalicAngle at 7, StemV at 8 and FontBBox at 9.
    EXPECT_EQ(descriptor.ElementAt(6).Key(), u"Flags");
    EXPECT_EQ(descriptor.ElementAt(8).Key(), u"StemV");
    EXPECT_EQ(xref.EntryCount(), 4);
  }
}

TEST_F(JpFonts, ProportionalWidthArrayHasTenGroupsOf461Widths) {
  TPdfXref xref;
  auto font = MakeFont(xref, u"PMincyo");
  auto& type0 = dynamic_cast<TPdfType0Font&>(*font);
  const std::string w = test::Written(
      *dynamic_cast<TPdfDictionary*>(type0.Data()->ArrayByKey(u"DescendantFonts")->ItemAt(0))
           ->ArrayByKey(u"W"));
  // The three text checks cover the start of the first group, the boundary before the last group
  // at CID 988, and the end, where one bracket closes that group and the other the whole array.
  EXPECT_EQ(w.substr(0, 20), "[1 [305 219 500 500 ");
  EXPECT_NE(w.find("] 988 [977 719 "), std::string::npos);
  EXPECT_EQ(w.substr(w.size() - 11), "727 777 ] ]");
  const auto& items = type0.WidthItems();
  // The groups below hold 95, 64, 63, 8, 10, 26, 26, 83, 63 and 23 CIDs, 461 together. The check
  // is fatal because the loop after it reads items[k] up to that count.
  ASSERT_EQ(items.size(), 461u);
  const std::pair<int, int> groups[] = {{1, 95},    {326, 389}, {633, 695}, {771, 778},
                                        {780, 789}, {790, 815}, {816, 841}, {842, 924},
                                        {925, 987}, {988, 1010}};
  // k is not reset between groups, so the items must follow one another without extras. CIDs
  // between groups, such as 779, must have no item.
  std::size_t k = 0;
  for (auto [first, last] : groups) {
    for (int cid = first; cid <= last; ++cid, ++k) {
      ASSERT_EQ(items[k].StartCID, cid);
      ASSERT_EQ(items[k].EndCID, cid);
    }
  }
  EXPECT_EQ(type0.DW(), 1000);
  EXPECT_EQ(type0.MissingWidth(), 500);
}

TEST_F(JpFonts, WidthsOfGothicAndPGothic) {
  struct Case {
    const char* face;
    std::u16string text;
    std::vector<int> widths;
  };
  // Each width belongs to one UTF-16 code unit, so a surrogate pair needs two: the first unit
  // carries the full 1000 and the second 0. For PGothic "~", CID 631 lies between the groups
  // ending at 389 and starting at 633, so no item covers it and the half-width 500 applies.
  const Case cases[] = {
      {"Gothic", u"A", {500}},
      {"Gothic", u"あ", {1000}},
      {"Gothic", u"ｱ", {500}},
      {"Gothic", u"é", {500}},
      {"Gothic", u"漢", {1000}},
      {"Gothic", u"Ａ", {1000}},
      {"Gothic", u"\U00020B9F", {1000, 0}},  // a surrogate pair
      {"Gothic", u"\u00B1", {500}},          // full-width in code page 932, still Latin-1
      {"Gothic", u"\\~", {500, 500}},
      {"PGothic", u" ", {305}},
      {"PGothic", u"A", {633}},
      {"PGothic", u"a", {477}},
      {"PGothic", u"0", {500}},
      {"PGothic", u"~", {500}},  // CID 631 carries no width
      {"PGothic", u"ｱ", {617}},
      {"PGothic", u"Ａ", {715}},
      {"PGothic", u"あ", {941}},
      {"PGothic", u"漢", {1000}},
      {"PGothic", u"é", {500}},  // no code page 932 code
      {"PGothic", u"\U00020B9F", {1000, 0}},
      {"PGothic", u"\\", {504}},  // shown as the yen sign, CID 61
      {"PGothic", u"\u00A5", {504}},
      {"PGothic", u"\uE000", {1000}},                            // user-defined area: no CID
      {"PGothic", std::u16string(1, char16_t{0xD842}), {1000}},  // a lone high surrogate
      {"PGothic", std::u16string(1, char16_t{0xDF9F}), {0}},     // a lone low surrogate
  };
  TPdfXref xref;
  auto gothic = MakeFont(xref, u"Gothic");
  auto pgothic = MakeFont(xref, u"PGothic");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + platform::Utf16ToUtf8(c.text));
    // The face is a C string, so it is wrapped in std::string to compare characters; == on the
    // bare pointers would compare addresses.
    const TPdfFont& font = std::string(c.face) == "Gothic" ? *gothic : *pgothic;
    ASSERT_EQ(c.text.size(), c.widths.size());
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      // GetCharWidth counts positions from 1, hence i + 1. The whole text is passed rather than
      // one unit, so that a unit can be judged together with its neighbour in a pair.
      EXPECT_EQ(font.GetCharWidth(c.text, static_cast<int>(i) + 1), c.widths[i]) << "unit " << i;
    }
  }
  // Positions outside the text add nothing.
  EXPECT_EQ(gothic->GetCharWidth(u"A", 0), 0);
  EXPECT_EQ(gothic->GetCharWidth(u"A", 2), 0);
}

// Every BMP code unit, every face: the direct tables and the binary search
// give what the in-order scans of the range rows and width items give.
TEST_F(JpFonts, LookupsEqualTheInOrderScansForEveryCodeUnit) {
  TPdfXref xref;
  std::vector<std::unique_ptr<TPdfFont>> fonts;
  for (std::u16string_view name : JapaneseFontNames) fonts.push_back(MakeFont(xref, name));
  // JapaneseFontNames lists the eight fixed-width faces first, so index 0 stands for those and
  // index 8, the first proportional one, for the rest. The test "f < 8" below relies on the same
  // split.
  const auto& gothic = dynamic_cast<const TPdfType0Font&>(*fonts[0]);
  const auto& pgothic = dynamic_cast<const TPdfType0Font&>(*fonts[8]);
  int mismatches = 0;
  // The counter is wider than char16_t on purpose: a 16-bit counter would wrap from 0xFFFF to 0
  // and the loop would never end.
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string text(1, static_cast<char16_t>(u));
    const int fixedCID = reference::ScanCID(CIDRangesFixed, text, 1);
    const int propCID = reference::ScanCID(CIDRangesProportional, text, 1);
    const int fixedWidth = reference::CharWidth(CIDRangesFixed, gothic, text, 1);
    const int propWidth = reference::CharWidth(CIDRangesProportional, pgothic, text, 1);
    bool ok = CharToCIDFixed(text, 1) == fixedCID && CharToCIDProportional(text, 1) == propCID;
    for (std::size_t f = 0; f < fonts.size(); ++f) {
      ok = ok && fonts[f]->GetCharWidth(text, 1) == (f < 8 ? fixedWidth : propWidth);
    }
    // The count goes up only when a code unit fails, because && skips the increment otherwise. The
    // first five failures are reported one by one; later ones are only counted, so a broken table
    // does not flood the log.
    if (!ok && ++mismatches <= 5) ADD_FAILURE() << "code unit " << u;
  }
  EXPECT_EQ(mismatches, 0);
}

// A bare composite font over a descendant with the given "W" array.
struct TestFont {
  // xref has to be declared before font: members are initialised in declaration order, and the
  // font's initialiser takes the table.
  TPdfXref xref;
  TPdfType0Font font{xref, u"Test"};
  TPdfDictionary* type0 = nullptr;

  // Builds the dictionaries but does not attach them, so a test can call AttachData itself and
  // catch what it throws. A null array leaves the "W" key out altogether.
  explicit TestFont(std::unique_ptr<TPdfArray> w) {
    type0 = &RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    auto& descendant = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    auto& descriptor = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    // These two values are the widths the tests expect when no item covers a CID: 500 for "A" and
    // 1000 for "あ".
    descriptor.PutNumberItem(u"MissingWidth", 500);
    descendant.PutNumberItem(u"DW", 1000);
    if (w) descendant.PutItem(u"W", std::move(w));
    descendant.PutItem(u"FontDescriptor", descriptor);
    auto fonts = std::make_unique<TPdfArray>(&xref);
    fonts->Add(descendant);
    type0->PutItem(u"DescendantFonts", std::move(fonts));
  }
};

// Takes raw pointers because an initializer_list gives only const access to its elements, so
// unique_ptrs could not be moved out of it. Each pointer is wrapped here and then owned by the
// array, so it must come fresh from N, A, S or release() and be used once.
std::unique_ptr<TPdfArray> Array(std::initializer_list<TPdfObject*> items) {
  auto a = std::make_unique<TPdfArray>();
  for (TPdfObject* item : items) a->Add(std::unique_ptr<TPdfObject>(item));
  return a;
}
TPdfObject* N(int v) {
  return new TPdfNumber(v);
}
TPdfObject* A(std::initializer_list<int> v) {
  return MakeNumberArray(nullptr, v).release();
}
TPdfObject* S(const char16_t* v) {
  return new TPdfText(v);
}

TEST(JpWidthWalk, ReadsBothGroupFormsAndTheFirstEndingItemDecides) {
  TestFont t(Array({N(1), A({500, 600}), N(10), N(20), N(700)}));
  t.font.AttachData(t.type0);
  const auto& items = t.font.WidthItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ((std::vector<int>{items[0].StartCID, items[0].EndCID, items[0].Width}),
            (std::vector<int>{1, 1, 500}));
  EXPECT_EQ((std::vector<int>{items[1].StartCID, items[1].EndCID, items[1].Width}),
            (std::vector<int>{2, 2, 600}));
  EXPECT_EQ((std::vector<int>{items[2].StartCID, items[2].EndCID, items[2].Width}),
            (std::vector<int>{10, 20, 700}));
  EXPECT_EQ(t.font.GetCIDWidth(15), 700);
  // The first item that ends at or after CID 5 is the range 10 to 20. It starts beyond 5, so the
  // answer is 0, which means that no width was found.
  EXPECT_EQ(t.font.GetCIDWidth(5), 0);
  // A character with CID 5 therefore falls back to the half/full rule.
  t.font.SetCharToCIDFunc([](std::u16string_view, int) -> std::int32_t { return 5; });
  EXPECT_EQ(t.font.GetCharWidth(u"A", 1), 500);
  EXPECT_EQ(t.font.GetCharWidth(u"あ", 1), 1000);
  // With CID 2 the item's 600 is used instead of the 1000 that the full-width rule would give "あ",
  // so a width from the array takes precedence.
  t.font.SetCharToCIDFunc([](std::u16string_view, int) -> std::int32_t { return 2; });
  EXPECT_EQ(t.font.GetCharWidth(u"あ", 1), 600);
}

TEST(JpWidthWalk, BinarySearchMatchesTheOrderedWalkEvenOutOfOrder) {
  // Unordered and overlapping groups: the first item (in array order) that
  // ends at or after the CID decides, even when a later one would match.
  const std::function<std::unique_ptr<TPdfArray>()> arrays[] = {
      [] {
        return Array({N(1), A({500, 600}), N(10), N(20), N(700)});
      },
      [] {
        // Items in array order are 10-20, 1, 2 and 15-40. CID 1 gives 0 although it has an item,
        // because 10-20 ends after it and decides first. CID 18 gives 700 from the earlier of two
        // matching ranges, and CID 30 gives 800.
        return Array({N(10), N(20), N(700), N(1), A({500, 600}), N(15), N(40), N(800)});
      },
      [] {
        // The leading range 30-30 ends after every later item, so it hides them all: CID 7 gives 0
        // despite the range 5-9, and only CID 30 finds a width, 1.
        return Array({N(30), N(30), N(1), N(5), N(9), N(2), N(3), A({7, 8, 9})});
      },
      [] {
        // Covers negative CIDs and a list whose second width falls exactly on 2147483647, the
        // largest 32-bit CID, which is still accepted.
        return Array({N(-3), A({1, 2}), N(2147483646), A({4, 5})});
      },
  };
  for (const auto& makeArray : arrays) {
    TestFont t(makeArray());
    t.font.AttachData(t.type0);
    const auto& items = t.font.WidthItems();
    // The smallest value is written as a subtraction because 2147483648 does not fit an int; the
    // negated literal would have a wider type and the braced list could not deduce one element
    // type.
    for (std::int32_t cid : {-2147483647 - 1, -4, -3, -2, 2147483646, 2147483647}) {
      EXPECT_EQ(t.font.GetCIDWidth(cid), reference::WalkCIDWidth(items, cid)) << "cid " << cid;
    }
    for (std::int32_t cid = -5; cid <= 50; ++cid) {
      EXPECT_EQ(t.font.GetCIDWidth(cid), reference::WalkCIDWidth(items, cid)) << "cid " << cid;
    }
  }
}

TEST(JpWidthWalk, MalformedArraysRaiseAndKeepTheWidths) {
  struct Case {
    const char* what;
    std::unique_ptr<TPdfArray> w;
    const char* message;
  };
  // The message tells where reading stopped: "start pos" where a group's first CID is expected,
  // "end pos" where a range lacks a numeric width, and "value" for a wrong second element or a bad
  // width list. The array is not const because the loop moves each "W" array out of it.
  Case cases[] = {
      {"group starts with a string", Array({S(u"x"), A({500})}), "invalid W array start pos.."},
      {"array where a CID belongs", Array({N(1), A({500}), A({600})}),
       "invalid W array start pos.."},
      {"range cut off after its last CID", Array({N(1), N(2)}), "invalid W array end pos.."},
      {"range width is a string", Array({N(1), N(2), S(u"x")}), "invalid W array end pos.."},
      {"range width is an array", Array({N(1), N(2), A({500})}), "invalid W array end pos.."},
      {"second element neither number nor array", Array({N(1), S(u"x")}),
       "invalid W array value.."},
      {"width list holds a string", Array({N(1), Array({N(500), S(u"x")}).release()}),
       "invalid W array value.."},
      {"width list runs past the largest CID", Array({N(2147483647), A({1, 2})}),
       "invalid W array value.."},
  };
  TestFont good(Array({N(1), A({500})}));
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t(std::move(c.w));
    // Attaches a valid dictionary first, so there is something to lose: after the failed call the
    // font must still have that dictionary and its single width. The good font is declared outside
    // the loop because every case borrows its dictionary.
    t.font.AttachData(good.type0);
    try {
      t.font.AttachData(t.type0);
      ADD_FAILURE() << "no error";
    } catch (const EPdfInvalidValue& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(t.font.WidthItems().size(), 1u);
    EXPECT_EQ(t.font.Data(), good.type0);
  }
  // A final lone number is ignored; an empty array gives no widths.
  TestFont lone(Array({N(1), A({500}), N(7)}));
  lone.font.AttachData(lone.type0);
  EXPECT_EQ(lone.font.WidthItems().size(), 1u);
  // The null pointer makes TestFont omit "W", so this is a descendant with no width array at all.
  TestFont none(nullptr);
  none.font.AttachData(none.type0);
  EXPECT_TRUE(none.font.WidthItems().empty());
  EXPECT_EQ(none.font.GetCIDWidth(1), 0);
}

TEST(JpFontRegistry, RegistersTheSixteenNamesAndRemovesThem) {
  auto& classes = TPdfFontClasses::Instance();
  // JpFonts may already have registered the faces in this process, so registering them a second
  // time has to work.
  RegisterJapaneseFonts();
  for (std::u16string_view name : JapaneseFontNames) EXPECT_TRUE(classes.Contains(name));
  // Names are matched with their case: "Gothic,Bold" is registered, "Gothic,bold" is not.
  EXPECT_FALSE(classes.Contains(u"Gothic,bold"));
  UnregisterJapaneseFonts();
  for (std::u16string_view name : JapaneseFontNames) EXPECT_FALSE(classes.Contains(name));
  RegisterJapaneseFonts();  // as the other tests of this process expect
}

}  // namespace
}  // namespace marquill::pdf
