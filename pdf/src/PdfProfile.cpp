// The output profiles: their names, the modern profile's font files, and
// dates with their offset from UTC.
#include "marquill/pdf/PdfProfile.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "marquill/platform/DateTime.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

std::string_view OutputProfileName(TPdfOutputProfile value) {
  return value == opModern ? "modern" : "default";
}

std::optional<TPdfOutputProfile> ParseOutputProfile(std::string_view name) {
  if (name == "default") return opDefault;
  if (name == "modern") return opModern;
  return std::nullopt;
}

namespace {

struct FaceRow {
  std::u16string_view Family;  // the registration name before any ",Bold" or "-Bold"
  const char* Files[4];        // regular, bold, italic, bold italic
  bool Japanese;
};

// The IPA fonts have one style each; the Japanese faces' bold and italic
// names draw it as the viewers draw the unembedded faces today. The standard
// faces map to the URW fonts made to the metrics of the Adobe core fonts, so
// text measures as it always has.
constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
constexpr const char* kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
constexpr const char* kIpaPMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";
#define URW(file) "/usr/share/fonts/opentype/urw-base35/" file ".otf"

constexpr FaceRow kFaces[] = {
    {u"Gothic", {kIpaGothic, kIpaGothic, kIpaGothic, kIpaGothic}, true},
    {u"PGothic", {kIpaPGothic, kIpaPGothic, kIpaPGothic, kIpaPGothic}, true},
    {u"Mincyo", {kIpaMincho, kIpaMincho, kIpaMincho, kIpaMincho}, true},
    {u"PMincyo", {kIpaPMincho, kIpaPMincho, kIpaPMincho, kIpaPMincho}, true},
    {u"Arial",
     {URW("NimbusSans-Regular"), URW("NimbusSans-Bold"), URW("NimbusSans-Italic"),
      URW("NimbusSans-BoldItalic")},
     false},
    {u"FixedWidth",
     {URW("NimbusMonoPS-Regular"), URW("NimbusMonoPS-Bold"), URW("NimbusMonoPS-Italic"),
      URW("NimbusMonoPS-BoldItalic")},
     false},
    {u"Times",
     {URW("NimbusRoman-Regular"), URW("NimbusRoman-Bold"), URW("NimbusRoman-Italic"),
      URW("NimbusRoman-BoldItalic")},
     false},
};
#undef URW

}  // namespace

std::optional<TPdfProfileFace> ModernProfileFace(std::u16string_view fontName) {
  for (const FaceRow& row : kFaces) {
    const std::u16string_view family = row.Family;
    if (fontName.substr(0, family.size()) != family) continue;
    const std::u16string_view style = fontName.substr(family.size());
    // The Japanese faces name their styles ",Bold"; the standard ones "-Bold"
    // (and Times its regular face "-Roman").
    const char16_t sep = row.Japanese ? u',' : u'-';
    int index = -1;
    if (style.empty() && family != u"Times") index = 0;
    if (family == u"Times" && style == u"-Roman") index = 0;
    if (!style.empty() && style[0] == sep) {
      const std::u16string_view rest = style.substr(1);
      if (rest == u"Bold") index = 1;
      if (rest == u"Italic") index = 2;
      if (rest == u"BoldItalic") index = 3;
    }
    if (index < 0) continue;
    return TPdfProfileFace{row.Files[index], row.Japanese};
  }
  return std::nullopt;
}

namespace {

// The faces that draw what the profile's faces lack: the Japanese faces of the Noto CJK
// collections (face 0 of each is JP), which have the characters beyond the IPA fonts'
// repertoire (𠮷 and others of JIS X 0213).
constexpr const char* kNotoFiles[4] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
};

}  // namespace

std::vector<std::filesystem::path> ModernProfileFontFiles() {
  std::vector<std::filesystem::path> files;
  for (const FaceRow& row : kFaces) {
    for (const char* file : row.Files) {
      if (std::find(files.begin(), files.end(), file) == files.end()) files.emplace_back(file);
    }
  }
  for (const char* file : kNotoFiles) files.emplace_back(file);
  return files;
}

std::optional<TPdfProfileFace> ModernProfileFallback(std::u16string_view fontName) {
  if (!ModernProfileFace(fontName)) return std::nullopt;
  const bool serif = fontName.starts_with(u"Mincyo") || fontName.starts_with(u"PMincyo") ||
                     fontName.starts_with(u"Times");
  const bool bold = fontName.find(u"Bold") != std::u16string_view::npos;
  const char* path = kNotoFiles[(serif ? 2 : 0) + (bold ? 1 : 0)];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return TPdfProfileFace{path, false, 0};
}

std::u16string FormatPdfDateZoned(double localDateTime) {
  const platform::DateTimeParts p = platform::DecodeDateTime(localDateTime);
  // The offset in force at that local time.
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  std::tm resolved{};
  long offset = 0;
  if (t != static_cast<std::time_t>(-1) && localtime_r(&t, &resolved) != nullptr) {
    offset = resolved.tm_gmtoff / 60;
  }
  char buf[48];
  if (offset == 0) {
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02dZ", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  } else {
    const long a = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", p.year, p.month,
                  p.day, p.hour, p.minute, p.second, offset < 0 ? '-' : '+', a / 60, a % 60);
  }
  return platform::AsciiToUtf16(buf);
}

}  // namespace marquill::pdf
