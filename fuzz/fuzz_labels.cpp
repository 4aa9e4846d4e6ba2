// Arbitrary UTF-16 text through labels of every face (the seven font names,
// each plain, bold, italic and bold italic) and every alignment (left,
// right, centre, justified) into a saved document, which must pass the
// structural check.
//
// Input: byte 0 the font size, byte 1 the character spacing, byte 2 the
// colour and the label width; the rest is the text, two bytes (little-end
// first) per UTF-16 code unit, lone surrogates and all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "marquill/platform/Stream.h"
#include "marquill/report/PReport.h"

using namespace marquill;
using namespace marquill::report;

namespace {

struct TLayout {
  platform::TForm form;
  TPReport* report = nullptr;
  TPRPage* page = nullptr;
  std::vector<TPRLabel*> labels;

  TLayout() {
    report = &form.Create<TPReport>();
    page = &form.Create<TPRPage>();
    auto& panel = form.Create<TPRLayoutPanel>();
    panel.SetParent(page);
    panel.SetBounds(0, 0, 596, 842);
    int n = 0;
    for (int face = fnFixedWidth; face <= fnPMincyo; ++face) {
      for (int style = 0; style < 4; ++style) {
        for (int align = 0; align < 4; ++align, ++n) {
          auto& label = form.Create<TPRLabel>();
          label.SetParent(&panel);
          label.SetBounds(4 + (n % 4) * 148, 4 + (n / 4) * 29, 140, 20);
          label.SetFontName(static_cast<TPRFontName>(face));
          label.SetFontBold((style & 1) != 0);
          label.SetFontItalic((style & 2) != 0);
          label.SetAlignment(static_cast<platform::TAlignment>(align == 3 ? 0 : align));
          label.SetAlignJustified(align == 3);
          labels.push_back(&label);
        }
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLayout* layout = new TLayout();  // lives for the whole run
  if (size < 3) return 0;
  const float fontSize = 1 + data[0] % 64;
  const float charSpace = static_cast<float>(static_cast<std::int8_t>(data[1])) / 4.0f;
  const platform::TColor color = (data[2] & 0x0F) * 0x111111;
  const int width = 1 + (data[2] >> 4) * 40;
  std::u16string text;
  for (std::size_t i = 3; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  for (TPRLabel* label : layout->labels) {
    label->SetFontSize(fontSize);
    label->SetCharSpace(charSpace);
    label->SetFontColor(color);
    label->SetWidth(width);
    label->SetCaption(text);
  }
  TPReport& report = *layout->report;
  report.BeginDoc();
  try {
    report.Print(*layout->page);
  } catch (const pdf::EPdfInvalidValue&) {
    // A spacing the canvas refuses (justifying a short text across a wide
    // label asks for more than 300 points): refused, as it should be.
  }
  platform::TMemoryStream file;
  report.Doc()->SaveToStream(file);
  report.Abort();
  fuzz::RequireSoundPdf(file.View());
  return 0;
}
