// The canvas that turns drawing and text calls into a page's content
// stream, the text state it measures with, and the number formats it writes.
#pragma once

#include "marquill/platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfFontBase.h"
#include "marquill/pdf/PdfTypes.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

class TPdfDoc;
class TPdfDestination;

using platform::taCenter;
using platform::taLeftJustify;
using platform::TAlignment;
using platform::taRightJustify;
using platform::TColor;

// --- canvas -----------------------------------------------------------------

// The format of every real operand of a content stream: the value rounded
// to hundredths (floor(v * 100 + 0.5) in extended precision), at most two
// decimals, trailing zeros dropped, always a full stop, never an exponent.
MARQUILL_API std::string FormatPdfReal(long double value);
// Appends FormatPdfReal(value) to `out` without building a string of its own.
MARQUILL_API void AppendPdfReal(std::string& out, long double value);

// The font sizes and character spacings the text state takes, bounds included.
inline constexpr float kMaxFontSize = 300;
inline constexpr float kMinCharSpace = -30;
inline constexpr float kMaxCharSpace = 300;
// The largest magnitude of a coordinate, width or other number a drawing or
// text call takes: the largest integer PDF readers hold (2^31 - 1). A
// larger value, NaN or an infinity is refused naming the call.
inline constexpr double kMaxPdfNumber = 2147483647.0;

class TPdfEmbeddedFont;

// The text state that measuring depends on.
class MARQUILL_API TPdfCanvasAttribute {
 public:
  float WordSpace() const { return FWordSpace; }
  float CharSpace() const { return FCharSpace; }
  float FontSize() const { return FFontSize; }
  TPdfFont* Font() const { return FFont; }
  float Leading() const { return FLeading; }
  std::uint16_t HorizontalScaling() const { return FHorizontalScaling; }

  // The setters check the range (bounds included; NaN is refused) and store.
  void SetWordSpace(float value);
  void SetCharSpace(float value);
  void SetFontSize(float value);
  void SetFont(TPdfFont* value) { FFont = value; }
  void SetLeading(float value);
  void SetHorizontalScaling(std::uint16_t value);

  // Width of the text in points under this state, in 32-bit float steps.
  float TextWidth(std::u16string_view text) const;

 private:
  float FWordSpace = 0;
  float FCharSpace = 0;
  float FFontSize = 0;
  TPdfFont* FFont = nullptr;
  float FLeading = 0;
  std::uint16_t FHorizontalScaling = 0;
};

enum TPdfLineCap : std::uint8_t { lcButt = 0, lcRound = 1, lcProjectingSquare = 2 };
enum TPdfLineJoin : std::uint8_t { ljMiter = 0, ljRound = 1, ljBevel = 2 };

// Turns drawing and text calls into the operators of the current page's
// content stream, one operator per line ending in LF.
class MARQUILL_API TPdfCanvas {
  friend class TPdfDoc;  // repoints FPdfDoc when the document moves

 public:
  explicit TPdfCanvas(TPdfDoc* doc);
  virtual ~TPdfCanvas();
  TPdfCanvas(const TPdfCanvas&) = delete;
  TPdfCanvas& operator=(const TPdfCanvas&) = delete;

  // Saves the text state into the page being left and switches to `page`,
  // restoring its saved state or starting it with "Arial" at 10 points.
  void SetPage(TPdfDictionary& page);
  TPdfDictionary& GetPage() const;
  bool HasPage() const { return FPage != nullptr; }
  // Leaves the page without saving anything into it.
  void DetachPage();
  void SetPageWidth(std::int32_t value);
  void SetPageHeight(std::int32_t value);
  std::int32_t GetPageHeight() const;

  // Selects a font of the document by name; writes "Tf" only on a change.
  void SetFont(std::u16string_view name, float size);
  float TextWidth(std::u16string_view text) const;
  // One line of text in a rectangle, its baseline 0.85 x size below the top.
  void TextRect(const TPdfRect& rect, std::u16string_view text, TAlignment alignment,
                bool clipping);
  // The same three from UTF-8 text (malformed bytes become U+FFFD).
  void SetFont(std::string_view name, float size);
  float TextWidth(std::string_view text) const;
  void TextRect(const TPdfRect& rect, std::string_view text, TAlignment alignment, bool clipping);

  // Appends text (converted to single bytes) to the content stream; nothing
  // on a measuring canvas or without a page.
  void WriteString(std::u16string_view text);
  // The same for text composed as 7-bit ASCII.
  void WriteAscii(std::string_view text);

  void SaveGraphicsState();
  void RestoreGraphicsState();
  // Elements are written only when the pattern starts with a non-zero one.
  void SetDashPattern(std::span<const std::uint8_t> pattern, std::uint8_t phase);
  void SetLineWidth(float w);
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void ClosePath();
  void EndPath();
  void Stroke();
  void CloseAndStroke();
  void Fill();
  void CloseFillAndStroke();
  void Clip();
  // Write only when the value differs from the current one.
  void SetCharSpace(float v);
  void SetWordSpace(float v);
  // `name` is the resource name with its slash, e.g. "/F0".
  void SetTextFont(std::u16string_view name, float size);
  void BeginText();
  void EndText();
  void MoveTextPosition(float tx, float ty);
  // "<hex> Tj" in the current font's encoding. In an embedded face with a fallback
  // (the modern profile's faces) the characters only the fallback has are shown in it.
  void ShowText(std::u16string_view text);
  // Told of every character shown that no font draws: one the embedded face and its
  // fallback both lack, or one beyond the BMP in a font that is not embedded (it shows
  // as 〓). Shows nothing and changes no byte; none by default.
  void SetUnprintableObserver(std::function<void(char32_t, std::u16string_view font)> observer) {
    FUnprintable = std::move(observer);
  }
  // Shows an image added to the document (TPdfDoc::AddImage) so that it
  // fills the rectangle: "q", the "cm" matrix mapping the unit square onto
  // the rectangle, "/ImN Do", "Q" (pdf/PdfImagePlacement.cpp).
  void DrawImage(const TPdfImage& image, const TPdfRect& rect);
  void SetRGBFillColor(TColor value);
  void SetRGBStrokeColor(TColor value);
  // Draws the form XObject `key` of the document with its lower left corner
  // at (x, y) of the current page: "q", a translating "cm", "/FmN Do", "Q".
  // The first time the document is asked for `key`, `draw` writes the form's
  // content (through this canvas, in the form's own coordinates, origin at
  // its lower left; `bbox` = left, bottom, right, top). Repeated identical
  // drawings are so written once (pdf/PdfForms.cpp).
  void DrawForm(std::string_view key, const TPdfRect& bbox, float x, float y,
                const std::function<void()>& draw);

  // The text state; on a new page of the modern profile, whose font line is
  // written only once text is shown, the font is resolved first.
  TPdfCanvasAttribute& Attribute() const;

  // --- vector drawing (pdf/PdfCanvasPaths.cpp) ---
  // Numbers are checked as the other calls' are, refused at once in every
  // profile. Angles are in degrees, counter-clockwise from the x axis.
  // A cubic Bézier curve from the current point ("c").
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  // A rectangle as a closed subpath ("re"), lower left corner at (x, y).
  void Rectangle(float x, float y, float width, float height);
  // The same with corners rounded to `radius` (at most half the shorter side).
  void RoundedRectangle(float x, float y, float width, float height, float radius);
  // A closed ellipse (four Bézier curves), and a circle.
  void Ellipse(float cx, float cy, float rx, float ry);
  void Circle(float cx, float cy, float radius);
  // An arc of the circle around (cx, cy) from `startAngle` to `endAngle`
  // (counter-clockwise when end > start), as a new subpath beginning at its
  // start; a LineTo may follow and ClosePath makes a pie slice of it.
  void Arc(float cx, float cy, float radius, float startAngle, float endAngle);
  // Fill and stroke ("B"), the even-odd fill ("f*") and clip ("W*").
  void FillAndStroke();
  void EvenOddFill();
  void EvenOddClip();
  void SetLineCap(TPdfLineCap value);
  void SetLineJoin(TPdfLineJoin value);
  // At least 1.
  void SetMiterLimit(float value);
  // Multiplies the current transformation ("cm"): graphics, text and
  // images drawn after it are transformed, until the RestoreGraphicsState
  // of a SaveGraphicsState before it.
  void Concat(float a, float b, float c, float d, float e, float f);
  void Translate(float tx, float ty);
  void Scale(float sx, float sy);
  void Rotate(float degrees);
  // Grey (0 black to 1 white) and CMYK (0 to 1 each) colours beside RGB.
  void SetGrayFillColor(float gray);
  void SetGrayStrokeColor(float gray);
  void SetCMYKFillColor(float c, float m, float y, float k);
  void SetCMYKStrokeColor(float c, float m, float y, float k);
  // Constant opacity (0 transparent to 1 opaque) of fills and of strokes, as
  // an ExtGState of the page; saved and restored with the graphics state.
  // Transparency needs the modern profile: in the default profile these
  // raise EPdfInvalidOperation. Not inside DrawForm.
  void SetFillAlpha(float alpha);
  void SetStrokeAlpha(float alpha);

  // --- links (pdf/PdfLinks.cpp) ---
  // A link annotation over `rect` of the current page (left, top, right,
  // bottom, y upward), without a border: to a URI (7-bit characters; others
  // are percent-encoded as UTF-8), to a destination of this document, or to
  // a named destination (TPdfDoc::AddNamedDestination, which may come later).
  void AddUriLink(const TPdfRect& rect, std::string_view uri);
  void AddPageLink(const TPdfRect& rect, const TPdfDestination& destination);
  void AddNamedLink(const TPdfRect& rect, std::string_view name);
  TPdfDoc* Doc() const { return FPdfDoc; }
  TPdfStream* Contents() const { return FContents; }
  // A measuring canvas keeps its state and measures but writes nothing.
  bool IsVirtual() const { return FIsVirtual; }
  void SetIsVirtual(bool value) { FIsVirtual = value; }

 private:
  void WriteColor(TColor value, std::string_view op);
  void WritePoint(float x, float y, std::string_view op);
  // One real operand and its operator.
  void WriteReal(float v, std::string_view op);
  // A short line that never changes ("BT\n").
  void WriteConstant(std::string_view line);
  // Raises EPdfInvalidOperation naming `call` once the document was saved:
  // what is drawn then would go into the next save of a finished file.
  void CheckWritable(const char* call) const;
  // Checks numbers a call takes (finite, at most kMaxPdfNumber in
  // magnitude). The calls the default profile has always had write as they
  // always have and the save refuses the file (TPdfDoc::NoteInvalidNumber);
  // everywhere else the call raises EPdfInvalidValue at once.
  void CheckNumbers(const char* call, std::initializer_list<float> values,
                    bool legacy = true) const;
  // The modern profile selects no font on a new page until text needs one.
  void ResolvePendingFont() const;
  void WritePendingFont();
  // One operator line of numbers (checked as `call`) and its operator, the
  // numbers at `decimals` places at most.
  void WriteNumbers(const char* call, std::initializer_list<float> values, std::string_view op,
                    int decimals = 2);
  void SetAlpha(const char* call, float alpha, char key);
  // ShowText's part for a text some of whose characters the fallback draws; false when
  // there are none.
  bool ShowWithFallback(const TPdfEmbeddedFont& font, std::u16string_view text);
  void NoteUnprintable(std::u16string_view text);
  // `font` put into the page's resources and, on a page being written, "/Fn size Tf".
  void WriteFontSelection(TPdfFont& font, float size);
  // "<hex> Tj" of `text` in `font` (the units as they are without one), or with word
  // spacing in a font of two-byte codes the "[...] TJ" that moves after each space.
  void WriteShown(const TPdfFont* font, std::u16string_view text);
  std::function<void(char32_t, std::u16string_view)> FUnprintable;
  mutable bool FFontPending = false;
  TPdfStream* FContents = nullptr;
  TPdfDictionary* FPage = nullptr;
  TPdfDoc* FPdfDoc;
  std::unique_ptr<TPdfCanvasAttribute> FAttr;
  bool FIsVirtual = false;
  std::string FLine;  // reused buffer for composing operator lines
  // The current page's "MediaBox", as GetPageHeight found it last, while
  // the page's element list has not changed since (its Version).
  mutable const TPdfDictionary* FBoxPage = nullptr;
  mutable std::uint32_t FBoxVersion = 0;
  mutable TPdfArray* FBox = nullptr;
  // The content size of the page left last: the room a new page starts with.
  std::size_t FContentSizeHint = 0;
  // The forms shown on the current page so far, each with its name as
  // written: a page of a layout shows a few forms many times each, and
  // finding the name and the page's resources again took a tenth of a
  // modern page's layout.
  std::vector<std::pair<const TPdfXObject*, std::string>> FPageForms;

  // In the modern profile, the graphics state as written on the page, so
  // that a setting it already has is not written again; a field without a
  // value is unknown and always written. Saved and restored with q and Q.
  struct TWrittenState {
    std::optional<TColor> Fill, Stroke;
    std::optional<float> LineWidth;
    std::optional<std::string> Dash;
  };
  bool FTrackState = false;
  TWrittenState FState;
  std::vector<TWrittenState> FStateStack;
  void ResetWrittenState(bool newPage);
};

// "r g b" for a colour: each component c as FormatPdfReal(c / 255); a value
// of 0 or less (the system colours) is black.
MARQUILL_API std::string FormatPdfColor(TColor value);

}  // namespace marquill::pdf
