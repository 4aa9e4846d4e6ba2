// What every font of a document is: its dictionary and the widths it
// measures with, and the registry of font classes by name.
#pragma once

#include "marquill/platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfTypes.h"
#include "marquill/pdf/PdfWrapper.h"
#include "marquill/platform/ClassRegistry.h"

namespace marquill::pdf {

// What every registered font name yields: the font dictionary (Data) and
// the advance width of each character for measuring.
class MARQUILL_API TPdfFont : public TPdfDictionaryWrapper {
 public:
  // The base part of construction: remembers the registration name and
  // builds nothing. Each face's constructor builds and attaches its dictionary.
  TPdfFont(TPdfObjectMgr& objectMgr, std::u16string name)
      : FObjectMgr(&objectMgr), FName(std::move(name)) {}

  // The name the font was created under, e.g. "Arial-Bold".
  const std::u16string& Name() const { return FName; }
  // Advance of the UTF-16 code unit at 1-based `pos` of `text`, in
  // thousandths of the font size. Must not allocate.
  virtual std::int32_t GetCharWidth(std::u16string_view text, int pos) const {
    (void)text;
    (void)pos;
    return 0;
  }
  // GetCharWidth of the `count` code units from 0-based `first` of `text`
  // (positions first + 1 to first + count), into `widths`: what the canvas
  // measures with, one call per run of units instead of one per unit. The
  // base asks GetCharWidth for each; a font overriding this gives the same
  // numbers.
  virtual void GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                             std::int32_t* widths) const;
  // Appends to `out` the hexadecimal digits (without the angle brackets)
  // that show `text` in this font. The base writes the two-byte form that
  // composite fonts read: four upper-case digits per UTF-16 code unit, the
  // backslash as 00A5 (the yen sign). Single-byte fonts override it.
  virtual void AppendShowTextHex(std::u16string_view text, std::string& out) const;
  // Completes the font's objects from what was drawn, right before the
  // document writes them. The named faces have nothing to add.
  virtual void PrepareSave() {}
  // Whether the canvas must place word spacing itself, because the font's
  // codes are two bytes each and the Tw operator passes them by (the
  // embedded fonts). The named faces keep their output as it is.
  virtual bool CodesAreTwoBytes() const { return false; }

 protected:
  TPdfObjectMgr* FObjectMgr;

 private:
  std::u16string FName;
};

// The font classes by registration name; the font units fill it.
using TPdfFontClasses = platform::TClassRegistry<TPdfFont, TPdfObjectMgr&, const std::u16string&>;

}  // namespace marquill::pdf
