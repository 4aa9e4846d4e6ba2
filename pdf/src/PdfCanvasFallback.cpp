// The canvas's text in an embedded face with a fallback: the characters only the
// fallback draws are shown in it, and the characters no font draws are told.
#include <utility>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfEmbeddedFont.h"

namespace marquill::pdf {

namespace {

// The code point at `i` and its code units (a lone surrogate is U+FFFD, one unit).
std::pair<char32_t, std::size_t> CodePointOf(std::u16string_view text, std::size_t i) {
  const char16_t u = text[i];
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    return {0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
  }
  if (u >= 0xD800 && u <= 0xDFFF) return {0xFFFD, 1};
  return {u, 1};
}

}  // namespace

void TPdfCanvas::NoteUnprintable(std::u16string_view text) {
  TPdfFont* const font = FAttr->Font();
  const auto* embedded = dynamic_cast<const TPdfEmbeddedFont*>(font);
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = CodePointOf(text, i);
    i += len;
    const bool lost = embedded != nullptr
                          ? !embedded->HasGlyph(c) && &embedded->FontFor(c) == embedded
                          : len == 2;
    if (lost) FUnprintable(c, font != nullptr ? std::u16string_view(font->Name()) : u"");
  }
}

bool TPdfCanvas::ShowWithFallback(const TPdfEmbeddedFont& font, std::u16string_view text) {
  // Runs of characters by the font that draws them; within the text object each run
  // starts where the one before ended.
  std::vector<std::pair<const TPdfEmbeddedFont*, std::u16string_view>> runs;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = CodePointOf(text, i);
    const TPdfEmbeddedFont* drawn = &font.FontFor(c);
    if (!runs.empty() && runs.back().first == drawn) {
      runs.back().second =
          text.substr(runs.back().second.data() - text.data(), runs.back().second.size() + len);
    } else {
      runs.emplace_back(drawn, text.substr(i, len));
    }
    i += len;
  }
  if (runs.size() == 1 && runs.front().first == &font) return false;
  const float size = FAttr->FontSize();
  const TPdfEmbeddedFont* selected = &font;
  for (const auto& [drawn, part] : runs) {
    if (drawn != selected) {
      WriteFontSelection(*const_cast<TPdfEmbeddedFont*>(drawn), size);
      selected = drawn;
    }
    WriteShown(drawn, part);
  }
  if (selected != &font) WriteFontSelection(*const_cast<TPdfEmbeddedFont*>(&font), size);
  return true;
}

}  // namespace marquill::pdf
