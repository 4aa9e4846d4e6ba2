// Line breaking by the Japanese rules (kinsoku), and TPRWrapLabel, which prints a text
// wrapped onto the lines of its box.
#include <algorithm>
#include <cmath>
#include <string>

#include "PReportInternal.h"
#include "marquill/report/PReportItems.h"

namespace marquill::report {

namespace {

bool In(char32_t c, std::u32string_view set) {
  return set.find(c) != std::u32string_view::npos;
}

// Characters that may hang past the right edge at the end of a line (ぶら下げ).
bool IsHangable(char32_t c) {
  return In(c, U"、。，．,.､｡");
}

bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\u3000';
}

// Letters and digits, half- or full-width: no line breaks between two of them.
bool IsAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// Characters of the scripts that break between any two characters: kana, ideographs, CJK
// symbols and punctuation, full- and half-width forms.
bool IsWide(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The code point at `i` and the number of code units it takes (a surrogate pair is one).
std::pair<char32_t, std::size_t> CodePointAt(std::u16string_view text, std::size_t i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    return {0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
  }
  return {c, 1};
}

// Whether a line may end between `a` and `b`, with `b` starting the next line.
bool MayBreakBetween(char32_t a, char32_t b) {
  if (IsBlank(b)) return false;              // blanks stay at the end of a line
  if (IsBlank(a)) return !IsNoLineStart(b);  // after a blank, unless b must not start
  if (IsNoLineStart(b) || IsNoLineEnd(a)) return false;
  if (IsAlnum(a) && IsAlnum(b)) return false;
  if (a == b && In(a, U"—―…‥")) return false;  // "——" and "……" stay whole
  return IsWide(a) || IsWide(b);
}

}  // namespace

bool IsNoLineStart(char32_t c) {
  return In(c,
            U")]}）〕］｝〉》」』】〙〗〟’”｠»›｣"  // closing brackets and quotes
            U"、。，．・：；？！‼⁇⁈⁉,.:;?!､｡･"     // punctuation
            U"‐゠–〜～"                            // hyphens and the wave dash
            U"ヽヾゝゞ々〻ーｰ゛゜ﾞﾟ"               // iteration and sound marks
            U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶｧｨｩｪｫｬｭｮｯ"  // small kana
            U"%‰℃°′″％¢￠") ||
         (c >= 0x31F0 && c <= 0x31FF);  // small katakana for Ainu
}

bool IsNoLineEnd(char32_t c) {
  return In(c, U"([{（〔［｛〈《「『【〘〖〝‘“｟«‹｢¥$£#№￥＄￡＃");
}

std::vector<TTextLine> BreakLines(std::u16string_view text, float maxWidth,
                                  const std::function<float(std::u16string_view)>& widthOf) {
  std::vector<TTextLine> lines;
  const std::size_t n = text.size();
  auto isLineFeed = [](char16_t c) { return c == u'\n' || c == u'\r'; };
  auto pushLine = [&](std::size_t start, std::size_t end) {
    while (end > start && IsBlank(text[end - 1])) --end;
    lines.push_back({start, end - start});
  };
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t start = pos;
    float width = 0;
    std::size_t lastBreak = std::string_view::npos;  // where the next line may start
    std::size_t prevStart = start;                   // the unit before i
    char32_t prev = 0;
    std::size_t i = start;
    bool wrapped = false;
    while (i < n) {
      if (isLineFeed(text[i])) {
        pushLine(start, i);
        pos = i + (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1);
        break;
      }
      const auto [cp, len] = CodePointAt(text, i);
      if (i > start && MayBreakBetween(prev, cp)) lastBreak = i;
      const float w = widthOf(text.substr(i, len));
      if (i > start && width + w > maxWidth && !IsBlank(cp)) {
        wrapped = true;
        const std::size_t next = i + len;
        const bool nextMayStart =
            next >= n || isLineFeed(text[next]) || !IsNoLineStart(CodePointAt(text, next).first);
        if (IsHangable(cp) && nextMayStart) {
          pushLine(start, next);  // hangs past the edge
          pos = next;
        } else if (lastBreak != std::string_view::npos) {
          pushLine(start, lastBreak);
          pos = lastBreak;
        } else if (IsNoLineStart(cp) && prevStart > start) {
          pushLine(start, prevStart);  // the character before goes down with it
          pos = prevStart;
        } else {
          pushLine(start, i);  // a word longer than the line
          pos = i;
        }
        break;
      }
      width += w;
      prevStart = i;
      prev = cp;
      i += len;
    }
    if (i >= n && !wrapped && (pos == start)) {
      pushLine(start, n);
      pos = n;
    }
    if (wrapped) {
      while (pos < n && IsBlank(text[pos])) ++pos;
    }
  }
  return lines;
}

void TPRWrapLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Invalidate();
}

void TPRWrapLabel::SetLineSpacing(float value) {
  if (!(value >= 0) || value == FLineSpacing) return;
  FLineSpacing = value;
  Invalidate();
}

float TPRWrapLabel::Leading() const {
  return FLineSpacing > 0 ? FLineSpacing : FontSize() * 1.2f;
}

void TPRWrapLabel::PrepareCanvas(pdf::TPdfCanvas& canvas) {
  canvas.SetFont(GetPdfFontName(), FontSize());
  canvas.SetRGBFillColor(FontColor());
  canvas.SetWordSpace(WordSpace());
  canvas.SetCharSpace(CharSpace());
}

std::vector<TTextLine> TPRWrapLabel::Lines(int width) {
  pdf::TPdfCanvas& measure = GetInternalDoc().Canvas();
  PrepareCanvas(measure);
  return BreakLines(Caption(), static_cast<float>(width),
                    [&](std::u16string_view unit) { return measure.TextWidth(unit); });
}

void TPRWrapLabel::Print(TPRCanvas& canvas, TRect rect) {
  if (Caption().empty()) return;
  const std::vector<TTextLine> lines = Lines(rect.Width());
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  PrepareCanvas(pdf);
  const long double pageHeight = pdf.GetPageHeight();
  const long double leading = Leading();
  const std::u16string_view caption = Caption();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const long double top = rect.Top + leading * static_cast<long double>(k);
    // The first line prints even in a box too low for it; later ones only when they fit.
    if (k > 0 && top + FontSize() > rect.Bottom) break;
    if (lines[k].length == 0) continue;
    const pdf::TPdfRect r = pdf::MakePdfRect(
        static_cast<float>(rect.Left), static_cast<float>(pageHeight - top),
        static_cast<float>(rect.Right), static_cast<float>(pageHeight - top - leading));
    pdf.TextRect(r, caption.substr(lines[k].start, lines[k].length), FAlignment, false);
  }
}

}  // namespace marquill::report
