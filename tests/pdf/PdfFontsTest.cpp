// Tests of the standard Type1 fonts: widths and the one-byte text form.
#include <gtest/gtest.h>

#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfFonts.h"
#include "pdf/PdfTestUtil.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using test::Body;

// Every test gets a fresh document with no page, so no font exists until the test asks for one and
// resource names start at F0.
class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { doc.NewDocument(); }
  TPdfFont& Font(std::u16string_view name) { return doc.GetFont(name); }
  // Puts the unit second, after an x, and asks for position 2. Positions count from 1, so a
  // measure that ignored the position would return the width of x instead.
  std::int32_t Width(std::u16string_view font, char16_t unit) {
    const char16_t text[] = {u'x', unit};
    return Font(font).GetCharWidth(std::u16string_view(text, 2), 2);
  }
  TPdfDoc doc;
};

TEST_F(FontsTest, TellingRowsOfTheWidthTables) {
  // The order here fixes the meaning of the columns in the rows below. A face moved in one place
  // must be moved in the other.
  const char16_t* faces[] = {
      u"FixedWidth",  u"FixedWidth-Bold", u"FixedWidth-Italic", u"FixedWidth-BoldItalic",
      u"Arial",       u"Arial-Italic",    u"Arial-Bold",        u"Arial-BoldItalic",
      u"Times-Roman", u"Times-Bold",      u"Times-Italic",      u"Times-BoldItalic"};
  struct Row {
    char16_t code;
    int widths[12];  // in the order of `faces`
  };
  // Rows chosen where the faces differ or a table is easily wrong. Code 87, for example, is 944 in
  // the Arial faces but 1000, 833 and 889 in the bold, italic and bold italic Times faces. The
  // fixed pitch faces give 600 even for codes where the others give 0.
  const Row rows[] = {
      {32, {600, 600, 600, 600, 278, 278, 278, 278, 250, 250, 250, 250}},
      {65, {600, 600, 600, 600, 667, 667, 722, 722, 722, 722, 611, 667}},
      {87, {600, 600, 600, 600, 944, 944, 944, 944, 944, 1000, 833, 889}},
      {97, {600, 600, 600, 600, 556, 556, 556, 556, 444, 500, 500, 500}},
      {105, {600, 600, 600, 600, 222, 222, 278, 278, 278, 278, 278, 278}},
      {128, {600, 600, 600, 600, 556, 556, 556, 556, 500, 500, 500, 500}},
      {160, {600, 600, 600, 600, 0, 0, 0, 0, 0, 0, 0, 0}},
      {255, {600, 600, 600, 600, 500, 500, 556, 556, 500, 500, 444, 444}},
      // Codes without a glyph, and the soft hyphen.
      {127, {600, 600, 600, 600, 0, 0, 0, 0, 0, 0, 0, 0}},
      {129, {600, 600, 600, 600, 0, 0, 0, 0, 0, 0, 0, 0}},
      {157, {600, 600, 600, 600, 0, 0, 0, 0, 0, 0, 0, 0}},
      {173, {600, 600, 600, 600, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    for (int f = 0; f < 12; ++f) {
      EXPECT_EQ(Width(faces[f], row.code), row.widths[f])
          << "code " << int(row.code) << " face " << f;
    }
  }
}

// Italic Arial shares its widths with the upright face of the same weight, so the whole tables are
// compared and not just sample rows.
TEST_F(FontsTest, WholeTablesAgreeWhereTheFacesShareMetrics) {
  auto& arial = dynamic_cast<TPdfType1Font&>(Font(u"Arial"));
  auto& arialItalic = dynamic_cast<TPdfType1Font&>(Font(u"Arial-Italic"));
  auto& bold = dynamic_cast<TPdfType1Font&>(Font(u"Arial-Bold"));
  auto& boldItalic = dynamic_cast<TPdfType1Font&>(Font(u"Arial-BoldItalic"));
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(arial.WidthOf(c), arialItalic.WidthOf(c)) << code;
    EXPECT_EQ(bold.WidthOf(c), boldItalic.WidthOf(c)) << code;
    for (const char16_t* courier :
         {u"FixedWidth", u"FixedWidth-Bold", u"FixedWidth-Italic", u"FixedWidth-BoldItalic"}) {
      // Codes below FirstChar, 32, have width 0 even in a fixed pitch face.
      EXPECT_EQ(dynamic_cast<TPdfType1Font&>(Font(courier)).WidthOf(c), code < 32 ? 0 : 600);
    }
  }
  EXPECT_EQ(arial.FirstChar(), 32);
  EXPECT_EQ(arial.LastChar(), 255);
}

// A unit is first turned into the byte it will be shown as, and that byte is measured. Measured
// and shown widths then agree, even for characters the encoding lacks.
TEST_F(FontsTest, MeasuringTakesTheCodeUnitAsItsWinAnsiCode) {
  TPdfFont& arial = Font(u"Arial");
  // Shows that each position gives its own character's width: A and B are 667 each, 1334 together.
  EXPECT_EQ(arial.GetCharWidth(u"AB", 1) + arial.GetCharWidth(u"AB", 2), 1334);
  EXPECT_EQ(Width(u"Arial", u'\u00A0'), 0);
  EXPECT_EQ(Width(u"Arial", u'\t'), 0);
  EXPECT_EQ(Width(u"Times-Roman", u'\u0080'), 500);
  // Wider units measure as the byte they are shown as.
  EXPECT_EQ(Width(u"Times-Roman", u'\u20AC'), 500);  // 0x80
  EXPECT_EQ(Width(u"Arial", u'\u201C'), 333);        // 0x93 quotedblleft
  EXPECT_EQ(Width(u"Arial", u'\u3042'), 556);        // "?"
  EXPECT_EQ(Width(u"Arial", u'?'), 556);
  // Positions outside the text add nothing.
  EXPECT_EQ(arial.GetCharWidth(u"A", 0), 0);
  EXPECT_EQ(arial.GetCharWidth(u"A", 2), 0);
}

// The euro sign and U+0080 both give 0x80, so the mapping cannot be reversed. U+0100, just past
// the one-byte range, and half of a surrogate pair both become a question mark.
TEST(WinAnsiCode, MapsCodePage1252AndReplacesTheRest) {
  struct Case {
    char16_t unit;
    int code;
  };
  const Case cases[] = {
      {u'A', 0x41},      {u'\u0080', 0x80}, {u'\u00FF', 0xFF}, {u'\u20AC', 0x80},
      {u'\u201A', 0x82}, {u'\u0192', 0x83}, {u'\u2026', 0x85}, {u'\u02C6', 0x88},
      {u'\u0160', 0x8A}, {u'\u017D', 0x8E}, {u'\u2018', 0x91}, {u'\u2122', 0x99},
      {u'\u0178', 0x9F}, {u'\u0100', '?'},  {u'\u3042', '?'},  {char16_t(0xD83D), '?'},
      {u'\uFFFF', '?'}};
  for (const Case& c : cases) EXPECT_EQ(WinAnsiCode(c.unit), c.code) << int(c.unit);
}

TEST_F(FontsTest, DictionaryKeysInOrderWithoutWrittenWidths) {
  // Asked for first so that it takes F0 and the bold face below becomes F1.
  Font(u"Arial");
  TPdfFont& bold = Font(u"Arial-Bold");
  EXPECT_EQ(Body(*bold.Data()),
            "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding /WinAnsiEncoding\r\n"
            "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Helvetica-Bold\r\n/Name /F1\r\n>>");
  // The dictionary does hold the widths although the body above leaves them out. They are kept for
  // measuring and hidden from the written file.
  ASSERT_NE(bold.Data()->ArrayByKey(u"Widths"), nullptr);
  // One width for each code from 32 to 255, which is 255 - 32 + 1 = 224.
  EXPECT_EQ(bold.Data()->ArrayByKey(u"Widths")->ItemCount(), 224);
  for (const TPdfStandardFace& face : StandardFaces()) {
    TPdfFont& font = Font(face.Name);
    EXPECT_EQ(font.Name(), face.Name);
    // The face's own name and the BaseFont written to the file differ: Arial-Bold is written as
    // Helvetica-Bold.
    EXPECT_EQ(font.Data()->NameByKey(u"BaseFont")->Value(), face.BaseFont);
  }
}

TEST_F(FontsTest, AttachDataStaysInsideTheTable) {
  // A dictionary whose widths would run past code 255, with a MissingWidth.
  TPdfXref& xref = *doc.ObjectMgr();
  auto& data = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  // Codes 250 to 255 need six widths, but the array below has ten. The last four have no code to
  // belong to and must not be stored past the end of the table.
  data.PutNumberItem(u"FirstChar", 250);
  data.PutNumberItem(u"LastChar", 255);
  // The value is wider than 16 bits. Only its low 16 bits, 321, are kept as the width.
  data.PutNumberItem(u"MissingWidth", 0x10000 + 321);
  data.PutItem(u"Widths", MakeNumberArray(&xref, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  auto& arial = dynamic_cast<TPdfType1Font&>(Font(u"Arial"));
  arial.AttachData(&data);
  // Code 32 lies before FirstChar, so it takes MissingWidth, replacing the 278 that Arial had
  // there.
  EXPECT_EQ(arial.WidthOf(32), 321);
  EXPECT_EQ(arial.WidthOf(250), 1);
  // Code 255 is item 255 - 250 = 5 counting from 0, which is the sixth width, 6.
  EXPECT_EQ(arial.WidthOf(255), 6);
}

}  // namespace
}  // namespace marquill::pdf
