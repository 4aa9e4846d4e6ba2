// The printable items: labels (font, alignment, measuring), and the shapes, rectangles and
// lines, written onto the PDF page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "PReportInternal.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PRDevice.h"

namespace marquill::report {

// --- items ------------------------------------------------------------------

TPRItem::TPRItem() {
  // TPRPanel::Print tests this tag before it casts a child to TPRItem, and a child with neither
  // this tag nor the panel tag is passed over.
  AddKindTag(kItem);
  SetBounds(0, 0, 100, 30);
}

// A grid is never the direct parent of an item: its child panel takes its place, so the item
// repeats in each cell. The exception comes before the inherited call, so a refused parent leaves
// the item where it was. Null skips the checks and goes on to the inherited setter.
void TPRItem::SetParent(TWinControl* parent) {
  if (parent != nullptr) {
    if (TPRGridPanel* grid = AsGrid(parent)) {
      parent = &grid->ChildPanel();
    } else if ((PrintKind(*parent) & kPanel) == 0) {
      throw Exception("this component must set on TPRPanel");
    }
  }
  TGraphicControl::SetParent(parent);
}

void TPRItem::Print(TPRCanvas&, TRect) {}

TPRPage& TPRItem::GetPage() const {
  // The tag check must come before the static_cast, which tests nothing itself. The rest of the
  // way up is walked by TPRPanel::GetPage.
  TWinControl* parent = Parent();
  if (parent == nullptr || (PrintKind(*parent) & kPanel) == 0) InvalidCast();
  return static_cast<TPRPanel&>(*parent).GetPage();
}

// The range check throws before anything is stored, so a refused color leaves the label as it was.
// As in the other font setters, an unchanged value returns without a repaint, and the screen font
// is rebuilt before Invalidate asks for one.
void TPRCustomLabel::SetFontColor(TColor value) {
  if (value > 0x0FFFFFFF) throw EPdfInvalidValue("the color you selected is not allowed.");
  if (value == FFontColor) return;
  FFontColor = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontName(TPRFontName value) {
  if (value == FFontName) return;
  FFontName = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontSize(float value) {
  // 0, negative and NaN sizes are not sizes: the old one stays.
  if (!(value > 0) || value == FFontSize) return;
  FFontSize = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontBold(bool value) {
  if (value == FFontBold) return;
  FFontBold = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontItalic(bool value) {
  if (value == FFontItalic) return;
  FFontItalic = value;
  UpdateScreenFont();
  Invalidate();
}

// Spacing is not part of the font, so the screen font stays and only a repaint is asked for.
void TPRCustomLabel::SetCharSpace(float value) {
  if (value == FCharSpace) return;
  FCharSpace = value;
  Invalidate();
}

namespace {

// The registration name of the PDF font for a face and style, without
// building a string (labels look it up every time they print).
std::u16string_view PdfFontNameOf(TPRFontName face, bool bold, bool italic) {
  // Rows are picked by the numeric value of the face and columns by the style, so the rows must
  // stay in the order of the TPRFontName values.
  static constexpr std::u16string_view kNames[7][4] = {
      {u"FixedWidth", u"FixedWidth-Bold", u"FixedWidth-Italic", u"FixedWidth-BoldItalic"},
      {u"Arial", u"Arial-Bold", u"Arial-Italic", u"Arial-BoldItalic"},
      {u"Times-Roman", u"Times-Bold", u"Times-Italic", u"Times-BoldItalic"},
      {u"Gothic", u"Gothic,Bold", u"Gothic,Italic", u"Gothic,BoldItalic"},
      {u"Mincyo", u"Mincyo,Bold", u"Mincyo,Italic", u"Mincyo,BoldItalic"},
      {u"PGothic", u"PGothic,Bold", u"PGothic,Italic", u"PGothic,BoldItalic"},
      {u"PMincyo", u"PMincyo,Bold", u"PMincyo,Italic", u"PMincyo,BoldItalic"},
  };
  // Bold counts 1 and italic 2, which gives columns 0 to 3: the Times row with both set ends at
  // column 3, Times-BoldItalic.
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  return kNames[face][style];
}

}  // namespace

// The link covers the whole rectangle it is given, not just the text in it.
void TPRCustomLabel::PrintLink(TPRCanvas& canvas, const TRect& rect) const {
  if (!FUrl.empty()) canvas.AddUriLink(rect, platform::Utf16ToUtf8(FUrl));
}

// An explicit PDF font name wins over the face, and bold and italic then have no effect on the
// result.
std::u16string TPRCustomLabel::GetPdfFontName() const {
  if (!FPdfFont.empty()) return FPdfFont;
  return std::u16string(PdfFontNameOf(FFontName, FFontBold, FFontItalic));
}

void TPRCustomLabel::SetPdfFont(std::u16string value) {
  if (value == FPdfFont) return;
  FPdfFont = std::move(value);
  Invalidate();
}

void TPRCustomLabel::SelectFont(pdf::TPdfCanvas& canvas) const {
  if (FPdfFont.empty()) {
    canvas.SetFont(PdfFontNameOf(FFontName, FFontBold, FFontItalic), FontSize());
    return;
  }
  try {
    canvas.SetFont(FPdfFont, FontSize());
  } catch (const platform::Exception&) {
    // A page no report has printed with the font (a design view) measures
    // with the label's face; a printed page always knows it.
    if (!canvas.IsVirtual()) throw;
    canvas.SetFont(PdfFontNameOf(FFontName, FFontBold, FFontItalic), FontSize());
  }
}

// Unlike the canvas overload, this one never passes on the exception for an unknown name. The
// early return leaves the last line to serve two cases: no explicit name, and a name the metrics
// refused.
void TPRCustomLabel::SelectFont(pdf::TPdfTextMetrics& metrics) const {
  if (!FPdfFont.empty()) {
    try {
      metrics.SetFont(FPdfFont, FontSize());
      return;
    } catch (const platform::Exception&) {
      // Not registered with the page: measured with the label's face, as before printing.
    }
  }
  metrics.SetFont(PdfFontNameOf(FFontName, FFontBold, FFontItalic), FontSize());
}

void TPRLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Invalidate();
}

void TPRLabel::SetAlignJustified(bool value) {
  if (value == FAlignJustified) return;
  FAlignJustified = value;
  Invalidate();
}

namespace {

// The spacing between characters that spreads `caption`, `width` points wide with none,
// over a label `labelWidth` wide; empty where it is not spread.
std::optional<float> JustifiedCharSpace(std::u16string_view caption, float width, int labelWidth) {
  const int n = pdf::CharCount(caption);
  // The room left over is shared among the n - 1 gaps. A caption of 5 characters, 60 wide, in a
  // label of 100 gets (100 - 60) / 4 = 10 per gap. Fewer than two characters have no gap, and the
  // n >= 2 test also keeps the division from a zero divisor. A caption wider than the label gives
  // a negative value and so ends as nullopt.
  const float s =
      n >= 2 ? static_cast<float>((static_cast<long double>(labelWidth) - width) / (n - 1)) : 0.0f;
  // A caption too short to spread over a wide label gets the widest
  // spacing the canvas takes instead of failing the print (and with it
  // every export that meets such a text).
  if (s > 0) return std::min(s, pdf::kMaxCharSpace);
  return std::nullopt;
}

}  // namespace

// The font has to be selected before the caption is measured, or the width would be that of the
// font used last.
void TPRLabel::PrepareCanvas(pdf::TPdfCanvas& canvas) {
  SelectFont(canvas);
  canvas.SetRGBFillColor(FontColor());
  canvas.SetWordSpace(WordSpace());
  if (FAlignJustified) {
    // JustifiedCharSpace expects the width without character spacing, so what an earlier label
    // left on the canvas is cleared before TextWidth. Where the caption cannot be spread this 0
    // stays in force, and the CharSpace property plays no part.
    canvas.SetCharSpace(0);
    if (auto s = JustifiedCharSpace(Caption(), canvas.TextWidth(Caption()), Width())) {
      canvas.SetCharSpace(*s);
    }
  } else {
    canvas.SetCharSpace(CharSpace());
  }
}

// This follows the canvas overload step by step, leaving out only the color, which does not affect
// widths. A change to one must be made in the other, or GetTextWidth will differ from what is
// printed.
void TPRLabel::PrepareCanvas(pdf::TPdfTextMetrics& metrics) {
  SelectFont(metrics);
  metrics.SetWordSpace(WordSpace());
  if (FAlignJustified) {
    metrics.SetCharSpace(0);
    if (auto s = JustifiedCharSpace(Caption(), metrics.TextWidth(Caption()), Width())) {
      metrics.SetCharSpace(*s);
    }
  } else {
    metrics.SetCharSpace(CharSpace());
  }
}

float TPRLabel::GetTextWidth() {
  pdf::TPdfTextMetrics& metrics = GetMetrics();
  PrepareCanvas(metrics);
  return metrics.TextWidth(Caption());
}

void TPRLabel::Print(TPRCanvas& canvas, TRect rect) {
  // This comes before the test for an empty caption, so that summaries hear of an empty label too.
  // The panel closes the row afterwards with FinishSummaryRow.
  if (canvas.FSums != nullptr) NoteSummaryLabel(canvas, *this, Caption());
  if (Caption().empty()) return;
  // True means the text has already been put on the page, so only the link is left to add.
  if (PrintFitted(canvas, rect)) {
    PrintLink(canvas, rect);
    return;
  }
  TPRPdfDevice device(canvas);
  Draw(device, rect);
  PrintLink(canvas, rect);
}

void TPRLabel::Draw(TPRDevice& device, const TRect& box) {
  device.TextLine(*this, box, Caption(), FAlignment, FClipping);
}

// A negative width is ignored without an error, while 0 is accepted.
void TPRShape::SetLineWidth(float value) {
  if (value < 0 || value == FLineWidth) return;
  FLineWidth = value;
  Invalidate();
}

void TPRShape::SetLineColor(TColor value) {
  if (value == FLineColor) return;
  FLineColor = value;
  Invalidate();
}

void TPRShape::SetLineStyle(platform::TPenStyle value) {
  if (value == FLineStyle) return;
  FLineStyle = value;
  Invalidate();
}

void TPRShape::SetFillColor(TColor value) {
  if (value == FFillColor) return;
  FFillColor = value;
  Invalidate();
}

// The numbers are lengths of dash and gap in turn: kDash draws 16 and skips 8, and a single 3
// means 3 on and 3 off. The solid style is set explicitly as well, because the pattern stays in
// force on the canvas and an earlier dashed shape would otherwise show through.
void TPRShape::SetDash(pdf::TPdfCanvas& canvas) const {
  static constexpr std::uint8_t kSolid[] = {0};
  static constexpr std::uint8_t kDash[] = {16, 8};
  static constexpr std::uint8_t kDot[] = {3};
  static constexpr std::uint8_t kDashDot[] = {8, 7, 2, 7};
  static constexpr std::uint8_t kDashDotDot[] = {8, 4, 2, 4, 2, 4};
  switch (FLineStyle) {
    case platform::psSolid:
    case platform::psInsideFrame:
      canvas.SetDashPattern(kSolid, 0);
      break;
    case platform::psDash:
      canvas.SetDashPattern(kDash, 0);
      break;
    case platform::psDot:
      canvas.SetDashPattern(kDot, 0);
      break;
    case platform::psDashDot:
      canvas.SetDashPattern(kDashDot, 0);
      break;
    case platform::psDashDotDot:
      canvas.SetDashPattern(kDashDotDot, 0);
      break;
    default:
      break;  // no pattern for clear, user and alternate styles
  }
}

// While a panel prints its own items, the page is looked up for the first shape only and kept in
// FItemPage, which saves climbing the parents for each one. TPRPanel::Print sets FItemParent and
// clears FItemPage, so a page kept for one panel is not used for another. A shape printed in any
// other way takes the full climb.
int TPRShape::PrintPageHeight(TPRCanvas& canvas) const {
  if (canvas.FItemParent != nullptr && canvas.FItemParent == Parent()) {
    if (canvas.FItemPage == nullptr) canvas.FItemPage = &GetPage();
    return canvas.FItemPage->Height();
  }
  return GetPage().Height();
}

// PDF measures y upward from the bottom of the page, so tops and bottoms are taken from the page
// height. The right and bottom edges move in by one unit where the shape is larger than 1. On a
// page 842 high, the rectangle 10, 20, 110, 50 (left, top, right, bottom) gives x1 = 10, y1 = 822,
// x2 = 109 and y2 = 842 - 50 + 1 = 793.
TPRShape::Corners TPRShape::PdfCorners(const TRect& rect, int pageHeight) const {
  Corners c;
  c.x1 = static_cast<float>(rect.Left);
  c.y1 = static_cast<float>(pageHeight - rect.Top);
  c.x2 = static_cast<float>(Width() > 1 ? rect.Right - 1 : rect.Right);
  c.y2 = static_cast<float>(Height() > 1 ? pageHeight - rect.Bottom + 1 : pageHeight - rect.Bottom);
  return c;
}

void TPRRect::Print(TPRCanvas& canvas, TRect rect) {
  const int w = Width();
  const int h = Height();
  if (w <= 1 && h <= 1) return;
  const bool lineVisible = LineColor() != platform::clNone && LineStyle() != platform::psClear;
  const bool thin = w <= 1 || h <= 1;
  const bool filled = FillColor() != platform::clNone;
  // A thin box is drawn as a line and never filled, so without a visible line it shows nothing,
  // whatever its fill color. DrawPath relies on such boxes having been turned away here.
  if (!lineVisible && (thin || !filled)) return;
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  const Corners c = PdfCorners(rect, PrintPageHeight(canvas));
  if (pdf.Doc() != nullptr && pdf.Doc()->ActiveProfile() == pdf::opModern) {
    // The modern profile draws each distinct box once, as a form shown
    // wherever it recurs (a slip page's grid is 55 boxes of five kinds).
    TFormKey& key = FFormKey;
    // The key text is formatted again only when a property it contains has changed; an empty text
    // marks the first print.
    if (key.text.empty() || key.width != w || key.height != h || key.fillColor != FillColor() ||
        key.lineColor != LineColor() || key.lineWidth != LineWidth() ||
        key.lineStyle != LineStyle()) {
      char text[160];
      // Nine significant digits are enough to tell any two float values apart, so different line
      // widths cannot end up with the same key. Five integers of at most 11 characters and one
      // such number fit well within the 160 bytes.
      std::snprintf(text, sizeof text, "rect %d %d %d %d %.9g %d", w, h,
                    static_cast<int>(FillColor()), static_cast<int>(LineColor()),
                    static_cast<double>(LineWidth()), static_cast<int>(LineStyle()));
      key = TFormKey{w, h, FillColor(), LineColor(), LineWidth(), LineStyle(), text};
    }
    // The form has its own origin at the lower left corner of the box, so its content does not
    // depend on the place on the page. Corners of 10, 822, 109, 793 become 0, 29, 99, 0, and
    // DrawForm is given 10, 793 as the place.
    const Corners local{0, c.y1 - c.y2, c.x2 - c.x1, 0};
    // A stroke reaches half its width outside the path, so the form's box is widened to keep it
    // from being cut off. With a line width of 2 the margin is 3, and the box above runs from -3,
    // -3 to 102, 32.
    const float margin = LineWidth() + 1;
    const pdf::TPdfRect box{-margin, local.y1 + margin, local.x2 + margin, -margin};
    pdf.DrawForm(key.text, box, c.x1, c.y2, [&] { DrawPath(pdf, local); });
    return;
  }
  // Without a content stream there are no bytes to record or replay, so the path is drawn
  // directly.
  if (pdf.IsVirtual() || pdf.Contents() == nullptr) {
    DrawPath(pdf, c);
    return;
  }
  // Outside the modern profile the canvas writes every operator as asked,
  // whatever it wrote before, so the same box at the same place is the same
  // bytes.
  const TColor line = LineColor();
  const TColor fill = FillColor();
  const float lineWidth = LineWidth();
  const platform::TPenStyle style = LineStyle();
  // Size is compared as well as the corners, because DrawPath chooses its shape by size. At left
  // 10, widths of 1 and 2 both give x2 = 11, yet one is a bare line and the other a box.
  const auto same = [&](const TDrawnPath& d) {
    return d.corners.x1 == c.x1 && d.corners.y1 == c.y1 && d.corners.x2 == c.x2 &&
           d.corners.y2 == c.y2 && d.width == w && d.height == h && d.lineColor == line &&
           d.fillColor == fill && d.lineWidth == lineWidth && d.lineStyle == style;
  };
  // A grid's rows come in the same order on every page: the place after
  // the one used last is likely the one asked for now.
  const std::size_t count = FDrawnPaths.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The search starts behind the last hit and wraps round to it: with 3 entries and the last hit
    // at 2, it tries 0, 1, 2. With no entries the loop does not run, so there is no remainder by
    // zero.
    const std::size_t at = (FLastDrawnPath + 1 + i) % count;
    if (same(FDrawnPaths[at])) {
      FLastDrawnPath = at;
      pdf.WriteAscii(FDrawnPaths[at].operators);
      return;
    }
  }
  platform::TMemoryStream& bytes = pdf.Contents()->Bytes();
  // The size before drawing marks where this box begins; everything behind it is what DrawPath
  // appended. It is copied into a string because the stream goes on growing.
  const auto start = static_cast<std::size_t>(bytes.Size());
  DrawPath(pdf, c);
  TDrawnPath drawn{c, w, h, line, fill, lineWidth, style, std::string(bytes.View().substr(start))};
  if (FDrawnPaths.size() < kDrawnPaths) {
    FLastDrawnPath = FDrawnPaths.size();
    FDrawnPaths.push_back(std::move(drawn));
  } else {
    // Once the list is full, its places are overwritten in turn, which bounds the memory however
    // many boxes are printed.
    FLastDrawnPath = FNextDrawnPath;
    FDrawnPaths[FNextDrawnPath] = std::move(drawn);
    FNextDrawnPath = (FNextDrawnPath + 1) % kDrawnPaths;
  }
}

void TPRRect::DrawPath(pdf::TPdfCanvas& pdf, const Corners& c) const {
  const int w = Width();
  const int h = Height();
  const bool lineVisible = LineColor() != platform::clNone && LineStyle() != platform::psClear;
  const bool thin = w <= 1 || h <= 1;
  const bool filled = FillColor() != platform::clNone;
  SetDash(pdf);
  // The path runs from top left to top right, bottom right and bottom left, and the painting call
  // closes it. A width of at most 1 leaves just the left side, from y1 to y2, and a height of at
  // most 1 just the top side.
  pdf.MoveTo(c.x1, c.y1);
  if (w > 1) {
    pdf.LineTo(c.x2, c.y1);
    if (h > 1) pdf.LineTo(c.x2, c.y2);
  }
  if (h > 1) pdf.LineTo(c.x1, c.y2);
  if (filled && !thin) pdf.SetRGBFillColor(FillColor());
  if (LineColor() != platform::clNone) {
    pdf.SetRGBStrokeColor(LineColor());
    pdf.SetLineWidth(LineWidth());
  }
  if (thin) {
    pdf.Stroke();
    pdf.EndPath();
  } else if (filled && lineVisible) {
    // A box with a clear pen or no line color takes the fill-only branch, so no outline appears.
    // The last branch needs a visible line, which the early return in Print ensures.
    pdf.CloseFillAndStroke();
  } else if (filled) {
    pdf.ClosePath();
    pdf.Fill();
  } else {
    pdf.CloseAndStroke();
  }
}

TPRLine::TPRLine() {
  SetLineWidth(1);
}

void TPRLine::SetLineDirection(TPRLineDirection value) {
  if (value == FLineDirection) return;
  FLineDirection = value;
  Invalidate();
}

void TPRLine::Print(TPRCanvas& canvas, TRect rect) {
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  // The pattern is set before the checks below, so even a line with no size or no color leaves its
  // dash pattern on the canvas.
  SetDash(pdf);
  const int w = Width();
  const int h = Height();
  if ((h <= 0 && w <= 0) || LineColor() == platform::clNone || LineStyle() == platform::psClear) {
    return;
  }
  const Corners c = PdfCorners(rect, PrintPageHeight(canvas));
  // A height or width of exactly 1 gives a straight horizontal or vertical line, whatever the
  // direction property says. The height is tested first, so a line of 1 by 1 is horizontal.
  if (h == 1) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x2, c.y1);
  } else if (w == 1) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x1, c.y2);
  } else if (FLineDirection == prLeftTopToRightBottom) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x2, c.y2);
  } else {
    pdf.MoveTo(c.x1, c.y2);
    pdf.LineTo(c.x2, c.y1);
  }
  pdf.SetRGBStrokeColor(LineColor());
  pdf.SetLineWidth(LineWidth());
  pdf.Stroke();
}

}  // namespace marquill::report
