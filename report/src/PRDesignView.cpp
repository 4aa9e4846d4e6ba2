// The design view: how pages, panels, grid panels and items paint themselves on a drawing
// surface while a layout is edited, lined up with what they print.
#include <cmath>
#include <string>

#include "PReportInternal.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PRDevice.h"
#include "marquill/report/PReportItems.h"

namespace marquill::report {

namespace {

// The position of a control on its report page: its own Left and Top plus
// those of the panels it sits in.
platform::TPoint PageOffset(const TControl& control) {
  // Walks up through the parents and stops at the report page or at a control without one, so the
  // page's own Left and Top are never added and a page itself gives (0, 0). An item at (10, 5) in
  // a panel at (32, 40) gives (42, 45).
  platform::TPoint offset;
  for (const TControl* c = &control; c != nullptr && (PrintKind(*c) & kPage) == 0;
       c = c->Parent()) {
    offset.X += c->Left();
    offset.Y += c->Top();
  }
  return offset;
}

// The half-centimetre design grid (14.2 units apart), continuing the page's
// grid across panels: solid on whole centimetres, dotted between.
void PaintDesignGrid(TCanvasSurface& canvas, const TControl& control) {
  platform::TPoint offset = PageOffset(control);
  int width = control.Width();
  int height = control.Height();
  canvas.Pen().Color = 0xC0C0C0;
  canvas.Pen().Width = 1;
  // Each position is worked out afresh from `i` on the page and only then shifted, so rounding
  // doesn't add up and neighbouring panels share one grid. With an offset of 32, i = 2 gives 28 -
  // 32 = -4 and is skipped, while i = 3 gives 43 - 32 = 11, a dotted line as 3 is odd.
  for (int i = 0;; ++i) {
    int x = RoundHalfEven(i * 284.0L / 20) - offset.X;
    if (x >= width) break;
    if (x <= 0) continue;
    canvas.Pen().Style = i % 2 == 0 ? platform::psSolid : platform::psDot;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, height);
  }
  for (int i = 0;; ++i) {
    int y = RoundHalfEven(i * 284.0L / 20) - offset.Y;
    if (y >= height) break;
    if (y <= 0) continue;
    canvas.Pen().Style = i % 2 == 0 ? platform::psSolid : platform::psDot;
    canvas.MoveTo(0, y);
    canvas.LineTo(width, y);
  }
}

// Leaves the brush solid in `color`; callers that write text afterwards set it to bsClear first,
// so that the text doesn't paint over the grid.
void FillClient(TCanvasSurface& canvas, const TControl& control, TColor color) {
  canvas.Brush().Color = color;
  canvas.Brush().Style = platform::bsSolid;
  canvas.FillRect(control.ClientRect());
}

}  // namespace

void TPRPage::Paint(TCanvasSurface& canvas) {
  TCustomPanel::Paint(canvas);
  FillClient(canvas, *this, platform::clWhite);
  PaintDesignGrid(canvas, *this);
  // A copy, so the page's own font keeps its size and colour; that font is selected again below
  // for the name.
  platform::TFont ruler = Font();
  ruler.Size = 8;
  ruler.Color = platform::clSilver;
  canvas.SetFont(ruler);
  canvas.Brush().Style = platform::bsClear;
  // One number per whole centimetre, a unit past its solid grid line: i = 1 gives 28 + 1 = 29.
  for (int i = 0;; ++i) {
    int x = RoundHalfEven(i * 284.0L / 10) + 1;
    if (x >= Width()) break;
    canvas.TextOut(x, 1, platform::AsciiToUtf16(std::to_string(i)));
  }
  for (int i = 0;; ++i) {
    int y = RoundHalfEven(i * 284.0L / 10) + 1;
    if (y >= Height()) break;
    canvas.TextOut(1, y, platform::AsciiToUtf16(std::to_string(i)));
  }
  canvas.SetFont(Font());
  canvas.TextOut(4, 4, Name());
}

// `frame` is false for a grid panel, which draws its own cell lines instead. The background must
// be filled before this call, or the fill would cover the grid and the name.
void TPRPanel::PaintDesign(TCanvasSurface& canvas, bool frame) {
  PaintDesignGrid(canvas, *this);
  canvas.Brush().Style = platform::bsClear;
  canvas.TextOut(2, 2, Name());
  if (!frame) return;
  canvas.Pen().Color = platform::clGreen;
  canvas.Pen().Style = platform::psDot;
  canvas.Pen().Width = 1;
  // The last column and row inside the panel; a line at Width() or Height() would fall outside it.
  const int r = Width() - 1;
  const int b = Height() - 1;
  canvas.MoveTo(0, 0);
  canvas.LineTo(r, 0);
  canvas.LineTo(r, b);
  canvas.LineTo(0, b);
  canvas.LineTo(0, 0);
}

void TPRPanel::Paint(TCanvasSurface& canvas) {
  FillClient(canvas, *this, platform::clWhite);
  PaintDesign(canvas, true);
}

void TPRGridPanel::Paint(TCanvasSurface& canvas) {
  const int w = Width();
  const int h = Height();
  // Grey marks the area of the repeated cells; the first cell is then painted white over it. With
  // a single cell the white covers the whole panel, so no grey is needed.
  if (FColCount > 1 || FRowCount > 1) FillClient(canvas, *this, 0xEFEFEF);
  canvas.Brush().Color = platform::clWhite;
  canvas.Brush().Style = platform::bsSolid;
  canvas.FillRect({0, 0, RoundHalfEven(static_cast<long double>(w) / FColCount),
                   RoundHalfEven(static_cast<long double>(h) / FRowCount)});
  PaintDesign(canvas, false);
  canvas.Pen().Color = platform::clBlue;
  canvas.Pen().Style = platform::psDot;
  canvas.Pen().Width = 1;
  for (std::int32_t i = 0; i <= FRowCount; ++i) {
    // Multiplying before dividing spreads the remainder over the rows: a height of 100 with 3 rows
    // gives 0, 33, 67 and 100, the last pulled in to 99 to stay visible.
    int y = RoundHalfEven(static_cast<long double>(i) * h / FRowCount);
    if (y >= h) y = h - 1;
    canvas.MoveTo(0, y);
    canvas.LineTo(w, y);
  }
  for (std::int32_t i = 0; i <= FColCount; ++i) {
    int x = RoundHalfEven(static_cast<long double>(i) * w / FColCount);
    if (x >= w) x = w - 1;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, h);
  }
}

TPRCustomLabel::TPRCustomLabel() {
  UpdateScreenFont();
}

void TPRCustomLabel::UpdateScreenFont() {
  struct ScreenFace {
    const char16_t* name;
    platform::TFontCharset charset;
  };
  static const ScreenFace kFaces[] = {
      {u"Courier New", platform::ANSI_CHARSET},
      {u"Arial", platform::ANSI_CHARSET},
      {u"Times New Roman", platform::ANSI_CHARSET},
      {u"ＭＳ ゴシック", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ 明朝", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ Ｐゴシック", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ Ｐ明朝", platform::SHIFTJIS_CHARSET},
  };
  // Indexed by the enum value, so the rows of kFaces must keep the order of TPRFontName, and a new
  // font name needs a row here.
  const ScreenFace& face = kFaces[FFontName];
  platform::TFont font;
  font.Name = face.name;
  font.Charset = face.charset;
  // The screen font takes whole sizes only: 12 becomes 9, and 10 becomes 7.5 and then 8.
  font.Size = RoundHalfEven(static_cast<long double>(FFontSize) * 0.75L);
  font.Bold = FFontBold;
  font.Italic = FFontItalic;
  font.Color = FFontColor;
  SetFont(font);
}

void TPRLabel::Paint(TCanvasSurface& canvas) {
  if (Caption().empty()) return;
  // As it prints, on the surface: the page's metrics place every character.
  TPRSurfaceDevice device(canvas, GetMetrics());
  Draw(device, {0, 0, Width(), Height()});
}

void TPRRect::Paint(TCanvasSurface& canvas) {
  // The outline runs along the last column and row inside the box. A side of 1 is kept at 1, since
  // a line from 0 to 0 would draw nothing.
  const int r = Width() > 1 ? Width() - 1 : Width();
  const int b = Height() > 1 ? Height() - 1 : Height();
  if (FillColor() != platform::clNone) {
    canvas.Brush().Color = FillColor();
    canvas.Brush().Style = platform::bsSolid;
    canvas.FillRect({0, 0, r, b});
  }
  if (LineColor() != platform::clNone) {
    canvas.Pen().Style = LineStyle();
    canvas.Pen().Width = RoundHalfEven(LineWidth());
    canvas.Pen().Color = LineColor();
    canvas.MoveTo(0, 0);
    canvas.LineTo(r, 0);
    canvas.LineTo(r, b);
    canvas.LineTo(0, b);
    canvas.LineTo(0, 0);
  }
}

void TPRLine::Paint(TCanvasSurface& canvas) {
  if (LineColor() == platform::clNone) return;
  canvas.Pen().Style = LineStyle();
  canvas.Pen().Width = 1;
  canvas.Pen().Color = LineColor();
  const int w = Width();
  const int h = Height();
  // A thick line is drawn as 2k + 1 strokes of width 1 side by side: a width of 5 gives k = 2 and
  // five strokes, a width below 2 just one.
  const int k = static_cast<int>(LineWidth() / 2);
  const bool horizontal = h == 1;
  const bool vertical = !horizontal && w == 1;
  // The strokes are shifted across the line's main direction: up and down for one wider than high,
  // such as 40 x 10, sideways for a steep or square one. Shifted along it, they would overlap
  // instead of thickening it.
  const bool offsetVertically = horizontal || (!vertical && h < w);
  int x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
  if (horizontal) {
    y2 = 0;
  } else if (vertical) {
    x2 = 0;
  } else if (FLineDirection == prLeftBottomToRightTop) {
    // y grows downwards, so the line starts at the bottom row and ends at row 0.
    y1 = h - 1;
    y2 = 0;
  }
  for (int o = -k; o <= k; ++o) {
    const int dx = offsetVertically ? 0 : o;
    const int dy = offsetVertically ? o : 0;
    canvas.MoveTo(x1 + dx, y1 + dy);
    // LineTo leaves out its end point; one step further draws it too.
    const int ex = x2 + dx + (x2 > x1 ? 1 : (x2 < x1 ? -1 : 0));
    const int ey = y2 + dy + (y2 > y1 ? 1 : (y2 < y1 ? -1 : 0));
    canvas.LineTo(ex, ey);
  }
}

void TPRWrapLabel::Paint(TCanvasSurface& canvas) {
  if (Caption().empty()) return;
  const std::vector<TTextLine> lines = Lines(Width());
  pdf::TPdfTextMetrics& measure = GetMetrics();
  canvas.SetFont(Font());
  canvas.Brush().Style = platform::bsClear;
  const std::u16string_view caption = Caption();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int top = RoundHalfEven(Leading() * static_cast<long double>(k));
    // The first line is drawn even in a box too low for it; later ones only while they fit whole.
    // With a leading of 14, a font size of 12 and a height of 40, the third line ends at 28 + 12 =
    // 40 and is drawn, and the fourth, at 42, ends the loop.
    if (k > 0 && top + FontSize() > Height()) break;
    const std::u16string_view line = caption.substr(lines[k].start, lines[k].length);
    // Where the page's TextRect puts the line.
    const auto x =
        static_cast<int>(pdf::AlignedTextOffset(Width(), measure.TextWidth(line), Alignment()));
    canvas.TextOut(x, top, line);
  }
}

}  // namespace marquill::report
