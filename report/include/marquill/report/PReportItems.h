// More printable items for documents such as invoices: an image (a logo), a text that
// wraps onto several lines within its box by the Japanese line-breaking rules, a page
// number that can show "N / M", and a sum of the values printed by other labels.
// Like the other items they sit on report panels, print onto the PDF page, paint in the
// design view and are read and written by layout files under their class names.
//
//   auto& total = form.Create<TPRSummary>();
//   total.SetParent(&footer);
//   total.SetSource(u"PRL_Price");          // sums what the labels of this name printed
//   total.SetGroupBy(u"PRL_Rate");          // ... per caption of this label in the same row
//   total.SetKey(u"10%");                   // ... and shows the sum for this key
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/platform/Bitmap.h"
#include "marquill/report/PReport.h"

namespace marquill::report {

// --- line breaking ----------------------------------------------------------

// One line of a broken text: `length` code units from `start`, trailing blanks excluded.
struct MARQUILL_API TTextLine {
  std::size_t start = 0;
  std::size_t length = 0;
  bool operator==(const TTextLine&) const = default;
};

// Breaks `text` into lines no wider than `maxWidth`, measuring each character (one code
// unit, or a surrogate pair) with `widthOf`. Line feeds (LF, CR LF, CR) always break.
// Between Japanese characters a line may break anywhere but inside a katakana word, and
// no line starts with closing brackets, 、。，．・：；？！, small kana, ー and the like,
// and none ends with an opening bracket; 、。，． at a line's end may hang past the width.
// Latin words and katakana words break at their ends, and inside only when longer than a
// whole line. Blanks at the start of a wrapped line are dropped. A line always takes at
// least one character.
MARQUILL_API std::vector<TTextLine> BreakLines(
    std::u16string_view text, float maxWidth,
    const std::function<float(std::u16string_view)>& widthOf);

// Whether a character may not start, or may not end, a line.
MARQUILL_API bool IsNoLineStart(char32_t c);
MARQUILL_API bool IsNoLineEnd(char32_t c);
// Whether a character belongs to a katakana word (katakana, half-width katakana and the
// long vowel mark): no line breaks between two of them, as in マーキルビル.
MARQUILL_API bool IsKatakana(char32_t c);

// The largest font size, `fontSize` or below, at which `text` fits a box `width` wide and
// `height` high, with the lines it breaks into there: one line when `wrap` is false, else
// BreakLines's lines, `leading(size)` apart. `widthOf(unit, size)` measures a character.
// Below a point the text is taken as it is (it prints, small, rather than not at all).
struct MARQUILL_API TFittedText {
  float size = 0;
  std::vector<TTextLine> lines;
};
MARQUILL_API TFittedText FitText(std::u16string_view text, float fontSize, float width,
                                 float height, bool wrap,
                                 const std::function<float(float)>& leading,
                                 const std::function<float(std::u16string_view, float)>& widthOf);

// --- items ------------------------------------------------------------------

// A bitmap (a logo) drawn into its bounds. The picture is read from FileName (BMP, and
// PNG where the library was built with libpng) when the item first prints or paints, or
// set directly with SetPicture. Proportional keeps the picture's aspect ratio (centred in
// the box); otherwise it is stretched to the box. A file that cannot be read raises an
// exception naming the file and the reason.
class MARQUILL_API TPRImage : public TPRItem {
 public:
  TPRImage();
  ~TPRImage() override;
  std::string ClassName() const override { return "TPRImage"; }

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool value);
  // The picture to draw, instead of the file's.
  void SetPicture(std::unique_ptr<platform::TBitmap> picture);
  // The picture, read from FileName on first use; null when there is none.
  const platform::TBitmap* Picture() const;

  // The box the picture fills within `rect` (all of it, or its centred part of the
  // picture's aspect ratio).
  TRect PictureRect(const TRect& rect) const;

  void Print(TPRCanvas& canvas, TRect rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  std::string FFileName;
  bool FProportional = true;
  mutable std::unique_ptr<platform::TBitmap> FPicture;
  mutable bool FPictureRead = false;
  // The image object of the document printed last, so that a picture shown on every page
  // is written once: the canvas and its document count when it was made.
  const TPRCanvas* FImageCanvas = nullptr;
  std::uint64_t FImageSerial = 0;
  const pdf::TPdfImage* FImage = nullptr;
};

// A text (its Caption) wrapped onto lines within the box by BreakLines, each line aligned
// left, centred or right. Lines are LineSpacing points apart (0: 1.2 times the font
// size); lines that do not fit in the box's height are not printed, unless ShrinkToFit
// is set: then the text prints smaller until all of its lines fit.
class MARQUILL_API TPRWrapLabel : public TPRCustomLabel {
 public:
  std::string ClassName() const override { return "TPRWrapLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  float LineSpacing() const { return FLineSpacing; }
  // Negative values are ignored.
  void SetLineSpacing(float value);
  bool ShrinkToFit() const { return FShrinkToFit; }
  void SetShrinkToFit(bool value);

  // The lines the caption breaks into in a box `width` points wide.
  std::vector<TTextLine> Lines(int width);
  // The distance between two baselines, in points.
  float Leading() const;

  void Print(TPRCanvas& canvas, TRect rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  void PrepareCanvas(pdf::TPdfCanvas& canvas);
  void PrepareCanvas(pdf::TPdfTextMetrics& metrics);
  TAlignment FAlignment = platform::taLeftJustify;
  float FLineSpacing = 0;
  bool FShrinkToFit = false;
};

// Which pages a page number counts: all pages of the document, or those of the current
// page group (TPReport::BeginPageGroup, e.g. one slip of an export of many).
enum TPRPageNumberScope : std::uint8_t { psDocument = 0, psGroup = 1 };

// A label whose text is made from the page number when it prints: Format with "{N}"
// replaced by the page's number and "{M}" by the number of pages, both counted over the
// Scope. The number of pages comes from the report (TPReport::SetDocumentPageCount,
// BeginPageGroup), which the printing program knows before the pages are printed (a
// counting pass over its data); where it was not given, "{M}" shows "?".
class MARQUILL_API TPRPageNumber : public TPRLabel {
 public:
  TPRPageNumber();
  std::string ClassName() const override { return "TPRPageNumber"; }

  const std::u16string& Format() const { return FFormat; }
  void SetFormat(std::u16string value);
  TPRPageNumberScope Scope() const { return FScope; }
  void SetScope(TPRPageNumberScope value);

  // The text for page `number` of `count` (0: unknown).
  std::u16string TextFor(std::int32_t number, std::int32_t count) const;

  void Print(TPRCanvas& canvas, TRect rect) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  std::u16string FFormat = u"{N} / {M}";
  TPRPageNumberScope FScope = psDocument;
};

// Which printed values a summary adds up: since the document began, or since the
// current page group began.
enum TPRSummaryReset : std::uint8_t { srDocument = 0, srGroup = 1 };

// A label showing the sum of the numbers printed so far by the labels named Source
// (their captions, read as decimal numbers with optional thousands separators; other
// captions count as nothing). With GroupBy set, only the rows whose label named GroupBy
// (in the same panel) printed Key are added. Sums are exact in ten-thousandths. The text
// is Prefix, the sum with thousands separators (a fraction as it was printed, without
// trailing zeros), and Suffix.
class MARQUILL_API TPRSummary : public TPRLabel {
 public:
  std::string ClassName() const override { return "TPRSummary"; }

  const std::u16string& Source() const { return FSource; }
  void SetSource(std::u16string value) { FSource = std::move(value); }
  const std::u16string& GroupBy() const { return FGroupBy; }
  void SetGroupBy(std::u16string value) { FGroupBy = std::move(value); }
  const std::u16string& Key() const { return FKey; }
  void SetKey(std::u16string value) { FKey = std::move(value); }
  const std::u16string& Prefix() const { return FPrefix; }
  void SetPrefix(std::u16string value) { FPrefix = std::move(value); }
  const std::u16string& Suffix() const { return FSuffix; }
  void SetSuffix(std::u16string value) { FSuffix = std::move(value); }
  TPRSummaryReset Reset() const { return FReset; }
  void SetReset(TPRSummaryReset value) { FReset = value; }

  void Print(TPRCanvas& canvas, TRect rect) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  std::u16string FSource;
  std::u16string FGroupBy;
  std::u16string FKey;
  std::u16string FPrefix;
  std::u16string FSuffix;
  TPRSummaryReset FReset = srGroup;
};

// A decimal number read from a printed text ("1,234.5", "-12", "¥1,200"), in
// ten-thousandths; empty when the text holds no such number or it is out of range.
MARQUILL_API std::optional<std::int64_t> ParseSummaryAmount(std::u16string_view text);
// Ten-thousandths as text with thousands separators and no trailing zeros ("1,234.5").
MARQUILL_API std::u16string FormatSummaryAmount(std::int64_t tenThousandths);

// Registers the classes of this header for layout files (idempotent); RegisterReportClasses
// calls it.
MARQUILL_API void RegisterReportItemClasses();

}  // namespace marquill::report
