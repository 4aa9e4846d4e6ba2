// Line breaking by the Japanese rules (kinsoku) and the text box that draws a
// paragraph broken by them.
#include "marquill/pdf/PdfTextBox.h"

#include <cmath>
#include <string>

#include "marquill/platform/Text.h"

namespace marquill::pdf {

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

// Katakana, the long vowel mark and the katakana iteration marks, full- and
// half-width; the middle dot (・) separates words and is not one.
bool IsKatakana(char32_t c) {
  return (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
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
bool MayBreakBetween(char32_t a, char32_t b, const TPdfLineBreakRules& rules) {
  if (IsBlank(b)) return false;                  // blanks stay at the end of a line
  if (IsBlank(a)) return !IsNoLineStartChar(b);  // after a blank, unless b must not start
  if (IsNoLineStartChar(b) || IsNoLineEndChar(a)) return false;
  if (IsAlnum(a) && IsAlnum(b)) return false;
  if (a == b && In(a, U"—―…‥")) return false;  // "——" and "……" stay whole
  if (rules.KeepKatakanaRuns && IsKatakana(a) && IsKatakana(b)) return false;
  return IsWide(a) || IsWide(b);
}

}  // namespace

bool IsNoLineStartChar(char32_t c) {
  return In(c,
            U")]}）〕］｝〉》」』】〙〗〟’”｠»›｣"  // closing brackets and quotes
            U"、。，．・：；？！‼⁇⁈⁉,.:;?!､｡･"     // punctuation
            U"‐゠–〜～"                            // hyphens and the wave dash
            U"ヽヾゝゞ々〻ーｰ゛゜ﾞﾟ"               // iteration and sound marks
            U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶｧｨｩｪｫｬｭｮｯ"  // small kana
            U"%‰℃°′″％¢￠") ||
         (c >= 0x31F0 && c <= 0x31FF);  // small katakana for Ainu
}

bool IsNoLineEndChar(char32_t c) {
  return In(c, U"([{（〔［｛〈《「『【〘〖〝‘“｟«‹｢¥$£#№￥＄￡＃");
}

std::vector<TPdfTextLine> BreakTextLines(std::u16string_view text, float maxWidth,
                                         const std::function<float(std::u16string_view)>& widthOf,
                                         const TPdfLineBreakRules& rules) {
  std::vector<TPdfTextLine> lines;
  const std::size_t n = text.size();
  auto isLineFeed = [](char16_t c) { return c == u'\n' || c == u'\r'; };
  auto pushLine = [&](std::size_t start, std::size_t end, bool endsParagraph) {
    while (end > start && IsBlank(text[end - 1])) --end;
    lines.push_back({start, end - start, endsParagraph});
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
        pushLine(start, i, true);
        pos = i + (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1);
        break;
      }
      const auto [cp, len] = CodePointAt(text, i);
      if (i > start && MayBreakBetween(prev, cp, rules)) lastBreak = i;
      const float w = widthOf(text.substr(i, len));
      if (i > start && width + w > maxWidth && !IsBlank(cp)) {
        wrapped = true;
        const std::size_t next = i + len;
        const bool nextMayStart = next >= n || isLineFeed(text[next]) ||
                                  !IsNoLineStartChar(CodePointAt(text, next).first);
        if (IsHangable(cp) && nextMayStart) {
          // Hangs past the edge; the paragraph may end right after it.
          std::size_t after = next;
          while (after < n && IsBlank(text[after])) ++after;
          pushLine(start, next, after >= n);
          pos = next;
        } else if (lastBreak != std::string_view::npos) {
          pushLine(start, lastBreak, false);
          pos = lastBreak;
        } else if (rules.KeepKatakanaRuns && IsNoLineStartChar(cp) && prevStart > start) {
          // The characters before go down with it until one may start the
          // line (ュー of コンピューター go down together).
          std::size_t at = prevStart;
          while (at > start && IsNoLineStartChar(CodePointAt(text, at).first)) {
            --at;
            if (at > start && text[at] >= 0xDC00 && text[at] <= 0xDFFF) --at;
          }
          if (at == start) at = prevStart;
          pushLine(start, at, false);
          pos = at;
        } else if (IsNoLineStartChar(cp) && prevStart > start) {
          pushLine(start, prevStart, false);  // the character before goes down with it
          pos = prevStart;
        } else {
          pushLine(start, i, false);  // a word longer than the line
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
      pushLine(start, n, true);
      pos = n;
    }
    if (wrapped) {
      while (pos < n && IsBlank(text[pos])) ++pos;
    }
  }
  return lines;
}

namespace {

TPdfTextBoxResult Layout(TPdfCanvas& canvas, const TPdfRect& rect, std::u16string_view text,
                         const TPdfTextBoxOptions& options, std::vector<TPdfTextLine>& all) {
  const char* call = "TextBox";
  for (float v : {rect.Left, rect.Top, rect.Right, rect.Bottom, options.LineSpacing}) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxPdfNumber) {
      throw EPdfInvalidValue(std::string(call) + " --invalid number");
    }
  }
  if (options.LineSpacing < 0) throw EPdfInvalidValue(std::string(call) + " --negative spacing");
  const float width = rect.Right - rect.Left;
  if (options.Measure) {
    all = BreakTextLines(text, width, options.Measure, options.Rules);
  } else {
    all = BreakTextLines(
        text, width, [&](std::u16string_view unit) { return canvas.TextWidth(unit); },
        options.Rules);
  }
  const float fontSize = canvas.Attribute().FontSize();
  const long double leading =
      options.LineSpacing > 0 ? options.LineSpacing : static_cast<float>(fontSize * 1.2f);
  TPdfTextBoxResult result;
  std::size_t k = 0;
  for (; k < all.size(); ++k) {
    const long double top =
        static_cast<long double>(rect.Top) - leading * static_cast<long double>(k);
    const bool fits = top - fontSize >= static_cast<long double>(rect.Bottom);
    if (!fits && !(k == 0 && options.AlwaysFirstLine)) break;
    result.Lines.push_back(all[k]);
  }
  // What did not fit starts with the first line left out (its leading
  // blanks were dropped by the break already).
  result.FittedLength = k < all.size() ? all[k].Start : text.size();
  result.Remaining = std::u16string(text.substr(result.FittedLength));
  result.Height = static_cast<float>(leading * static_cast<long double>(result.Lines.size()));
  return result;
}

}  // namespace

TPdfTextBoxResult MeasureTextBox(TPdfCanvas& canvas, const TPdfRect& rect, std::u16string_view text,
                                 const TPdfTextBoxOptions& options) {
  std::vector<TPdfTextLine> all;
  return Layout(canvas, rect, text, options, all);
}

TPdfTextBoxResult DrawTextBox(TPdfCanvas& canvas, const TPdfRect& rect, std::u16string_view text,
                              const TPdfTextBoxOptions& options) {
  std::vector<TPdfTextLine> all;
  TPdfTextBoxResult result = Layout(canvas, rect, text, options, all);
  const float fontSize = canvas.Attribute().FontSize();
  const long double leading =
      options.LineSpacing > 0 ? options.LineSpacing : static_cast<float>(fontSize * 1.2f);
  const TAlignment alignment = options.Align == tbCenter  ? taCenter
                               : options.Align == tbRight ? taRightJustify
                                                          : taLeftJustify;
  for (std::size_t k = 0; k < result.Lines.size(); ++k) {
    const TPdfTextLine& line = result.Lines[k];
    if (line.Length == 0) continue;
    const long double top =
        static_cast<long double>(rect.Top) - leading * static_cast<long double>(k);
    const TPdfRect r = MakePdfRect(rect.Left, static_cast<float>(top), rect.Right,
                                   static_cast<float>(top - leading));
    const std::u16string_view shown = text.substr(line.Start, line.Length);
    if (options.Align != tbJustify || line.EndsParagraph) {
      canvas.TextRect(r, shown, alignment, false);
      continue;
    }
    // Spreads the line to the box's width: over its blanks where it has
    // some (Latin text), else between every two characters.
    const float extra = (rect.Right - rect.Left) - canvas.TextWidth(shown);
    std::size_t blanks = 0;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == u' ') ++blanks;
      if (shown[i] < 0xDC00 || shown[i] > 0xDFFF) ++characters;
    }
    TPdfCanvasAttribute& attribute = canvas.Attribute();
    const float wordSpace = attribute.WordSpace();
    const float charSpace = attribute.CharSpace();
    if (extra > 0 && blanks > 0) {
      canvas.SetWordSpace(wordSpace + extra / static_cast<float>(blanks));
    } else if (extra > 0 && characters > 1 &&
               charSpace + extra / static_cast<float>(characters - 1) <= kMaxCharSpace) {
      canvas.SetCharSpace(charSpace + extra / static_cast<float>(characters - 1));
    }
    canvas.TextRect(r, shown, taLeftJustify, false);
    canvas.SetWordSpace(wordSpace);
    canvas.SetCharSpace(charSpace);
  }
  return result;
}

TPdfTextBoxResult DrawTextBox(TPdfCanvas& canvas, const TPdfRect& rect, std::string_view text,
                              const TPdfTextBoxOptions& options) {
  return DrawTextBox(canvas, rect, platform::Utf8ToUtf16(text), options);
}

}  // namespace marquill::pdf
