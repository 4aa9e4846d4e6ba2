// JPEG files placed as they are: files made by ImageMagick in each colour
// space go into a document unchanged under DCTDecode, and the real tools
// (qpdf, pdfimages, pdftoppm) must read, list and render them in their
// colours; frames that cannot be passed through are refused by name.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/Stream.h"
#include "pdf/PdfTestUtil.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

namespace mt = marquill::test;
using platform::TRgb;

// JPEG input comes from two sources: ImageMagick makes real files from the rows of kMade, and
// Segment and Frame assemble small byte strings for headers that are to be refused. A real file
// goes through ReadJpegInfo, LoadJpegImage, AddImage and DrawImage into a saved PDF, whose bytes
// and rendered colour are then compared with the row. The assembled strings go straight to
// CreateJpegImage, so the refusal test needs no outside tool.
struct Made {
  const char* name;
  const char* options;  // of ImageMagick's convert, after the red 16 x 8 canvas
  int components;
  bool progressive;
  const char* listedColour;  // pdfimages -list's "color" column
  TRgb rendered;
};

const Made kMade[] = {
    {"rgb", "", 3, false, "rgb", {200, 30, 40}},
    {"grey", "-type Grayscale", 1, false, "gray", {93, 93, 93}},
    {"cmyk_adobe_inverted", "-colorspace CMYK", 4, false, "cmyk", {200, 30, 40}},
    {"progressive", "-interlace Plane", 3, true, "rgb", {200, 30, 40}},
};

// The tolerance applies to each channel by itself and is inclusive: with 30, a red of 200 accepts
// 170 to 230, however well the other two channels match.
bool Near(TRgb a, TRgb b, int tolerance) {
  return std::abs(a.Red - b.Red) <= tolerance && std::abs(a.Green - b.Green) <= tolerance &&
         std::abs(a.Blue - b.Blue) <= tolerance;
}

TEST(Jpeg, FilesOfEachColourSpacePassThroughAndRenderInTheirColours) {
  MARQUILL_REQUIRE_TOOL("convert");
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdfimages");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  const std::string dir = mt::OutputDir("JpegPassThrough");
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.name);
    // A grey made from the red's luminance, so that one canvas serves all.
    const std::string jpeg = dir + "/" + m.name + ".jpg";
    const std::string colour = m.components == 1 ? "gray(93)" : "rgb(200,30,40)";
    // The size has to come before "xc:", which creates the canvas from it, and the row's options
    // after, as they act on the image already made. They go in unquoted because one string holds
    // several words. Quality 95 keeps the colour loss small enough for the comparison at the end.
    auto made = mt::Run("convert -size 16x8 " + mt::Quote("xc:" + colour) + " " + m.options +
                        " -quality 95 " + mt::Quote(jpeg) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string bytes = mt::ReadFile(jpeg);

    const TJpegInfo info = ReadJpegInfo(bytes);
    EXPECT_EQ(info.Width, 16);
    EXPECT_EQ(info.Height, 8);
    EXPECT_EQ(info.Components, m.components);
    EXPECT_EQ(info.Progressive, m.progressive);

    TPdfDoc doc;
    doc.NewDocument();
    doc.AddPage();
    TPdfImage& image = doc.AddImage(LoadJpegImage(jpeg));
    // The rectangle is 500 wide and 250 high, the same 2 to 1 shape as the 16 x 8 image.
    doc.Canvas().DrawImage(image, MakePdfRect(48, 794, 548, 544));
    const std::string pdf = dir + "/" + m.name + ".pdf";
    {
      // The inner block closes the file before it is read back and handed to the tools; otherwise
      // its last bytes might not have been written yet.
      platform::TFileStream out(pdf);
      doc.SaveToStream(out);
    }
    const std::string written = mt::ReadFile(pdf);
    // The file's bytes, all of them, as the image's stream.
    EXPECT_NE(written.find("stream\r\n" + bytes + "\nendstream"), std::string::npos);

    auto check = mt::Run("qpdf --check " + mt::Quote(pdf) + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    auto list = mt::Run("pdfimages -list " + mt::Quote(pdf) + " 2>&1");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    // page num type width height color comp bpc enc ...
    char type[16] = {}, colourName[16] = {}, enc[16] = {};
    int page = 0, num = 0, width = 0, height = 0, comp = 0, bpc = 0;
    // The leading line break and the padded page number skip the table's header lines and find the
    // first row for page 1.
    const std::size_t row = list.output.find("\n   1 ");
    ASSERT_NE(row, std::string::npos) << list.output;
    // Each %15s leaves room for the terminating zero in a 16-byte array. All nine fields must be
    // read, or the values compared below would be the zeros they started with.
    ASSERT_EQ(std::sscanf(list.output.c_str() + row, "%d %d %15s %d %d %15s %d %d %15s", &page,
                          &num, type, &width, &height, colourName, &comp, &bpc, enc),
              9)
        << list.output;
    EXPECT_EQ(std::string(type), "image");
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(std::string(colourName), m.listedColour);
    EXPECT_EQ(comp, m.components);
    EXPECT_EQ(std::string(enc), "jpeg");

    // Without an output name pdftoppm writes the picture to standard output. Messages are
    // therefore dropped here instead of merged with 2>&1, as they would end up among the pixel
    // data.
    auto rendered = mt::Run("pdftoppm -r 72 -f 1 -l 1 " + mt::Quote(pdf) + " 2>/dev/null");
    ASSERT_EQ(rendered.exitCode, 0);
    TRgb centre;
    // The image covers the middle of the upper half of the page.
    const std::string ppm = rendered.output;
    int width2 = 0, height2 = 0, maxValue = 0, consumed = 0;
    // %n stores how many characters were read but does not count as a field, so three matches are
    // the full header.
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width2, &height2, &maxValue, &consumed),
              3);
    // One whitespace byte separates the header from the pixels, hence the + 1. The pixel taken is
    // a quarter of the way down and half-way across, at three bytes each: in a 600 x 800 picture,
    // row 200 and column 300 give (200 * 600 + 300) * 3 = 360900.
    const std::size_t at = static_cast<std::size_t>(consumed) + 1 +
                           (static_cast<std::size_t>(height2 / 4) * width2 + width2 / 2) * 3;
    ASSERT_LT(at + 3, ppm.size());
    // char may be signed, in which case a red of 200 would read as -56; the casts restore the
    // range 0 to 255.
    centre = {static_cast<std::uint8_t>(ppm[at]), static_cast<std::uint8_t>(ppm[at + 1]),
              static_cast<std::uint8_t>(ppm[at + 2])};
    // JPEG and the CMYK round trip move colours a little; an inverted CMYK
    // file would show (55, 225, 215).
    EXPECT_TRUE(Near(centre, m.rendered, 30))
        << int(centre.Red) << "," << int(centre.Green) << "," << int(centre.Blue);
  }
}

TEST(Jpeg, TheDictionaryDescribesTheFileAndAdobeCmykIsDecodedInverted) {
  MARQUILL_REQUIRE_TOOL("convert");
  const std::string dir = mt::OutputDir("JpegDictionary");
  // Width and height differ, so that a dictionary with the two exchanged would not pass.
  auto made = mt::Run("convert -size 3x2 xc:red -colorspace CMYK " + mt::Quote(dir + "/c.jpg"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  auto image = LoadJpegImage(dir + "/c.jpg");
  platform::TMemoryStream out;
  image->Dictionary().WriteTo(out);
  const std::string dictionary(out.View());
  // Each entry is searched for separately, so the order of the keys is left open. A Decode pair of
  // "1 0" reverses one component, and CMYK needs four such pairs.
  for (const char* entry :
       {"/Filter [/DCTDecode ]", "/Type /XObject", "/Subtype /Image", "/ColorSpace /DeviceCMYK",
        "/Decode [1 0 1 0 1 0 1 0 ]", "/Width 3", "/Height 2", "/BitsPerComponent 8"}) {
    EXPECT_NE(dictionary.find(entry), std::string::npos) << entry << " in " << dictionary;
  }
}

// A JPEG file from its segments: SOI, each marker with its payload, and EOI.
std::string Segment(std::uint8_t marker, const std::string& payload) {
  // The length field counts its own two bytes but not the marker: a payload of 6 bytes gives 8,
  // written as 00 08 with the high byte first. A payload must stay within 65533 bytes to fit.
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}
// Height comes before width, in the order the frame header stores them, so Frame(0xC0, 8, 2, 5, 1)
// is 5 wide and 2 high.
std::string Frame(std::uint8_t marker, int precision, int height, int width, int components) {
  std::string payload{static_cast<char>(precision),     static_cast<char>(height >> 8),
                      static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                      static_cast<char>(width & 0xFF),  static_cast<char>(components)};
  // Each component adds three bytes. The braces build the string from single characters, which
  // keeps the final zero byte; a plain literal would end before it.
  for (int c = 0; c < components; ++c) payload += std::string{char(c + 1), '\x11', '\0'};
  return Segment(marker, payload);
}
const std::string kSoi = "\xFF\xD8";
// The explicit length of 6 is needed because the literal contains zero bytes and would otherwise
// be cut at the first. The two bytes after the segment stand for scan data, which has no length
// field.
const std::string kScan = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34";

TEST(Jpeg, FramesThatCannotBePassedThroughAreRefusedByName) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Each case departs from an acceptable file in one respect, so its message can have only one
  // cause: the twelve-bit frame, for example, uses the accepted type 0xC1. The truncated segment
  // declares 0x0043, or 67 bytes, and ends after one byte of payload.
  const Case cases[] = {
      {"not a JPEG file", "\x89PNG\r\n\x1a\n....",
       "JPEG image --not a JPEG file (it does not start with the SOI marker FF D8)."},
      {"truncated in a segment", kSoi + std::string("\xFF\xDB\x00\x43\x00", 5),
       "JPEG image --segment 0xFFDB runs past the end of the file."},
      {"ends before a scan", kSoi + Frame(0xC0, 8, 2, 2, 3),
       "JPEG image --the file is truncated or damaged before its first scan."},
      {"scan before the frame", kSoi + kScan,
       "JPEG image --a scan starts before the frame header."},
      {"twelve-bit samples", kSoi + Frame(0xC1, 12, 2, 2, 3) + kScan,
       "JPEG image --12-bit samples are not supported; only 8-bit JPEG files can be placed."},
      {"lossless", kSoi + Frame(0xC3, 8, 2, 2, 3) + kScan,
       "JPEG image --frame type 0xFFC3 (lossless) is not supported; baseline, extended and "
       "progressive Huffman-coded JPEG files can be placed."},
      {"arithmetic-coded", kSoi + Frame(0xC9, 8, 2, 2, 3) + kScan,
       "JPEG image --frame type 0xFFC9 (arithmetic-coded) is not supported; baseline, extended "
       "and progressive Huffman-coded JPEG files can be placed."},
      {"hierarchical", kSoi + Frame(0xC5, 8, 2, 2, 3) + kScan,
       "JPEG image --frame type 0xFFC5 (hierarchical) is not supported; baseline, extended and "
       "progressive Huffman-coded JPEG files can be placed."},
      {"two components", kSoi + Frame(0xC0, 8, 2, 2, 2) + kScan,
       "JPEG image --2 colour components are not supported; JPEG files with 1 (grey), 3 (RGB) "
       "or 4 (CMYK) components can be placed."},
      {"height from a DNL marker", kSoi + Frame(0xC0, 8, 0, 2, 3) + kScan,
       "JPEG image --the frame header gives no width or height (a height set later by a DNL "
       "marker is not supported)."},
      {"end of image first", kSoi + "\xFF\xD9",
       "JPEG image --the file ends (EOI) before any scan."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, so a change to its wording in the reader has to be made here
    // too.
    EXPECT_EQ(test::MessageOf<EPdfInvalidImageFormat>([&] { CreateJpegImage(c.bytes); }),
              c.message);
  }
  // A well-formed minimal file passes.
  EXPECT_EQ(ReadJpegInfo(kSoi + Frame(0xC0, 8, 2, 5, 1) + kScan).Width, 5);
  // The folder exists and only the file is missing. That is reported as a file error, not as an
  // invalid image format.
  EXPECT_THROW(LoadJpegImage(mt::OutputDir("JpegMissing") + "/none.jpg"), platform::EFileError);
}

}  // namespace
}  // namespace marquill::pdf
