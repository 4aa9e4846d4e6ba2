// The slip pages written with libharu, the peer the report layer is measured against.
#include "HaruSlips.h"

#include <hpdf.h>
#include <iconv.h>

#include <filesystem>
#include <stdexcept>

#include "HaruDrawing.h"
#include "SlipData.h"
#include "marquill/platform/Text.h"

namespace marquill::bench {

namespace {

// libharu's 90ms-RKSJ-H encoding takes Shift_JIS (code page 932) bytes.
class Sjis {
 public:
  Sjis() : cd_(iconv_open("CP932", "UTF-8")) {}
  ~Sjis() { iconv_close(cd_); }
  // Returns the text as CP932 bytes, going through UTF-8 because that is the input side of the
  // descriptor.
  std::string operator()(const std::u16string& text) {
    std::string in = platform::Utf16ToUtf8(text);
    // More room than the result needs: a kanji takes three bytes in UTF-8 and two in CP932. For 品番
    // the buffer has 6 * 2 + 4 = 16 bytes, 4 are written, `ol` falls to 12, and the resize below
    // leaves 4.
    std::string out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    // Puts the descriptor back into its initial state, since it is reused for one text after
    // another.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    iconv(cd_, &ip, &il, &op, &ol);
    out.resize(out.size() - ol);
    return out;
  }

 private:
  // Opened once and closed by the destructor; a single object serves a whole run and is not
  // copied.
  iconv_t cd_;
};

}  // namespace

// Generates all pages in memory before any is written. A caller that wants to time the writing
// alone makes the pages itself and calls the overload.
long long WriteHaruSlips(int pages, const std::string& path) {
  std::vector<SlipPage> data;
  data.reserve(static_cast<std::size_t>(pages));
  for (int n = 0; n < pages; ++n) data.push_back(MakeSlipPage(n));
  return WriteHaruSlips(data, path);
}

long long WriteHaruSlips(const std::vector<SlipPage>& slips, const std::string& path) {
  const int pages = static_cast<int>(slips.size());
  std::string error;
  HPDF_Doc pdf = HPDF_New(HaruOnError, &error);
  if (pdf == nullptr) throw std::runtime_error("HPDF_New failed");
  Sjis sjis;
  try {
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    // With one flat page tree libharu's array limit stops it long before
    // 100,000 pages ("cannot add a page: 4097"); nodes of 1,000 pages go on.
    HPDF_SetPagesConfiguration(pdf, 1000);
    // The Japanese encodings and fonts have to be registered before HPDF_GetFont can find them by
    // name. The font is used by its name and built-in widths, so no font file is read.
    HPDF_UseJPEncodings(pdf);
    HPDF_UseJPFonts(pdf);
    HPDF_Font font = HPDF_GetFont(pdf, "MS-Gothic", "90ms-RKSJ-H");
    if (font == nullptr) throw std::runtime_error("libharu has no MS-Gothic font: " + error);
    static const float kColLeft[] = {0, 110, 270, 360, 420};
    static const float kColWidth[] = {111, 161, 91, 61, 101};
    static const char16_t* kHeads[] = {u"品番", u"品名", u"単価", u"数量", u"価格"};
    static const float kHeadLeft[] = {19, 155, 277, 367, 427};
    static const float kHeadWidth[] = {70, 70, 70, 47, 86};
    // The headings are the same on every page, so they are converted once here, while the slip's
    // own texts are converted as they are drawn.
    std::string heads[5];
    for (int i = 0; i < 5; ++i) heads[i] = sjis(kHeads[i]);
    for (int n = 0; n < pages; ++n) {
      const SlipPage& data = slips[static_cast<std::size_t>(n)];
      HPDF_Page page = HPDF_AddPage(pdf);
      if (page == nullptr) throw std::runtime_error("libharu cannot add a page: " + error);
      HPDF_Page_SetWidth(page, 596);
      HPDF_Page_SetHeight(page, kPageHeight);
      // Header panel at (40, 16).
      HaruLabel(page, font, 14, 50, 91, 290, 0, sjis(data.company));
      HaruLabel(page, font, 14, 50, 64, 290, 0, sjis(data.address));
      HaruLabel(page, font, 12, 456, 37, 124, 0, sjis(data.date));
      HPDF_Page_SetDash(page, nullptr, 0, 0);
      HPDF_Page_SetRGBStroke(page, 0, 0, 0);
      HPDF_Page_SetLineWidth(page, 1);
      HPDF_Page_MoveTo(page, 450, 788);
      HPDF_Page_LineTo(page, 562, 788);
      HPDF_Page_Stroke(page);
      HaruLabel(page, font, 12, 50, 37, 193, 0, sjis(data.slipNo));
      for (int c = 0; c < 5; ++c) HaruBox(page, 40 + kColLeft[c], 140, kColWidth[c], 60);
      // Centred by measured width: 品番 at size 12 is 24 wide, so it starts (70 - 24) / 2 = 23 into
      // its field, at 40 + 19 + 23 = 82.
      for (int c = 0; c < 5; ++c)
        HaruLabel(page, font, 12, 40 + kHeadLeft[c], 163, kHeadWidth[c], 2, heads[c]);
      // Ten rows of the grid at (40, 199).
      for (int r = 0; r < 10; ++r) {
        // The heading boxes end at 140 + 60 - 1 = 199, exactly where row 0 begins. Row 9 starts at
        // 199 + 540 = 739, and its lower edge is at 798, above the page number at 810.
        float top = 199 + 60.0f * r;
        for (int c = 0; c < 5; ++c) HaruBox(page, 40 + kColLeft[c], top, kColWidth[c], 60);
        const SlipRow& row = data.rows[r];
        HaruLabel(page, font, 12, 51, top + 24, 93, 0, sjis(row.itemNo));
        HaruLabel(page, font, 12, 157, top + 24, 147, 0, sjis(row.itemName));
        HaruLabel(page, font, 12, 317, top + 24, 77, 1, sjis(row.price));
        HaruLabel(page, font, 12, 407, top + 24, 47, 1, sjis(row.count));
        HaruLabel(page, font, 12, 467, top + 24, 86, 1, sjis(row.amount));
      }
      HaruLabel(page, font, 12, 240, 810, 100, 2, sjis(data.pageNo));
    }
    HPDF_SaveToFile(pdf, path.c_str());
  } catch (...) {
    HPDF_Free(pdf);
    throw;
  }
  HPDF_Free(pdf);
  // The handler keeps only the first error and cannot throw through C code, so it is raised here,
  // after the document is freed.
  if (!error.empty()) throw std::runtime_error("libharu error " + error);
  return static_cast<long long>(std::filesystem::file_size(path));
}

}  // namespace marquill::bench
