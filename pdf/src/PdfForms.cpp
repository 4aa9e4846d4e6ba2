// Form XObjects: a drawing repeated on many pages (the boxes of a slip's
// grid) written once and shown by reference.
#include <algorithm>

#include "PdfDocImpl.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

TPdfXObject* TPdfDoc::FindForm(std::string_view key) const {
  for (const auto& [name, form] : FImpl->FForms) {
    if (name == key) return form;
  }
  return nullptr;
}

TPdfXObject& TPdfDoc::AddForm(std::string_view key, const TPdfRect& bbox) {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("AddForm --document is null.");
  TPdfXObject& form =
      RegisterObject(*FImpl->FXref, std::make_unique<TPdfXObject>(FImpl->FXref.get()));
  TPdfDictionary& d = form.Dictionary();
  d.PutNameItem(u"Type", u"XObject");
  d.PutNameItem(u"Subtype", u"Form");
  auto box = std::make_unique<TPdfArray>(FImpl->FXref.get());
  for (float v : {bbox.Left, bbox.Bottom, bbox.Right, bbox.Top}) {
    box->Add(std::make_unique<TPdfReal>(v));
  }
  d.PutItem(u"BBox", std::move(box));
  d.PutItem(u"Resources", std::make_unique<TPdfDictionary>(FImpl->FXref.get()));
  d.PutNameItem(u"Name", u"Fm" + platform::AsciiToUtf16(std::to_string(FImpl->FForms.size())));
  form.SetDeflate(Compresses());
  FImpl->FForms.emplace_back(std::string(key), &form);
  return form;
}

void TPdfCanvas::DrawForm(std::string_view key, const TPdfRect& bbox, float x, float y,
                          const std::function<void()>& draw) {
  CheckWritable("DrawForm");
  CheckNumbers("DrawForm", {bbox.Left, bbox.Top, bbox.Right, bbox.Bottom, x, y});
  if (FIsVirtual || FContents == nullptr) return;
  TPdfXObject* form = FPdfDoc->FindForm(key);
  if (form == nullptr) {
    form = &FPdfDoc->AddForm(key, bbox);
    // The form's content is written through this canvas; it starts from
    // whatever state it is shown in, so nothing in it is left out as known.
    TPdfStream* const page = FContents;
    const bool track = FTrackState;
    FContents = form;
    FTrackState = false;
    try {
      draw();
    } catch (...) {
      FContents = page;
      FTrackState = track;
      throw;
    }
    FContents = page;
    FTrackState = track;
  }
  const std::string* name = nullptr;
  for (const auto& [shown, written] : FPageForms) {
    if (shown == form) {
      name = &written;
      break;
    }
  }
  if (name == nullptr) {
    // Its first showing on this page puts it into the page's resources.
    const std::u16string& key16 = form->Dictionary().NameByKey(u"Name")->Value();
    if (TPdfDictionary* xobjects = TPdfDoc::PageResource(GetPage(), u"XObject")) {
      if (xobjects->ValueByKey(key16) == nullptr) xobjects->PutItem(key16, *form);
    }
    std::string written;
    platform::AppendAnsi(key16, written);
    FPageForms.emplace_back(form, std::move(written));
    name = &FPageForms.back().second;
  }
  SaveGraphicsState();
  FLine.assign("1 0 0 1 ");
  AppendPdfReal(FLine, x);
  FLine.push_back(' ');
  AppendPdfReal(FLine, y);
  FLine.append(" cm\n/");
  FLine.append(*name);
  FLine.append(" Do\n");
  WriteAscii(FLine);
  RestoreGraphicsState();
}

}  // namespace marquill::pdf
