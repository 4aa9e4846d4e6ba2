// Small platform types shared by every layer: the root of polymorphic
// objects that a container owns without knowing their class, text alignment
// and colours.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>

namespace marquill::platform {

// The common root of objects owned through a base pointer: a list that frees
// objects of several classes, or a PDF object that owns a wrapper made by a
// layer above it.
class MARQUILL_API TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// Horizontal alignment of a line of text.
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A colour: red in bits 0-7, green 8-15, blue 16-23. Negative values are the
// symbolic system colours.
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;

}  // namespace marquill::platform
