// Where a report item draws: the PDF page it prints on, or the drawing surface of a design
// view. An item says once what it shows (a label: its caption in its box, aligned) and each
// device puts that on its medium, both measuring with the PDF's metrics and placing the text
// where TPdfCanvas::TextRect places it, so that the design view shows what the page prints.
//
//   TPRPdfDevice printed(canvas);                          // in Print
//   label.Draw(printed, rect);
//   TPRSurfaceDevice shown(surface, label.GetMetrics());   // in Paint
//   label.Draw(shown, label.ClientRect());
#pragma once

#include "marquill/platform/Export.h"

#include <string_view>

#include "marquill/pdf/PdfTextMetrics.h"
#include "marquill/report/PReport.h"

namespace marquill::report {

class MARQUILL_API TPRDevice {
 public:
  virtual ~TPRDevice() = default;
  // One line of `text` in `label`'s font, colour and spacing, the top of its line at the
  // top of `box` (the device's coordinates: the page's when printing, the item's on a
  // surface) and aligned in the box's width; with `clip`, nothing shows outside the box.
  virtual void TextLine(TPRLabel& label, const TRect& box, std::u16string_view text,
                        TAlignment alignment, bool clip) = 0;
};

// The page being printed: the PDF canvas of a report's canvas.
class MARQUILL_API TPRPdfDevice final : public TPRDevice {
 public:
  explicit TPRPdfDevice(TPRCanvas& canvas) : FCanvas(canvas) {}
  void TextLine(TPRLabel& label, const TRect& box, std::u16string_view text, TAlignment alignment,
                bool clip) override;

 private:
  TPRCanvas& FCanvas;
};

// A design view's drawing surface, measured with `metrics` (the item's page's): each
// character at its advance on the page, whatever the screen font makes of it.
class MARQUILL_API TPRSurfaceDevice final : public TPRDevice {
 public:
  TPRSurfaceDevice(platform::TCanvasSurface& surface, pdf::TPdfTextMetrics& metrics)
      : FSurface(surface), FMetrics(metrics) {}
  void TextLine(TPRLabel& label, const TRect& box, std::u16string_view text, TAlignment alignment,
                bool clip) override;

 private:
  platform::TCanvasSurface& FSurface;
  pdf::TPdfTextMetrics& FMetrics;
};

}  // namespace marquill::report
