// Line breaking by the Japanese rules (kinsoku, the character classes the PDF layer
// keeps), fitting a text into a box, TPRWrapLabel,
// which prints a text wrapped onto the lines of its box, and TPRLabel's fitted captions.
#include <algorithm>
#include <cmath>
#include <string>

#include "PReportInternal.h"
#include "marquill/pdf/PdfTextBox.h"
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
  if (IsKatakana(a) && IsKatakana(b)) return false;  // マーキ|ルビル is not a break
  if (a == b && In(a, U"—―…‥")) return false;        // "——" and "……" stay whole
  return IsWide(a) || IsWide(b);
}

}  // namespace

bool IsNoLineStart(char32_t c) {
  return pdf::IsNoLineStartChar(c);
}

bool IsKatakana(char32_t c) {
  // The middle dot ・ (U+30FB) separates katakana words and is not one of them.
  return (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

bool IsNoLineEnd(char32_t c) {
  return pdf::IsNoLineEndChar(c);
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

TFittedText FitText(std::u16string_view text, float fontSize, float width, float height, bool wrap,
                    const std::function<float(float)>& leading,
                    const std::function<float(std::u16string_view, float)>& widthOf) {
  // A character's width is a * size + b (its glyph scales, the character and word spacing
  // do not): measured at two sizes once, so that trying a size costs no measuring.
  const std::size_t n = text.size();
  std::vector<float> a(n, 0.0f), b(n, 0.0f);
  long double totalA = 0, totalB = 0;
  const float half = fontSize / 2;
  // All at one size, then all at the other: the measure changes its font twice.
  for (std::size_t i = 0; i < n; i += CodePointAt(text, i).second) {
    a[i] = widthOf(text.substr(i, CodePointAt(text, i).second), fontSize);
  }
  for (std::size_t i = 0; i < n; i += CodePointAt(text, i).second) {
    const float full = a[i], small = widthOf(text.substr(i, CodePointAt(text, i).second), half);
    a[i] = (full - small) / half;
    b[i] = small - a[i] * half;
    totalA += a[i];
    totalB += b[i];
  }
  const auto widthAt = [&](std::size_t offset, float size) { return a[offset] * size + b[offset]; };
  TFittedText fitted;
  // Lines: the size at which the whole text's area fills the box is the most a wrapped
  // text may have. Below a point there is no reading it, and it goes onto one line
  // (without breaking a megabyte into lines nobody sees).
  const long double most =
      totalA > 0 ? std::sqrt(static_cast<long double>(height) * width / (1.2L * totalA)) : 0;
  if (wrap && totalA > 0 && most < 1) wrap = false;
  if (!wrap) {
    // One line: the size at which it is as wide as the box, a hundredth of a point below.
    fitted.lines = {TTextLine{0, n}};
    long double size = fontSize;
    if (totalA * size + totalB > width && totalA > 0) {
      size = (width - totalB) / totalA;
      if (size <= 0) size = fontSize * width / (totalA * fontSize + totalB);
      if (size > 0.02L) size = std::floor(size * 100.0L - 1.0L) / 100.0L;
    }
    fitted.size = static_cast<float>(std::min<long double>(size, fontSize));
    return fitted;
  }
  // The largest size, in steps of a twentieth, whose lines fit the height, from near
  // what the whole text's area allows.
  float size = fontSize;
  if (totalA > 0 && most * 1.1L < size) size = static_cast<float>(std::floor(most * 11.0L) / 10.0L);
  for (int step = 0;; ++step) {
    if (size < 1.0f) size = 1.0f;
    fitted.size = size;
    fitted.lines = BreakLines(text, width, [&](std::u16string_view unit) {
      return widthAt(static_cast<std::size_t>(unit.data() - text.data()), size);
    });
    const std::size_t lines = fitted.lines.size();
    const float h = lines == 0 ? 0 : static_cast<float>(lines - 1) * leading(size) + size;
    float widest = 0;
    for (const TTextLine& line : fitted.lines) {
      float w = 0;
      std::size_t end = line.start + line.length;
      // A full stop or comma hanging past the edge is the rules' own, not an overflow.
      if (line.length > 0 && IsHangable(text[end - 1])) --end;
      for (std::size_t i = line.start; i < end;) {
        w += widthAt(i, size);
        i += CodePointAt(text, i).second;
      }
      widest = std::max(widest, w);
    }
    // Below a point nothing is readable: the lines that fit the height are printed.
    if ((h <= height && widest <= width) || size <= 1.0f || step > 100) return fitted;
    float next = std::floor(size * 0.95f * 10.0f) / 10.0f;
    if (next >= size) next = size - 0.1f;
    size = next;
  }
}

void TPRWrapLabel::SetShrinkToFit(bool value) {
  if (value == FShrinkToFit) return;
  FShrinkToFit = value;
  Invalidate();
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
  SelectFont(canvas);
  canvas.SetRGBFillColor(FontColor());
  canvas.SetWordSpace(WordSpace());
  canvas.SetCharSpace(CharSpace());
}

void TPRWrapLabel::PrepareCanvas(pdf::TPdfTextMetrics& metrics) {
  SelectFont(metrics);
  metrics.SetWordSpace(WordSpace());
  metrics.SetCharSpace(CharSpace());
}

std::vector<TTextLine> TPRWrapLabel::Lines(int width) {
  pdf::TPdfTextMetrics& measure = GetMetrics();
  PrepareCanvas(measure);
  return BreakLines(Caption(), static_cast<float>(width),
                    [&](std::u16string_view unit) { return measure.TextWidth(unit); });
}

void TPRWrapLabel::Print(TPRCanvas& canvas, TRect rect) {
  if (Caption().empty()) return;
  std::vector<TTextLine> lines = Lines(rect.Width());
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  PrepareCanvas(pdf);
  float size = FontSize();
  long double leading = Leading();
  long double tolerance = 0;  // for a shrunk text's rounding
  if (FShrinkToFit && lines.size() > 1 &&
      static_cast<long double>(lines.size() - 1) * leading + size > rect.Height()) {
    // Smaller, with the spacing in proportion, until every line is in the box.
    pdf::TPdfTextMetrics& measure = GetMetrics();
    const TFittedText fitted = FitText(
        Caption(), size, static_cast<float>(rect.Width()), static_cast<float>(rect.Height()), true,
        [&](float s) { return Leading() * s / FontSize(); },
        [&, set = 0.0f](std::u16string_view unit, float s) mutable {
          if (s != set) measure.SetFont(GetPdfFontName(), set = s);
          return measure.TextWidth(unit);
        });
    size = fitted.size;
    lines = fitted.lines;
    leading = Leading() * size / FontSize();
    pdf.SetFont(GetPdfFontName(), size);
    tolerance = 0.01L;
  }
  const long double pageHeight = pdf.GetPageHeight();
  const std::u16string_view caption = Caption();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const long double top = rect.Top + leading * static_cast<long double>(k);
    // The first line prints even in a box too low for it; later ones only when they fit.
    if (k > 0 && top + size > rect.Bottom + tolerance) break;
    if (lines[k].length == 0) continue;
    const pdf::TPdfRect r = pdf::MakePdfRect(
        static_cast<float>(rect.Left), static_cast<float>(pageHeight - top),
        static_cast<float>(rect.Right), static_cast<float>(pageHeight - top - leading));
    pdf.TextRect(r, caption.substr(lines[k].start, lines[k].length), FAlignment, false);
  }
  PrintLink(canvas, rect);
}

void TPRLabel::SetTextFit(TPRTextFit value) {
  if (value == FTextFit) return;
  FTextFit = value;
  Invalidate();
}

void TPRLabel::SetFitHeight(int value) {
  if (value < 0 || value == FFitHeight) return;
  FFitHeight = value;
  Invalidate();
}

bool TPRLabel::PrintFitted(TPRCanvas& canvas, const TRect& rect) {
  if (FTextFit == tfNone || FAlignJustified) return false;
  const float width = static_cast<float>(rect.Width());
  if (!(GetTextWidth() > width)) return false;
  pdf::TPdfTextMetrics& measure = GetMetrics();
  const float fontSize = FontSize();
  const float height = static_cast<float>(FFitHeight > 0 ? FFitHeight : rect.Height());
  const TFittedText fitted = FitText(
      Caption(), fontSize, width, height, FTextFit == tfWrap, [](float s) { return 1.2f * s; },
      [&, set = 0.0f](std::u16string_view unit, float s) mutable {
        if (s != set) measure.SetFont(GetPdfFontName(), set = s);
        return measure.TextWidth(unit);
      });
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  PrepareCanvas(pdf);
  // Below a point a text is not read but looked up: it prints at a point, inside its box
  // (kept whole in the file, for search and copy), rather than over its neighbours.
  const long double s = std::max(fitted.size, 1.0f);
  pdf.SetFont(GetPdfFontName(), static_cast<float>(s));
  // The lines are centred on the middle of where the one line would have printed.
  const long double leading = 1.2L * s;
  const long double middle = rect.Top + fontSize / 2.0L;
  const long double block = static_cast<long double>(fitted.lines.size() - 1) * leading + s;
  const long double pageHeight = pdf.GetPageHeight();
  const bool overflows = block > height + 0.01L || fitted.size < 1.0f;
  const long double first = overflows ? middle - height / 2.0L : middle - block / 2.0L;
  if (overflows) {
    const float y1 = static_cast<float>(pageHeight - (middle - height / 2.0L));
    const float y2 = static_cast<float>(pageHeight - (middle + height / 2.0L));
    pdf.SaveGraphicsState();
    pdf.MoveTo(static_cast<float>(rect.Left), y1);
    pdf.LineTo(static_cast<float>(rect.Left), y2);
    pdf.LineTo(static_cast<float>(rect.Right), y2);
    pdf.LineTo(static_cast<float>(rect.Right), y1);
    pdf.ClosePath();
    pdf.Clip();
    pdf.EndPath();
  }
  const std::u16string_view caption = Caption();
  for (std::size_t k = 0; k < fitted.lines.size(); ++k) {
    const long double top = first + leading * static_cast<long double>(k);
    const TTextLine& line = fitted.lines[k];
    if (line.length == 0) continue;
    const pdf::TPdfRect r =
        pdf::MakePdfRect(static_cast<float>(rect.Left), static_cast<float>(pageHeight - top),
                         static_cast<float>(rect.Right), static_cast<float>(pageHeight - top - s));
    pdf.TextRect(r, caption.substr(line.start, line.length), FAlignment, FClipping);
  }
  if (overflows) pdf.RestoreGraphicsState();
  return true;
}

}  // namespace marquill::report
