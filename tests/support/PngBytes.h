// Writes small PNG files with libpng for the tests: any colour type, bit
// depth, palette, transparency and interlacing, rows given as packed bytes.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marquill/platform/Bitmap.h"

namespace marquill::test {

struct PngLayout {
  int width = 0;
  int height = 0;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<platform::TRgb> palette;
  std::vector<std::uint8_t> paletteAlpha;       // tRNS of a palette image
  std::optional<png_color_16> transparent;      // tRNS of a grey or RGB image
  std::vector<std::vector<std::uint8_t>> rows;  // top row first, packed as in the file
};

namespace detail {
inline void AppendPng(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
inline void FlushPng(png_structp) {}

// Kept free of C++ objects: libpng may jump out of it.
inline bool WritePng(png_structp png, png_infop info, const PngLayout& l, png_bytepp rows,
                     png_colorp palette, png_bytep alpha, png_color_16p colour) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(l.width), static_cast<png_uint_32>(l.height),
               l.bitDepth, l.colorType, l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) png_set_PLTE(png, info, palette, static_cast<int>(l.palette.size()));
  if (alpha != nullptr || colour != nullptr) {
    png_set_tRNS(png, info, alpha, static_cast<int>(l.paletteAlpha.size()), colour);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}
}  // namespace detail

// The file's bytes; empty when libpng refused the layout.
inline std::string PngBytes(const PngLayout& l) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, detail::AppendPng, detail::FlushPng);
  std::vector<std::vector<std::uint8_t>> rows = l.rows;
  std::vector<png_bytep> rowPointers;
  for (auto& r : rows) rowPointers.push_back(r.data());
  std::vector<png_color> palette;
  for (platform::TRgb c : l.palette) palette.push_back({c.Red, c.Green, c.Blue});
  std::vector<std::uint8_t> alpha = l.paletteAlpha;
  std::optional<png_color_16> colour = l.transparent;
  bool ok =
      detail::WritePng(png, info, l, rowPointers.data(), palette.empty() ? nullptr : palette.data(),
                       alpha.empty() ? nullptr : alpha.data(), colour ? &*colour : nullptr);
  png_destroy_write_struct(&png, &info);
  return ok ? out : std::string();
}

}  // namespace marquill::test
