// The twelve standard faces: Courier, Helvetica and Times in four styles,
// named and measured but never embedded (every viewer has them).
#pragma once

#include "marquill/platform/Export.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// The single byte a code unit is shown and measured as in a standard face:
// a unit up to 0xFF is that byte; a wider one is its code page 1252
// (WinAnsiEncoding) byte where it has one (U+20AC gives 0x80), else "?".
MARQUILL_API std::uint8_t WinAnsiCode(char16_t unit);

// A simple font with the WinAnsiEncoding and a 256-entry width table.
class MARQUILL_API TPdfType1Font : public TPdfFont {
 public:
  // Stores the dictionary and reads FirstChar, LastChar and Widths from it.
  void AttachData(TPdfDictionary* data) override;
  // The width of the code unit's WinAnsiEncoding byte (see WinAnsiCode).
  std::int32_t GetCharWidth(std::u16string_view text, int pos) const override;
  // Measures as GetCharWidth does without a call per unit; for a class
  // derived beyond the twelve faces it asks GetCharWidth for every unit.
  void GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                     std::int32_t* widths) const override;
  // Two hexadecimal digits per code unit: its WinAnsiEncoding byte.
  void AppendShowTextHex(std::u16string_view text, std::string& out) const override;

  std::uint8_t FirstChar() const { return FFirstChar; }
  std::uint8_t LastChar() const { return FLastChar; }
  std::uint16_t WidthOf(std::uint8_t code) const { return FWidths[code]; }

 protected:
  using TPdfFont::TPdfFont;
  // Builds, registers and attaches the dictionary of a standard face; the
  // widths are those of the codes 32 to 255.
  void BuildStandardFace(std::u16string_view baseFont, std::span<const std::int32_t, 224> widths);

 private:
  // Whether the object's class is this one or one of the twelve faces;
  // found on first use.
  bool MeasuresByTable() const;
  mutable std::int8_t FMeasuresByTable = -1;
  std::uint8_t FFirstChar = 0;
  std::uint8_t FLastChar = 0;
  std::array<std::uint16_t, 256> FWidths{};
};

#define MARQUILL_STANDARD_FACE(Class)                            \
  class MARQUILL_API Class : public TPdfType1Font {              \
   public:                                                       \
    Class(TPdfObjectMgr& objectMgr, const std::u16string& name); \
  };
MARQUILL_STANDARD_FACE(TPdfFixedWidth)
MARQUILL_STANDARD_FACE(TPdfFixedWidthBold)
MARQUILL_STANDARD_FACE(TPdfFixedWidthItalic)
MARQUILL_STANDARD_FACE(TPdfFixedWidthBoldItalic)
MARQUILL_STANDARD_FACE(TPdfArial)
MARQUILL_STANDARD_FACE(TPdfArialBold)
MARQUILL_STANDARD_FACE(TPdfArialItalic)
MARQUILL_STANDARD_FACE(TPdfArialBoldItalic)
MARQUILL_STANDARD_FACE(TPdfTimesRoman)
MARQUILL_STANDARD_FACE(TPdfTimesBold)
MARQUILL_STANDARD_FACE(TPdfTimesItalic)
MARQUILL_STANDARD_FACE(TPdfTimesBoldItalic)
#undef MARQUILL_STANDARD_FACE

// One row per face: registration name and base font, in declaration order.
struct MARQUILL_API TPdfStandardFace {
  std::u16string_view Name;
  std::u16string_view BaseFont;
};
MARQUILL_API std::span<const TPdfStandardFace> StandardFaces();

// Registers (removes) the twelve faces in the font-class registry.
MARQUILL_API void RegisterStandardFonts();
MARQUILL_API void UnregisterStandardFonts();

}  // namespace marquill::pdf
