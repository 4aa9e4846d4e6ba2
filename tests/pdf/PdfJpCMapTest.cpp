// Tests of the character-to-CID lookups of the Japanese fonts.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>

#include "PdfJpCMap.h"

namespace marquill::pdf {
namespace {

// The tests check the two CID range tables and the lookups built on them. A lookup turns a UTF-16
// unit into its CP932 code, finds the row that contains the code, and adds the distance from the
// row's start to its first CID. The tests look at the tables' shape first, then at known
// characters, and last compare the code of every 16-bit unit with iconv.
bool SameRow(const TCIDRange& a, const TCIDRange& b) {
  return a.First == b.First && a.Last == b.Last && a.FirstCID == b.FirstCID;
}

TEST(JpCMap, TablesHave171RowsDifferingOnlyInTheAsciiRow) {
  ASSERT_EQ(CIDRangesFixed.size(), 171u);
  ASSERT_EQ(CIDRangesProportional.size(), 171u);
  int differing = 0;
  for (std::size_t i = 0; i < CIDRangesFixed.size(); ++i) {
    if (!SameRow(CIDRangesFixed[i], CIDRangesProportional[i])) ++differing;
    if (i > 0) {
      // Rows must ascend without overlap, so that a code belongs to one row at most.
      EXPECT_GT(CIDRangesFixed[i].First, CIDRangesFixed[i - 1].Last) << "rows overlap at " << i;
    }
  }
  EXPECT_EQ(differing, 1);
  EXPECT_TRUE(SameRow(CIDRangesFixed[0], {0x20, 0x7D, 231}));
  EXPECT_TRUE(SameRow(CIDRangesProportional[0], {0x20, 0x7D, 1}));

  const TCIDRange widthRows[] = {
      {0x7E, 0x7E, 631},     {0xA0, 0xDF, 326},     {0x8140, 0x817E, 633}, {0x81F0, 0x81F7, 771},
      {0x824F, 0x8258, 780}, {0x8260, 0x8279, 790}, {0x8281, 0x829A, 816}, {0x829F, 0x82F1, 842},
      {0x8340, 0x837E, 925}, {0x8380, 0x8396, 988}};
  for (const TCIDRange& row : widthRows) {
    EXPECT_TRUE(std::any_of(CIDRangesFixed.begin(), CIDRangesFixed.end(),
                            [&](const TCIDRange& r) { return SameRow(r, row); }))
        << std::hex << row.First;
  }
}

TEST(JpCMap, KnownCodesAndCIDs) {
  EXPECT_EQ(CP932Code(u'A'), 0x41);
  EXPECT_EQ(CP932Code(u'あ'), 0x82A0);
  EXPECT_EQ(CP932Code(u'ｱ'), 0xB1);
  EXPECT_EQ(CP932Code(u'漢'), 0x8ABF);
  EXPECT_EQ(CP932Code(u'é'), -1);
  // Half of a surrogate pair is no character by itself, so it has no code.
  EXPECT_EQ(CP932Code(0xD842), -1);
  // Code 0x41 is 33 past the row's start 0x20: 231 + 33 = 264 in the fixed table and 1 + 33 = 34
  // in the proportional one.
  EXPECT_EQ(FixedCIDOfUnit(u'A'), 264);
  EXPECT_EQ(ProportionalCIDOfUnit(u'A'), 34);
  EXPECT_EQ(ProportionalCIDOfUnit(u'~'), 631);
  // Code 0xB1 is 17 past 0xA0, which gives 326 + 17 = 343.
  EXPECT_EQ(ProportionalCIDOfUnit(u'ｱ'), 343);
  EXPECT_EQ(ProportionalCIDOfUnit(u'Ａ'), 790);
  EXPECT_EQ(ProportionalCIDOfUnit(u'あ'), 843);
  EXPECT_EQ(FixedCIDOfUnit(u'漢'), 1470 + 0xBF - 0x80);
  EXPECT_EQ(FixedCIDOfUnit(0xE000), 0);  // user-defined area: no row
  EXPECT_EQ(FixedCIDOfUnit(0x0009), 0);  // a control code: no row
}

// The committed data still say what the machine's converter says, unit by unit.
TEST(JpCMap, CodesEqualTheConverterForEveryCodeUnit) {
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int mismatches = 0;
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    std::int32_t expected = -1;
    if (u < 0xD800 || u > 0xDFFF) {
      // The low byte goes first, to match the UTF-16LE input named above.
      char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
      unsigned char out[8];
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      std::size_t inLeft = 2, outLeft = sizeof out;
      // This resets the converter, so a unit that failed cannot affect the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Only a return of 0 is an exact conversion. An error or an irreversible substitute leaves
      // the expected value at -1.
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == 0) {
        const std::size_t n = sizeof out - outLeft;
        // Two bytes are joined with the first one high: 0x82 and 0xA0 make 0x82A0.
        expected = n == 1 ? out[0] : out[0] * 256 + out[1];
      }
    }
    // Every mismatch is counted, but only the first five are printed.
    if (CP932Code(static_cast<char16_t>(u)) != expected && ++mismatches <= 5) {
      ADD_FAILURE() << "U+" << std::hex << u;
    }
  }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace marquill::pdf
