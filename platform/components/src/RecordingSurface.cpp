// A drawing surface that records the calls made on it, for checking paint code.
#include "marquill/platform/RecordingSurface.h"

#include "marquill/platform/Bitmap.h"

#include <cmath>

#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

// Turns drawing calls into a list of operations that Dump prints as text, one line each in call
// order. The Device methods receive device coordinates from TCanvasSurface and store them with a
// copy of the pen, brush, font and clip in force. Text is measured by a simple width rule instead
// of real fonts, so results do not depend on the fonts installed.
std::string ColorText(TColor color) {
  std::string ident = ColorToIdent(color);
  if (!ident.empty()) return ident;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
  return buffer;
}

std::string RectText(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
         "," + std::to_string(r.Bottom);
}

std::string PenText(const TPen& pen) {
  return " pen " + ColorText(pen.Color) + " " + PenStyleNames()[pen.Style] + " " +
         std::to_string(pen.Width);
}

std::string BrushText(const TBrush& brush) {
  return " brush " + ColorText(brush.Color) + " " + BrushStyleNames()[brush.Style];
}

// Converts points to pixels at 96 per inch: size 9 gives 12, and size 8 gives 10.67, rounded to
// 11.
int PixelSize(const TFont& font) {
  return static_cast<int>(std::lround(font.Size * 96.0 / 72.0));
}

}  // namespace

// Copies the settings into the operation, so later changes to the surface do not alter what is
// already recorded.
TSurfaceOp TRecordingSurface::Op(TSurfaceOp::TKind kind, const TRect& rect) const {
  TSurfaceOp op;
  op.Kind = kind;
  op.Rect = rect;
  op.Pen = Pen();
  op.Brush = Brush();
  op.Font = Font();
  op.Clip = FClip;
  return op;
}

void TRecordingSurface::DeviceLine(TPoint from, TPoint to) {
  // The rectangle just carries the two end points, so Right may be less than Left.
  FOps.push_back(Op(TSurfaceOp::soLine, {from.X, from.Y, to.X, to.Y}));
}

void TRecordingSurface::DeviceRectangle(const TRect& rect) {
  FOps.push_back(Op(TSurfaceOp::soRectangle, rect));
}

void TRecordingSurface::DeviceFillRect(const TRect& rect) {
  FOps.push_back(Op(TSurfaceOp::soFillRect, rect));
}

void TRecordingSurface::DeviceTextOut(TPoint topLeft, std::u16string_view text) {
  TPoint extent = DeviceTextExtent(text);
  TSurfaceOp op = Op(TSurfaceOp::soText, Bounds(topLeft.X, topLeft.Y, extent.X, extent.Y));
  op.Text = std::u16string(text);
  FOps.push_back(std::move(op));
}

TPoint TRecordingSurface::DeviceTextExtent(std::u16string_view text) {
  const int px = PixelSize(Font());
  int width = 0;
  for (char16_t c : text) {
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a pair
    // Characters below 0x0100 and the half-width forms count half the pixel size, rounded up;
    // others count all of it. At 12 pixels, two Latin letters measure 6 + 6 = 12. The first half
    // of a surrogate pair stands for the whole pair.
    bool half = c < 0x0100 || (c >= 0xFF61 && c <= 0xFF9F);
    width += half ? (px + 1) / 2 : px;
  }
  return {width, px};
}

void TRecordingSurface::DeviceStretchDraw(const TRect& rect, const TBitmap& bitmap) {
  TSurfaceOp op = Op(TSurfaceOp::soPicture, rect);
  op.Text = Utf8ToUtf16(std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()));
  FOps.push_back(std::move(op));
}

void TRecordingSurface::DeviceClip(const TRect* rect) {
  if (rect != nullptr) {
    FClip = *rect;
  } else {
    FClip.reset();
  }
}

std::string TRecordingSurface::Dump() const {
  std::string out;
  for (const TSurfaceOp& op : FOps) {
    switch (op.Kind) {
      case TSurfaceOp::soLine:
        out += "line " + std::to_string(op.Rect.Left) + "," + std::to_string(op.Rect.Top) + " -> " +
               std::to_string(op.Rect.Right) + "," + std::to_string(op.Rect.Bottom) +
               PenText(op.Pen);
        break;
      case TSurfaceOp::soRectangle:
        out += "rect " + RectText(op.Rect) + PenText(op.Pen) + BrushText(op.Brush);
        break;
      case TSurfaceOp::soFillRect:
        out += "fill " + RectText(op.Rect) + BrushText(op.Brush);
        break;
      case TSurfaceOp::soPicture:
        out += "picture " + RectText(op.Rect) + " " + Utf16ToUtf8(op.Text);
        break;
      case TSurfaceOp::soText:
        out += "text " + std::to_string(op.Rect.Left) + "," + std::to_string(op.Rect.Top) + " \"" +
               Utf16ToUtf8(op.Text) + "\" font " + Utf16ToUtf8(op.Font.Name) + " " +
               std::to_string(op.Font.Size) + " cs" + std::to_string(op.Font.Charset) +
               (op.Font.Bold ? " bold" : "") + (op.Font.Italic ? " italic" : "") + " " +
               ColorText(op.Font.Color) + (op.Brush.Style == bsClear ? "" : BrushText(op.Brush));
        break;
    }
    if (op.Clip) out += " clip " + RectText(*op.Clip);
    out += "\n";
  }
  return out;
}

}  // namespace marquill::platform
