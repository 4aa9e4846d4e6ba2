// The slip pages written by libharu from an embedded TrueType font: the
// peer of the modern profile in bench_embedded.
#include "HaruEmbeddedSlips.h"

#include <hpdf.h>

#include <filesystem>
#include <stdexcept>

#include "HaruDrawing.h"
#include "marquill/platform/Text.h"

namespace marquill::bench {

namespace {

// A label in UTF-8, the embedded font's encoding.
void Label(HPDF_Page page, HPDF_Font font, float size, float left, float top, float width,
           int align, const std::u16string& text) {
  HaruLabel(page, font, size, left, top, width, align, platform::Utf16ToUtf8(text));
}

}  // namespace

// Sets up one document and one font, draws the slips in order with a page for each, and saves at
// the end. Positions are the slip layout's panel offsets added to its label offsets, so the pages
// match those of the other writers.
long long WriteHaruEmbeddedSlips(const std::vector<SlipPage>& slips, const std::string& fontFile,
                                 const std::string& path) {
  // Declared before the document and outside the try block, because the handler writes to it
  // through the pointer for as long as the document lives.
  std::string error;
  HPDF_Doc pdf = HPDF_New(HaruOnError, &error);
  if (pdf == nullptr) throw std::runtime_error("HPDF_New failed");
  try {
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    // Past libharu's default cap of 8,191 pages in one page-tree node.
    HPDF_SetPagesConfiguration(pdf, 1000);
    // Registers the UTF-8 encoder. The two lookups by the name "UTF-8" below find nothing without
    // it.
    HPDF_UseUTFEncodings(pdf);
    HPDF_SetCurrentEncoder(pdf, "UTF-8");
    const char* name = HPDF_LoadTTFontFromFile(pdf, fontFile.c_str(), HPDF_TRUE);
    if (name == nullptr) throw std::runtime_error("libharu cannot load " + fontFile + ": " + error);
    HPDF_Font font = HPDF_GetFont(pdf, name, "UTF-8");
    if (font == nullptr) throw std::runtime_error("libharu has no UTF-8 font: " + error);
    // Each column starts one unit before the previous one's width ends, since HaruBox draws the
    // right edge one unit inside. Column 0 runs from 40 to 40 + 111 - 1 = 150, and column 1 starts
    // at 40 + 110 = 150, so neighbours share one line.
    static const float kColLeft[] = {0, 110, 270, 360, 420};
    static const float kColWidth[] = {111, 161, 91, 61, 101};
    static const char16_t* kHeads[] = {u"品番", u"品名", u"単価", u"数量", u"価格"};
    static const float kHeadLeft[] = {19, 155, 277, 367, 427};
    static const float kHeadWidth[] = {70, 70, 70, 47, 86};
    for (const SlipPage& data : slips) {
      HPDF_Page page = HPDF_AddPage(pdf);
      if (page == nullptr) throw std::runtime_error("libharu cannot add a page: " + error);
      HPDF_Page_SetWidth(page, 596);
      HPDF_Page_SetHeight(page, kPageHeight);
      Label(page, font, 14, 50, 91, 290, 0, data.company);
      Label(page, font, 14, 50, 64, 290, 0, data.address);
      Label(page, font, 12, 456, 37, 124, 0, data.date);
      HPDF_Page_SetDash(page, nullptr, 0, 0);
      HPDF_Page_SetRGBStroke(page, 0, 0, 0);
      HPDF_Page_SetLineWidth(page, 1);
      // libharu's y runs upwards: the rule lies 16 + 38 = 54 below the top, which gives 842 - 54 =
      // 788.
      HPDF_Page_MoveTo(page, 450, 788);
      HPDF_Page_LineTo(page, 562, 788);
      HPDF_Page_Stroke(page);
      Label(page, font, 12, 50, 37, 193, 0, data.slipNo);
      for (int c = 0; c < 5; ++c) HaruBox(page, 40 + kColLeft[c], 140, kColWidth[c], 60);
      for (int c = 0; c < 5; ++c) {
        Label(page, font, 12, 40 + kHeadLeft[c], 163, kHeadWidth[c], 2, kHeads[c]);
      }
      for (int r = 0; r < 10; ++r) {
        float top = 199 + 60.0f * r;
        for (int c = 0; c < 5; ++c) HaruBox(page, 40 + kColLeft[c], top, kColWidth[c], 60);
        const SlipRow& row = data.rows[r];
        Label(page, font, 12, 51, top + 24, 93, 0, row.itemNo);
        Label(page, font, 12, 157, top + 24, 147, 0, row.itemName);
        Label(page, font, 12, 317, top + 24, 77, 1, row.price);
        Label(page, font, 12, 407, top + 24, 47, 1, row.count);
        Label(page, font, 12, 467, top + 24, 86, 1, row.amount);
      }
      Label(page, font, 12, 240, 810, 100, 2, data.pageNo);
    }
    HPDF_SaveToFile(pdf, path.c_str());
  } catch (...) {
    HPDF_Free(pdf);
    throw;
  }
  HPDF_Free(pdf);
  // Most calls above ignore their status, so this check is what turns an error in drawing or
  // saving into an exception. It follows HPDF_Free so that the document is released either way.
  if (!error.empty()) throw std::runtime_error("libharu error " + error);
  return static_cast<long long>(std::filesystem::file_size(path));
}

}  // namespace marquill::bench
