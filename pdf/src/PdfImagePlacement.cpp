// Placing image XObjects on pages: the document registers and names an
// image once, each page that shows it lists it in its "XObject" resources,
// and the canvas draws it with the current transformation matrix.

#include <cmath>
#include <string>

#include "PdfDocImpl.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

namespace {

// Images drawn smaller than the content stream's resolution (hundredths of
// a point) would need a singular matrix, which viewers reject.
constexpr float kSmallestSide = 0.005f;

}  // namespace

TPdfImage& TPdfDoc::AddImage(std::unique_ptr<TPdfImage> image) {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("AddImage --document is null.");
  if (image == nullptr) throw EPdfInvalidValue("AddImage --image is null.");
  TPdfImage& registered = RegisterObject(*FImpl->FXref, std::move(image));
  FImpl->FImages.insert(&registered);
  // Samples already encoded (a filter named) stay as they are.
  const TPdfArray* filter = registered.Dictionary().ArrayByKey(u"Filter");
  if (Compresses() && (filter == nullptr || filter->ItemCount() == 0)) registered.SetDeflate(true);
  registered.Dictionary().PutNameItem(
      u"Name", u"Im" + platform::Utf8ToUtf16(std::to_string(FImpl->FImageCount)));
  ++FImpl->FImageCount;
  return registered;
}

std::u16string TPdfDoc::UseImage(const TPdfImage& image) {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("UseImage --document is null.");
  // The address alone first: an image of a document released since (by
  // NewDocument, ReleaseDocument or its destruction) is freed memory.
  if (!FImpl->FImages.contains(&image)) {
    throw EPdfInvalidOperation("UseImage --image is not added to this document.");
  }
  const std::int32_t number = image.ObjectNumber();
  TPdfName* name = image.Dictionary().NameByKey(u"Name");
  if (image.ObjectKind() != okIndirect || number >= FImpl->FXref->EntryCount() ||
      FImpl->FXref->ObjectByNumber(number) != &image || name == nullptr) {
    throw EPdfInvalidOperation("UseImage --image is not added to this document.");
  }
  TPdfDictionary& page = FImpl->FCanvas->GetPage();
  if (TPdfDictionary* xobjects = PageResource(page, u"XObject")) {
    if (xobjects->ValueByKey(name->Value()) == nullptr) xobjects->PutItem(name->Value(), image);
  }
  // Indexed images need the ImageI procedure set in the viewers that still
  // read procedure sets.
  TPdfDictionary* resources = page.DictionaryByKey(u"Resources");
  TPdfArray* procSet = resources != nullptr ? resources->ArrayByKey(u"ProcSet") : nullptr;
  if (procSet != nullptr && image.Dictionary().ArrayByKey(u"ColorSpace") != nullptr &&
      procSet->FindName(u"ImageI") == nullptr) {
    procSet->Add(std::make_unique<TPdfName>(u"ImageI"));
  }
  // Grey images (placed JPEG files) likewise need ImageB.
  const TPdfName* space = image.Dictionary().NameByKey(u"ColorSpace");
  if (procSet != nullptr && space != nullptr && space->Value() == u"DeviceGray" &&
      procSet->FindName(u"ImageB") == nullptr) {
    procSet->Add(std::make_unique<TPdfName>(u"ImageB"));
  }
  return name->Value();
}

void TPdfCanvas::DrawImage(const TPdfImage& image, const TPdfRect& rect) {
  CheckWritable("DrawImage");
  const float width = rect.Right - rect.Left;
  const float height = rect.Top - rect.Bottom;
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(rect.Left) ||
      !std::isfinite(rect.Bottom)) {
    throw EPdfInvalidValue("DrawImage --invalid rectangle.");
  }
  CheckNumbers("DrawImage", {rect.Left, rect.Top, rect.Right, rect.Bottom, width, height});
  const std::u16string name = FPdfDoc->UseImage(image);
  if (std::fabs(width) < kSmallestSide || std::fabs(height) < kSmallestSide) return;
  if (FIsVirtual || FContents == nullptr) return;
  SaveGraphicsState();
  FLine.clear();
  AppendPdfReal(FLine, width);
  FLine.append(" 0 0 ");
  AppendPdfReal(FLine, height);
  FLine.push_back(' ');
  AppendPdfReal(FLine, rect.Left);
  FLine.push_back(' ');
  AppendPdfReal(FLine, rect.Bottom);
  FLine.append(" cm\n/");
  platform::AppendAnsi(name, FLine);
  FLine.append(" Do\n");
  WriteAscii(FLine);
  RestoreGraphicsState();
}

}  // namespace marquill::pdf
