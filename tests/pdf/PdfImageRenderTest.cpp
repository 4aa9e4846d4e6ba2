// Bitmap and PNG files of every depth, loaded, turned into image XObjects,
// drawn on a page, saved, checked by qpdf and rendered by pdftoppm: the
// rendered page must show each file's colours where its pixels fall.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PdfClassRegistration.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/BmpFile.h"
#include "marquill/platform/PngFile.h"
#include "support/BmpBytes.h"
#include "support/PdfStructure.h"
#include "support/PngBytes.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using platform::TRgb;
namespace mt = marquill::test;

// Four colours in 2 x 2 pixels, top row first.
struct Source {
  // The extension also decides which loader reads the file back.
  const char* file;
  std::string bytes;
  // The order is top left, top right, bottom left, bottom right, so entry q lies in column q % 2
  // and row q / 2.
  std::vector<TRgb> quadrants;
};

std::vector<Source> Sources() {
  const TRgb maroon{128, 0, 0}, cream{255, 240, 200}, teal{0, 128, 128}, violet{140, 60, 200};
  const TRgb orange{255, 140, 0}, navy{0, 0, 128}, lime{160, 230, 40}, rose{230, 80, 120};
  std::vector<Source> sources;
  {
    // 1 bit: two palette colours that are neither black nor white.
    mt::BmpLayout l = mt::Bmp(2, 2, 1);
    l.palette = {maroon, cream};
    // The leftmost pixel is the highest bit. The top row starts with 01, maroon then cream, and
    // the bottom row with 10, cream then maroon. Rows are listed top first in every layout here.
    l.rows = {{0b01000000}, {0b10000000}};
    sources.push_back({"one.bmp", mt::BmpBytes(l), {maroon, cream, cream, maroon}});
  }
  {
    mt::BmpLayout l = mt::Bmp(2, 2, 4);
    l.palette = {{}, teal, {}, violet, {}, orange, {}, navy};
    // The high half of a byte is the left pixel: 0x13 gives entries 1 and 3, teal and violet, and
    // 0x57 gives 5 and 7. The unused entries between them stay black, so a wrong index shows up as
    // a wrong colour.
    l.rows = {{0x13}, {0x57}};
    sources.push_back({"four.bmp", mt::BmpBytes(l), {teal, violet, orange, navy}});
  }
  {
    mt::BmpLayout l = mt::Bmp(2, 2, 8);
    l.palette = {lime, rose, maroon, teal};
    // The header has to state the count, because the palette holds four entries instead of the 256
    // this depth allows.
    l.colorsUsed = 4;
    l.rows = {{0, 1}, {2, 3}};
    sources.push_back({"eight.bmp", mt::BmpBytes(l), {lime, rose, maroon, teal}});
  }
  {
    mt::BmpLayout l = mt::Bmp(2, 2, 24);
    // BMP stores the blue byte of a pixel first.
    auto bgr = [](TRgb c) { return std::vector<std::uint8_t>{c.Blue, c.Green, c.Red}; };
    std::vector<std::uint8_t> top = bgr(orange), bottom = bgr(rose);
    for (auto b : bgr(navy)) top.push_back(b);
    for (auto b : bgr(cream)) bottom.push_back(b);
    l.rows = {top, bottom};
    sources.push_back({"twentyfour.bmp", mt::BmpBytes(l), {orange, navy, rose, cream}});
  }
  {
    mt::BmpLayout l = mt::Bmp(2, 2, 32);
    // This is the one layout that asks for top-down storage, so both row orders of the format are
    // covered.
    l.topDown = true;
    // The fourth byte is 0 while the full colours are expected on the page, so it must not be
    // taken as transparency.
    auto bgrx = [](TRgb c) { return std::vector<std::uint8_t>{c.Blue, c.Green, c.Red, 0}; };
    std::vector<std::uint8_t> top = bgrx(violet), bottom = bgrx(lime);
    for (auto b : bgrx(teal)) top.push_back(b);
    for (auto b : bgrx(maroon)) bottom.push_back(b);
    l.rows = {top, bottom};
    sources.push_back({"thirtytwo.bmp", mt::BmpBytes(l), {violet, teal, lime, maroon}});
  }
  {
    mt::PngLayout l;
    l.width = 2;
    l.height = 2;
    l.colorType = PNG_COLOR_TYPE_RGB;
    // PNG stores red first, unlike the BMP rows above.
    l.rows = {{cream.Red, cream.Green, cream.Blue, rose.Red, rose.Green, rose.Blue},
              {navy.Red, navy.Green, navy.Blue, orange.Red, orange.Green, orange.Blue}};
    sources.push_back({"colour.png", mt::PngBytes(l), {cream, rose, navy, orange}});
  }
  return sources;
}

struct Ppm {
  // A size of zero marks a picture that could not be read.
  int width = 0, height = 0;
  std::string pixels;
  // Pixels lie row by row, three bytes each, so x must be below the width and y below the height.
  // In a picture 596 wide, pixel (165, 100) starts at byte (100 * 596 + 165) * 3 = 179295.
  TRgb At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<std::uint8_t>(pixels[i]), static_cast<std::uint8_t>(pixels[i + 1]),
            static_cast<std::uint8_t>(pixels[i + 2])};
  }
};

Ppm ReadPpm(const std::string& bytes) {
  Ppm ppm;
  int maxValue = 0, consumed = 0;
  // %n stores how many characters were read but does not count in the return value, so a complete
  // header gives 3.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxValue, &consumed) !=
          3 ||
      maxValue != 255) {
    return {};
  }
  // Exactly one whitespace character separates the header from the samples. It is skipped by hand,
  // since whitespace in the format would also swallow first samples that happen to look like
  // spaces.
  ppm.pixels = bytes.substr(static_cast<std::size_t>(consumed) + 1);
  if (ppm.pixels.size() != static_cast<std::size_t>(ppm.width) * ppm.height * 3) return {};
  return ppm;
}

std::string Show(TRgb c) {
  return std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue);
}

TEST(ImageRender, EveryDepthShowsItsColoursOnThePage) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  InitializePdfUnits();
  const std::string dir = mt::OutputDir("ImageRender");
  const auto* factory = TPdfImageClasses::Instance().Find(u"Pdf-Bitmap");
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<TPdfImageCreator> creator = (*factory)();

  TPdfDoc doc;
  doc.NewDocument();
  std::vector<Source> sources = Sources();
  std::vector<TPdfImage*> images;
  for (const Source& s : sources) {
    ASSERT_FALSE(s.bytes.empty()) << s.file;
    const std::string path = dir + "/" + s.file;
    mt::WriteFile(path, s.bytes);
    platform::TBitmap bitmap;
    if (std::string(s.file).ends_with(".png")) {
      platform::LoadPngFromFile(path, bitmap);
    } else {
      platform::LoadBmpFromFile(path, bitmap);
    }
    // The document takes over the image and returns a reference to it, so plain pointers are
    // enough here. They stay in the order of the sources.
    images.push_back(&doc.AddImage(creator->CreateImage(bitmap)));
  }

  // Page 1: a grid of 100-point squares, three per row. Page 2 shows the
  // first image again, which stays one object in the file.
  doc.AddPage();
  // PDF measures y upwards, so lower rows have smaller values. Square 4 is in column 1 and row 1:
  // left is 50 + 180 = 230, top is 792 - 180 = 612, and it ends at 330 and 512.
  auto cell = [](std::size_t i) {
    float left = 50 + 180 * static_cast<float>(i % 3);
    float top = 792 - 180 * static_cast<float>(i / 3);
    return MakePdfRect(left, top, left + 100, top - 100);
  };
  for (std::size_t i = 0; i < images.size(); ++i) doc.Canvas().DrawImage(*images[i], cell(i));
  doc.AddPage();
  doc.Canvas().DrawImage(*images[0], MakePdfRect(100, 600, 400, 300));

  platform::TMemoryStream stream;
  doc.SaveToStream(stream);
  const std::string file(stream.View());
  const std::string pdf = dir + "/images.pdf";
  mt::WriteFile(pdf, file);
  EXPECT_TRUE(mt::CheckPdfStructure(file).empty());
  // The images are drawn seven times in all, but each must be stored once.
  std::size_t imageObjects = 0;
  for (std::size_t at = file.find("/Subtype /Image"); at != std::string::npos;
       at = file.find("/Subtype /Image", at + 1)) {
    ++imageObjects;
  }
  EXPECT_EQ(imageObjects, images.size());

  auto check = mt::Run("qpdf --check " + mt::Quote(pdf));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  // At 72 dpi one point is one pixel and the page is 596 x 842 pixels.
  auto render = mt::Run("pdftoppm -r 72 " + mt::Quote(pdf) + " " + mt::Quote(dir + "/page"));
  ASSERT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(render.output, "") << "pdftoppm complained";
  mt::Run("pdftoppm -r 72 -png " + mt::Quote(pdf) + " " + mt::Quote(dir + "/page"));
  // With fewer than ten pages, pdftoppm numbers its files without leading zeros.
  Ppm page1 = ReadPpm(mt::ReadFile(dir + "/page-1.ppm"));
  // An unreadable file gives width 0 and stops the test here, before At would index into empty
  // pixels.
  ASSERT_EQ(page1.width, 596);
  ASSERT_EQ(page1.height, 842);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    TPdfRect r = cell(i);
    for (int q = 0; q < 4; ++q) {
      // The centre of each 50-point quadrant, in pixels from the top left.
      int x = static_cast<int>(r.Left) + 25 + 50 * (q % 2);
      // The picture counts y from the top, so the page height turns the square's top edge over.
      // For square 4 and q = 3, x is 230 + 25 + 50 = 305 and y is 842 - 612 + 25 + 50 = 305.
      // Sampling at the centre keeps clear of blended edges.
      int y = 842 - static_cast<int>(r.Top) + 25 + 50 * (q / 2);
      TRgb got = page1.At(x, y);
      TRgb want = sources[i].quadrants[static_cast<std::size_t>(q)];
      // The three channel differences together may reach 3, which leaves room for rounding in the
      // renderer. The bytes are promoted to int, so a difference can be negative before abs.
      EXPECT_LE(std::abs(got.Red - want.Red) + std::abs(got.Green - want.Green) +
                    std::abs(got.Blue - want.Blue),
                3)
          << sources[i].file << " quadrant " << q << ": got " << Show(got) << ", want "
          << Show(want);
    }
  }
  // Between the squares the paper stays white.
  EXPECT_EQ(Show(page1.At(165, 100)), "255,255,255");

  Ppm page2 = ReadPpm(mt::ReadFile(dir + "/page-2.ppm"));
  ASSERT_EQ(page2.width, 596);
  // The square is 300 points wide here, so each quadrant is 150. The top left centre is at (175,
  // 525) and the bottom right one at (325, 375), measured from the bottom of the page.
  EXPECT_EQ(Show(page2.At(175, 842 - 525)), Show(sources[0].quadrants[0]));
  EXPECT_EQ(Show(page2.At(325, 842 - 375)), Show(sources[0].quadrants[3]));
}

}  // namespace
}  // namespace marquill::pdf
