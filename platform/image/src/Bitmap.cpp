// TBitmap: pixels in the classic pixel formats, palettes and conversions.
#include "marquill/platform/Bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace marquill::platform {

namespace {

// Stores pixels as padded rows in one byte buffer, packed as palette indexes or as direct colours,
// and converts between the two. The free helpers encode and decode single pixels, and the methods
// add the checks on coordinates, format and size before using them. Operations that change the
// size or format build a new buffer or a second bitmap first and swap it in at the end, so an
// exception on the way leaves the old picture whole. The fixed 256-colour palette and the search
// for its nearest entry share one index layout and have to change together.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 51, 102, 153, 204, 255};
constexpr int kExtraGreys = 40;

// Spreads the extra greys evenly between black and white without repeating either: i = 0 gives
// (255 + 20) / 41 = 6 and i = 39 gives (10200 + 20) / 41 = 249. The 20 rounds to nearest.
std::uint8_t ExtraGrey(int i) {
  return static_cast<std::uint8_t>(((i + 1) * 255 + 20) / 41);
}

// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248 | 7
// = 255, where a bare shift would stop at 248.
std::uint8_t Expand5(unsigned v) {
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
std::uint8_t Expand6(unsigned v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
// Scales 0..255 down to 0..max, rounding to nearest. It undoes Expand5 and Expand6: 5-bit 16
// expands to 132, and (132 * 31 + 127) / 255 is 16 again.
unsigned Reduce(unsigned v, unsigned max) {
  return (v * max + 127) / 255;
}

// Sixteen-bit pixels are assembled low byte first, independent of the machine's byte order. The
// wider formats hold blue, green, red in memory, hence the reversed offsets.
TRgb ReadDirect(const std::uint8_t* row, int x, TPixelFormat format) {
  switch (format) {
    case pf15bit: {
      unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      return {Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)};
    }
    case pf16bit: {
      unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      return {Expand5((w >> 11) & 31), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    case pf24bit:
      return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default:  // pf32bit, pfDevice
      return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
  }
}

// The mirror of ReadDirect. Pure red in pf16bit is 31 << 11 = 0xF800, stored as the bytes 00 F8.
// The spare top bit of pf15bit and the fourth byte of 32-bit pixels are written as zero.
void WriteDirect(std::uint8_t* row, int x, TPixelFormat format, TRgb c) {
  switch (format) {
    case pf15bit: {
      unsigned w = (Reduce(c.Red, 31) << 10) | (Reduce(c.Green, 31) << 5) | Reduce(c.Blue, 31);
      row[2 * x] = static_cast<std::uint8_t>(w);
      row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
      break;
    }
    case pf16bit: {
      unsigned w = (Reduce(c.Red, 31) << 11) | (Reduce(c.Green, 63) << 5) | Reduce(c.Blue, 31);
      row[2 * x] = static_cast<std::uint8_t>(w);
      row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
      break;
    }
    case pf24bit:
      row[3 * x] = c.Blue;
      row[3 * x + 1] = c.Green;
      row[3 * x + 2] = c.Red;
      break;
    default:  // pf32bit, pfDevice
      row[4 * x] = c.Blue;
      row[4 * x + 1] = c.Green;
      row[4 * x + 2] = c.Red;
      row[4 * x + 3] = 0;
      break;
  }
}

// The leftmost pixel sits in the highest bits of its byte. At x = 10 a pf1bit pixel is in byte 1,
// shifted down by 5; at x = 3 a pf4bit pixel is the low half of byte 1.
int ReadIndex(const std::uint8_t* row, int x, TPixelFormat format) {
  switch (format) {
    case pf1bit:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case pf4bit:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

// Packed formats share a byte between pixels, so only the bits of pixel x are replaced and its
// neighbours stay. Index bits beyond the pixel's width are dropped silently; range checks belong
// to the caller.
void WriteIndex(std::uint8_t* row, int x, TPixelFormat format, int index) {
  switch (format) {
    case pf1bit: {
      auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>(index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case pf4bit: {
      std::uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 15))
                  : static_cast<std::uint8_t>((b & 0x0F) | ((index & 15) << 4));
      break;
    }
    default:
      row[x] = static_cast<std::uint8_t>(index);
      break;
  }
}

// The squared distance is enough because results are only compared with each other. The largest
// value, 3 * 255 * 255 = 195075, fits an int easily.
int Distance(TRgb a, const TPaletteEntry& b) {
  int dr = a.Red - b.peRed, dg = a.Green - b.peGreen, db = a.Blue - b.peBlue;
  return dr * dr + dg * dg + db * db;
}

// The switch falls midway between levels: 76 gives 101 / 51 = 1 and 77 gives 102 / 51 = 2. For 255
// the result is 5, so a byte value stays inside kCubeLevels.
int NearestLevel(int v) {
  return (v + 25) / 51;  // levels are 51 apart, starting at 0
}

// The nearest entry of the fixed 8-bit palette. The cube is separable, so its
// nearest point is found channel by channel; among greys the nearest is the
// one closest to the channels' mean.
int NearestInFixed256(TRgb c) {
  int ri = NearestLevel(c.Red), gi = NearestLevel(c.Green), bi = NearestLevel(c.Blue);
  // This must match the order in which DefaultPalette fills the cube, red outermost and blue
  // innermost. The colour (255, 102, 0) has levels 5, 2, 0 and so index 180 + 12 + 0 = 192.
  int cube = ri * 36 + gi * 6 + bi;
  TPaletteEntry cubeEntry{kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi], 0};
  int best = cube;
  int bestDistance = Distance(c, cubeEntry);
  double mean = (c.Red + c.Green + c.Blue) / 3.0;
  int greyIndex = 0;
  double greyGap = 1e9;
  for (int i = 0; i < kExtraGreys; ++i) {
    double gap = std::abs(ExtraGrey(i) - mean);
    if (gap < greyGap) {
      greyGap = gap;
      greyIndex = i;
    }
  }
  std::uint8_t g = ExtraGrey(greyIndex);
  int greyDistance = Distance(c, TPaletteEntry{g, g, g, 0});
  // A tie goes to the cube. For grey 128 the cube offers 153 at distance 3 * 25 * 25 = 1875, while
  // the extra grey 131 (i = 20) is at 3 * 3 * 3 = 27, so the answer is 216 + 20 = 236.
  if (greyDistance < bestDistance) best = 216 + greyIndex;
  return best;
}

// The palette must not be empty, since entry 0 is read at once. Among equally near entries the
// lowest index wins, and an exact match ends the search.
int NearestInPalette(TRgb c, const std::vector<TPaletteEntry>& palette) {
  int best = 0;
  int bestDistance = Distance(c, palette[0]);
  for (std::size_t i = 1; i < palette.size() && bestDistance != 0; ++i) {
    int d = Distance(c, palette[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Gives each colour its own key for the hash table in ToIndexed, with red in the lowest byte.
std::uint32_t Pack(TRgb c) {
  return static_cast<std::uint32_t>(c.Red) | (static_cast<std::uint32_t>(c.Green) << 8) |
         (static_cast<std::uint32_t>(c.Blue) << 16);
}

}  // namespace

// This is storage size, not colour depth: pf15bit takes 16 bits. pfCustom yields 0, which has no
// usable layout.
int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
    case pfDevice:
      return 32;
    case pfCustom:
      break;
  }
  return 0;
}

bool IsIndexed(TPixelFormat format) {
  return format == pf1bit || format == pf4bit || format == pf8bit;
}

// Rows are padded to a multiple of four bytes. Three pf24bit pixels are 72 bits, and (72 + 31) /
// 32 * 4 gives 12 bytes rather than 9. A negative width counts as zero.
std::size_t BitmapRowBytes(int width, TPixelFormat format) {
  std::size_t bits = static_cast<std::size_t>(std::max(width, 0)) * BitsPerPixel(format);
  return (bits + 31) / 32 * 4;
}

// Zero sizes pass. The sides are tested before the product, so the multiplication sees only values
// already within the limit per side. The arguments are 64-bit so that file readers can pass header
// values before narrowing them to int.
void CheckBitmapSize(std::int64_t width, std::int64_t height, const std::string& what) {
  std::string prefix = what.empty() ? std::string() : what + ": ";
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 0 || height < 0) throw EInvalidGraphic(prefix + "invalid bitmap size " + size);
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) {
    throw EInvalidGraphic(prefix + "bitmap size " + size + " exceeds the limit of " +
                          std::to_string(kMaxBitmapSide) + " pixels per side");
  }
  if (width * height > kMaxBitmapPixels) {
    throw EInvalidGraphic(prefix + "bitmap size " + size + " exceeds the limit of " +
                          std::to_string(kMaxBitmapPixels) + " pixels");
  }
}

// Direct formats get an empty palette. The order of the 8-bit entries, the 216 cube colours
// followed by the greys, is what NearestInFixed256 computes its indexes from.
std::vector<TPaletteEntry> DefaultPalette(TPixelFormat format) {
  std::vector<TPaletteEntry> palette;
  switch (format) {
    case pf1bit:
      palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
      break;
    case pf4bit:
      palette = {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
                 {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
                 {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                 {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
      break;
    case pf8bit:
      palette.reserve(256);
      for (std::uint8_t r : kCubeLevels) {
        for (std::uint8_t g : kCubeLevels) {
          for (std::uint8_t b : kCubeLevels) palette.push_back({r, g, b, 0});
        }
      }
      for (int i = 0; i < kExtraGreys; ++i) {
        std::uint8_t v = ExtraGrey(i);
        palette.push_back({v, v, v, 0});
      }
      break;
    default:
      break;
  }
  return palette;
}

// The size is checked before the buffer is allocated. The pixels start as zero, which is index 0
// in indexed formats and black in direct ones.
TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  if (format == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  CheckBitmapSize(width, height, "");
  FWidth = width;
  FHeight = height;
  FPixelFormat = format;
  FBits.assign(RowBytes() * static_cast<std::size_t>(height), 0);
  FPalette = DefaultPalette(format);
}

// Keeps the top left part that both sizes share, zeroes the rest and leaves the palette alone.
// Rows have to be copied one at a time because their padded length may change with the width.
void TBitmap::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  CheckBitmapSize(width, height, "");
  std::size_t newRowBytes = BitmapRowBytes(width, FPixelFormat);
  std::vector<std::uint8_t> bits(newRowBytes * static_cast<std::size_t>(height), 0);
  int keepRows = std::min(height, FHeight);
  std::size_t keepBits = static_cast<std::size_t>(std::min(width, FWidth)) *
                         static_cast<std::size_t>(BitsPerPixel(FPixelFormat));
  std::size_t keepBytes = keepBits / 8;
  unsigned tailBits = keepBits % 8;
  std::size_t oldRowBytes = RowBytes();
  for (int y = 0; y < keepRows; ++y) {
    const std::uint8_t* from = FBits.data() + y * oldRowBytes;
    std::uint8_t* to = bits.data() + y * newRowBytes;
    if (keepBytes != 0) std::memcpy(to, from, keepBytes);
    // Copies the last, partly used byte without the pixels beyond the shared width. With 11 bits
    // kept, one byte is copied whole and tailBits is 3; the low byte of 0xFF00 >> 3 is 0xE0, which
    // keeps the top three bits.
    if (tailBits != 0)
      to[keepBytes] = from[keepBytes] & static_cast<std::uint8_t>(0xFF00 >> tailBits);
  }
  FBits.swap(bits);
  FWidth = width;
  FHeight = height;
}

// Goes through the const overload so that both share one range check and address calculation.
std::uint8_t* TBitmap::ScanLine(int row) {
  return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(row));
}

// Row 0 is the start of the buffer. The pointer no longer belongs to this bitmap's pixels once the
// buffer is replaced, as SetSize, SetPixelFormat and Swap do.
const std::uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= FHeight) {
    throw EInvalidGraphic("Scan line index out of range (" + std::to_string(row) + ")");
  }
  return FBits.data() + static_cast<std::size_t>(row) * RowBytes();
}

// Returns how many entries were copied, which may be fewer than asked for: from start 250 of a
// 256-entry palette, a count of 10 yields 6. A start outside the palette or a count below 1 yields
// 0 and writes nothing.
int TBitmap::GetPaletteEntries(int start, int count, TPaletteEntry* entries) const {
  if (start < 0 || count <= 0 || start >= PaletteSize()) return 0;
  int n = std::min(count, PaletteSize() - start);
  std::copy_n(FPalette.begin() + start, n, entries);
  return n;
}

// A palette shorter than the format allows is accepted, and existing pixels are not checked
// against it; Pixel deals with indexes that have no entry.
void TBitmap::SetPalette(std::span<const TPaletteEntry> entries) {
  if (!IsIndexed(FPixelFormat)) {
    throw EInvalidGraphic("A bitmap without indexed pixels has no palette");
  }
  std::size_t capacity = std::size_t{1} << BitsPerPixel(FPixelFormat);
  if (entries.size() > capacity) {
    throw EInvalidGraphic("A palette of " + std::to_string(entries.size()) + " entries for " +
                          std::to_string(BitsPerPixel(FPixelFormat)) + "-bit pixels");
  }
  FPalette.assign(entries.begin(), entries.end());
}

void TBitmap::CheckPixel(int x, int y) const {
  if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) {
    throw EInvalidGraphic("Pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") is outside the bitmap");
  }
}

TRgb TBitmap::Pixel(int x, int y) const {
  CheckPixel(x, y);
  const std::uint8_t* row = ScanLine(y);
  if (!IsIndexed(FPixelFormat)) return ReadDirect(row, x, FPixelFormat);
  int index = ReadIndex(row, x, FPixelFormat);
  // A pixel may hold an index past the end of a short palette, so this must be tested before
  // FPalette is read.
  if (index >= PaletteSize()) return {};
  const TPaletteEntry& e = FPalette[static_cast<std::size_t>(index)];
  return {e.peRed, e.peGreen, e.peBlue};
}

void TBitmap::SetPixel(int x, int y, TRgb colour) {
  CheckPixel(x, y);
  if (IsIndexed(FPixelFormat)) {
    throw EInvalidGraphic("SetPixel needs a direct-colour bitmap; use SetPixelIndex");
  }
  WriteDirect(ScanLine(y), x, FPixelFormat, colour);
}

int TBitmap::PixelIndex(int x, int y) const {
  CheckPixel(x, y);
  if (!IsIndexed(FPixelFormat)) throw EInvalidGraphic("PixelIndex needs an indexed bitmap");
  return ReadIndex(ScanLine(y), x, FPixelFormat);
}

void TBitmap::SetPixelIndex(int x, int y, int index) {
  CheckPixel(x, y);
  if (!IsIndexed(FPixelFormat)) throw EInvalidGraphic("SetPixelIndex needs an indexed bitmap");
  // The limit comes from the pixel width, not the palette size, so an index without an entry may
  // be stored. Without this test WriteIndex would cut an index of 17 in a pf4bit bitmap down to 1.
  if (index < 0 || index >= (1 << BitsPerPixel(FPixelFormat))) {
    throw EInvalidGraphic("Palette index " + std::to_string(index) + " is out of range");
  }
  WriteIndex(ScanLine(y), x, FPixelFormat, index);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  if (format == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  if (IsIndexed(format)) {
    ToIndexed(format);
  } else {
    ToDirect(format);
  }
}

// Pixel resolves palettes and unpacks direct formats alike, so one loop serves every source
// format.
void TBitmap::ToDirect(TPixelFormat format) {
  TBitmap target(FWidth, FHeight, format);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* to = target.ScanLine(y);
    for (int x = 0; x < FWidth; ++x) WriteDirect(to, x, format, Pixel(x, y));
  }
  Swap(target);
}

// Tries the least lossy way first: keep the indexes with their palette, then build a palette of
// the exact colours, and at last map each pixel to the nearest default colour.
void TBitmap::ToIndexed(TPixelFormat format) {
  TBitmap target(FWidth, FHeight, format);
  const int capacity = 1 << BitsPerPixel(format);

  // Indexes that fit are kept with their palette: exact and cheap.
  if (IsIndexed(FPixelFormat) && PaletteSize() <= capacity) {
    // Going to wider pixels, any index fits. Going to narrower ones, a small palette proves
    // nothing about the pixels, so they are scanned: a pf8bit bitmap with 16 entries may still
    // hold index 200, which pf4bit cannot store.
    bool fits = BitsPerPixel(FPixelFormat) <= BitsPerPixel(format);
    if (!fits) {
      fits = true;
      for (int y = 0; y < FHeight && fits; ++y) {
        const std::uint8_t* from = ScanLine(y);
        for (int x = 0; x < FWidth && fits; ++x) fits = ReadIndex(from, x, FPixelFormat) < capacity;
      }
    }
    if (fits) {
      target.FPalette = FPalette;
      for (int y = 0; y < FHeight; ++y) {
        const std::uint8_t* from = ScanLine(y);
        std::uint8_t* to = target.ScanLine(y);
        for (int x = 0; x < FWidth; ++x)
          WriteIndex(to, x, format, ReadIndex(from, x, FPixelFormat));
      }
      Swap(target);
      return;
    }
  }

  // The exact colours when there are few enough of them (the count is
  // capped, so the table stays small whatever the image).
  std::unordered_map<std::uint32_t, int> exact;
  std::vector<TPaletteEntry> palette;
  for (int y = 0; y < FHeight && static_cast<int>(palette.size()) <= capacity; ++y) {
    for (int x = 0; x < FWidth; ++x) {
      TRgb c = Pixel(x, y);
      // The palette's size before the push is the index the new colour will get. emplace reports
      // true only for a colour not seen before, so entries are in order of first appearance.
      if (exact.emplace(Pack(c), static_cast<int>(palette.size())).second) {
        palette.push_back({c.Red, c.Green, c.Blue, 0});
        // Stops at one colour too many, which is enough to know that the exact palette fails. This
        // leaves only the inner loop; the condition of the outer one ends the scan.
        if (static_cast<int>(palette.size()) > capacity) break;
      }
    }
  }
  // The list is empty when the bitmap has no pixels; the target then keeps its default palette.
  bool useExact = !palette.empty() && static_cast<int>(palette.size()) <= capacity;
  if (useExact) target.FPalette = std::move(palette);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* to = target.ScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      TRgb c = Pixel(x, y);
      int index;
      if (useExact) {
        index = exact.at(Pack(c));
      } else if (format == pf8bit) {
        // Valid because target still has the palette its constructor gave it, the one this
        // function's indexes refer to.
        index = NearestInFixed256(c);
      } else {
        index = NearestInPalette(c, target.FPalette);
      }
      WriteIndex(to, x, format, index);
    }
  }
  Swap(target);
}

// The source does the work through AssignTo, so each kind of graphic decides how it turns into a
// bitmap.
void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  source.AssignTo(*this);
}

// Both copies are made before the target is touched, so running out of memory leaves it as it was.
void TBitmap::AssignTo(TBitmap& target) const {
  std::vector<std::uint8_t> bits = FBits;
  std::vector<TPaletteEntry> palette = FPalette;
  target.FWidth = FWidth;
  target.FHeight = FHeight;
  target.FPixelFormat = FPixelFormat;
  target.FBits.swap(bits);
  target.FPalette.swap(palette);
}

// Exchanges buffers without copying pixels and cannot throw, which makes it the final step of the
// conversions and of the file readers.
void TBitmap::Swap(TBitmap& other) noexcept {
  std::swap(FWidth, other.FWidth);
  std::swap(FHeight, other.FHeight);
  std::swap(FPixelFormat, other.FPixelFormat);
  FBits.swap(other.FBits);
  FPalette.swap(other.FPalette);
}

}  // namespace marquill::platform
