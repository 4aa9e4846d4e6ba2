// Image XObjects made from platform bitmaps, and the image factory registry.
#include "marquill/pdf/PdfImages.h"

#include <array>
#include <string>
#include <vector>

namespace marquill::pdf {

using platform::TBitmap;
using platform::TPaletteEntry;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kTableEntries = 256;

void AppendHex2(std::string& out, std::uint8_t v) {
  out.push_back(kHexDigits[v >> 4]);
  out.push_back(kHexDigits[v & 0xF]);
}

}  // namespace

std::unique_ptr<TPdfImage> TPdfImageCreator::CreateImage(const platform::TGraphic& graphic) {
  (void)graphic;
  return nullptr;
}

std::unique_ptr<TPdfArray> TPdfImageCreator::CreateIndexedColorSpace(const TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != platform::pf8bit) {
    throw EPdfInvalidImageFormat("only 8 bit color image is allowed.");
  }
  std::array<TPaletteEntry, kTableEntries> entries{};  // undelivered entries stay black
  int delivered = bitmap.GetPaletteEntries(0, kTableEntries, entries.data());
  if (delivered <= 0) throw EPdfInvalidImageFormat("failed to get Palette..");

  std::string table;
  table.reserve(1 + kTableEntries * 7 + 1);
  table.push_back('<');
  for (const TPaletteEntry& e : entries) {
    AppendHex2(table, e.peRed);
    AppendHex2(table, e.peGreen);
    AppendHex2(table, e.peBlue);
    table.push_back(' ');
  }
  table.push_back('>');
  auto binary = std::make_unique<TPdfBinary>();
  binary->Bytes().Write(table);

  auto space = std::make_unique<TPdfArray>();
  space->Add(std::make_unique<TPdfName>(u"Indexed"));
  space->Add(std::make_unique<TPdfName>(u"DeviceRGB"));
  space->Add(std::make_unique<TPdfNumber>(kTableEntries - 1));
  space->Add(std::move(binary));
  return space;
}

std::unique_ptr<TPdfImage> TPdfBitmapImage::CreateImage(const platform::TGraphic& graphic) {
  auto image = std::make_unique<TPdfImage>();
  TPdfDictionary& dictionary = image->Dictionary();
  dictionary.PutNameItem(u"Type", u"XObject");
  dictionary.PutNameItem(u"Subtype", u"Image");

  TBitmap copy;
  copy.Assign(graphic);
  if (platform::IsIndexed(copy.PixelFormat())) {
    copy.SetPixelFormat(platform::pf8bit);
  } else {
    copy.SetPixelFormat(platform::pf24bit);
  }

  const int width = copy.Width();
  const int height = copy.Height();
  TMemoryStream& samples = image->Bytes();
  if (copy.PixelFormat() == platform::pf8bit) {
    samples.Reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      samples.Write(copy.ScanLine(y), static_cast<std::size_t>(width));
    dictionary.PutItem(u"ColorSpace", CreateIndexedColorSpace(copy));
  } else {
    samples.Reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* bgr = copy.ScanLine(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        row[3 * x] = bgr[3 * x + 2];
        row[3 * x + 1] = bgr[3 * x + 1];
        row[3 * x + 2] = bgr[3 * x];
      }
      samples.Write(row.data(), row.size());
    }
    dictionary.PutNameItem(u"ColorSpace", u"DeviceRGB");
  }
  dictionary.PutNumberItem(u"Width", width);
  dictionary.PutNumberItem(u"Height", height);
  dictionary.PutNumberItem(u"BitsPerComponent", 8);
  return image;
}

namespace {
void RegisterBitmapImage(TPdfImageClasses& classes) {
  classes.Register(u"Pdf-Bitmap", [] { return std::make_unique<TPdfBitmapImage>(); });
}
}  // namespace

void RegisterImageClasses() { RegisterBitmapImage(TPdfImageClasses::Instance()); }

void UnregisterImageClasses() {
  TPdfImageClasses::Instance().Unregister(u"Pdf-Bitmap");
}

}  // namespace marquill::pdf

template <>
marquill::pdf::TPdfImageClasses& marquill::pdf::TPdfImageClasses::Instance() {
  static TClassRegistry registry;
  // Registered straight into the new registry: going through Instance() here would
  // enter this function's static initialisation again.
  static const bool registered = (marquill::pdf::RegisterBitmapImage(registry), true);
  (void)registered;
  return registry;
}
