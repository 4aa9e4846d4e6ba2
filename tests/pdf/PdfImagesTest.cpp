// Tests of image XObjects made from bitmaps.
#include "marquill/pdf/PdfImages.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using platform::TBitmap;
using platform::TPaletteEntry;
using platform::TRgb;
using test::Written;
using namespace std::string_literals;

// The tests turn small bitmaps into image XObjects and compare the samples, the dictionary and the
// colour space with exact values. Palette formats must give one index byte per pixel and an
// Indexed colour space, the other formats three bytes per pixel in DeviceRGB. The helpers take the
// raw bytes out of an image or its colour table and make them readable, while Written gives the
// whole object as text. The factory test at the end changes the shared class registry and leaves
// the bitmap factory unregistered.
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kBlue{0, 0, 255};

std::string Samples(const TPdfImage& image) {
  return std::string(image.Bytes().View());
}

// Reading each byte as unsigned matters: a negative char would give a negative index into the
// digits. 0xAB gives digits 10 and 11, written "AB".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Exposes the helper that only descendants may call.
class ProbeCreator : public TPdfImageCreator {
 public:
  using TPdfImageCreator::CreateIndexedColorSpace;
};

// The fourth item of an Indexed colour space is its lookup table. If that item is not binary the
// result is empty, so the caller's comparison fails instead of the cast result being used.
std::string ColourTable(const TPdfArray& space) {
  auto* table = dynamic_cast<TPdfBinary*>(space.ItemAt(3));
  return table == nullptr ? std::string() : std::string(table->Bytes().View());
}

TEST(PdfBitmapImage, TwoRgbPixelsGiveSixSampleBytesAndTheExactDictionary) {
  TBitmap bitmap(2, 1, platform::pf24bit);
  bitmap.SetPixel(0, 0, kRed);
  bitmap.SetPixel(1, 0, kBlue);
  auto image = TPdfBitmapImage().CreateImage(bitmap);
  ASSERT_NE(image, nullptr);
  // The image belongs to no document yet, so it has no object number.
  EXPECT_EQ(image->ObjectKind(), okDirect);
  EXPECT_EQ(Hex(Samples(*image)), "FF 00 00 00 00 FF");
  // The expected text contains zero bytes, so it needs the s suffix; as a plain literal it would
  // end at the first of them. The length is 2 * 1 * 3 = 6.
  EXPECT_EQ(Written(*image),
            "<<\r\n/Length 6\r\n/Filter []\r\n/Type /XObject\r\n/Subtype /Image\r\n"
            "/ColorSpace /DeviceRGB\r\n/Width 2\r\n/Height 1\r\n/BitsPerComponent 8\r\n>>"
            "\r\nstream\r\n\xFF\x00\x00\x00\x00\xFF\nendstream"s);
}

TEST(PdfBitmapImage, EightBitRowsGiveExactlyWidthSamplesEach) {
  TBitmap bitmap(3, 2, platform::pf8bit);
  ASSERT_EQ(bitmap.RowBytes(), 4u);
  // The last field of the first entry is 9 to show that only red, green and blue reach the table.
  const TPaletteEntry palette[] = {{0x12, 0x34, 0x56, 9}, {0xAB, 0xCD, 0xEF, 0}, {1, 2, 3, 0}};
  bitmap.SetPalette(palette);
  int index = 0;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) bitmap.SetPixelIndex(x, y, index++ % 3);
  }
  bitmap.ScanLine(0)[3] = 0x77;  // padding must not leak into the samples
  auto image = TPdfBitmapImage().CreateImage(bitmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Hex(Samples(*image)), "00 01 02 00 01 02");

  TPdfArray* space = image->Dictionary().ArrayByKey(u"ColorSpace");
  ASSERT_NE(space, nullptr);
  std::string table = ColourTable(*space);
  // The table has "<", then 256 entries of six digits and a space, then ">": 256 * 7 + 2 = 1794.
  ASSERT_EQ(table.size(), 1794u);
  EXPECT_EQ(table.substr(0, 22), "<123456 ABCDEF 010203 ");
  EXPECT_EQ(table.substr(22, 7), "000000 ");  // entries the palette lacks are black
  EXPECT_EQ(table.substr(table.size() - 8), "000000 >");
  EXPECT_EQ(Written(*space), "[/Indexed /DeviceRGB 255 " + table + " ]");

  std::string written = Written(*image);
  std::string head =
      "<<\r\n/Length 6\r\n/Filter []\r\n/Type /XObject\r\n/Subtype /Image\r\n/ColorSpace [";
  EXPECT_EQ(written.substr(0, head.size()), head);
  EXPECT_NE(written.find(" ]\r\n/Width 3\r\n/Height 2\r\n/BitsPerComponent 8\r\n>>\r\nstream\r\n"
                         "\x00\x01\x02\x00\x01\x02\nendstream"s),
            std::string::npos);
}

TEST(PdfBitmapImage, EveryFormatTakesItsLayout) {
  struct Case {
    platform::TPixelFormat format;
    bool indexed;
  } cases[] = {{platform::pf1bit, true},   {platform::pf4bit, true},   {platform::pf8bit, true},
               {platform::pf15bit, false}, {platform::pf16bit, false}, {platform::pf24bit, false},
               {platform::pf32bit, false}, {platform::pfDevice, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    TBitmap bitmap(3, 2, c.format);
    if (c.indexed) {
      // Two colours fit even the 1-bit format, so one palette and one expected result serve all
      // three indexed formats.
      const TPaletteEntry palette[] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
      bitmap.SetPalette(palette);
      bitmap.SetPixelIndex(2, 1, 1);
    } else {
      // Pure red and blue also survive the 15 and 16 bit formats, whose channels have fewer
      // levels, so the expected bytes are the same for every direct format.
      bitmap.SetPixel(0, 0, kRed);
      bitmap.SetPixel(2, 1, kBlue);
    }
    auto image = TPdfBitmapImage().CreateImage(bitmap);
    ASSERT_NE(image, nullptr);
    TPdfDictionary& d = image->Dictionary();
    EXPECT_EQ(d.NumberByKey(u"Width")->Value(), 3);
    EXPECT_EQ(d.NumberByKey(u"Height")->Value(), 2);
    // This holds for the 1 and 4 bit sources too: their pixels are widened to one byte each.
    EXPECT_EQ(d.NumberByKey(u"BitsPerComponent")->Value(), 8);
    if (c.indexed) {
      TPdfArray* space = d.ArrayByKey(u"ColorSpace");
      ASSERT_NE(space, nullptr);
      EXPECT_EQ(ColourTable(*space).substr(0, 15), "<FF0000 0000FF ");
      // The marked pixel (2, 1) is the last of 3 * 2, so only the final sample is 1.
      EXPECT_EQ(Hex(Samples(*image)), "00 00 00 00 00 01");
    } else {
      ASSERT_NE(d.NameByKey(u"ColorSpace"), nullptr);
      EXPECT_EQ(d.NameByKey(u"ColorSpace")->Value(), u"DeviceRGB");
      EXPECT_EQ(Hex(Samples(*image)), "FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF");
    }
    EXPECT_EQ(bitmap.PixelFormat(), c.format) << "the caller's bitmap was changed";
  }
}

TEST(PdfBitmapImage, BitmapWithoutRowsStillGetsItsColourSpace) {
  for (auto format : {platform::pf24bit, platform::pf8bit, platform::pf1bit}) {
    TBitmap bitmap(3, 0, format);
    auto image = TPdfBitmapImage().CreateImage(bitmap);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->Dictionary().ValueByKey(u"ColorSpace"), nullptr);
    EXPECT_EQ(image->Bytes().Size(), 0);
    EXPECT_EQ(image->Dictionary().NumberByKey(u"Height")->Value(), 0);
  }
  TBitmap empty;
  auto image = TPdfBitmapImage().CreateImage(empty);
  ASSERT_NE(image, nullptr);
  // A bitmap that was never given a size or format gets a colour space that is a plain name, not
  // an Indexed array.
  EXPECT_NE(image->Dictionary().NameByKey(u"ColorSpace"), nullptr);
}

TEST(PdfImageCreator, BaseFactoryMakesNoImage) {
  TBitmap bitmap(1, 1, platform::pf24bit);
  // The base class reports no image by returning null instead of throwing.
  EXPECT_EQ(TPdfImageCreator().CreateImage(bitmap), nullptr);
}

TEST(PdfImageCreator, IndexedColourSpaceNeedsEightBitsAndAPalette) {
  ProbeCreator creator;
  TBitmap direct(1, 1, platform::pf24bit);
  try {
    creator.CreateIndexedColorSpace(direct);
    // Reaching this line means nothing was thrown. The catch then checks the message, which
    // EXPECT_THROW could not do.
    FAIL();
  } catch (const EPdfInvalidImageFormat& e) {
    EXPECT_STREQ(e.what(), "only 8 bit color image is allowed.");
  }
  TBitmap four(1, 1, platform::pf4bit);
  // A 4-bit bitmap is refused here although CreateImage accepts one, so CreateImage has to convert
  // to 8 bits before it asks for the colour space.
  EXPECT_THROW(creator.CreateIndexedColorSpace(four), EPdfInvalidImageFormat);

  TBitmap bare(2, 2, platform::pf8bit);
  // A new 8-bit bitmap starts with a palette, so it has to be taken away to reach the second
  // error.
  bare.SetPalette({});
  try {
    creator.CreateIndexedColorSpace(bare);
    FAIL();
  } catch (const EPdfInvalidImageFormat& e) {
    EXPECT_STREQ(e.what(), "failed to get Palette..");
  }
  // CreateImage passes the error on and leaves nothing behind.
  EXPECT_THROW(TPdfBitmapImage().CreateImage(bare), EPdfInvalidImageFormat);

  TBitmap full(1, 1, platform::pf8bit);
  auto space = creator.CreateIndexedColorSpace(full);
  ASSERT_EQ(space->ItemCount(), 4);
  EXPECT_EQ(Written(*space->ItemAt(0)), "/Indexed");
  EXPECT_EQ(Written(*space->ItemAt(1)), "/DeviceRGB");
  EXPECT_EQ(Written(*space->ItemAt(2)), "255");
  EXPECT_EQ(ColourTable(*space).substr(0, 8), "<000000 ");
  // The fixed palette of a new 8-bit bitmap ends with its lightest extra grey.
  EXPECT_EQ(ColourTable(*space).substr(1786), "F9F9F9 >");
}

TEST(PdfImageClasses, BitmapFactoryIsFoundByNameWhileRegistered) {
  // Registering here makes the test independent of what ran before it in the same process.
  RegisterImageClasses();
  const auto* factory = TPdfImageClasses::Instance().Find(u"Pdf-Bitmap");
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<TPdfImageCreator> creator = (*factory)();
  EXPECT_NE(dynamic_cast<TPdfBitmapImage*>(creator.get()), nullptr);
  TBitmap bitmap(1, 1, platform::pf24bit);
  EXPECT_NE(creator->CreateImage(bitmap), nullptr);
  // The factory pointer came from the registry, so it is not used after this call. The removal
  // holds for the whole process, and a later lookup needs a new registration.
  UnregisterImageClasses();
  EXPECT_EQ(TPdfImageClasses::Instance().Find(u"Pdf-Bitmap"), nullptr);
}

}  // namespace
}  // namespace marquill::pdf
