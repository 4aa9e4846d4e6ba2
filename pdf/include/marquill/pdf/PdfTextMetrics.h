// Text measured the way a document's canvas measures it, with no document: the fonts, the
// sizes and the text state a page would use, and nothing written anywhere. A layout on
// screen (a design view) measures with it, so that what it shows lines up with the page.
//
//   TPdfTextMetrics metrics;
//   metrics.SetFont(u"Gothic", 10.5f);
//   metrics.SetCharSpace(1);
//   float w = metrics.TextWidth(u"請求書");   // what TPdfCanvas::TextWidth gives on a page
#pragma once

#include "marquill/platform/Export.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// Where a text `textWidth` wide starts in a box `width` wide, aligned as asked: 0 at the
// left; right and centred at whole points, halves to the even neighbour. TPdfCanvas::TextRect
// puts its text there, and a screen showing the page does the same with it.
inline long double AlignedTextOffset(long double width, float textWidth, TAlignment alignment) {
  // nearbyint in extended precision, in the rounding mode this system runs in; a value a
  // double holds exactly, below 2^52, is rounded by adding and taking away 2^52 instead of
  // a library call.
  const auto round = [](long double value) -> long double {
    const auto d = static_cast<double>(value);
    if (static_cast<long double>(d) == value && std::fabs(d) < 0x1p52) {
      const double rounded = (std::fabs(d) + 0x1p52) - 0x1p52;
      return d < 0 ? -rounded : rounded;
    }
    return std::nearbyint(value);
  };
  if (alignment == taRightJustify) return width - round(static_cast<long double>(textWidth));
  if (alignment == taCenter) return round((width - textWidth) / 2.0L);
  return 0;
}

class MARQUILL_API TPdfTextMetrics {
 public:
  TPdfTextMetrics();
  ~TPdfTextMetrics();
  TPdfTextMetrics(const TPdfTextMetrics&) = delete;
  TPdfTextMetrics& operator=(const TPdfTextMetrics&) = delete;

  // Measures the font name `name` with the font file (as TPdfDoc::RegisterFontFile; an
  // unusable file raises EPdfFontFileError naming it). A font of that name measured
  // before is made again from the file.
  void RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                        unsigned faceIndex = 0);
  // The font by its registration name, as TPdfCanvas::SetFont: an unknown name raises
  // Exception "CreateFont --InvalidFontName:" and the name, with the names to choose from;
  // a size out of range raises EPdfInvalidValue.
  void SetFont(std::u16string_view name, float size);
  void SetCharSpace(float value) { FAttr.SetCharSpace(value); }
  void SetWordSpace(float value) { FAttr.SetWordSpace(value); }
  void SetHorizontalScaling(std::uint16_t value) { FAttr.SetHorizontalScaling(value); }

  // The width of `text` in points: the very number a page's canvas gives in this state.
  float TextWidth(std::u16string_view text) const;
  // The distance from the start of the character at code unit `pos` (0-based) to the start
  // of the next, as the text's drawing moves: its width, the character spacing and, after a
  // space, the word spacing. A surrogate pair is one character (ask at its first unit).
  long double Advance(std::u16string_view text, std::size_t pos) const;
  // The state measured with; its font is null before the first SetFont.
  const TPdfCanvasAttribute& Attribute() const { return FAttr; }

 private:
  struct TFontFileEntry {
    std::u16string Name;
    std::filesystem::path Path;
    unsigned FaceIndex = 0;
  };
  TPdfFont& FontNamed(std::u16string_view name);
  std::unique_ptr<TPdfXref> FObjects;  // the fonts' dictionaries live here, never written
  std::vector<std::unique_ptr<TPdfFont>> FFonts;
  std::vector<std::unique_ptr<TPdfFont>> FRetired;  // replaced by a file registered later
  std::vector<TFontFileEntry> FFontFiles;
  TPdfCanvasAttribute FAttr;
};

}  // namespace marquill::pdf
