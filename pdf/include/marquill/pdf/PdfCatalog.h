// The document information dictionary, the catalog and the viewer settings
// it carries, and the styles of page labels.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfTypes.h"
#include "marquill/pdf/PdfWrapper.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

class TPdfDoc;
class TPdfDestination;

// --- viewer settings --------------------------------------------------------

enum TPdfPageLayout : std::uint8_t {
  plSinglePage = 0,
  plOneColumn = 1,
  plTwoColumnLeft = 2,
  plTwoColumnRight = 3
};
enum TPdfPageMode : std::uint8_t {
  pmUseNone = 0,
  pmUseOutlines = 1,
  pmUseThumbs = 2,
  pmFullScreen = 3
};
enum TPdfViewerPreference : std::uint8_t {
  vpHideToolbar = 0,
  vpHideMenubar = 1,
  vpHideWindowUI = 2,
  vpFitWindow = 3,
  vpCenterWindow = 4
};

// A set of viewer preferences in one byte: bit n stands for the value n.
class MARQUILL_API TPdfViewerPreferences {
 public:
  constexpr TPdfViewerPreferences() = default;
  constexpr TPdfViewerPreferences(std::initializer_list<TPdfViewerPreference> values) {
    for (TPdfViewerPreference v : values) FBits |= Bit(v);
  }
  static constexpr TPdfViewerPreferences FromBits(std::uint8_t bits) {
    TPdfViewerPreferences set;
    set.FBits = bits;
    return set;
  }
  constexpr bool Contains(TPdfViewerPreference v) const { return (FBits & Bit(v)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint8_t Bits() const { return FBits; }
  constexpr void Include(TPdfViewerPreference v) { FBits |= Bit(v); }
  constexpr void Exclude(TPdfViewerPreference v) { FBits &= static_cast<std::uint8_t>(~Bit(v)); }
  friend constexpr bool operator==(TPdfViewerPreferences, TPdfViewerPreferences) = default;

 private:
  static constexpr std::uint8_t Bit(TPdfViewerPreference v) {
    return static_cast<std::uint8_t>(1u << v);
  }
  std::uint8_t FBits = 0;
};

// The PDF names of the settings, indexed by the value.
MARQUILL_API std::u16string_view PageLayoutName(TPdfPageLayout value);
MARQUILL_API std::u16string_view PageModeName(TPdfPageMode value);
MARQUILL_API std::u16string_view ViewerPreferenceName(TPdfViewerPreference value);

enum TPdfPageLabelStyle : std::uint8_t {
  plDecimal = 0,       // 1, 2, 3
  plUpperRoman = 1,    // I, II, III
  plLowerRoman = 2,    // i, ii, iii
  plUpperLetters = 3,  // A, B ... Z, AA
  plLowerLetters = 4,  // a, b ... z, aa
  plPrefixOnly = 5     // the prefix alone
};

// --- information and catalog ------------------------------------------------

// The document information dictionary. Each setter puts its key anew, so a
// key set again moves to the end of the dictionary.
class MARQUILL_API TPdfInfo : public TPdfDictionaryWrapper {
 public:
  void SetAuthor(std::u16string_view value);
  void SetCreationDate(TDateTime value);
  void SetModDate(TDateTime value);
  void SetCreator(std::u16string_view value);
  void SetTitle(std::u16string_view value);
  void SetSubject(std::u16string_view value);
  void SetKeywords(std::u16string_view value);
  // The same from UTF-8 text (malformed bytes become U+FFFD).
  void SetAuthor(std::string_view utf8);
  void SetCreator(std::string_view utf8);
  void SetTitle(std::string_view utf8);
  void SetSubject(std::string_view utf8);
  void SetKeywords(std::string_view utf8);
  // Dates are written with the local time's offset from UTC (the modern
  // profile); without it (the default) as local time alone.
  void SetDatesZoned(bool value) { FDatesZoned = value; }

 private:
  void PutText(std::u16string_view key, std::u16string value);
  bool FDatesZoned = false;
};

// The catalog: page tree, outlines, viewer settings and open action.
class MARQUILL_API TPdfCatalog : public TPdfDictionaryWrapper {
 public:
  void SetPageLayout(TPdfPageLayout value);
  void SetPageMode(TPdfPageMode value);
  void SetNonFullScreenPageMode(TPdfPageMode value);
  void SetViewerPreference(TPdfViewerPreferences value);
  // Takes only a page-tree node (Type Pages); anything else is ignored.
  void SetPages(TPdfDictionary& pages);
  // The destination the viewer opens at; written only when the document is
  // saved. Not owned: destinations belong to the document, and one of
  // another document (or of a released one) raises EPdfInvalidOperation.
  TPdfDestination* OpenAction() const { return FOpenAction; }
  void SetOpenAction(TPdfDestination* value);
  // The document the catalog belongs to; set by the document.
  void SetDoc(const TPdfDoc* doc) { FDoc = doc; }
  // Puts "OpenAction" with the destination's array, or removes the key.
  void SaveOpenAction();

 private:
  void PutNameInPlace(TPdfDictionary& dictionary, std::u16string_view key,
                      std::u16string_view name);
  TPdfDestination* FOpenAction = nullptr;
  const TPdfDoc* FDoc = nullptr;
};

}  // namespace marquill::pdf
