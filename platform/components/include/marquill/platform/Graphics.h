// The geometry, colours, pens, brushes and fonts of the control library, and
// the drawing surface controls paint themselves on (Controls.h paints them).
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Types.h"

namespace marquill::platform {

class TBitmap;  // Bitmap.h

// ---------------------------------------------------------------------------------------
// Geometry, colours and the small enumerations of the control library.

struct MARQUILL_API TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// An integer rectangle; Right and Bottom lie just outside it.
struct MARQUILL_API TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  bool operator==(const TRect&) const = default;
};

// How far a control published in a layout may lie from its parent's origin, and how large
// it may be: far beyond any page or screen, and small enough that positions added up through
// the deepest nesting a layout may hold (200 levels) never leave the range of int.
inline constexpr int kMaxLayoutCoordinate = 1000000;

// The rectangle at (left, top) of the given size.
inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}
// The common part of two rectangles; an empty rectangle when they do not meet.
MARQUILL_API TRect IntersectRect(const TRect& a, const TRect& b);

// The colours (TColor and its named values) are in marquill/platform/Types.h, their one home.

// The RGB value a colour paints with: system colours come from a fixed light theme (an
// unknown system colour paints black); clNone and clDefault paint white; others as they are.
MARQUILL_API TColor ColorToRGB(TColor color);
// "clBlack", "clWindow", ... for a named colour; empty for any other value.
MARQUILL_API std::string ColorToIdent(TColor color);
// The colour of a name given by ColorToIdent.
MARQUILL_API std::optional<TColor> IdentToColor(std::string_view ident);

enum TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
  psUserStyle,
  psAlternate
};
enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// The value names of the enumerations above, by ordinal, as layout files store them.
MARQUILL_API const std::vector<std::string>& PenStyleNames();
MARQUILL_API const std::vector<std::string>& BrushStyleNames();
MARQUILL_API const std::vector<std::string>& AlignmentNames();
MARQUILL_API const std::vector<std::string>& AlignNames();
MARQUILL_API const std::vector<std::string>& BevelCutNames();

struct MARQUILL_API TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;  // pixels; 0 paints as 1
  bool operator==(const TPen&) const = default;
};

struct MARQUILL_API TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;  // bsClear: shapes are not filled, text has no background
  bool operator==(const TBrush&) const = default;
};

struct MARQUILL_API TFont {
  std::u16string Name = u"Tahoma";
  int Size = 8;  // points
  TFontCharset Charset = DEFAULT_CHARSET;
  bool Bold = false;
  bool Italic = false;
  TColor Color = clWindowText;
  bool operator==(const TFont&) const = default;
};

// A component operation that the component tree does not allow (a name taken twice, a
// component handed to two owners).
class MARQUILL_API EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// An object used as a class it is not of (a control's parent taken for a panel it is not).
class MARQUILL_API EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------------------
// The drawing surface.

// Where controls paint. Coordinates are pixels of the control being painted: the surface
// adds Origin() to reach its device. The pen, brush and font in force when a drawing call
// is made are the ones it uses. An implementation supplies the Device* operations, which
// get device coordinates.
class MARQUILL_API TCanvasSurface {
 public:
  virtual ~TCanvasSurface() = default;

  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  TFont& Font() { return FFont; }
  const TPen& Pen() const { return FPen; }
  const TBrush& Brush() const { return FBrush; }
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& font) { FFont = font; }

  void MoveTo(int x, int y);
  // A line from the pen position to (x, y), which is not painted itself; the pen moves there.
  void LineTo(int x, int y);
  TPoint PenPos() const;
  // The outline of (left, top)-(right - 1, bottom - 1) in the pen, the inside in the brush.
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // Fills `rect` with the brush colour (whatever the brush style).
  void FillRect(const TRect& rect);
  // Text in the font with its top-left corner at (x, y), on a background of the brush colour
  // unless the brush is clear.
  void TextOut(int x, int y, std::u16string_view text);
  int TextWidth(std::u16string_view text);
  int TextHeight(std::u16string_view text);
  // The bitmap scaled to fill `rect`.
  void StretchDraw(const TRect& rect, const TBitmap& bitmap);

  // The device position of the control's (0, 0).
  TPoint Origin() const { return FOrigin; }
  void SetOrigin(TPoint origin) { FOrigin = origin; }
  // Drawing outside the clip rectangle (in the current control's coordinates; it stays
  // where it is on the device when the origin moves) leaves no trace.
  std::optional<TRect> ClipRect() const;
  void SetClipRect(const TRect& rect);
  void ClearClipRect();

 protected:
  // `to` excluded, like LineTo.
  virtual void DeviceLine(TPoint from, TPoint to) = 0;
  virtual void DeviceRectangle(const TRect& rect) = 0;
  virtual void DeviceFillRect(const TRect& rect) = 0;
  virtual void DeviceTextOut(TPoint topLeft, std::u16string_view text) = 0;
  // Width and height of the text in the current font.
  virtual TPoint DeviceTextExtent(std::u16string_view text) = 0;
  // Null: no clipping.
  virtual void DeviceClip(const TRect* rect) = 0;
  // A surface that cannot show pictures draws the picture's frame with its diagonals.
  virtual void DeviceStretchDraw(const TRect& rect, const TBitmap& bitmap);

 private:
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FOrigin;
  TPoint FPenPos;              // device coordinates
  std::optional<TRect> FClip;  // device coordinates
};

}  // namespace marquill::platform
