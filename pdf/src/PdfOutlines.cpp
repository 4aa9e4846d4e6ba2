// Destinations and the outline tree.
#include <algorithm>
#include <vector>

#include "PdfDocImpl.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"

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

TPdfDestination::TPdfDestination(TPdfDoc* doc)
    : FDoc(doc), FPage(CurrentPageOf(doc)), FPageNumber(FPage->ObjectNumber()) {
  if (doc->IsStreaming()) doc->FImpl->FPageDestinations.push_back(this);
}

TPdfDestination::~TPdfDestination() {
  if (FPage != nullptr) std::erase(FDoc->FImpl->FPageDestinations, this);
}

TPdfDictionary& TPdfDestination::Page() const {
  if (FPage == nullptr) throw EPdfInvalidOperation("Page --the page has been written.");
  return *FPage;
}

void TPdfDestination::PageWritten() {
  FWrittenPageHeight = GetPageHeight();
  FPage = nullptr;
}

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
  if (FPage == nullptr) return FWrittenPageHeight;
  if (TPdfArray* box = FPage->ArrayByKey(u"MediaBox")) {
    if (auto* height = PdfCast<TPdfNumber>(box->ItemAt(3))) return height->Value();
  }
  return FDoc->DefaultPageHeight();
}

std::unique_ptr<TPdfArray> TPdfDestination::GetValue() const {
  auto array = std::make_unique<TPdfArray>(FDoc->ObjectMgr());
  array->Add(TPdfVirtualObject::CreateVirtual(FPageNumber));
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
  if (doc.IsStreaming()) TPdfDoc::TImpl::MarkHeld(doc, *FData);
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
  if (FFirst == nullptr && FFirstNumber == 0) FFirst = &e;
  TPdfOutlineEntry* previous = FLast;
  if (previous != nullptr) previous->FNext = &e;
  e.FPrev = previous;
  FLast = &e;
  // A streaming document writes an entry once a later sibling follows it.
  if (previous != nullptr && FDoc->IsStreaming()) previous->CloseSubtree();
  return e;
}

void TPdfOutlineEntry::SetTitle(std::string_view utf8) {
  FTitle = platform::Utf8ToUtf16(utf8);
}

void TPdfOutlineEntry::SetDest(TPdfDestination* value) {
  // Checked by address before anything is read: a destination of a released
  // document is freed memory.
  if (value != nullptr && !FDoc->OwnsDestination(value)) {
    throw EPdfInvalidOperation(
        "SetDest --the destination is not one of this entry's document (made by another "
        "document, or by this one before it was renewed); use CreateDestination of this "
        "document.");
  }
  // A streaming document frees a destination when its last user is written.
  if (value != nullptr) ++value->FUsers;
  if (FDest != nullptr) --FDest->FUsers;
  FDest = value;
}

void TPdfOutlineEntry::PutLink(TPdfDictionary& data, std::u16string_view key,
                               const TPdfOutlineEntry* entry, std::int32_t number) {
  if (entry != nullptr) {
    data.PutItem(key, *entry->FData);
  } else if (number != 0) {
    data.PutItem(key, TPdfVirtualObject::CreateVirtual(number));
  }
}

void TPdfOutlineEntry::SaveKeys() {
  FData->PutNumberItem(u"Count", FOpened ? FCount : -FCount);
  FData->PutItem(u"Title", std::make_unique<TPdfText>(FTitle));
  if (FDest != nullptr) FData->PutItem(u"Dest", FDest->GetValue());
  PutLink(*FData, u"First", FFirst, FFirstNumber);
  PutLink(*FData, u"Last", FLast, FLastNumber);
  PutLink(*FData, u"Prev", FPrev, FPrevNumber);
  if (FNext != nullptr) FData->PutItem(u"Next", *FNext->FData);
  // Readers check the tree by it; the default profile keeps the entries as
  // they have always been written.
  if (FParent != nullptr && FDoc->ActiveProfile() == opModern) {
    FData->PutItem(u"Parent", *FParent->FData);
  }
}

void TPdfOutlineEntry::Close() {
  if (FLast != nullptr) FLast->CloseSubtree();
  SaveKeys();
}

void TPdfOutlineEntry::CloseSubtree() {
  // The entry and its last child, that one's last child and so on are the
  // ones still open below it (every earlier child was closed by its next
  // sibling); the deepest first, so that each parent links to numbers.
  std::vector<TPdfOutlineEntry*> open;
  for (TPdfOutlineEntry* e = this; e != nullptr; e = e->FLast) open.push_back(e);
  TPdfDoc& doc = *FDoc;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    TPdfOutlineEntry& e = **it;
    e.SaveKeys();
    TPdfDoc::TImpl::MarkFinished(doc, *e.FData);
    const std::int32_t number = e.FData->ObjectNumber();
    if (TPdfOutlineEntry* parent = e.FParent) {
      if (parent->FFirst == &e) {
        parent->FFirst = nullptr;
        parent->FFirstNumber = number;
      }
      if (parent->FLast == &e) {
        parent->FLast = nullptr;
        parent->FLastNumber = number;
      }
    }
    if (e.FNext != nullptr) {
      e.FNext->FPrev = nullptr;
      e.FNext->FPrevNumber = number;
    }
    if (e.FDest != nullptr && --e.FDest->FUsers == 0) doc.ReleaseOwnedObject(e.FDest);
    doc.ReleaseOwnedObject(&e);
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
  PutLink(*FData, u"First", First(), FirstNumber());
  PutLink(*FData, u"Last", Last(), FLastNumber);
}

}  // namespace marquill::pdf
