// Typed views on the dictionaries the object registry owns: the base of the
// information, catalog, font and outline wrappers, and the rows of constant
// entries the font constructors put.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfTypes.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

// Rows of constant dictionary entries, put by the font constructors.
struct MARQUILL_API TPDF_STR_TBL {
  std::u16string_view Key;
  std::u16string_view Value;
};
struct MARQUILL_API TPDF_INT_TBL {
  std::u16string_view Key;
  std::int32_t Value;
};

// Appends the two-byte hexadecimal form of shown text: four upper-case
// digits per UTF-16 code unit, the backslash (0x5C) as 00A5, the yen sign.
MARQUILL_API void AppendTextHexYen(std::u16string_view text, std::string& out);

// A typed view on a dictionary it does not own (the dictionary belongs to
// the object registry). Base of the info and catalog wrappers, the fonts and
// the outline entries.
class MARQUILL_API TPdfDictionaryWrapper : public platform::TObject {
 public:
  TPdfDictionaryWrapper() = default;

  virtual void AttachData(TPdfDictionary* data) { FData = data; }
  TPdfDictionary* Data() const { return FData; }

  // Puts each row as a name (or a number) into `dictionary`, in row order.
  static void AddNameEntries(TPdfDictionary& dictionary, std::span<const TPDF_STR_TBL> table);
  static void AddNumberEntries(TPdfDictionary& dictionary, std::span<const TPDF_INT_TBL> table);

 protected:
  TPdfDictionary* FData = nullptr;
};

}  // namespace marquill::pdf
