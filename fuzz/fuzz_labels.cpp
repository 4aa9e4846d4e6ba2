// Arbitrary UTF-16 texts through labels of every font, style and alignment
// into a saved document, which must be a sound file.
//
// Input: byte 0 picks the font name and style, byte 1 the alignment (with
// justification), byte 2 the font size, byte 3 the label width; the rest is
// the caption as little-endian UTF-16 code units.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Stream.h"
#include "report/PReport.h"
#include "support/PdfStructure.h"

using namespace marquill;

namespace {

struct Layout {
  platform::TForm form;
  report::TPReport& driver = form.Create<report::TPReport>();
  report::TPRPage& page = form.Create<report::TPRPage>();
  report::TPRLayoutPanel& panel = form.Create<report::TPRLayoutPanel>();
  report::TPRLabel& label = form.Create<report::TPRLabel>();
  report::TPRLabel& second = form.Create<report::TPRLabel>();
  Layout() {
    panel.SetParent(&page);
    panel.SetBounds(20, 20, 556, 800);
    label.SetParent(&panel);
    second.SetParent(&panel);
    second.SetBounds(10, 400, 300, 20);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Layout layout;
  if (size < 4) return 0;
  const int style = data[0] % 28;
  layout.label.SetFontName(static_cast<report::TPRFontName>(style / 4));
  layout.label.SetFontBold((style & 1) != 0);
  layout.label.SetFontItalic((style & 2) != 0);
  layout.label.SetAlignment(static_cast<platform::TAlignment>(data[1] % 3));
  layout.label.SetAlignJustified((data[1] & 4) != 0);
  layout.label.SetFontSize(1 + data[2] % 72);
  layout.label.SetBounds(10, 10 + data[2] % 700, 1 + data[3] * 2, 20);
  std::u16string caption;
  for (std::size_t i = 4; i + 1 < size; i += 2) {
    caption.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  layout.label.SetCaption(caption);
  // A second label in another face shares the page, so font switches happen too.
  layout.second.SetFontName(static_cast<report::TPRFontName>((style / 4 + 3) % 7));
  layout.second.SetCaption(caption.substr(0, caption.size() / 2));

  platform::TMemoryStream file;
  try {
    layout.driver.BeginDoc();
    layout.driver.Print(layout.page);
    layout.driver.Print(layout.page);
    layout.driver.Doc()->SaveToStream(file);
  } catch (const platform::Exception&) {
    // A refusal with a message (a spacing out of range) is a valid answer.
    layout.driver.Abort();
    return 0;
  }
  layout.driver.Abort();
  for (const std::string& problem : test::CheckPdfStructure(file.View())) {
    std::fprintf(stderr, "unsound file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
