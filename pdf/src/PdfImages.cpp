// Image XObjects made from platform bitmaps, and the image factory registry.
#include "marquill/pdf/PdfImages.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "marquill/platform/InputFile.h"

namespace marquill::pdf {

using platform::TBitmap;
using platform::TPaletteEntry;

namespace {

// Builds image XObjects in two ways. Bitmaps are converted to 8-bit indexed or 24-bit RGB and
// their samples copied row by row, while JPEG files are embedded byte for byte after ReadJpegInfo
// has walked their headers for the size and colour components. Both ways return an image not yet
// tied to a document; unsupported input is refused with EPdfInvalidImageFormat. The bitmap class
// is also entered in a registry, which fills itself on first use.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kTableEntries = 256;

void AppendHex2(std::string& out, std::uint8_t v) {
  out.push_back(kHexDigits[v >> 4]);
  out.push_back(kHexDigits[v & 0xF]);
}

}  // namespace

// Gives null for every graphic, so code calling this implementation must be ready for no image.
std::unique_ptr<TPdfImage> TPdfImageCreator::CreateImage(const platform::TGraphic& graphic) {
  (void)graphic;
  return nullptr;
}

// Builds the array Indexed, DeviceRGB, 255, table. The table is padded to 256 entries even if the
// palette delivers fewer, so every 8-bit sample has a colour.
std::unique_ptr<TPdfArray> TPdfImageCreator::CreateIndexedColorSpace(const TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != platform::pf8bit) {
    throw EPdfInvalidImageFormat("only 8 bit color image is allowed.");
  }
  std::array<TPaletteEntry, kTableEntries> entries{};  // undelivered entries stay black
  int delivered = bitmap.GetPaletteEntries(0, kTableEntries, entries.data());
  if (delivered <= 0) throw EPdfInvalidImageFormat("failed to get Palette..");

  std::string table;
  // Six digits and a space for each entry plus the two brackets: 1 + 256 * 7 + 1 = 1794
  // characters.
  table.reserve(1 + kTableEntries * 7 + 1);
  table.push_back('<');
  for (const TPaletteEntry& e : entries) {
    // An entry with red 255, green 128 and blue 0 becomes "FF8000 ".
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
  // The array holds the highest index, not the number of entries.
  space->Add(std::make_unique<TPdfNumber>(kTableEntries - 1));
  space->Add(std::move(binary));
  return space;
}

std::unique_ptr<TPdfImage> TPdfBitmapImage::CreateImage(const platform::TGraphic& graphic) {
  auto image = std::make_unique<TPdfImage>();
  TPdfDictionary& dictionary = image->Dictionary();
  dictionary.PutNameItem(u"Type", u"XObject");
  dictionary.PutNameItem(u"Subtype", u"Image");

  // The pixel format is changed on a copy, so the caller's graphic keeps its own. Reducing all
  // formats to two leaves just two sample layouts to write.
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
    // The casts come before the multiplication, so a large image does not overflow int.
    samples.Reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      samples.Write(copy.ScanLine(y), static_cast<std::size_t>(width));
    // This throws if the palette cannot be read; the half-built image is then released by its
    // unique_ptr.
    dictionary.PutItem(u"ColorSpace", CreateIndexedColorSpace(copy));
  } else {
    samples.Reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* bgr = copy.ScanLine(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        // Scan lines hold blue, green, red, but DeviceRGB wants red first: the bytes 10 20 30 are
        // written as 30 20 10.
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

// --- JPEG pass-through -----------------------------------------------------

namespace {

[[noreturn]] void RefuseJpeg(const std::string& why) {
  throw EPdfInvalidImageFormat("JPEG image --" + why);
}

std::string MarkerName(std::uint8_t marker) {
  std::string name = "0xFF";
  AppendHex2(name, marker);
  return name;
}

}  // namespace

// Walks the segments from the SOI marker to the first scan and returns there, so the compressed
// data is never looked at. Every exit other than that return is an exception, and the result
// therefore always comes from a checked frame header.
TJpegInfo ReadJpegInfo(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) {
    RefuseJpeg("not a JPEG file (it does not start with the SOI marker FF D8).");
  }
  TJpegInfo info;
  bool haveFrame = false;
  std::size_t pos = 2;
  while (true) {
    if (pos >= bytes.size() || at(pos) != 0xFF) {
      RefuseJpeg("the file is truncated or damaged before its first scan.");
    }
    while (pos < bytes.size() && at(pos) == 0xFF) ++pos;  // fill bytes
    if (pos >= bytes.size()) RefuseJpeg("the file is truncated before its first scan.");
    // From here pos stands on the segment's length field, or on the next marker if this one has no
    // segment.
    const std::uint8_t marker = at(pos++);
    // Markers without a segment.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) RefuseJpeg("the file ends (EOI) before any scan.");
    if (pos + 2 > bytes.size()) RefuseJpeg("the file is truncated inside a segment header.");
    // The length is big-endian and counts its own two bytes but not the marker. A stored 17
    // therefore leaves 15 bytes of segment, and anything below 2 is invalid.
    const std::size_t length = (std::size_t{at(pos)} << 8) | at(pos + 1);
    if (length < 2 || pos + length > bytes.size()) {
      RefuseJpeg("segment " + MarkerName(marker) + " runs past the end of the file.");
    }
    const std::string_view segment = bytes.substr(pos + 2, length - 2);
    // Moves to the next marker before the segment is examined, so segments that no branch handles
    // are simply skipped.
    pos += length;
    const auto seg = [&](std::size_t i) { return static_cast<std::uint8_t>(segment[i]); };

    if (marker == 0xEE && segment.size() >= 12 && segment.substr(0, 5) == "Adobe") {
      // Noted wherever it stands before the first scan, ahead of the frame header or after it.
      info.AdobeMarker = true;
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (haveFrame) RefuseJpeg("the file has a second frame header.");
      if (segment.size() < 6) RefuseJpeg("the frame header is too short.");
      if (seg(0) != 8) {
        RefuseJpeg(std::to_string(seg(0)) +
                   "-bit samples are not supported; only 8-bit JPEG files can be placed.");
      }
      // Height comes before width, each as two big-endian bytes: 04 38 gives 4 * 256 + 56 = 1080.
      info.Height = (seg(1) << 8) | seg(2);
      info.Width = (seg(3) << 8) | seg(4);
      info.Components = seg(5);
      info.Progressive = marker == 0xC2;
      if (info.Width == 0 || info.Height == 0) {
        RefuseJpeg(
            "the frame header gives no width or height (a height set later by a DNL "
            "marker is not supported).");
      }
      if (info.Components != 1 && info.Components != 3 && info.Components != 4) {
        RefuseJpeg(std::to_string(info.Components) +
                   " colour components are not supported; JPEG files with 1 (grey), 3 (RGB) "
                   "or 4 (CMYK) components can be placed.");
      }
      // Six fixed bytes and three for each component: a three-component frame needs 15.
      if (segment.size() < 6 + 3 * static_cast<std::size_t>(info.Components)) {
        RefuseJpeg("the frame header is too short for its components.");
      }
      haveFrame = true;
    } else if (marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) ||
               (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
      const bool arithmetic = marker >= 0xC9;
      // Lossless is tested before arithmetic in the message, so 0xCB is reported as lossless, 0xC9
      // as arithmetic-coded and 0xC5 as hierarchical. The ranges leave out 0xC4, 0xC8 and 0xCC,
      // which are not frame headers.
      const bool lossless = marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF;
      RefuseJpeg(std::string("frame type ") + MarkerName(marker) + " (" +
                 (lossless     ? "lossless"
                  : arithmetic ? "arithmetic-coded"
                               : "hierarchical") +
                 ") is not supported; baseline, extended and progressive Huffman-coded JPEG "
                 "files can be placed.");
    } else if (marker == 0xDA) {
      if (!haveFrame) RefuseJpeg("a scan starts before the frame header.");
      return info;
    }
  }
}

// Headers are checked first, so no image is created for a file that is refused.
std::unique_ptr<TPdfImage> CreateJpegImage(std::string_view bytes) {
  const TJpegInfo info = ReadJpegInfo(bytes);
  auto image = std::make_unique<TPdfImage>();
  TPdfDictionary& dictionary = image->Dictionary();
  dictionary.PutNameItem(u"Type", u"XObject");
  dictionary.PutNameItem(u"Subtype", u"Image");
  // Relies on a new TPdfImage already having a Filter array. Naming the filter also tells AddImage
  // that the samples are encoded, so it does not turn on Deflate for them.
  dictionary.ArrayByKey(u"Filter")->Add(std::make_unique<TPdfName>(u"DCTDecode"));
  dictionary.PutNameItem(u"ColorSpace", info.Components == 1   ? u"DeviceGray"
                                        : info.Components == 3 ? u"DeviceRGB"
                                                               : u"DeviceCMYK");
  // Adobe's applications write CMYK (and YCCK) JPEG samples inverted and say
  // so with their APP14 marker; the decoder hands them out as stored.
  if (info.Components == 4 && info.AdobeMarker) {
    // One pair for each of the four components; 1 0 reverses the range, so a stored 0 counts as
    // full ink and 255 as none.
    dictionary.PutItem(u"Decode", MakeNumberArray(nullptr, {1, 0, 1, 0, 1, 0, 1, 0}));
  }
  dictionary.PutNumberItem(u"Width", info.Width);
  dictionary.PutNumberItem(u"Height", info.Height);
  dictionary.PutNumberItem(u"BitsPerComponent", 8);
  image->Bytes().Write(bytes.data(), bytes.size());
  return image;
}

// File errors are rethrown with this function's name in front. Format errors come from
// CreateJpegImage outside the try block and keep their own text.
std::unique_ptr<TPdfImage> LoadJpegImage(const std::filesystem::path& file) {
  // Opened once without blocking and checked before it is read (a FIFO would wait for ever).
  std::string bytes;
  try {
    platform::TInputFile in(file, "the JPEG file");
    // Widened before the shift; the value is 268,435,456 bytes, or 256 MiB.
    bytes = in.ReadAll(std::uintmax_t{256} << 20);
  } catch (const platform::EFileError& e) {
    throw platform::EFileError(std::string("LoadJpegImage --") + e.what());
  }
  return CreateJpegImage(bytes);
}

namespace {
// Takes the registry as a parameter so that Instance() can pass the one it is still setting up.
void RegisterBitmapImage(TPdfImageClasses& classes) {
  classes.Register(u"Pdf-Bitmap", [] { return std::make_unique<TPdfBitmapImage>(); });
}
}  // namespace

// Instance() registers the class itself on its first call, so this mainly serves to bring it back
// after UnregisterImageClasses.
void RegisterImageClasses() {
  RegisterBitmapImage(TPdfImageClasses::Instance());
}

// The registration inside Instance() runs once per process, so later calls to Instance() do not
// undo this removal.
void UnregisterImageClasses() {
  TPdfImageClasses::Instance().Unregister(u"Pdf-Bitmap");
}

}  // namespace marquill::pdf

template <>
marquill::pdf::TPdfImageClasses& marquill::pdf::TPdfImageClasses::Instance() {
  // Created on the first call, and before the registered flag below, whose initialiser fills it.
  // C++ runs each of these initialisers once even if several threads arrive together.
  static TClassRegistry registry;
  // Registered straight into the new registry: going through Instance() here would
  // enter this function's static initialisation again.
  static const bool registered = (marquill::pdf::RegisterBitmapImage(registry), true);
  (void)registered;
  return registry;
}
