// Output profiles: which kind of file a document writes.
//
//   opDefault  what the writer has always written: fonts named, not
//              embedded; streams as they are; PDF 1.2. Its bytes never change.
//   opModern   a file every reader shows and extracts alike: the Japanese
//              and standard faces drawn from embedded subsets of the IPA and
//              URW fonts, with ToUnicode maps; compressed streams; outline
//              entries with their parent; an ID in the trailer; dates with
//              their UTC offset; PDF 1.7.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marquill::pdf {

enum TPdfOutputProfile : std::uint8_t { opDefault = 0, opModern = 1 };

// "default", "modern".
MARQUILL_API std::string_view OutputProfileName(TPdfOutputProfile value);
MARQUILL_API std::optional<TPdfOutputProfile> ParseOutputProfile(std::string_view name);

// The font file a face name is drawn from in the modern profile, and
// whether its backslash is the yen sign (the Japanese faces); nothing for a
// name the profile does not map.
struct MARQUILL_API TPdfProfileFace {
  std::string Path;
  bool YenForBackslash = false;
  unsigned FaceIndex = 0;  // the face of a collection (.ttc)
};
MARQUILL_API std::optional<TPdfProfileFace> ModernProfileFace(std::u16string_view fontName);
// Every font file the modern profile draws from, each once (the fallback faces too).
MARQUILL_API std::vector<std::filesystem::path> ModernProfileFontFiles();
// The face that draws, in the modern profile, the characters a face lacks: the Japanese
// faces of the Noto CJK fonts (Debian's fonts-noto-cjk), sans serif for the Gothic and
// sans faces, serif for the Mincho and serif faces, bold for bold; nothing when the file
// is not installed or `fontName` is not the profile's.
MARQUILL_API std::optional<TPdfProfileFace> ModernProfileFallback(std::u16string_view fontName);

// A PDF date with the local time's offset from UTC: D:YYYYMMDDHHmmSS+HH'mm'.
MARQUILL_API std::u16string FormatPdfDateZoned(double localDateTime);

}  // namespace marquill::pdf
