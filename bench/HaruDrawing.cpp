// Drawing a slip page's labels and boxes with libharu, for both of the benchmarks' writers.
#include "HaruDrawing.h"

#include <string>

namespace marquill::bench {

void HaruOnError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
  auto* first = static_cast<std::string*>(user);
  if (first->empty()) first->assign(std::to_string(error) + "/" + std::to_string(detail));
}

void HaruLabel(HPDF_Page page, HPDF_Font font, float size, float left, float top, float width,
               int align, const std::string& text) {
  if (text.empty()) return;
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  HPDF_Page_BeginText(page);  // libharu selects fonts only inside a text object
  HPDF_Page_SetFontAndSize(page, font, size);
  float x = left;
  if (align != 0) {
    float w = HPDF_Page_TextWidth(page, text.c_str());
    x = align == 1 ? left + width - static_cast<float>(static_cast<int>(w + 0.5f))
                   : left + static_cast<float>(static_cast<int>((width - w) / 2 + 0.5f));
  }
  HPDF_Page_MoveTextPos(page, x, kPageHeight - top - 0.85f * size);
  HPDF_Page_ShowText(page, text.c_str());
  HPDF_Page_EndText(page);
}

void HaruBox(HPDF_Page page, float left, float top, float width, float height) {
  float x1 = left, y1 = kPageHeight - top, x2 = left + width - 1,
        y2 = kPageHeight - top - height + 1;
  // libharu refuses state changes inside a path, so they come first.
  HPDF_Page_SetDash(page, nullptr, 0, 0);
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
  HPDF_Page_SetLineWidth(page, 0);
  HPDF_Page_MoveTo(page, x1, y1);
  HPDF_Page_LineTo(page, x2, y1);
  HPDF_Page_LineTo(page, x2, y2);
  HPDF_Page_LineTo(page, x1, y2);
  HPDF_Page_ClosePathStroke(page);
}

}  // namespace marquill::bench
