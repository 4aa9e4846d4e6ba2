// Destinations and the outline tree.
#include <vector>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

namespace {

constexpr std::u16string_view kDestinationTypeNames[] = {u"XYZ",  u"Fit",  u"FitH",  u"FitV",
                                                         u"FitR", u"FitB", u"FitBH", u"FitBV"};

}  // namespace

std::u16string_view DestinationTypeName(TPdfDestinationType value) {
  if (value >= std::size(kDestinationTypeNames)) {
    throw EPdfInvalidValue("internal error. wrong object.");
  }
  return kDestinationTypeNames[value];
}

// --- TPdfDestination --------------------------------------------------------

namespace {

TPdfDictionary* CurrentPageOf(TPdfDoc* doc) {
  if (doc == nullptr || !doc->HasDocument()) {
    throw EPdfInvalidOperation("TPdfDestination --cannot destination object.");
  }
  return &doc->Canvas().GetPage();
}

}  // namespace

TPdfDestination::TPdfDestination(TPdfDoc* doc) : FDoc(doc), FPage(CurrentPageOf(doc)) {}

std::int32_t TPdfDestination::GetElement(int index) const {
  platform::CheckListIndex(index, 4);
  return FValues[index];
}

void TPdfDestination::SetElement(int index, std::int32_t value) {
  platform::CheckListIndex(index, 4);
  FValues[index] = value < 0 ? -1 : value;
}

void TPdfDestination::SetZoom(float value) {
  if (value == FZoom) return;
  if (value < 0) throw EPdfInvalidValue("Zoom property cannot set to under 0.");
  // NaN is no magnification either.
  if (!(value <= 10)) throw EPdfInvalidValue("Zoom property cannot set to over 10.");
  FZoom = value;
}

std::int32_t TPdfDestination::GetPageHeight() const {
  if (TPdfArray* box = FPage->ArrayByKey(u"MediaBox")) {
    if (auto* height = PdfCast<TPdfNumber>(box->ItemAt(3))) return height->Value();
  }
  return FDoc->DefaultPageHeight();
}

std::unique_ptr<TPdfArray> TPdfDestination::GetValue() const {
  auto array = std::make_unique<TPdfArray>(FDoc->ObjectMgr());
  array->Add(*FPage);
  array->Add(std::make_unique<TPdfName>(std::u16string(DestinationTypeName(FType))));
  auto number = [&](int index) { array->Add(std::make_unique<TPdfNumber>(FValues[index])); };
  // In a fitted rectangle an unset coordinate has no number to give; it is
  // written as null in its own place.
  auto numberOrNull = [&](int index) {
    if (FValues[index] < 0) {
      array->Add(std::make_unique<TPdfNull>());
    } else {
      number(index);
    }
  };
  switch (FType) {
    case dtXYZ:
      number(0);
      number(1);
      array->Add(std::make_unique<TPdfReal>(FZoom));
      break;
    case dtFit:
    case dtFitB:
      break;
    case dtFitH:
    case dtFitBH:
      number(1);
      break;
    case dtFitV:
    case dtFitBV:
      number(0);
      break;
    case dtFitR:
      numberOrNull(0);
      numberOrNull(3);
      numberOrNull(2);
      numberOrNull(1);
      break;
  }
  return array;
}

// --- TPdfOutlineEntry -------------------------------------------------------

TPdfOutlineEntry::TPdfOutlineEntry(TPdfDoc& doc) : FDoc(&doc) {
  auto dictionary = std::make_unique<TPdfDictionary>(doc.ObjectMgr());
  AttachData(dictionary.get());
  RegisterObject(*doc.ObjectMgr(), std::move(dictionary));
}

TPdfOutlineEntry& TPdfOutlineEntry::CreateEntry(TPdfOutlineEntry* parent) {
  if (parent == nullptr) throw Exception("CreateEntry --invalid parent.");
  TPdfDoc& doc = *parent->FDoc;
  std::unique_ptr<TPdfOutlineEntry> entry(new TPdfOutlineEntry(doc));
  entry->FParent = parent;
  return doc.AddOwnedObject(std::move(entry));
}

TPdfOutlineEntry& TPdfOutlineEntry::AddChild() {
  TPdfOutlineEntry& e = CreateEntry(this);
  for (TPdfOutlineEntry* p = this; p != nullptr; p = p->FParent) ++p->FCount;
  if (FFirst == nullptr) FFirst = &e;
  if (FLast != nullptr) FLast->FNext = &e;
  e.FPrev = FLast;
  FLast = &e;
  return e;
}

void TPdfOutlineEntry::SaveKeys() {
  FData->PutNumberItem(u"Count", FOpened ? FCount : -FCount);
  FData->PutItem(u"Title", std::make_unique<TPdfText>(FTitle));
  if (FDest != nullptr) FData->PutItem(u"Dest", FDest->GetValue());
  if (FFirst != nullptr) FData->PutItem(u"First", *FFirst->FData);
  if (FLast != nullptr) FData->PutItem(u"Last", *FLast->FData);
  if (FPrev != nullptr) FData->PutItem(u"Prev", *FPrev->FData);
  if (FNext != nullptr) FData->PutItem(u"Next", *FNext->FData);
  // Readers check the tree by it; the default profile keeps the entries as
  // they have always been written.
  if (FParent != nullptr && FDoc->ActiveProfile() == opModern) {
    FData->PutItem(u"Parent", *FParent->FData);
  }
}

void TPdfOutlineEntry::Save() {
  // Depth first, children before later siblings, with a stack of its own:
  // an outline of any length or depth saves in constant call depth.
  // Like every entry, the one Save is called on goes on with its later
  // siblings.
  std::vector<TPdfOutlineEntry*> pending{this};
  while (!pending.empty()) {
    TPdfOutlineEntry* e = pending.back();
    pending.pop_back();
    e->SaveKeys();
    if (e->FNext != nullptr) pending.push_back(e->FNext);
    if (e->FFirst != nullptr) pending.push_back(e->FFirst);
  }
}

// --- TPdfOutlineRoot --------------------------------------------------------

TPdfOutlineRoot::TPdfOutlineRoot(TPdfDoc& doc) : TPdfOutlineEntry(doc) {
  FOpened = true;
  FData->PutNameItem(u"Type", u"Outlines");
}

TPdfOutlineRoot& TPdfOutlineRoot::CreateRoot(TPdfDoc& doc) {
  std::unique_ptr<TPdfOutlineRoot> root(new TPdfOutlineRoot(doc));
  return doc.AddOwnedObject(std::move(root));
}

void TPdfOutlineRoot::SaveKeys() {
  FData->PutNumberItem(u"Count", FCount);
  if (First() != nullptr) FData->PutItem(u"First", *First()->Data());
  if (Last() != nullptr) FData->PutItem(u"Last", *Last()->Data());
}

}  // namespace marquill::pdf
