// A device-independent bitmap: pixels in one of the classic pixel formats,
// rows addressed from the top, a palette for the indexed formats.
//
// Memory layout. Rows are stored top row first, each padded to a multiple of
// four bytes as in the Windows bitmap format, so ScanLine(y) gives RowBytes()
// bytes of which only the first (Width * bits + 7) / 8 carry pixels:
//   pf1bit   one palette index per bit, leftmost pixel in the high bit
//   pf4bit   one palette index per nibble, leftmost pixel in the high nibble
//   pf8bit   one palette index per byte
//   pf15bit  a little-endian 16-bit word per pixel: 0RRRRRGGGGGBBBBB
//   pf16bit  a little-endian 16-bit word per pixel: RRRRRGGGGGGBBBBB
//   pf24bit  blue, green, red per pixel
//   pf32bit  blue, green, red and an unused fourth byte per pixel
//   pfDevice the device's own format, which here is that of pf32bit
// pfCustom stands for layouts none of these describe; no bitmap is ever in
// it and asking for it is refused.
//
// Conversion (SetPixelFormat) keeps every pixel's colour where the target
// can hold it:
//   - to a direct-colour format: each pixel's colour, reduced to the
//     target's bits per channel (5 for pf15bit, 5/6/5 for pf16bit); an index
//     beyond the palette counts as black;
//   - from an indexed format to one at least as deep (1 or 4 bits to 8):
//     the palette and the indexes are kept as they are;
//   - otherwise to an indexed format: when the pixels use no more distinct
//     colours than the format has indexes, the palette holds exactly those
//     colours in order of first appearance (top row first, left to right);
//     else a fixed palette is used and each pixel takes its nearest entry
//     (least squared RGB distance): black and white for 1 bit, the sixteen
//     VGA colours for 4 bits, and for 8 bits a 6 x 6 x 6 colour cube
//     (levels 0, 51, ..., 255) followed by 40 greys.
//
// Size limits. A bitmap has at most kMaxBitmapSide pixels per side and at
// most kMaxBitmapPixels pixels in all; larger sizes are refused with
// EInvalidGraphic before anything is allocated, so a hostile file header
// cannot make the system reserve gigabytes.
#pragma once

#include "marquill/platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

// A graphic that cannot be made, read or converted as asked.
class MARQUILL_API EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

enum TPixelFormat : std::uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// One palette entry; the flags byte is carried along and not interpreted.
struct MARQUILL_API TPaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

struct MARQUILL_API TRgb {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

inline constexpr int kMaxBitmapSide = 32768;
inline constexpr std::int64_t kMaxBitmapPixels = 64LL * 1024 * 1024;

// The bits per pixel of a format; 0 for pfCustom.
MARQUILL_API int BitsPerPixel(TPixelFormat format);
// True for pf1bit, pf4bit and pf8bit.
MARQUILL_API bool IsIndexed(TPixelFormat format);
// The padded length of one row, in bytes.
MARQUILL_API std::size_t BitmapRowBytes(int width, TPixelFormat format);
// Raises EInvalidGraphic when width x height is negative or beyond the
// limits; `what` begins the message (for example a file name).
MARQUILL_API void CheckBitmapSize(std::int64_t width, std::int64_t height, const std::string& what);

class TBitmap;

// Anything that can be drawn into a bitmap.
class MARQUILL_API TGraphic {
 public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

 protected:
  friend class TBitmap;
  // Makes `target` a copy of this graphic (size, format, pixels, palette).
  virtual void AssignTo(TBitmap& target) const = 0;
};

class MARQUILL_API TBitmap : public TGraphic {
 public:
  // An empty bitmap (0 x 0) in pfDevice.
  TBitmap() = default;
  // A bitmap of the size and format, all bytes zero; an indexed format gets
  // its default palette (the fixed palette described above).
  TBitmap(int width, int height, TPixelFormat format);

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Changes the size, keeping the pixels of the part both sizes share; new
  // pixels are zero bytes.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, FHeight); }
  void SetHeight(int height) { SetSize(FWidth, height); }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels to `format` (see the top of this file).
  void SetPixelFormat(TPixelFormat format);

  // The bytes of row `row`, row 0 being the top; RowBytes() long. A row
  // outside 0 .. Height - 1 raises EInvalidGraphic.
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;
  std::size_t RowBytes() const { return BitmapRowBytes(FWidth, FPixelFormat); }

  // The palette (indexed formats only; empty for the others). It may hold
  // fewer entries than the format has indexes.
  int PaletteSize() const { return static_cast<int>(FPalette.size()); }
  // Copies up to `count` entries from index `start` into `entries` and
  // returns how many it delivered (0 when there is no palette).
  int GetPaletteEntries(int start, int count, TPaletteEntry* entries) const;
  std::span<const TPaletteEntry> Palette() const { return FPalette; }
  // Replaces the palette; more entries than the format has indexes, or a
  // palette for a direct-colour format, raise EInvalidGraphic.
  void SetPalette(std::span<const TPaletteEntry> entries);

  // The colour of a pixel (an index beyond the palette gives black).
  TRgb Pixel(int x, int y) const;
  // Sets a pixel of a direct-colour bitmap.
  void SetPixel(int x, int y, TRgb colour);
  // The palette index of a pixel of an indexed bitmap, and setting it.
  int PixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, int index);

  // Becomes a copy of `source`; the source is not changed.
  void Assign(const TGraphic& source);
  // Exchanges the whole content with `other`.
  void Swap(TBitmap& other) noexcept;

 protected:
  void AssignTo(TBitmap& target) const override;

 private:
  void CheckPixel(int x, int y) const;
  void ToDirect(TPixelFormat format);
  void ToIndexed(TPixelFormat format);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<std::uint8_t> FBits;
  std::vector<TPaletteEntry> FPalette;
};

// The fixed palette of an indexed format: 2, 16 or 256 entries.
MARQUILL_API std::vector<TPaletteEntry> DefaultPalette(TPixelFormat format);

}  // namespace marquill::platform
