// The canvas's text state and the checks every drawing call makes: ranges
// of the text state, numbers PDF readers take, a document already saved,
// and the modern profile's page font chosen only once text needs one.
#include <cmath>
#include <string>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// --- TPdfCanvasAttribute ----------------------------------------------------

// Each range check is written so that NaN fails it.
void TPdfCanvasAttribute::SetWordSpace(float value) {
  if (!(value >= 0)) throw EPdfInvalidValue("SetWordSpace --invalid word space");
  FWordSpace = value;
}

void TPdfCanvasAttribute::SetCharSpace(float value) {
  if (!(value >= kMinCharSpace && value <= kMaxCharSpace)) {
    throw EPdfInvalidValue("SetCharSpace --invalid char space");
  }
  FCharSpace = value;
}

void TPdfCanvasAttribute::SetFontSize(float value) {
  if (!(value >= 0 && value <= kMaxFontSize)) {
    throw EPdfInvalidValue("SetCharSpace --invalid font size");
  }
  FFontSize = value;
}

void TPdfCanvasAttribute::SetHorizontalScaling(std::uint16_t value) {
  if (value < 10 || value > 300) {
    throw EPdfInvalidValue("SetHorizontalScaling --invalid font size");
  }
  FHorizontalScaling = value;
}

void TPdfCanvasAttribute::SetLeading(float value) {
  if (!(value >= 0 && value <= 300)) throw EPdfInvalidValue("SetLeading --invalid font size");
  FLeading = value;
}

float TPdfCanvasAttribute::TextWidth(std::u16string_view text) const {
  // Every value is stored as a 32-bit float after each step; the steps'
  // products and quotients are formed in extended precision first.
  //
  // A unit's advance with character spacing depends only on its width g and
  // the state, so it is worked out once per distinct g of the text (a text
  // holds few: 500 and 1000 in the fixed faces) and looked up after that;
  // the numbers are the very ones the steps give. The widths come from the
  // font a run of units at a time.
  // The slots in use are marked by bits rather than by clearing the table,
  // which cost more than the few lookups of a short text.
  struct Memo {
    std::int32_t g;
    float cw;
  };
  Memo memo[16];
  std::uint32_t used = 0;
  auto advance = [&](std::int32_t g) {
    const std::uint32_t at = static_cast<std::uint32_t>(g ^ (g >> 4)) & 15u;
    Memo& slot = memo[at];
    if ((used & (1u << at)) != 0 && slot.g == g) return slot.cw;
    float cw = static_cast<float>(static_cast<long double>(g) * FFontSize / 1000.0L);
    if (FHorizontalScaling != 100) {
      cw = static_cast<float>(static_cast<long double>(FHorizontalScaling) * cw / 100.0L);
    }
    if (cw > 0) {
      cw = cw + FCharSpace;
    } else {
      cw = 0;  // a character without width gets no character spacing
    }
    slot = {g, cw};
    used |= 1u << at;
    return cw;
  };
  float total = 0;
  const std::size_t length = text.size();
  constexpr std::size_t kRun = 256;
  std::int32_t widths[kRun];
  for (std::size_t first = 0; first < length; first += kRun) {
    const std::size_t count = std::min(kRun, length - first);
    if (FFont != nullptr) {
      FFont->GetCharWidths(text, first, count, widths);
    } else {
      std::fill_n(widths, count, 0);
    }
    for (std::size_t k = 0; k < count; ++k) {
      float cw = advance(widths[k]);
      const std::size_t i = first + k + 1;  // 1-based position
      if (text[i - 1] == u' ' && FWordSpace > 0 && i != length) cw = cw + FWordSpace;
      total = total + cw;
    }
  }
  total = total - FCharSpace;
  return total;
}

void TPdfCanvas::ResolvePendingFont() const {
  if (FFontPending && FAttr->Font() == nullptr) FAttr->SetFont(&FPdfDoc->GetFont(u"Arial"));
}

void TPdfCanvas::WritePendingFont() {
  if (!FFontPending) return;
  ResolvePendingFont();
  const float size = FAttr->FontSize();
  TPdfFont* const font = FAttr->Font();
  FAttr->SetFont(nullptr);  // so that SetFont writes the line
  FFontPending = false;
  SetFont(font->Name(), size);
}

float TPdfCanvas::TextWidth(std::u16string_view text) const {
  ResolvePendingFont();
  return FAttr->TextWidth(text);
}

TPdfCanvasAttribute& TPdfCanvas::Attribute() const {
  ResolvePendingFont();
  return *FAttr;
}

void TPdfCanvas::CheckWritable(const char* call) const {
  if (FPdfDoc != nullptr && FPdfDoc->Saved()) {
    throw EPdfInvalidOperation(std::string(call) +
                               " --the document was saved; NewDocument begins another one.");
  }
}

void TPdfCanvas::CheckNumbers(const char* call, std::initializer_list<float> values,
                              bool legacy) const {
  for (const float v : values) {
    if (std::fabs(static_cast<double>(v)) <= kMaxPdfNumber) continue;  // false for NaN
    std::string message = std::string(call) + " --the value " +
                          (std::isnan(v) ? std::string("NaN") : std::to_string(v)) +
                          " is not a number PDF readers take (finite, at most 2147483647 in "
                          "magnitude).";
    // The default profile's calls have always written what they were given
    // (its content bytes are kept); the save refuses such a file instead.
    if (legacy && FPdfDoc != nullptr && FPdfDoc->ActiveProfile() == opDefault) {
      FPdfDoc->NoteInvalidNumber(std::move(message));
      return;
    }
    throw EPdfInvalidValue(message);
  }
}

}  // namespace marquill::pdf
