// A paragraph measured, broken into lines and drawn into a box: alignment
// (left, centred, right, justified), line spacing, the Japanese line-breaking
// rules (kinsoku), and what did not fit.
#pragma once

#include "marquill/platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// One line of a broken text: `Length` code units from `Start`, trailing
// blanks excluded. `EndsParagraph`: the line ends at a line feed or at the
// end of the text rather than being wrapped (a justified box leaves such a
// line as it is).
struct MARQUILL_API TPdfTextLine {
  std::size_t Start = 0;
  std::size_t Length = 0;
  bool EndsParagraph = false;
  bool operator==(const TPdfTextLine&) const = default;
};

// Rules of line breaking beyond those that always hold.
struct MARQUILL_API TPdfLineBreakRules {
  // A run of katakana (a loanword: コーヒー, ボールペン) is kept on one line
  // like a Latin word, breaking inside only when it is longer than a line.
  bool KeepKatakanaRuns = true;
};

// Breaks `text` into lines no wider than `maxWidth`, measuring each
// character (one code unit, or a surrogate pair) with `widthOf`. Line feeds
// (LF, CR LF, CR) always break. Between Japanese characters a line may break
// anywhere, except that no line starts with closing brackets, 、。，．・：；？！,
// small kana, ー and the like, and none ends with an opening bracket;
// 、。，． at a line's end may hang past the width. Latin words break at blanks
// and only inside a word longer than a whole line. Blanks at the start of a
// wrapped line are dropped. A line always takes at least one character.
MARQUILL_API std::vector<TPdfTextLine> BreakTextLines(
    std::u16string_view text, float maxWidth,
    const std::function<float(std::u16string_view)>& widthOf, const TPdfLineBreakRules& rules = {});

// Whether a character may not start, or may not end, a line.
MARQUILL_API bool IsNoLineStartChar(char32_t c);
MARQUILL_API bool IsNoLineEndChar(char32_t c);

enum TPdfTextAlign : std::uint8_t { tbLeft = 0, tbCenter = 1, tbRight = 2, tbJustify = 3 };

struct MARQUILL_API TPdfTextBoxOptions {
  TPdfTextAlign Align = tbLeft;
  // The distance between two baselines in points; 0: 1.2 times the font size.
  float LineSpacing = 0;
  TPdfLineBreakRules Rules;
  // Draws the first line even when the box is too low for it (a report
  // label shows at least its first line); otherwise such a box takes nothing.
  bool AlwaysFirstLine = false;
  // Measures the characters for breaking instead of the canvas's current
  // font (the report layer measures on a document of its own).
  std::function<float(std::u16string_view)> Measure;
};

struct MARQUILL_API TPdfTextBoxResult {
  // The lines that fit, in order (positions in the text given).
  std::vector<TPdfTextLine> Lines;
  // How many code units of the text the lines take: the text from here on
  // (Remaining, without the blanks or the line feed that ended the last
  // line) did not fit.
  std::size_t FittedLength = 0;
  std::u16string Remaining;
  // The height the lines take: their number times the line spacing.
  float Height = 0;
  bool AllFitted() const { return Remaining.empty(); }
};

// Breaks `text` for the box `rect` (left, top, right, bottom, y upward) in
// the canvas's current font, size and spacing, and says which lines fit: a
// line fits when its top (the box's top less the line spacing for each line
// before it) is at least the font size above the box's bottom.
MARQUILL_API TPdfTextBoxResult MeasureTextBox(TPdfCanvas& canvas, const TPdfRect& rect,
                                              std::u16string_view text,
                                              const TPdfTextBoxOptions& options = {});
// The same, and draws the lines that fit: each as TextRect would draw it in
// the box's width, a line spacing below the one before; a justified line
// that was wrapped is spread to the full width through word spacing (where
// it has blanks) or character spacing, which are restored after it.
MARQUILL_API TPdfTextBoxResult DrawTextBox(TPdfCanvas& canvas, const TPdfRect& rect,
                                           std::u16string_view text,
                                           const TPdfTextBoxOptions& options = {});
// The same from UTF-8 text (malformed bytes become U+FFFD); the result's
// positions count UTF-16 code units of the converted text.
MARQUILL_API TPdfTextBoxResult DrawTextBox(TPdfCanvas& canvas, const TPdfRect& rect,
                                           std::string_view text,
                                           const TPdfTextBoxOptions& options = {});

}  // namespace marquill::pdf
