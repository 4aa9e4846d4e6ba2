// The two devices items draw on: the PDF page and a design view's surface.
#include "marquill/report/PRDevice.h"

#include <optional>

#include "PReportInternal.h"

namespace marquill::report {

void TPRPdfDevice::TextLine(TPRLabel& label, const TRect& box, std::u16string_view text,
                            TAlignment alignment, bool clip) {
  label.PrepareCanvas(*FCanvas.PdfCanvas());
  FCanvas.TextRect(box, text, alignment, clip);
}

void TPRSurfaceDevice::TextLine(TPRLabel& label, const TRect& box, std::u16string_view text,
                                TAlignment alignment, bool clip) {
  label.PrepareCanvas(FMetrics);
  FSurface.SetFont(label.Font());
  FSurface.Brush().Style = platform::bsClear;
  const std::optional<TRect> clipBefore = FSurface.ClipRect();
  if (clip) FSurface.SetClipRect(clipBefore ? platform::IntersectRect(*clipBefore, box) : box);
  long double x =
      box.Left + pdf::AlignedTextOffset(box.Width(), FMetrics.TextWidth(text), alignment);
  // A line break at the end is measured, as on the page, but not drawn.
  std::size_t end = text.size();
  if (end >= 2 && text[end - 2] == u'\r' && text[end - 1] == u'\n') end -= 2;
  const std::u16string_view shown = text.substr(0, end);
  for (std::size_t i = 0; i < end;) {
    std::size_t len = 1;
    if (shown[i] >= 0xD800 && shown[i] <= 0xDBFF && i + 1 < end && shown[i + 1] >= 0xDC00 &&
        shown[i + 1] <= 0xDFFF) {
      len = 2;
    }
    FSurface.TextOut(RoundHalfEven(x), box.Top, shown.substr(i, len));
    x += FMetrics.Advance(text, i);
    i += len;
  }
  if (clip) {
    if (clipBefore) {
      FSurface.SetClipRect(*clipBefore);
    } else {
      FSurface.ClearClipRect();
    }
  }
}

}  // namespace marquill::report
