// What both libharu writers of the benchmarks draw a slip page with, as the report layer
// prints it: labels and boxes in report units (y down) on an A4 page, and libharu's error
// handler.
#pragma once

#include <hpdf.h>

#include <string>

namespace marquill::bench {

// A4 portrait, the slip layout's page height in points.
inline constexpr float kPageHeight = 842;

// libharu is C: its error handler must not throw through it, so the first error is kept in
// the std::string `user` points at and reported after the run.
void HaruOnError(HPDF_STATUS error, HPDF_STATUS detail, void* user);

// A label: baseline 0.85 x size below the top, right (align 1) and centre (2) alignment
// measured with libharu; `text` is in the font's own encoding.
void HaruLabel(HPDF_Page page, HPDF_Font font, float size, float left, float top, float width,
               int align, const std::string& text);

// A box's outline, one unit inside on the right and bottom as the report layer draws it.
void HaruBox(HPDF_Page page, float left, float top, float width, float height);

}  // namespace marquill::bench
