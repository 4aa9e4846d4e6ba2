// Tests of reading PNG files, hostile ones included.
#include "marquill/platform/PngFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "support/BmpBytes.h"
#include "support/PngBytes.h"
#include "support/RgbText.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

using test::PngBytes;
using test::PngLayout;

// Builds PNG files from described layouts, writes them to disk and loads them with
// LoadPngFromFile. One table holds readable kinds with the pixel format, palette size and colours
// expected; the other holds damaged or oversized files with the error expected. The bad files are
// mostly made from one good file by cutting it, flipping bits or rewriting its header. Pixels are
// compared as text, so a failure shows the colours themselves.
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGreen{0, 255, 0};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBlack{0, 0, 0};
constexpr TRgb kYellow{255, 255, 0};

TRgb Grey(std::uint8_t v) {
  return {v, v, v};
}

// Lists the pixels row by row from the top without marking where a row ends, so the size has to be
// checked separately. The overload for a colour list uses the same AppendRgb, which makes the two
// texts comparable.
std::string Describe(const TBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      TRgb c = b.Pixel(x, y);
      test::AppendRgb(s, c);
    }
  }
  return s;
}

std::string Describe(const std::vector<TRgb>& colours) {
  std::string s;
  for (TRgb c : colours) {
    test::AppendRgb(s, c);
  }
  return s;
}

// Each row holds the bytes as PNG packs them, so its length follows from the width, the channels
// and the bit depth: three 1-bit pixels fit in one byte.
PngLayout Layout(int w, int h, int type, int depth, std::vector<std::vector<std::uint8_t>> rows) {
  PngLayout l;
  l.width = w;
  l.height = h;
  l.colorType = type;
  l.bitDepth = depth;
  l.rows = std::move(rows);
  return l;
}

PngLayout SixColours() {
  return Layout(3, 2, PNG_COLOR_TYPE_RGB, 8,
                {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0, 255, 255, 0}});
}

struct GoodCase {
  const char* name;
  PngLayout layout;
  TPixelFormat format;
  // 0 for 24-bit bitmaps, which carry no palette.
  int paletteSize;
  std::vector<TRgb> pixels;
};

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  cases.push_back(
      {"RGB 8", SixColours(), pf24bit, 0, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow}});
  // Samples of 16 bits have their high byte first, so 0x80 0x00 becomes 128.
  cases.push_back(
      {"RGB 16",
       Layout(2, 1, PNG_COLOR_TYPE_RGB, 16, {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00}}),
       pf24bit,
       0,
       {kRed, {0, 0, 128}}});
  // Transparency is blended onto white: black at alpha 128 leaves 255 - 128 = 127 of the white.
  cases.push_back(
      {"RGBA on white",
       Layout(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128}}),
       pf24bit,
       0,
       {kRed, kWhite, Grey(127)}});
  {
    // The leftmost pixel is the highest bit: 010 gives the indexes 0, 1, 0, and the five bits
    // after them are padding.
    PngLayout l = Layout(3, 2, PNG_COLOR_TYPE_PALETTE, 1, {{0b01000000}, {0b10100000}});
    l.palette = {kRed, kBlue};
    cases.push_back({"palette 1 bit", l, pf1bit, 2, {kRed, kBlue, kRed, kBlue, kRed, kBlue}});
  }
  {
    // The byte reads 00 01 10, then padding. Two-bit indexes are widened to 8 bits while the
    // palette keeps its 4 entries.
    PngLayout l = Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0b00011000}});
    l.palette = {kRed, kGreen, kBlue, kWhite};
    cases.push_back({"palette 2 bits", l, pf8bit, 4, {kRed, kGreen, kBlue}});
  }
  {
    // The half bytes are 0, 1, 2 and one of padding.
    PngLayout l = Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x01, 0x20}});
    l.palette = {kRed, kGreen, kBlue};
    cases.push_back({"palette 4 bits", l, pf4bit, 3, {kRed, kGreen, kBlue}});
  }
  {
    PngLayout l = Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}});
    l.palette = {kRed, kBlue, {0, 0, 0}};
    // The alpha belongs to palette entries, so the blending changes the palette: entry 0 turns
    // white and entry 2 becomes grey 127.
    l.paletteAlpha = {0, 255, 128};
    cases.push_back({"palette with transparency", l, pf8bit, 3, {kWhite, kBlue, Grey(127)}});
  }
  cases.push_back({"grey 8",
                   Layout(3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}}),
                   pf8bit,
                   256,
                   {kBlack, Grey(128), kWhite}});
  cases.push_back({"grey 1",
                   Layout(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}}),
                   pf1bit,
                   2,
                   {kWhite, kBlack, kWhite}});
  // A 4-bit level is scaled by 17, so 15 gives 255 and 8 gives 136. The pixels take 8 bits each,
  // but the palette has just the 16 levels.
  cases.push_back({"grey 4",
                   Layout(3, 1, PNG_COLOR_TYPE_GRAY, 4, {{0xF0, 0x80}}),
                   pf8bit,
                   16,
                   {kWhite, kBlack, Grey(136)}});
  cases.push_back({"grey 16",
                   Layout(3, 1, PNG_COLOR_TYPE_GRAY, 16, {{0xFF, 0xFF, 0, 0, 0x80, 0}}),
                   pf8bit,
                   256,
                   {kWhite, kBlack, Grey(128)}});
  cases.push_back({"grey and alpha",
                   Layout(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{200, 255, 0, 0}}),
                   pf8bit,
                   256,
                   {Grey(200), kWhite}});
  {
    PngLayout l = Layout(2, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 255, 0, 255, 0, 0}});
    // The fields are index, red, green, blue and grey, so this names pure green, the first pixel's
    // colour, as transparent.
    l.transparent = png_color_16{0, 0, 255, 0, 0};
    cases.push_back({"RGB with a transparent colour", l, pf24bit, 0, {kWhite, kRed}});
  }
  {
    PngLayout l = Layout(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 50}});
    // The last field is the grey level: 0 is transparent here and shows as white.
    l.transparent = png_color_16{0, 0, 0, 0, 0};
    cases.push_back({"grey with a transparent level", l, pf8bit, 256, {kWhite, Grey(50)}});
  }
  {
    PngLayout l = Layout(5, 5, PNG_COLOR_TYPE_RGB, 8, {});
    std::vector<TRgb> pixels;
    for (int y = 0; y < 5; ++y) {
      std::vector<std::uint8_t> row;
      for (int x = 0; x < 5; ++x) {
        // No two pixels share a colour, so a pixel put in the wrong place by the interlacing
        // passes would show. The largest value, 4 * 50 = 200, still fits a byte.
        TRgb c{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 50), 100};
        row.insert(row.end(), {c.Red, c.Green, c.Blue});
        pixels.push_back(c);
      }
      l.rows.push_back(row);
    }
    l.interlaced = true;
    cases.push_back({"interlaced", l, pf24bit, 0, pixels});
  }
  return cases;
}

TEST(PngFile, ReadsEveryKindWithItsColours) {
  std::string dir = test::OutputDir("PngFile.Good");
  int n = 0;
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    std::string bytes = PngBytes(c.layout);
    ASSERT_FALSE(bytes.empty());
    // Files are numbered because the case names contain spaces.
    std::string path = dir + "/good" + std::to_string(n++) + ".png";
    test::WriteFile(path, bytes);
    TBitmap b;
    LoadPngFromFile(path, b);
    EXPECT_EQ(b.Width(), c.layout.width);
    EXPECT_EQ(b.Height(), c.layout.height);
    EXPECT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(b.PaletteSize(), c.paletteSize);
    EXPECT_EQ(Describe(b), Describe(c.pixels));
  }
}

// The checksum that PNG chunks use, taken bit by bit with the low bit first, starting from all
// ones and inverted at the end.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the constant is
    // applied only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The file with another size in its header (and the header's checksum made
// to match, so that only the size is wrong).
std::string WithSize(std::string png, std::uint32_t width, std::uint32_t height) {
  // PNG stores numbers with the high byte first, hence the shifts by 24, 16, 8 and 0.
  auto put = [&png](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at 16
  // and the height at 20.
  put(16, width);
  put(20, height);
  // Must come last, since it covers the new size: 4 bytes of type and 13 of data from offset 12,
  // with the checksum right behind at 29.
  put(29, Crc32(png.substr(12, 17)));
  return png;
}

TEST(PngFile, RefusesBadFilesNamingFileAndProblem) {
  const std::string good = PngBytes(SixColours());
  ASSERT_GT(good.size(), 60u);
  std::string corrupt = good;
  std::size_t idat = corrupt.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The chunk's data starts 4 bytes after the found type, so this alters its third byte and leaves
  // the stored checksum as it was.
  corrupt[idat + 6] = static_cast<char>(corrupt[idat + 6] ^ 0x55);
  test::BmpLayout bmp = test::Bmp(1, 1, 24);
  bmp.rows = {{0, 0, 0}};

  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;  // the message after "<path>: "
    // Set where the rest of the message is libpng's own wording; only the beginning is compared
    // then.
    bool prefixOnly;
  } cases[] = {
      {"empty", "", "not a PNG file (the PNG signature is missing)", false},
      {"a bitmap file", test::BmpBytes(bmp), "not a PNG file (the PNG signature is missing)",
       false},
      {"cut in the header", good.substr(0, 20), "damaged PNG file (", true},
      {"cut in the pixels", good.substr(0, good.size() - 20), "damaged PNG file (", true},
      {"checksum mismatch", corrupt, "damaged PNG file (", true},
      {"100000 x 100000", WithSize(good, 100000, 100000),
       "bitmap size 100000 x 100000 exceeds the limit of 32768 pixels per side", false},
      {"20000 x 20000", WithSize(good, 20000, 20000),
       "bitmap size 20000 x 20000 exceeds the limit of 67108864 pixels", false},
      {"width 0", WithSize(good, 0, 2), "damaged PNG file (", true},
  };
  std::string dir = test::OutputDir("PngFile.Bad");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/bad" + std::to_string(n++) + ".png";
    test::WriteFile(path, c.bytes);
    // The target already holds a picture, to show that a failed load leaves it as it was.
    TBitmap b(2, 2, pf24bit);
    b.SetPixel(1, 1, kGreen);
    // At 3 bytes a pixel, 20000 x 20000 would need 1.2 GB. The size must be refused before such a
    // buffer is requested, so the largest single allocation is watched.
    test::AllocationProbe probe;
    try {
      LoadPngFromFile(path, b);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      std::string expected = path + ": " + c.problem;
      std::string got = e.what();
      if (c.prefixOnly) {
        EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
        // More than one character must follow the opening bracket, so an empty reason with just a
        // closing bracket fails.
        EXPECT_GT(got.size(), expected.size() + 1) << "libpng's reason is missing";
      } else {
        EXPECT_EQ(got, expected);
      }
    }
    EXPECT_LT(probe.Largest(), 256u * 1024);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), kGreen);
  }
}

}  // namespace
}  // namespace marquill::platform
