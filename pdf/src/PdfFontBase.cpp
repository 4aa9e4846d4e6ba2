// TPdfFont, the base of every font: widths unit by unit and the hexadecimal text of a
// string in the four-digit form.
#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

void TPdfFont::GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                             std::int32_t* widths) const {
  for (std::size_t k = 0; k < count; ++k) {
    widths[k] = GetCharWidth(text, static_cast<int>(first + k + 1));
  }
}

void TPdfFont::AppendShowTextHex(std::u16string_view text, std::string& out) const {
  AppendTextHexYen(text, out);
}

void AppendTextHexYen(std::u16string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + text.size() * 4);
  char* p = out.data() + start;
  for (char16_t c : text) {
    if (c == u'\\') c = u'\u00A5';
    *p++ = kHex[(c >> 12) & 0xF];
    *p++ = kHex[(c >> 8) & 0xF];
    *p++ = kHex[(c >> 4) & 0xF];
    *p++ = kHex[c & 0xF];
  }
}

}  // namespace marquill::pdf
