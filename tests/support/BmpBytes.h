// Composes Windows bitmap files byte by byte, straight from the file format,
// so that the loader is tested against files it did not write itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marquill/platform/Bitmap.h"

namespace marquill::test {

// Describes a bitmap file as plain values and turns it into bytes. A test starts from the basic
// size and depth, changes the fields it cares about, supplies the pixel rows already encoded for
// that depth, and then composes the file. Header, colour table and pixels are built apart, since
// the file header in front of them needs their sizes.
struct BmpLayout {
  int width = 0;
  int height = 0;  // positive; `topDown` chooses the row order
  int bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;     // red, green, blue
  std::vector<platform::TRgb> palette;  // missing entries are written black
  std::uint32_t colorsUsed = 0;         // 0: the full 2^bits entries
  std::uint32_t headerSize = 40;        // 12, 40, 52, 56, 108 or 124
  bool topDown = false;
  std::vector<std::vector<std::uint8_t>> rows;  // top row first, unpadded
};

// Leaves `rows` empty; the caller must add at least `height` rows before BmpBytes, which indexes
// them without a check.
inline BmpLayout Bmp(int width, int height, int bits) {
  BmpLayout l;
  l.width = width;
  l.height = height;
  l.bits = bits;
  return l;
}

inline std::string BmpBytes(const BmpLayout& l) {
  std::string header, table, pixels;
  auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  // Low half first, so both helpers write little-endian whatever the host's byte order.
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  auto mask = [&](std::size_t i) { return i < l.masks.size() ? l.masks[i] : 0u; };

  u32(header, l.headerSize);
  if (l.headerSize == 12) {
    u16(header, static_cast<std::uint32_t>(l.width));
    u16(header, static_cast<std::uint32_t>(l.height));
    u16(header, 1);
    u16(header, static_cast<std::uint32_t>(l.bits));
  } else {
    u32(header, static_cast<std::uint32_t>(l.width));
    // A negative height marks top-down rows: -2 is written as FE FF FF FF.
    u32(header, static_cast<std::uint32_t>(l.topDown ? -l.height : l.height));
    u16(header, 1);
    u16(header, static_cast<std::uint32_t>(l.bits));
    u32(header, l.compression);
    u32(header, 0);     // image size: may be 0 for uncompressed pixels
    u32(header, 2835);  // 72 dpi
    u32(header, 2835);
    u32(header, l.colorsUsed);
    u32(header, 0);
    if (l.headerSize >= 52) {
      for (std::size_t i = 0; i < 3; ++i) u32(header, mask(i));
    }
    // Zero-fills the fields of the longer headers that are not set here; at 40 bytes it changes
    // nothing.
    header.resize(l.headerSize, '\0');
    // A 40-byte header has no room for masks, so they follow it and count towards the pixel
    // offset.
    if (l.headerSize == 40 && l.compression == 3) {
      for (std::size_t i = 0; i < 3; ++i) u32(table, mask(i));
    }
  }
  if (l.bits <= 8) {
    std::uint32_t count = l.colorsUsed != 0 ? l.colorsUsed : 1u << l.bits;
    for (std::uint32_t i = 0; i < count; ++i) {
      platform::TRgb c = i < l.palette.size() ? l.palette[i] : platform::TRgb{};
      table.push_back(static_cast<char>(c.Blue));
      table.push_back(static_cast<char>(c.Green));
      table.push_back(static_cast<char>(c.Red));
      if (l.headerSize != 12) table.push_back('\0');
    }
  }
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 =
  // 12 bytes for 9 of data.
  std::size_t stride = (static_cast<std::size_t>(l.width) * l.bits + 31) / 32 * 4;
  for (int i = 0; i < l.height; ++i) {
    const auto& row = l.rows[static_cast<std::size_t>(l.topDown ? i : l.height - 1 - i)];
    std::string padded(row.begin(), row.end());
    padded.resize(stride, '\0');
    pixels += padded;
  }
  // The file header takes 14 bytes. With a 40-byte header and a full 8-bit palette the pixels
  // start at 14 + 40 + 1024 = 1078.
  std::uint32_t offset = static_cast<std::uint32_t>(14 + header.size() + table.size());
  std::string file = "BM";
  u32(file, offset + static_cast<std::uint32_t>(pixels.size()));
  u32(file, 0);
  u32(file, offset);
  return file + header + table + pixels;
}

}  // namespace marquill::test
