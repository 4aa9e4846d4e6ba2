// Tests of reading BMP files, hostile ones included.
#include "marquill/platform/BmpFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "support/BmpBytes.h"
#include "support/RgbText.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

using test::BmpBytes;
using test::BmpLayout;

// Builds BMP files in memory from layouts, loads them and compares the bitmap or the error with
// what the table entry expects. GoodCases and BadCases supply the tables, and one test walks
// through each. Most bad files are one valid 24-bit file with a header field overwritten or its
// end cut off. The refusal test also checks that the target bitmap stays as it was and that no
// large block was requested on the way.
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGreen{0, 255, 0};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBlack{0, 0, 0};
constexpr TRgb kYellow{255, 255, 0};

// The order, top row first, is the one GoodCase::pixels uses.
std::vector<TRgb> Colours(const TBitmap& b) {
  std::vector<TRgb> out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y));
  }
  return out;
}

// Comparing text instead of colour structs makes a failed check print the colours of both sides.
std::string Describe(const std::vector<TRgb>& colours) {
  std::string s;
  for (TRgb c : colours) {
    test::AppendRgb(s, c);
  }
  return s;
}

std::string SaveBmp(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  test::WriteFile(path, bytes);
  return path;
}

// One valid layout with what loading it must give. paletteSize is 0 for direct colour formats, and
// for 8 bits it is the number of entries loaded, not of colours in use.
struct GoodCase {
  const char* name;
  BmpLayout layout;
  TPixelFormat format;
  int paletteSize;
  std::vector<TRgb> pixels;  // top row first
};

// Every depth, both row orders, the header variants: 3 x 2 pixels each, so
// that every row carries padding.
std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  const std::vector<TRgb> six = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
  {
    BmpLayout l = test::Bmp(3, 2, 1);
    l.palette = {kRed, kBlue};
    // The top three bits are the pixels: 010 reads red, blue, red and 101 reads blue, red, blue.
    // The other five bits are unused.
    l.rows = {{0b01000000}, {0b10100000}};
    cases.push_back({"1 bit", l, pf1bit, 2, {kRed, kBlue, kRed, kBlue, kRed, kBlue}});
  }
  {
    BmpLayout l = test::Bmp(3, 2, 4);
    l.palette = {kRed, kGreen, kBlue};
    l.colorsUsed = 3;
    // One index per half byte, high half first: 0x01, 0x20 gives 0, 1, 2, and the last half byte
    // is unused.
    l.rows = {{0x01, 0x20}, {0x21, 0x00}};
    cases.push_back(
        {"4 bits, 3 colours", l, pf4bit, 3, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}});
  }
  {
    BmpLayout l = test::Bmp(3, 2, 8);
    l.palette = six;
    l.rows = {{0, 1, 2}, {3, 4, 5}};
    // colorsUsed is not set here, and the palette then counts the full 256 entries of 8 bits. The
    // v5 case below sets it to 6 and expects 6.
    cases.push_back({"8 bits", l, pf8bit, 256, six});
    BmpLayout top = l;
    top.topDown = true;
    // Only the order of the rows in the file changes, so the same six pixels are expected.
    cases.push_back({"8 bits top-down", top, pf8bit, 256, six});
    BmpLayout core = l;
    core.headerSize = 12;
    cases.push_back({"8 bits, core header", core, pf8bit, 256, six});
    BmpLayout v5 = l;
    v5.headerSize = 124;
    v5.colorsUsed = 6;
    cases.push_back({"8 bits, v5 header, 6 colours", v5, pf8bit, 6, six});
  }
  {
    // 5-5-5: red 0x7C00, green 0x03E0, blue 0x001F, white 0x7FFF, yellow 0x7FE0.
    BmpLayout l = test::Bmp(3, 2, 16);
    // Words are stored low byte first: 0x00, 0x7C is 0x7C00, pure red.
    l.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xFF, 0x7F, 0x00, 0x00, 0xE0, 0x7F}};
    cases.push_back({"16 bits 5-5-5", l, pf15bit, 0, six});
    BmpLayout v4 = l;
    v4.headerSize = 108;
    cases.push_back({"16 bits 5-5-5, v4 header", v4, pf15bit, 0, six});
  }
  {
    // 5-6-5 bit fields: red 0xF800, green 0x07E0, blue 0x001F.
    BmpLayout l = test::Bmp(3, 2, 16);
    // Compression 3 means that the masks say where each channel lies. This set matches pf16bit, so
    // the format is kept as it is.
    l.compression = 3;
    l.masks = {0xF800, 0x07E0, 0x001F};
    l.rows = {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, {0xFF, 0xFF, 0x00, 0x00, 0xE0, 0xFF}};
    cases.push_back({"16 bits 5-6-5", l, pf16bit, 0, six});
    BmpLayout v5 = l;
    v5.headerSize = 124;
    cases.push_back({"16 bits 5-6-5, v5 header", v5, pf16bit, 0, six});
    // 4-4-4 in the low bits (an X4R4G4B4 layout) has no pixel format of its own.
    BmpLayout x444 = test::Bmp(3, 2, 16);
    x444.compression = 3;
    x444.masks = {0x0F00, 0x00F0, 0x000F};
    x444.rows = {{0x00, 0x0F, 0xF0, 0x00, 0x0F, 0x00}, {0xFF, 0x0F, 0x00, 0x00, 0xF0, 0x0F}};
    // The pixels are widened to 24 bits, and a full channel of 15 must become 255, not 240.
    cases.push_back({"16 bits 4-4-4", x444, pf24bit, 0, six});
  }
  {
    BmpLayout l = test::Bmp(3, 2, 24);
    l.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 255, 255}};
    cases.push_back({"24 bits", l, pf24bit, 0, six});
    BmpLayout top = l;
    top.topDown = true;
    cases.push_back({"24 bits top-down", top, pf24bit, 0, six});
  }
  {
    BmpLayout l = test::Bmp(3, 2, 32);
    // The fourth byte of each pixel is 9 so that a loader mixing it into a colour would fail.
    l.rows = {{0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9},
              {255, 255, 255, 9, 0, 0, 0, 9, 0, 255, 255, 9}};
    cases.push_back({"32 bits", l, pf32bit, 0, six});
    // Bit fields in R, G, B byte order instead of the usual B, G, R.
    BmpLayout rgb = test::Bmp(3, 2, 32);
    rgb.compression = 3;
    // Red is the lowest byte, the first in the file, so 255, 0, 0, 0 is red here but would be blue
    // in the usual order. The result is still pf32bit, so the loader has to reorder the bytes.
    rgb.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    rgb.rows = {{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0},
                {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0}};
    cases.push_back({"32 bits R-G-B fields", rgb, pf32bit, 0, six});
  }
  return cases;
}

TEST(BmpFile, ReadsEveryDepthWithItsColours) {
  std::string dir = test::OutputDir("BmpFile.Good");
  int n = 0;
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    std::string path = SaveBmp(dir, "good" + std::to_string(n++) + ".bmp", BmpBytes(c.layout));
    TBitmap b;
    LoadBmpFromFile(path, b);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(b.PaletteSize(), c.paletteSize);
    EXPECT_EQ(Describe(Colours(b)), Describe(c.pixels));
  }
}

TEST(BmpFile, KeepsTheFilesRowsAndPaletteBytes) {
  BmpLayout l = test::Bmp(3, 2, 8);
  l.palette = {kRed, kBlue};
  l.colorsUsed = 2;
  // Index 7 has no palette entry. It must be kept as a byte and not be refused or clamped.
  l.rows = {{1, 0, 1}, {0, 1, 7}};
  TMemoryStream s;
  s.Write(BmpBytes(l));
  TBitmap b;
  LoadBmpFromStream(s, b, "memory.bmp");
  EXPECT_EQ(b.ScanLine(0)[0], 1);
  EXPECT_EQ(b.ScanLine(1)[2], 7);
  EXPECT_EQ(b.Pixel(2, 1), kBlack);  // index 7 is beyond the two colours
  TPaletteEntry entries[256];
  EXPECT_EQ(b.GetPaletteEntries(0, 256, entries), 2);
  EXPECT_EQ(entries[1], (TPaletteEntry{0, 0, 255, 0}));
}

// One refused file. problem is the whole message after the path and a colon, so a change to the
// loader's wording has to be made here too.
struct BadCase {
  const char* name;
  std::string bytes;
  const char* problem;
};

std::vector<BadCase> BadCases() {
  BmpLayout good = test::Bmp(3, 2, 24);
  good.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 255, 255}};
  // 54 bytes of headers and two rows of 12 bytes, 78 in all. The offsets and sizes in the messages
  // below follow from this.
  std::string whole = BmpBytes(good);
  // Overwrites bytes in a copy of the valid file. Nothing checks the range, so at plus the number
  // of bytes must stay within 78. Values are low byte first: 0xA0, 0x86, 0x01, 0x00 is 100000.
  // Eight bytes at 18 replace both width and height.
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    std::string s = whole;
    for (std::size_t i = 0; i < bytes.size(); ++i) s[at + i] = static_cast<char>(bytes[i]);
    return s;
  };
  auto with = [](BmpLayout l) { return BmpBytes(l); };

  // The sizes hit three different checks. 100000 is too long for a side; 20000 x 20000 passes that
  // but has 400 million pixels; 8000 x 8000 has 64 million, under the limit, and fails only
  // because the file lacks its 192000000 bytes.
  std::vector<BadCase> cases = {
      {"empty", "", "the file is too short to be a bitmap (0 bytes)"},
      {"PNG signature", "\x89PNG\r\n\x1a\n" + std::string(40, '\0'),
       "not a Windows bitmap (the file does not start with \"BM\")"},
      {"cut in the header", whole.substr(0, 30), "truncated bitmap header"},
      {"cut in the pixels", whole.substr(0, whole.size() - 1),
       "truncated pixel data: 3 x 2 pixels need 24 bytes from offset 54, the file has 23"},
      {"unknown header size", patched(14, {64, 0, 0, 0}), "unsupported bitmap header of 64 bytes"},
      {"two planes", patched(26, {2, 0}), "invalid number of colour planes (2)"},
      {"2 bits per pixel", patched(28, {2, 0}), "2 bits per pixel are not supported"},
      {"RLE8", patched(30, {1, 0, 0, 0}), "run-length compressed bitmaps are not supported"},
      {"embedded PNG", patched(30, {5, 0, 0, 0}),
       "bitmaps holding a JPEG or PNG image are not supported"},
      {"unknown compression", patched(30, {77, 0, 0, 0}), "unknown compression method 77"},
      {"bit fields on 24 bits", patched(30, {3, 0, 0, 0}),
       "bit-field masks with 24 bits per pixel"},
      {"pixels inside the header", patched(10, {20, 0, 0, 0}),
       "the pixel data offset 20 lies inside the headers"},
      {"negative width", patched(18, {0xFD, 0xFF, 0xFF, 0xFF}), "invalid bitmap size -3 x 2"},
      {"100000 x 100000", patched(18, {0xA0, 0x86, 0x01, 0x00, 0xA0, 0x86, 0x01, 0x00}),
       "bitmap size 100000 x 100000 exceeds the limit of 32768 pixels per side"},
      {"8000 x 8000 in 78 bytes", patched(18, {0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0}),
       "truncated pixel data: 8000 x 8000 pixels need 192000000 bytes from offset 54, the file "
       "has 24"},
      {"20000 x 20000", patched(18, {0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0}),
       "bitmap size 20000 x 20000 exceeds the limit of 67108864 pixels"},
  };
  BmpLayout gaps = test::Bmp(3, 2, 16);
  gaps.compression = 3;
  // Red also shares its low four bits with blue, so the expected message depends on the gap being
  // checked before the overlap.
  gaps.masks = {0xF00F, 0x07E0, 0x001F};
  gaps.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  cases.push_back({"mask with a gap", with(gaps), "the red bit mask is not contiguous"});
  BmpLayout wide = gaps;
  // Five adjoining bits, but they start at bit 16, just above the pixel.
  wide.masks = {0x1F0000, 0x07E0, 0x001F};
  cases.push_back(
      {"mask beyond 16 bits", with(wide), "the red bit mask lies outside the 16-bit pixel"});
  BmpLayout overlap = gaps;
  // Red and green share bit 0x0800, while each mask by itself is contiguous and within 16 bits.
  overlap.masks = {0xF800, 0x0FE0, 0x001F};
  cases.push_back({"overlapping masks", with(overlap), "the bit masks overlap"});
  BmpLayout palette = test::Bmp(3, 2, 8);
  palette.palette = {kRed};
  palette.rows = {{0, 0, 0}, {0, 0, 0}};
  // The full palette would take 256 entries of 4 bytes, 1024 in all; the cut leaves 100.
  std::string cut = BmpBytes(palette).substr(0, 54 + 100);
  cases.push_back({"cut in the palette", cut, "truncated palette"});
  return cases;
}

TEST(BmpFile, RefusesBadFilesNamingFileAndProblem) {
  std::string dir = test::OutputDir("BmpFile.Bad");
  int n = 0;
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    std::string path = SaveBmp(dir, "bad" + std::to_string(n++) + ".bmp", c.bytes);
    TBitmap b(2, 2, pf24bit);
    b.SetPixel(1, 1, kGreen);
    // Made after the file is written and the target built, so their allocations do not count.
    test::AllocationProbe probe;
    try {
      LoadBmpFromFile(path, b);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + c.problem);
    }
    // Room for messages and small buffers, but far below the 192 MB that the 8000 x 8000 header
    // claims.
    EXPECT_LT(probe.Largest(), 256u * 1024) << "memory was reserved for a refused file";
    // The target is untouched.
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    // A loader that filled the target while still checking the file would lose this pixel.
    EXPECT_EQ(b.Pixel(1, 1), kGreen);
  }
}

// A file that cannot be opened is a different error from one with bad content, which raises
// EInvalidGraphic.
TEST(BmpFile, MissingFileRaisesAFileError) {
  TBitmap b;
  EXPECT_THROW(LoadBmpFromFile(test::OutputDir("BmpFile.Missing") + "/none.bmp", b), EFileError);
}

}  // namespace
}  // namespace marquill::platform
