// Reading PNG files into bitmaps through libpng.
#include "marquill/platform/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

// libpng reports errors by longjmp. Every call into it is made from one of
// the small functions below that hold the setjmp and own nothing with a
// destructor, so a jump never skips C++ clean-up; the C++ side then raises
// the error as an exception.

namespace marquill::platform {

namespace {

// Ancillary chunks (profiles, compressed text) may not make libpng allocate
// more than this; the pixels are bounded by the bitmap limits instead.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

// Everything the libpng callbacks need, reached through the error and I/O pointers given to
// libpng. It also owns the libpng structures, so they are released when LoadPngFromStream throws.
// The stream is only borrowed.
struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  bool haveError = false;
  char error[256] = {};

  ~PngContext() {
    // The info structure may be missing if its creation failed, so it is passed only when it
    // exists.
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// The first message wins. When a stream read throws, its text is kept although OnRead then raises
// the general "read error". Text beyond 255 characters is cut off.
void Remember(PngContext& c, const char* message) {
  if (c.haveError) return;
  std::snprintf(c.error, sizeof c.error, "%s", message);
  c.haveError = true;
}

// libpng requires that an error handler does not return, so this jumps to the setjmp of whichever
// wrapper is running.
void OnError(png_structp png, png_const_charp message) {
  Remember(*static_cast<PngContext*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}

// Warnings are dropped; libpng goes on reading after them.
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, std::size_t length) {
  auto& c = *static_cast<PngContext*>(png_get_io_ptr(png));
  std::size_t got = 0;
  bool failed = false;
  try {
    got = c.stream->Read(data, length);
  } catch (const std::exception& e) {
    Remember(c, e.what());
    failed = true;
  }
  // Raised outside the catch block, so that the jump does not skip the end of the exception's
  // handling. The exception itself is caught above because it must not travel through libpng's C
  // code.
  if (failed) png_error(png, "read error");
  if (got != length) png_error(png, "unexpected end of file");
}

// The caller has already consumed the 8 signature bytes, and libpng must be told so or it would
// look for them in what follows. The jump target is set anew in each wrapper, because it becomes
// invalid when the function that set it returns.
bool ReadInfo(PngContext& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_set_chunk_malloc_max(c.png, kMaxChunkBytes);
  png_set_sig_bytes(c.png, 8);
  png_read_info(c.png, c.info);
  return true;
}

// The row format after libpng's transformations, from which StoreRow works: kIndexed has packed or
// whole-byte indexes, kGreyAlpha two bytes per pixel, kBgr three and kRgba four.
enum class Layout { kIndexed, kGreyAlpha, kBgr, kRgba };

// Chooses the transformations; returns false when libpng failed.
bool SetTransforms(PngContext& c, Layout& layout, int& passes, std::size_t& rowBytes) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  int depth = png_get_bit_depth(c.png, c.info);
  int type = png_get_color_type(c.png, c.info);
  bool trns = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(c.png);
  switch (type) {
    case PNG_COLOR_TYPE_PALETTE:
      // Two-bit pixels have no pixel format of their own, so they are spread to one byte each.
      // One-bit and four-bit rows stay packed, as pf1bit and pf4bit store them.
      if (depth == 2) png_set_packing(c.png);
      layout = Layout::kIndexed;
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (trns) {
        // Widens small samples to eight bits and turns the transparent grey value into an alpha
        // channel, which gives the grey and alpha pairs of kGreyAlpha.
        png_set_expand(c.png);
        layout = Layout::kGreyAlpha;
      } else {
        // Unpacking does not scale the samples: a 4-bit 15 stays 15, and the matching grey palette
        // makes it white.
        if (depth == 2 || depth == 4) png_set_packing(c.png);
        layout = Layout::kIndexed;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      layout = Layout::kGreyAlpha;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (trns) {
        png_set_tRNS_to_alpha(c.png);
        layout = Layout::kRgba;
      } else {
        png_set_bgr(c.png);
        layout = Layout::kBgr;
      }
      break;
    default:  // PNG_COLOR_TYPE_RGB_ALPHA
      layout = Layout::kRgba;
      break;
  }
  // Must be requested before png_read_update_info, which settles the transformations and so the
  // row length asked for next. The result is 1 for files that are not interlaced.
  passes = png_set_interlace_handling(c.png);
  png_read_update_info(c.png, c.info);
  rowBytes = png_get_rowbytes(c.png, c.info);
  return true;
}

bool ReadRow(PngContext& c, png_bytep row) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_row(c.png, row, nullptr);
  return true;
}

bool ReadEnd(PngContext& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_end(c.png, nullptr);
  return true;
}

// Blends with white, rounding to nearest. Alpha 255 returns the value unchanged and alpha 0 gives
// 255; black at alpha 128 gives (255 * 127 + 127) / 255 = 127.
std::uint8_t OnWhite(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Spreads the levels evenly from black to white: four levels give 0, 85, 170, 255. It needs at
// least two levels because of the division.
std::vector<TPaletteEntry> GreyPalette(int levels) {
  std::vector<TPaletteEntry> palette(static_cast<std::size_t>(levels));
  for (int i = 0; i < levels; ++i) {
    auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
    palette[static_cast<std::size_t>(i)] = {v, v, v, 0};
  }
  return palette;
}

void StoreRow(const std::uint8_t* from, std::size_t rowBytes, Layout layout, TBitmap& bitmap,
              int y) {
  std::uint8_t* to = bitmap.ScanLine(y);
  const int width = bitmap.Width();
  switch (layout) {
    case Layout::kIndexed:
    case Layout::kBgr:
      // rowBytes is the unpadded length, which is no longer than the bitmap's padded row.
      std::memcpy(to, from, rowBytes);
      break;
    case Layout::kGreyAlpha:
      for (int x = 0; x < width; ++x) to[x] = OnWhite(from[2 * x], from[2 * x + 1]);
      break;
    case Layout::kRgba:
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = from + 4 * x;
        // The source is red, green, blue, alpha, while the bitmap wants blue first.
        to[3 * x] = OnWhite(p[2], p[3]);
        to[3 * x + 1] = OnWhite(p[1], p[3]);
        to[3 * x + 2] = OnWhite(p[0], p[3]);
      }
      break;
  }
}

}  // namespace

void LoadPngFromStream(TStream& stream, TBitmap& result, const std::string& name) {
  auto fail = [&name](const std::string& problem) -> void {
    throw EInvalidGraphic(name + ": " + problem);
  };

  stream.SetPosition(0);
  png_byte signature[8] = {};
  std::size_t got = stream.Read(signature, sizeof signature);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    fail("not a PNG file (the PNG signature is missing)");
  }

  PngContext c;
  c.stream = &stream;
  c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
  if (c.png == nullptr) fail("cannot start the PNG reader");
  c.info = png_create_info_struct(c.png);
  if (c.info == nullptr) fail("cannot start the PNG reader");
  png_set_read_fn(c.png, &c, OnRead);
  auto damaged = [&]() { fail(std::string("damaged PNG file (") + c.error + ")"); };

  if (!ReadInfo(c)) damaged();
  png_uint_32 width = png_get_image_width(c.png, c.info);
  png_uint_32 height = png_get_image_height(c.png, c.info);
  // Comes before any memory is taken for rows or pixels, and makes the later casts to int
  // harmless.
  CheckBitmapSize(width, height, name);
  // Depth and type are read before SetTransforms, because png_read_update_info changes the info
  // structure to describe the transformed rows. The palette choices below need the values of the
  // file.
  const int depth = png_get_bit_depth(c.png, c.info);
  const int type = png_get_color_type(c.png, c.info);

  Layout layout = Layout::kIndexed;
  int passes = 1;
  std::size_t rowBytes = 0;
  if (!SetTransforms(c, layout, passes, rowBytes)) damaged();

  // The bitmap and its palette.
  TPixelFormat format = pf24bit;
  std::vector<TPaletteEntry> palette;
  if (layout == Layout::kIndexed && type == PNG_COLOR_TYPE_PALETTE) {
    format = depth == 1 ? pf1bit : depth == 4 ? pf4bit : pf8bit;
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(c.png, c.info, &entries, &count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_get_tRNS(c.png, c.info, &alpha, &alphaCount, nullptr);
    for (int i = 0; i < count && i < (1 << BitsPerPixel(format)); ++i) {
      // The transparency list may be shorter than the palette; entries beyond its end are opaque.
      unsigned a = (alpha != nullptr && i < alphaCount) ? alpha[i] : 255;
      palette.push_back({OnWhite(entries[i].red, a), OnWhite(entries[i].green, a),
                         OnWhite(entries[i].blue, a), 0});
    }
  } else if (layout == Layout::kIndexed) {  // grey without transparency
    format = depth == 1 ? pf1bit : pf8bit;
    // Sixteen-bit samples have been cut to eight bits by now, hence 256 levels. The others have 1
    // << depth levels, such as 16 for 4-bit samples.
    palette = GreyPalette(depth == 16 ? 256 : 1 << depth);
  } else if (layout == Layout::kGreyAlpha) {
    format = pf8bit;
    palette = GreyPalette(256);
  }
  TBitmap bitmap(static_cast<int>(width), static_cast<int>(height), format);
  if (IsIndexed(format)) bitmap.SetPalette(palette);

  if (passes == 1) {
    std::vector<std::uint8_t> row(rowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (!ReadRow(c, row.data())) damaged();
      StoreRow(row.data(), rowBytes, layout, bitmap, static_cast<int>(y));
    }
  } else {
    // Interlaced rows arrive in several passes over the whole image.
    std::vector<std::uint8_t> image(rowBytes * height);
    // Each pass fills in only some of the pixels and relies on those of earlier passes still being
    // in the buffer, so the whole image is kept and converted only after the last pass.
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        if (!ReadRow(c, image.data() + y * rowBytes)) damaged();
      }
    }
    for (png_uint_32 y = 0; y < height; ++y) {
      StoreRow(image.data() + y * rowBytes, rowBytes, layout, bitmap, static_cast<int>(y));
    }
  }
  // Reads on to the end of the file, so damage after the last row still fails the load before the
  // caller's bitmap is touched.
  if (!ReadEnd(c)) damaged();
  result.Swap(bitmap);
}

void LoadPngFromFile(const std::filesystem::path& location, TBitmap& bitmap) {
  const std::string path = location.string();
  TFileStream file(path, TFileStream::Mode::kOpenRead);
  LoadPngFromStream(file, bitmap, path);
}

}  // namespace marquill::platform
