// Measuring without a document: the fonts are made as a document makes them, in an object
// table of their own that no file ever reads.
#include "marquill/pdf/PdfTextMetrics.h"

#include <string>

#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

TPdfTextMetrics::TPdfTextMetrics() : FObjects(std::make_unique<TPdfXref>()) {
  // A page's text state when it begins.
  FAttr.SetCharSpace(0);
  FAttr.SetWordSpace(0);
  FAttr.SetHorizontalScaling(100);
  FAttr.SetLeading(0);
}

TPdfTextMetrics::~TPdfTextMetrics() = default;

void TPdfTextMetrics::RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                                       unsigned faceIndex) {
  TPdfFontFile::Load(path, faceIndex);  // refuses an unusable file now
  std::erase_if(FFontFiles, [&](const TFontFileEntry& e) { return e.Name == name; });
  FFontFiles.push_back({std::u16string(name), path, faceIndex});
  // The font measured under the name so far is another face: the next use makes it anew.
  // The attribute may point at it, so it is kept until the metrics go.
  for (auto it = FFonts.begin(); it != FFonts.end();) {
    if ((*it)->Name() == name) {
      FRetired.push_back(std::move(*it));
      it = FFonts.erase(it);
    } else {
      ++it;
    }
  }
}

TPdfFont& TPdfTextMetrics::FontNamed(std::u16string_view name) {
  for (const auto& font : FFonts) {
    if (font->Name() == name) return *font;
  }
  std::unique_ptr<TPdfFont> font;
  for (const TFontFileEntry& entry : FFontFiles) {
    if (entry.Name == name) {
      font = std::make_unique<TPdfEmbeddedFont>(*FObjects, std::u16string(name),
                                                TPdfFontFile::Load(entry.Path, entry.FaceIndex),
                                                false, false);
      break;
    }
  }
  if (font == nullptr) {
    if (const TPdfFontClasses::Factory* factory = TPdfFontClasses::Instance().Find(name)) {
      font = (*factory)(*FObjects, std::u16string(name));
    }
  }
  if (font == nullptr || font->Data() == nullptr) {
    // The words a document's canvas uses, so that a caller tells the cases apart alike.
    std::string message = "CreateFont --InvalidFontName:" + platform::Utf16ToUtf8(name);
    message += " (registered font names:";
    const char* separator = " \"";
    for (const std::u16string& known : TPdfFontClasses::Instance().Names()) {
      message += separator;
      message += platform::Utf16ToUtf8(known);
      message += '"';
      separator = ", \"";
    }
    message += ')';
    throw Exception(message);
  }
  FFonts.push_back(std::move(font));
  return *FFonts.back();
}

void TPdfTextMetrics::SetFont(std::u16string_view name, float size) {
  TPdfFont& font = FontNamed(name);
  FAttr.SetFontSize(size);  // refuses a size out of range before anything changes
  FAttr.SetFont(&font);
}

float TPdfTextMetrics::TextWidth(std::u16string_view text) const {
  if (FAttr.Font() == nullptr) throw EPdfInvalidOperation("TextWidth --no font is set.");
  return FAttr.TextWidth(text);
}

long double TPdfTextMetrics::Advance(std::u16string_view text, std::size_t pos) const {
  const TPdfFont* font = FAttr.Font();
  if (font == nullptr) throw EPdfInvalidOperation("Advance --no font is set.");
  if (pos >= text.size()) return 0;
  std::size_t len = 1;
  if (text[pos] >= 0xD800 && text[pos] <= 0xDBFF && pos + 1 < text.size() &&
      text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF) {
    len = 2;
  }
  long double advance = 0;
  for (std::size_t k = pos; k < pos + len; ++k) {
    long double w = static_cast<long double>(font->GetCharWidth(text, static_cast<int>(k) + 1)) *
                    FAttr.FontSize() / 1000;
    if (FAttr.HorizontalScaling() != 100) w = w * FAttr.HorizontalScaling() / 100;
    advance += w;
  }
  advance += FAttr.CharSpace();
  if (text[pos] == u' ') advance += FAttr.WordSpace();
  return advance;
}

}  // namespace marquill::pdf
