// TPRPageNumber: a label that prints "N / M" (or any format of the two) for its page.
#include <string>

#include "PReportInternal.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReportItems.h"

namespace marquill::report {

TPRPageNumber::TPRPageNumber() {
  SetAlignment(platform::taCenter);
}

void TPRPageNumber::SetFormat(std::u16string value) {
  if (value == FFormat) return;
  FFormat = std::move(value);
  Invalidate();
}

// The value is checked before it is stored, so a refused scope leaves the old one in place.
void TPRPageNumber::SetScope(TPRPageNumberScope value) {
  if (value != psDocument && value != psGroup) {
    throw platform::Exception("TPRPageNumber: unknown scope " + std::to_string(value));
  }
  FScope = value;
}

// With the format "{N} / {M}", page 3 of 12 gives "3 / 12", and a count of 0 gives "3 / ?". Adding
// 2 to i, with the loop's own step, skips the three characters of a mark. An unfinished mark at
// the end matches neither and is copied as it is.
std::u16string TPRPageNumber::TextFor(std::int32_t number, std::int32_t count) const {
  const std::u16string n = platform::Utf8ToUtf16(std::to_string(number));
  const std::u16string m = count > 0 ? platform::Utf8ToUtf16(std::to_string(count)) : u"?";
  std::u16string text;
  for (std::size_t i = 0; i < FFormat.size(); ++i) {
    if (FFormat.compare(i, 3, u"{N}") == 0) {
      text += n;
      i += 2;
    } else if (FFormat.compare(i, 3, u"{M}") == 0) {
      text += m;
      i += 2;
    } else {
      text.push_back(FFormat[i]);
    }
  }
  return text;
}

void TPRPageNumber::Print(TPRCanvas& canvas, TRect rect) {
  // Number and count are taken from the same scope, so a group's page is never set against the
  // pages of the whole document.
  const bool group = FScope == psGroup;
  const std::u16string text = TextFor(group ? canvas.GroupPage() : canvas.DocumentPage(),
                                      group ? canvas.GroupPages() : canvas.DocumentPages());
  if (text.empty()) return;
  PrepareCanvas(*canvas.PdfCanvas());
  canvas.TextRect(rect, text, Alignment(), false);
  PrintLink(canvas, rect);
}

}  // namespace marquill::report
