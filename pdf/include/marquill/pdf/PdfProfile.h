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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marquill::pdf {

enum TPdfOutputProfile : std::uint8_t { opDefault = 0, opModern = 1 };

// "default", "modern".
std::string_view OutputProfileName(TPdfOutputProfile value);
std::optional<TPdfOutputProfile> ParseOutputProfile(std::string_view name);

// The font file a face name is drawn from in the modern profile, and
// whether its backslash is the yen sign (the Japanese faces); nothing for a
// name the profile does not map.
struct TPdfProfileFace {
  std::string Path;
  bool YenForBackslash = false;
};
std::optional<TPdfProfileFace> ModernProfileFace(std::u16string_view fontName);

// A PDF date with the local time's offset from UTC: D:YYYYMMDDHHmmSS+HH'mm'.
std::u16string FormatPdfDateZoned(double localDateTime);

}  // namespace marquill::pdf
