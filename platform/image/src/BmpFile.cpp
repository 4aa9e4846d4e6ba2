// Reading Windows bitmap files (.bmp) into bitmaps.
#include "marquill/platform/BmpFile.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace marquill::platform {

namespace {

// Parses a bitmap file front to back: file header, info header, optional colour masks, palette,
// then the pixel rows. The header fields decide the pixel format of the result and whether file
// rows can be copied unchanged or need decoding pixel by pixel through the channel masks. Sizes
// and offsets are checked against the file's length before the pixel memory is allocated. The
// picture is built in a local bitmap and swapped into the caller's at the end, so a failed load
// leaves that one unchanged.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::int64_t kFileHeaderSize = 14;

// Multi-byte fields are put together from bytes, low byte first, so neither alignment nor the
// machine's byte order matters.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(U32(p));
}

// One colour channel of a bit-field pixel.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Brings a channel of any width to eight bits. Wider ones lose their low bits: the 10-bit 1023
  // >> 2 is 255. Narrower ones are scaled with rounding: the 5-bit 16 gives (16 * 255 + 15) / 31 =
  // 132. A channel without a mask reads as 0, which also keeps max from being 0 in the division.
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Holds the state of one load. Load sets the members as it parses and does not reset them, so each
// file gets a new Reader. The stream and the name are held by reference and must outlive it.
class Reader {
 public:
  Reader(TStream& stream, const std::string& name) : stream_(stream), name_(name) {}

  [[noreturn]] void Fail(const std::string& problem) const {
    throw EInvalidGraphic(name_ + ": " + problem);
  }

  // A short read counts as a truncated file; `what` names the part for the message.
  void ReadExact(void* data, std::size_t count, const char* what) {
    if (stream_.Read(data, count) != count) Fail(std::string("truncated ") + what);
  }

  void Load(TBitmap& result);

 private:
  Channel MakeChannel(std::uint32_t mask, const char* colour) const;
  void ReadPixels(TBitmap& bitmap, std::int64_t offset, bool topDown);

  TStream& stream_;
  const std::string& name_;
  int bitCount_ = 0;
  std::uint32_t compression_ = kBiRgb;
  bool rawRows_ = true;  // file rows are the bitmap's rows byte for byte
  Channel red_, green_, blue_;
};

// Turns a mask into shift and width: 0x07E0 has five trailing zeros, leaving 0x3F, which is six
// bits. bitCount_ must already be set. An empty mask is allowed here and gives a channel that
// reads as 0.
Channel Reader::MakeChannel(std::uint32_t mask, const char* colour) const {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  std::uint32_t bits = mask >> c.shift;
  // A run of ones plus one is a power of two that shares no bit with the run: 0x1F & 0x20 is 0. A
  // gap shows up at once, as 5 & 6 is 4.
  if ((bits & (bits + 1)) != 0) {
    Fail(std::string("the ") + colour + " bit mask is not contiguous");
  }
  c.bits = std::popcount(bits);
  // Shifting a 32-bit value by 32 is undefined, so the width is tested first; no mask can exceed a
  // 32-bit pixel anyway.
  if (bitCount_ < 32 && (mask >> bitCount_) != 0) {
    Fail(std::string("the ") + colour + " bit mask lies outside the " + std::to_string(bitCount_) +
         "-bit pixel");
  }
  return c;
}

void Reader::Load(TBitmap& result) {
  const std::int64_t fileSize = stream_.Size();
  stream_.SetPosition(0);

  std::uint8_t fileHeader[kFileHeaderSize];
  // The 4 extra bytes are the length field that opens the info header, read next.
  if (fileSize < kFileHeaderSize + 4) {
    Fail("the file is too short to be a bitmap (" + std::to_string(fileSize) + " bytes)");
  }
  ReadExact(fileHeader, sizeof fileHeader, "file header");
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
    Fail("not a Windows bitmap (the file does not start with \"BM\")");
  }
  const std::uint32_t pixelOffset = U32(fileHeader + 10);

  // Has room for the largest header size accepted below. The size must be checked before the rest
  // is read, since it sets how many bytes go into this array.
  std::uint8_t info[124] = {};
  ReadExact(info, 4, "bitmap header");
  const std::uint32_t headerSize = U32(info);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
      headerSize != 108 && headerSize != 124) {
    Fail("unsupported bitmap header of " + std::to_string(headerSize) + " bytes");
  }
  ReadExact(info + 4, headerSize - 4, "bitmap header");

  std::int64_t width, height;
  int planes;
  std::uint32_t colorsUsed = 0;
  int paletteEntrySize = 4;
  std::uint32_t masks[3] = {0, 0, 0};
  bool haveMasks = false;
  // The 12-byte header has unsigned 16-bit sizes, so its images are always bottom-up. It has no
  // compression or colour count field, which leaves the defaults of uncompressed and a full
  // palette, and its palette entries are three bytes instead of four.
  if (headerSize == 12) {
    width = U16(info + 4);
    height = U16(info + 6);
    planes = U16(info + 8);
    bitCount_ = U16(info + 10);
    paletteEntrySize = 3;
  } else {
    width = I32(info + 4);
    height = I32(info + 8);
    planes = U16(info + 12);
    bitCount_ = U16(info + 14);
    compression_ = U32(info + 16);
    colorsUsed = U32(info + 32);
    if (headerSize >= 52) {
      // From 52 bytes on the header contains the masks, at the same place where they would follow
      // a 40-byte header. They must then not be read from the stream a second time.
      masks[0] = U32(info + 40);
      masks[1] = U32(info + 44);
      masks[2] = U32(info + 48);
      haveMasks = true;
    }
  }

  if (planes != 1) Fail("invalid number of colour planes (" + std::to_string(planes) + ")");
  if (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 16 && bitCount_ != 24 &&
      bitCount_ != 32) {
    Fail(std::to_string(bitCount_) + " bits per pixel are not supported");
  }
  switch (compression_) {
    case kBiRgb:
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bitCount_ != 16 && bitCount_ != 32) {
        Fail("bit-field masks with " + std::to_string(bitCount_) + " bits per pixel");
      }
      if (!haveMasks) {
        // A plain info header is followed by the masks (three, or four with alpha).
        std::uint8_t extra[16];
        std::size_t count = compression_ == kBiAlphaBitfields ? 16 : 12;
        ReadExact(extra, count, "bit-field masks");
        masks[0] = U32(extra);
        masks[1] = U32(extra + 4);
        masks[2] = U32(extra + 8);
      }
      break;
    case kBiRle8:
    case kBiRle4:
      // Fail does not return, so control cannot run on into the next case.
      Fail("run-length compressed bitmaps are not supported");
    case kBiJpeg:
    case kBiPng:
      Fail("bitmaps holding a JPEG or PNG image are not supported");
    default:
      Fail("unknown compression method " + std::to_string(compression_));
  }

  // A negative height marks rows stored from the top down. The 64-bit type lets even the lowest
  // 32-bit value be negated without overflow. A negative width is left for CheckBitmapSize to
  // reject.
  const bool topDown = height < 0;
  if (topDown) {
    if (compression_ != kBiRgb && compression_ != kBiBitfields &&
        compression_ != kBiAlphaBitfields) {
      Fail("a top-down bitmap must not be compressed");
    }
    height = -height;
  }
  CheckBitmapSize(width, height, name_);

  // The pixel format the result takes, and whether rows can be copied as
  // they stand.
  TPixelFormat format = pf24bit;
  // Uncompressed 16-bit and 32-bit pixels have a fixed layout, 5-5-5 and 8-8-8. Expressing it as
  // masks lets them share the path of the bit-field images, and replaces any masks taken from a
  // longer header.
  if (compression_ == kBiRgb && bitCount_ == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (compression_ == kBiRgb && bitCount_ == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  switch (bitCount_) {
    case 1:
      format = pf1bit;
      break;
    case 4:
      format = pf4bit;
      break;
    case 8:
      format = pf8bit;
      break;
    case 24:
      format = pf24bit;
      break;
    case 16:
    case 32: {
      red_ = MakeChannel(masks[0], "red");
      green_ = MakeChannel(masks[1], "green");
      blue_ = MakeChannel(masks[2], "blue");
      if (red_.mask == 0 && green_.mask == 0 && blue_.mask == 0) Fail("all bit masks are empty");
      if ((red_.mask & green_.mask) != 0 || (red_.mask & blue_.mask) != 0 ||
          (green_.mask & blue_.mask) != 0) {
        Fail("the bit masks overlap");
      }
      if (bitCount_ == 16) {
        // Only the 5-5-5 and 5-6-5 layouts have a matching pixel format. Other 16-bit layouts are
        // decoded to pf24bit.
        if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
          format = pf15bit;
        } else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
          format = pf16bit;
        } else {
          format = pf24bit;
          rawRows_ = false;
        }
      } else {
        format = pf32bit;
        // The result is pf32bit either way; with other masks, such as red and blue exchanged, the
        // channels are rearranged pixel by pixel.
        rawRows_ = masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;
      }
      break;
    }
    default:
      break;
  }

  // The palette follows the header (and the masks, when they were separate).
  std::vector<TPaletteEntry> palette;
  if (bitCount_ <= 8) {
    std::uint32_t capacity = 1u << bitCount_;
    // Zero means a full palette, and a count above the capacity is cut to it: at 4 bits, 0 and 300
    // both give 16, while 5 stays 5.
    std::uint32_t count = (colorsUsed == 0 || colorsUsed > capacity) ? capacity : colorsUsed;
    std::int64_t paletteEnd = stream_.Position() + std::int64_t{count} * paletteEntrySize;
    if (paletteEnd > fileSize) Fail("truncated palette");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * paletteEntrySize);
    ReadExact(raw.data(), raw.size(), "palette");
    palette.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * paletteEntrySize;
      // File entries are stored blue, green, red. A fourth byte, where there is one, is ignored.
      palette[i] = {p[2], p[1], p[0], 0};
    }
  }
  // A gap between palette and pixels is allowed, because ReadPixels seeks to the offset. An offset
  // pointing back into data already parsed is not.
  if (pixelOffset < stream_.Position()) {
    Fail("the pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers");
  }

  // File rows are padded to four bytes like those of the bitmap: five 24-bit pixels are 120 bits,
  // and (120 + 31) / 32 * 4 is 16 bytes.
  const std::size_t fileRowBytes =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount_) + 31) / 32 * 4;
  const std::int64_t needed = static_cast<std::int64_t>(fileRowBytes) * height;
  // Testing this before the bitmap is created means that a tiny file claiming a huge image fails
  // without the memory being allocated.
  if (std::int64_t{pixelOffset} + needed > fileSize) {
    Fail("truncated pixel data: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels need " + std::to_string(needed) + " bytes from offset " +
         std::to_string(pixelOffset) + ", the file has " +
         std::to_string(fileSize - std::min<std::int64_t>(pixelOffset, fileSize)));
  }

  TBitmap bitmap(static_cast<int>(width), static_cast<int>(height), format);
  if (IsIndexed(format)) bitmap.SetPalette(palette);
  ReadPixels(bitmap, pixelOffset, topDown);
  result.Swap(bitmap);
}

void Reader::ReadPixels(TBitmap& bitmap, std::int64_t offset, bool topDown) {
  const int height = bitmap.Height();
  const int width = bitmap.Width();
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount_) + 31) / 32 * 4;
  std::vector<std::uint8_t> row(rowBytes);
  stream_.SetPosition(offset);
  for (int i = 0; i < height; ++i) {
    ReadExact(row.data(), rowBytes, "pixel data");
    // Files usually start with the bottom row: at height 3 the first row read goes to y = 2.
    int y = topDown ? i : height - 1 - i;
    std::uint8_t* target = bitmap.ScanLine(y);
    if (rawRows_) {
      // Copies the padding as well. The lengths agree because a raw format has as many bits per
      // pixel as the file, and both sides round rows up to four bytes.
      std::memcpy(target, row.data(), rowBytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = bitCount_ == 16 ? U16(row.data() + 2 * x) : U32(row.data() + 4 * x);
      bitmap.SetPixel(x, y, {red_.Extract(v), green_.Extract(v), blue_.Extract(v)});
    }
  }
}

}  // namespace

void LoadBmpFromStream(TStream& stream, TBitmap& bitmap, const std::string& name) {
  Reader(stream, name).Load(bitmap);
}

// The path doubles as the name in error messages.
void LoadBmpFromFile(const std::filesystem::path& location, TBitmap& bitmap) {
  const std::string path = location.string();
  TFileStream file(path, TFileStream::Mode::kOpenRead);
  LoadBmpFromStream(file, bitmap, path);
}

}  // namespace marquill::platform
