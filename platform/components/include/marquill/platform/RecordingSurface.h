// A drawing surface that records what is drawn instead of drawing it: paint code can be
// checked call by call without a screen.
//
//   TRecordingSurface surface;
//   PaintControl(page, surface);
//   for (const TSurfaceOp& op : surface.Ops()) ...      // device coordinates, state in force
//   std::cout << surface.Dump();                         // one line per operation
//
// Text is measured with a fixed model so results never depend on installed fonts: the font
// size in pixels is Size x 96 / 72 rounded; a code unit below U+0100 or a half-width katakana
// is half that wide (rounded up), any other code unit (a surrogate pair counting once) as wide
// as the pixel size; a text is one pixel size high.
#pragma once

#include "marquill/platform/Export.h"

#include <optional>
#include <string>
#include <vector>

#include "marquill/platform/Controls.h"

namespace marquill::platform {

struct MARQUILL_API TSurfaceOp {
  enum TKind : std::uint8_t { soLine, soRectangle, soFillRect, soText, soPicture };
  TKind Kind = soLine;
  // Line: Left, Top = the start, Right, Bottom = the end (not painted). Text: the area the
  // text covers. Picture: the rectangle, and the picture's size as Text ("16x8"). Others:
  // the rectangle.
  TRect Rect;
  std::u16string Text;
  TPen Pen;
  TBrush Brush;
  TFont Font;
  std::optional<TRect> Clip;  // device coordinates; none when unclipped
};

class MARQUILL_API TRecordingSurface : public TCanvasSurface {
 public:
  const std::vector<TSurfaceOp>& Ops() const { return FOps; }
  void Clear() { FOps.clear(); }
  // "line 0,0 -> 10,0 pen clSilver psDot 1", "rect 0,0,10,10 pen ... brush clWhite bsSolid",
  // "fill ...", "text 4,4 \"Page\" font Tahoma 8 cs1 bold italic clBlack", clip appended as
  // " clip l,t,r,b".
  std::string Dump() const;

 protected:
  void DeviceLine(TPoint from, TPoint to) override;
  void DeviceRectangle(const TRect& rect) override;
  void DeviceFillRect(const TRect& rect) override;
  void DeviceTextOut(TPoint topLeft, std::u16string_view text) override;
  TPoint DeviceTextExtent(std::u16string_view text) override;
  void DeviceClip(const TRect* rect) override;
  void DeviceStretchDraw(const TRect& rect, const TBitmap& bitmap) override;

 private:
  TSurfaceOp Op(TSurfaceOp::TKind kind, const TRect& rect) const;
  std::vector<TSurfaceOp> FOps;
  std::optional<TRect> FClip;
};

}  // namespace marquill::platform
