// Watching a slip's printing for characters no font draws.
#include "Unprintable.h"

#include <algorithm>
#include <cstdio>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

// Builds one sentence in Japanese with an English tail in parentheses. TUnprintableWatch compares
// whole sentences to drop repeats, and UnprintableInJapanese cuts at the " (slip " written here,
// so the wording is relied on elsewhere.
std::string UnprintableWarning(const std::u16string& slip, char32_t character) {
  std::u16string text;
  if (character >= 0x10000) {
    // A character beyond the BMP needs a surrogate pair. For U+20BB7 the offset is 0x10BB7, whose
    // upper bits give 0xD842 and whose lower ten bits give 0xDFB7.
    text.push_back(static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(character));
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  const std::string n = platform::EscapeForMessage(slip);
  const std::string shown = platform::Utf16ToUtf8(text);
  return "伝票番号 " + n + ": 「" + shown + "」(" + code +
         ") を印字できるフォントがありません。空白または〓になります。 (slip " + n +
         ": no installed font has the character " + shown + " " + code +
         "; it prints as a blank or 〓)";
}

std::string UnprintableInJapanese(const std::string& warning) {
  // Without the marker, find gives npos and the whole text is returned.
  return warning.substr(0, warning.find(" (slip "));
}

TUnprintableWatch::TUnprintableWatch(report::TPReport& report, std::u16string slip,
                                     std::vector<std::string>& warnings)
    : canvas_(report.Doc() != nullptr ? &report.Doc()->Canvas() : nullptr) {
  if (canvas_ == nullptr) return;
  // The handler keeps a reference to the caller's vector, so `warnings` must outlive this watch.
  canvas_->SetUnprintableObserver(
      [slip = std::move(slip), &warnings](char32_t c, std::u16string_view) {
        std::string text = UnprintableWarning(slip, c);
        if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) {
          warnings.push_back(std::move(text));
        }
      });
}

TUnprintableWatch::~TUnprintableWatch() {
  if (canvas_ != nullptr) canvas_->SetUnprintableObserver({});
}

}  // namespace marquill::app
