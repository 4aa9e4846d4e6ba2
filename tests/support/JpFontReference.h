// The plain in-order form of Japanese measuring: scan the range rows in
// order, walk the width items in order. The fonts use direct tables and a
// binary search instead; the tests hold them to this, and the benchmark
// measures both.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "PdfJpCMap.h"
#include "marquill/pdf/PdfJpFonts.h"

namespace marquill::pdf::reference {

inline std::int32_t ScanCID(std::span<const TCIDRange> rows, std::u16string_view text, int pos) {
  const char16_t u = text[static_cast<std::size_t>(pos) - 1];
  if (u >= 0xDC00 && u <= 0xDFFF) return -1;
  if (u >= 0xD800 && u <= 0xDBFF) return 0;
  const std::int32_t key = CP932Code(u);
  if (key < 0) return 0;
  for (const TCIDRange& row : rows) {
    if (row.First <= key && key <= row.Last) return row.FirstCID + key - row.First;
  }
  return 0;
}

inline std::uint16_t WalkCIDWidth(const std::vector<TPdfCIDWidthItem>& items, std::int32_t cid) {
  for (const TPdfCIDWidthItem& item : items) {
    if (item.EndCID >= cid) return cid >= item.StartCID ? item.Width : 0;
  }
  return 0;
}

inline std::int32_t CharWidth(std::span<const TCIDRange> rows, const TPdfType0Font& font,
                              std::u16string_view text, int pos) {
  const std::int32_t cid = ScanCID(rows, text, pos);
  if (cid == -1) return 0;
  const std::uint16_t w = WalkCIDWidth(font.WidthItems(), cid);
  if (w != 0) return w;
  const char16_t u = text[static_cast<std::size_t>(pos) - 1];
  return u <= 0x00FF || (u >= 0xFF61 && u <= 0xFF9F) ? font.MissingWidth() : font.DW();
}

}  // namespace marquill::pdf::reference
