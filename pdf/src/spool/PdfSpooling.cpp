// Streaming a document: the spool it is given, its pages held while drawn and
// finished when the next is added, and the finished objects written out in
// number order (the save that puts the file together: PdfStreamedSave.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "PdfDocImpl.h"
#include "PdfEncryption.h"
#include "PdfSpool.h"
#include "PdfStreaming.h"

namespace marquill::pdf {

void SetSpool(TPdfDoc& doc, std::unique_ptr<TPdfSpool> spool, std::unique_ptr<TPdfSpool> index) {
  auto& state = TPdfDocAccess::State(doc);
  if (!state.FHasDocument || state.FCanvas->HasPage() || state.FSpool != nullptr) {
    throw EPdfInvalidOperation("SetSpool --only for a new document without pages.");
  }
  if (spool == nullptr) throw EPdfInvalidValue("SetSpool --no spool.");
  state.FSpool = std::move(spool);
  state.FIndexSpool = std::move(index);
  state.FSpoolOut = std::make_unique<TPdfBlockWriter>(*state.FSpool);
  state.FSpoolSizes.clear();
  state.FSpoolEntries = 0;
  state.FPlacedAt = -1;
  state.FKeptRoom.clear();
  state.FHeadObjects = 0;
  state.FSaving = false;
  state.FSpoolSpent = false;
  state.FEntriesAtPage = state.FEntriesAtPageBefore = 0;
  if (state.FSpool->Output() != nullptr)
    state.FSpoolOut->SetBeforeFirstWrite([&state] { TPdfDocAccess::PlaceSpool(*state.FOwner); });
  // The page tree's kids as numbers; "Count" stays after "Kids".
  auto numbers = std::make_unique<TPdfPageNumbers>();
  state.FPageNumbers = numbers.get();
  state.FCurrentPages->PutItem(u"Kids", std::move(numbers));
  state.FCurrentPages->PutNumberItem(u"Count", 0);
}

void TPdfDoc::TImpl::MarkHeld(TPdfDoc& doc, const TPdfObject& object) {
  doc.FImpl->FXref->EntryAt(object.ObjectNumber()).SetHeld(true);
}

void TPdfDoc::TImpl::MarkFinished(TPdfDoc& doc, const TPdfObject& object) {
  TPdfXrefEntry& entry = doc.FImpl->FXref->EntryAt(object.ObjectNumber());
  entry.SetHeld(false);
  entry.SetFinished(true);
}

void TPdfDoc::TImpl::FinishPage(TPdfDoc& doc, TPdfDictionary& page) {
  // The destinations on the page keep its height; nothing reads the page
  // after this.
  for (TPdfDestination* dest : doc.FImpl->FPageDestinations) dest->PageWritten();
  doc.FImpl->FPageDestinations.clear();
  if (TPdfObject* contents = page.ValueByKey(u"Contents")) {
    TImpl::MarkFinished(doc, *contents);
    // Compressed on the compression threads while the next page is laid out.
    if (auto* stream = PdfCast<TPdfStream>(contents)) stream->DeflateAhead();
  }
  TImpl::MarkFinished(doc, page);
}

namespace {
constexpr std::size_t kSpareContentMax = 1 << 20;
}  // namespace

void TPdfDoc::TImpl::WriteFinished(TPdfDoc& doc) {
  const TPdfEncryptor::TScope encrypting(doc.FImpl->FEncryptor.get());
  // In number order, up to the first object still held: the spool holds
  // the finished objects in the order of the file, so that it goes into the
  // file in a few long runs between the objects kept to the end.
  TPdfXref& xref = *doc.FImpl->FXref;
  while (xref.FirstHeld() < xref.EntryCount()) {
    TPdfXrefEntry& entry = xref.EntryAt(xref.FirstHeld());
    if (entry.Held()) break;
    // A page's content still being compressed is written at the next page, or the save.
    if (doc.FImpl->FPage != nullptr && entry.Finished()) {
      const auto* stream = PdfCast<TPdfStream>(entry.Value());
      if (stream != nullptr && stream->DeflatePending()) break;
    }
    ++doc.FImpl->FSpoolEntries;
    if (entry.Finished()) {
      const std::int64_t start = doc.FImpl->FSpoolOut->Position();
      entry.Value()->WriteIndirect(*doc.FImpl->FSpoolOut);
      PutSize(doc.FImpl->FSpoolSizes, doc.FImpl->FSpoolOut->Position() - start + 1);
      // A page's content is kept for the next page; the room of a large
      // stream (an image's) goes back at once.
      if (auto* stream = PdfCast<TPdfStream>(entry.Value())) {
        const std::size_t room = stream->Bytes().Capacity();
        if (room > doc.FImpl->FSpareContent.Capacity() && room <= kSpareContentMax) {
          doc.FImpl->FSpareContent.Swap(stream->Bytes());
        }
      }
      xref.ReleaseFirst(false);
    } else {
      PutSize(doc.FImpl->FSpoolSizes, 0);
      // Entry 0, the free one, has no object.
      if (doc.FImpl->FSpool->Output() != nullptr && entry.Value() != nullptr)
        TImpl::ReserveRoom(doc, *entry.Value());
      xref.ReleaseFirst(true);
    }
    if (doc.FImpl->FIndexSpool != nullptr && doc.FImpl->FSpoolSizes.size() >= kSizesInMemory) {
      doc.FImpl->FIndexSpool->Write(doc.FImpl->FSpoolSizes.data(), doc.FImpl->FSpoolSizes.size());
      doc.FImpl->FSpoolSizes.clear();
    }
  }
}

}  // namespace marquill::pdf
