// Tests of bitmaps: pixel formats, palettes and conversions.
#include "marquill/platform/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "AllocationProbe.h"
#include "support/RgbText.h"

namespace marquill::platform {
namespace {

// Checks TBitmap through its public calls: row layout, palettes, index packing, format changes,
// copying, resizing and refused sizes. The tests fill small bitmaps by colour or by index, often
// convert them with SetPixelFormat, and compare what Pixel, PixelIndex or ScanLine gives back.
// From direct colours to a palette format one rule holds: few enough distinct colours get an exact
// palette, more fall back to a fixed one. The size test also reads an AllocationProbe, which needs
// the replaced operator new linked in.
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGreen{0, 255, 0};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBlack{0, 0, 0};

std::string Show(TRgb c) {
  std::string s;
  test::AppendRgb(s, c);
  return s;
}

// Reads row by row from the top, left to right, so the result compares directly with a flat list
// of colours.
std::vector<TRgb> Colours(const TBitmap& b) {
  std::vector<TRgb> out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y));
  }
  return out;
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
  struct Case {
    int width;
    TPixelFormat format;
    std::size_t rowBytes;
  } cases[] = {{3, pf1bit, 4},   {33, pf1bit, 8}, {3, pf4bit, 4},   {9, pf4bit, 8},
               {3, pf8bit, 4},   {4, pf8bit, 4},  {3, pf15bit, 8},  {3, pf16bit, 8},
               {3, pf24bit, 12}, {1, pf24bit, 4}, {3, pf32bit, 12}, {3, pfDevice, 12},
               {0, pf24bit, 0}};
  for (const Case& c : cases) {
    // Rows round up to a multiple of four bytes: 33 pixels of 1 bit need 5 bytes and take 8, 3
    // pixels of 24 bits need 9 and take 12. A width of zero gives rows of zero bytes.
    TBitmap b(c.width, 2, c.format);
    EXPECT_EQ(b.RowBytes(), c.rowBytes) << c.width << " px, format " << int(c.format);
    EXPECT_EQ(b.PixelFormat(), c.format);
  }
}

TEST(Bitmap, ScanLinesCountFromTheTopAndRefuseOtherRows) {
  TBitmap b(2, 3, pf24bit);
  b.SetPixel(1, 0, kRed);
  const std::uint8_t* top = b.ScanLine(0);
  // Pixel 1 starts at byte 3, and its bytes run blue, green, red.
  EXPECT_EQ(top[3], 0);    // blue
  EXPECT_EQ(top[5], 255);  // red
  // Two 24-bit pixels need 6 bytes, padded to 8. The positive distance shows that row 1 follows
  // row 0 in memory.
  EXPECT_EQ(b.ScanLine(1) - top, 8);
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
}

TEST(Bitmap, PaletteReportsHowManyEntriesItDelivered) {
  TBitmap b(1, 1, pf8bit);
  EXPECT_EQ(b.PaletteSize(), 256);  // the fixed palette of a new 8-bit bitmap
  const TPaletteEntry three[] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  b.SetPalette(three);
  TPaletteEntry got[256];
  // The count returned is cut to what the palette holds, so asking for 256 of three entries gives
  // 3. A start at 3, just past the last entry, gives 0 and no error.
  EXPECT_EQ(b.GetPaletteEntries(0, 256, got), 3);
  EXPECT_EQ(got[2], (TPaletteEntry{7, 8, 9, 0}));
  EXPECT_EQ(b.GetPaletteEntries(1, 1, got), 1);
  EXPECT_EQ(got[0], (TPaletteEntry{4, 5, 6, 0}));
  EXPECT_EQ(b.GetPaletteEntries(3, 10, got), 0);
  b.SetPalette({});
  EXPECT_EQ(b.GetPaletteEntries(0, 256, got), 0);

  TBitmap mono(1, 1, pf1bit);
  EXPECT_THROW(mono.SetPalette(three), EInvalidGraphic);  // 3 entries for 2 indexes
  TBitmap direct(1, 1, pf24bit);
  EXPECT_EQ(direct.GetPaletteEntries(0, 256, got), 0);
  EXPECT_THROW(direct.SetPalette(three), EInvalidGraphic);
}

TEST(Bitmap, IndexesBeyondThePaletteAreBlack) {
  TBitmap b(2, 1, pf8bit);
  const TPaletteEntry one[] = {{10, 20, 30, 0}};
  b.SetPalette(one);
  // The index is stored although the palette has one entry. Only reading the colour turns it
  // black, and a conversion must write that same black.
  b.SetPixelIndex(1, 0, 200);
  EXPECT_EQ(b.Pixel(0, 0), (TRgb{10, 20, 30}));
  EXPECT_EQ(b.Pixel(1, 0), kBlack);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Pixel(1, 0), kBlack);
}

TEST(Bitmap, SubBytePixelsPackFromTheHighBit) {
  TBitmap mono(9, 1, pf1bit);
  mono.SetPixelIndex(0, 0, 1);
  mono.SetPixelIndex(8, 0, 1);
  // Pixel 0 is the top bit of byte 0, and pixel 8 the top bit of byte 1, so both bytes read 0x80.
  EXPECT_EQ(mono.ScanLine(0)[0], 0x80);
  EXPECT_EQ(mono.ScanLine(0)[1], 0x80);
  TBitmap nibbles(3, 1, pf4bit);
  nibbles.SetPixelIndex(0, 0, 0xA);
  nibbles.SetPixelIndex(1, 0, 0x5);
  nibbles.SetPixelIndex(2, 0, 0xC);
  // The left pixel takes the high half of the byte: 0xA then 0x5 make 0xA5. The third pixel stands
  // alone in the next byte, whose low half stays 0.
  EXPECT_EQ(nibbles.ScanLine(0)[0], 0xA5);
  EXPECT_EQ(nibbles.ScanLine(0)[1], 0xC0);
  EXPECT_EQ(nibbles.PixelIndex(1, 0), 5);
}

TEST(Bitmap, OneAndFourBitsBecomeEightKeepingPaletteAndIndexes) {
  for (TPixelFormat from : {pf1bit, pf4bit}) {
    TBitmap b(3, 2, from);
    const TPaletteEntry palette[] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    b.SetPalette(palette);
    b.SetPixelIndex(1, 0, 1);
    b.SetPixelIndex(2, 1, 1);
    b.SetPixelFormat(pf8bit);
    ASSERT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.PaletteSize(), 2);
    EXPECT_EQ(b.RowBytes(), 4u);
    const std::uint8_t* top = b.ScanLine(0);
    const std::uint8_t* bottom = b.ScanLine(1);
    // Only three bytes of each row are compared; the fourth is padding. The two ones are the
    // indexes set at (1, 0) and (2, 1).
    EXPECT_EQ(std::vector<int>({top[0], top[1], top[2], bottom[0], bottom[1], bottom[2]}),
              std::vector<int>({0, 1, 0, 0, 0, 1}));
  }
}

TEST(Bitmap, DirectColourToEightBitsUsesTheExactColoursWhenFewEnough) {
  TBitmap b(3, 1, pf24bit);
  b.SetPixel(0, 0, kGreen);
  b.SetPixel(1, 0, TRgb{1, 2, 3});
  b.SetPixel(2, 0, kGreen);
  b.SetPixelFormat(pf8bit);
  // Entries come in the order in which the colours first appear, so green is 0 and {1, 2, 3} is 1.
  // The second green reuses index 0.
  ASSERT_EQ(b.PaletteSize(), 2);
  EXPECT_EQ(b.Palette()[0], (TPaletteEntry{0, 255, 0, 0}));
  EXPECT_EQ(b.Palette()[1], (TPaletteEntry{1, 2, 3, 0}));
  EXPECT_EQ(b.PixelIndex(0, 0), 0);
  EXPECT_EQ(b.PixelIndex(1, 0), 1);
  EXPECT_EQ(b.PixelIndex(2, 0), 0);
  EXPECT_EQ(Colours(b), (std::vector<TRgb>{kGreen, {1, 2, 3}, kGreen}));
}

TEST(Bitmap, ManyColoursMapToTheNearestEntryOfTheFixedPalette) {
  TBitmap b(300, 1, pf24bit);  // 300 distinct colours: more than 256
  for (int x = 0; x < 300; ++x) {
    // Red wraps after 255 and green then steps to 1, which keeps pixel 256 apart from pixel 0. The
    // four colours set below are distinct from the rest too, so the count stays above 256.
    b.SetPixel(x, 0,
               TRgb{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(x / 256), 7});
  }
  b.SetPixel(0, 0, kRed);
  b.SetPixel(1, 0, TRgb{128, 128, 128});
  b.SetPixel(2, 0, TRgb{250, 250, 250});
  b.SetPixel(3, 0, TRgb{60, 100, 200});
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.PaletteSize(), 256);
  EXPECT_EQ(b.Pixel(0, 0), kRed);
  TRgb grey = b.Pixel(1, 0);
  EXPECT_EQ(grey.Red, grey.Green);
  EXPECT_EQ(grey.Green, grey.Blue);
  EXPECT_NEAR(grey.Red, 128, 4);
  EXPECT_NEAR(b.Pixel(2, 0).Red, 250, 4);
  // The nearest entry lies on steps of 51 per channel: 60 goes to 51, 100 to 102 and 200 to 204.
  EXPECT_EQ(b.Pixel(3, 0), (TRgb{51, 102, 204}));
  // No pixel strays far from its colour.
  for (int x = 4; x < 300; ++x) {
    TRgb c = b.Pixel(x, 0);
    // Half a step of 51 is 25.5, so 26 is the tightest whole bound for red.
    EXPECT_LE(std::abs(c.Red - x % 256), 26) << x;
  }
}

TEST(Bitmap, ConversionsBetweenDirectFormatsKeepTheColours) {
  // Values that five and six bits per channel hold exactly.
  const std::vector<TRgb> colours = {kRed, kGreen, kBlue, kWhite, kBlack, {132, 8, 255}};
  // The palette formats belong in this list because six colours fit even the 16 entries of pf4bit,
  // so the way there and back is exact.
  for (TPixelFormat via : {pf15bit, pf16bit, pf32bit, pfDevice, pf8bit, pf4bit}) {
    TBitmap b(static_cast<int>(colours.size()), 1, pf24bit);
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, 0, colours[static_cast<std::size_t>(x)]);
    b.SetPixelFormat(via);
    EXPECT_EQ(b.PixelFormat(), via);
    b.SetPixelFormat(pf24bit);
    for (int x = 0; x < b.Width(); ++x) {
      EXPECT_EQ(b.Pixel(x, 0), colours[static_cast<std::size_t>(x)])
          << "via format " << int(via) << " pixel " << x << " " << Show(b.Pixel(x, 0));
    }
  }
}

TEST(Bitmap, FiveAndSixBitChannelsSurviveARoundTrip) {
  TBitmap b(64, 1, pf16bit);
  for (int v = 0; v < 64; ++v) {
    // Green takes the six bits of v, red and blue its low five. The 64 pixels so cover the full
    // range of every channel, and the word is stored low byte first.
    unsigned word =
        (static_cast<unsigned>(v & 31) << 11) | (static_cast<unsigned>(v) << 5) | (v & 31);
    b.ScanLine(0)[2 * v] = static_cast<std::uint8_t>(word);
    b.ScanLine(0)[2 * v + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  TBitmap copy;
  copy.Assign(b);
  copy.SetPixelFormat(pf24bit);
  copy.SetPixelFormat(pf16bit);
  // 64 pixels of two bytes fill 128 bytes with no padding, so whole rows can be compared.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(copy.ScanLine(0)[i], b.ScanLine(0)[i]) << i;
  // 31 is the top of five bits and becomes 255, but of six bits it is just under half: 31 * 255 /
  // 63 is about 125.
  EXPECT_EQ(b.Pixel(31, 0), (TRgb{255, 125, 255}));  // 31 in five bits, 31 in six
}

TEST(Bitmap, DeepPalettesReduceToFewerBitsByColour) {
  // 20 colours cannot keep their indexes in 4 bits: the nearest VGA colours.
  TBitmap b(20, 1, pf8bit);
  // Nineteen entries share one colour and the last differs. What counts for the reduction is
  // distinct colours, not palette length.
  std::vector<TPaletteEntry> palette(20, TPaletteEntry{250, 5, 5, 0});
  palette[19] = {10, 10, 240, 0};
  b.SetPalette(palette);
  for (int x = 0; x < 20; ++x) b.SetPixelIndex(x, 0, x);
  b.SetPixelFormat(pf4bit);
  EXPECT_EQ(b.PaletteSize(), 2);  // only two distinct colours: exact
  EXPECT_EQ(b.Pixel(0, 0), (TRgb{250, 5, 5}));
  EXPECT_EQ(b.Pixel(19, 0), (TRgb{10, 10, 240}));

  TBitmap many(20, 1, pf24bit);
  for (int x = 0; x < 20; ++x) many.SetPixel(x, 0, TRgb{static_cast<std::uint8_t>(x * 12), 0, 0});
  many.SetPixelFormat(pf1bit);
  EXPECT_EQ(many.PaletteSize(), 2);
  EXPECT_EQ(many.Pixel(0, 0), kBlack);
  // By squared distance, 228 red is 51984 from black and 130779 from white.
  EXPECT_EQ(many.Pixel(19, 0), kBlack);  // 228 red is nearer black than white
}

TEST(Bitmap, EmptyBitmapsConvertAndKeepAPalette) {
  TBitmap b;
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_TRUE(b.Empty());
  b.SetPixelFormat(pf8bit);
  // With no pixels there are no colours to collect, so the fixed palette is used instead of an
  // empty one.
  EXPECT_EQ(b.PaletteSize(), 256);
  TBitmap rowsless(3, 0, pf24bit);
  rowsless.SetPixelFormat(pf8bit);
  EXPECT_EQ(rowsless.PaletteSize(), 256);
  EXPECT_EQ(rowsless.Height(), 0);
}

TEST(Bitmap, CustomFormatIsRefused) {
  TBitmap b(1, 1, pf24bit);
  EXPECT_THROW(b.SetPixelFormat(pfCustom), EInvalidGraphic);
  // The refused call must leave the old format in place.
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_THROW(TBitmap(1, 1, pfCustom), EInvalidGraphic);
}

TEST(Bitmap, AssignMakesAnIndependentCopy) {
  TBitmap source(2, 2, pf4bit);
  source.SetPixelIndex(1, 1, 9);
  TBitmap copy(5, 5, pf24bit);
  copy.Assign(source);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.PixelFormat(), pf4bit);
  EXPECT_EQ(copy.PixelIndex(1, 1), 9);
  // The 16 entries are the palette a new 4-bit bitmap starts with; Assign carries it over along
  // with size, format and indexes.
  EXPECT_EQ(copy.PaletteSize(), 16);
  copy.SetPixelFormat(pf24bit);
  copy.SetPixel(0, 0, kRed);
  EXPECT_EQ(source.PixelFormat(), pf4bit);
  EXPECT_EQ(source.PixelIndex(0, 0), 0);
  copy.Assign(copy);  // assigning itself changes nothing
  EXPECT_EQ(copy.Pixel(0, 0), kRed);
}

TEST(Bitmap, SetSizeKeepsTheSharedPart) {
  TBitmap b(3, 2, pf1bit);
  for (int x = 0; x < 3; ++x) b.SetPixelIndex(x, 1, 1);
  b.SetSize(2, 3);
  EXPECT_EQ(b.PixelIndex(0, 1), 1);
  EXPECT_EQ(b.PixelIndex(1, 1), 1);
  EXPECT_EQ(b.PixelIndex(0, 2), 0);
  b.SetWidth(5);
  // Widths 3, 2 and 5 all fit in one byte of a 1-bit row. A resize that copied whole bytes would
  // bring the old third bit back.
  EXPECT_EQ(b.PixelIndex(2, 1), 0);  // the bit cut off before does not come back
}

TEST(Bitmap, AbsurdSizesAreRefusedBeforeAllocating) {
  // The probe must exist before the constructor runs, or its allocation would go unseen.
  test::AllocationProbe probe;
  try {
    TBitmap b(100000, 100000, pf24bit);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(),
                 "bitmap size 100000 x 100000 exceeds the limit of 32768 pixels per side");
  }
  TBitmap b(1, 1, pf8bit);
  EXPECT_THROW(b.SetSize(30000, 30000), EInvalidGraphic);  // each side fits, the total not
  EXPECT_THROW(b.SetSize(-1, 1), EInvalidGraphic);
  // The refused sizes leave the 1 x 1 bitmap as it was.
  EXPECT_EQ(b.Width(), 1);
  // The pixels of the first size alone would take about 30 GB, so a reservation made before the
  // check would show clearly.
  EXPECT_LT(probe.Largest(), 64u * 1024);
}

}  // namespace
}  // namespace marquill::platform
