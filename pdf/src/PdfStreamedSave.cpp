// The save of a streaming document (SetSpool, spool/PdfSpool.h): the file put
// together from the objects kept to the end and the spooled ones. A spool
// that writes into the output file itself has the pages in their place
// already, and the save writes only the skeleton around them.
#include <algorithm>
#include <string>
#include <vector>

#include "PdfDocImpl.h"
#include "PdfEncryption.h"
#include "PdfStreaming.h"

namespace marquill::pdf {

namespace {

std::int64_t WrittenSize(const TPdfObject& object, bool indirect) {
  TCountingStream count;
  if (indirect) {
    object.WriteIndirect(count);
  } else {
    object.WriteTo(count);
  }
  return count.Size();
}

// The bytes an entry `key value` takes in a dictionary, whose entries are
// written one after the other between "<<" and ">>".
std::int64_t EntryBytes(TPdfObjectMgr* objects, std::u16string_view key,
                        std::unique_ptr<TPdfObject> value) {
  TPdfDictionary scratch(objects);
  const std::int64_t empty = WrittenSize(scratch, false);
  scratch.PutItem(key, std::move(value));
  return WrittenSize(scratch, false) - empty;
}

std::int32_t NumberOf(const TPdfOutlineEntry* entry, std::int32_t number) {
  return entry != nullptr ? entry->Data()->ObjectNumber() : number;
}

// A run of spooled objects: where its bytes are in the file and where they
// belong.
struct TRun {
  std::int64_t from;
  std::int64_t to;
  std::int64_t length;
};

// Moves a run within `file` as memmove would: to the left from its front,
// to the right from its back, so that no byte is overwritten before it is
// read.
void MoveRun(TStream& file, const TRun& run, std::vector<char>& buffer) {
  const auto piece = static_cast<std::int64_t>(buffer.size());
  for (std::int64_t done = 0; done < run.length;) {
    const std::int64_t n = std::min(piece, run.length - done);
    const std::int64_t at = run.to < run.from ? done : run.length - done - n;
    file.SetPosition(run.from + at);
    if (file.Read(buffer.data(), static_cast<std::size_t>(n)) != static_cast<std::size_t>(n)) {
      throw EPdfInvalidOperation("SaveToStream --the spooled pages cannot be read back.");
    }
    file.SetPosition(run.to + at);
    file.Write(buffer.data(), static_cast<std::size_t>(n));
    done += n;
  }
}

}  // namespace

void TPdfDoc::TImpl::WriteFileHeader(TPdfDoc& doc, TStream& out) {
  if (doc.FImpl->FActiveProfile == opModern) {
    TImpl::WriteModernFileParts(doc, out, true);
  } else if (doc.FImpl->FVersionNeeded > 12) {
    // As long as the default header, so that the room reckoned before the
    // pages holds either way.
    const char line[] = {'%', 'P',
                         'D', 'F',
                         '-', static_cast<char>('0' + doc.FImpl->FVersionNeeded / 10),
                         '.', static_cast<char>('0' + doc.FImpl->FVersionNeeded % 10),
                         ' ', '\r',
                         '\n'};
    out.Write(line, sizeof line);
  } else {
    doc.FImpl->FHeader->WriteTo(out);
  }
}

std::int64_t TPdfDoc::TImpl::HeadRoom(TPdfDoc& doc) {
  // What is written before the first spooled object: the header and the
  // skeleton objects numbered before it.
  TCountingStream header;
  TImpl::WriteFileHeader(doc, header);
  std::int64_t room = header.Size();
  const auto& kept = doc.FImpl->FXref->KeptObjects();
  for (std::size_t i = 0; i < doc.FImpl->FHeadObjects && i < kept.size(); ++i) {
    room += WrittenSize(*kept[i], true);
  }
  if (doc.FImpl->FSaving) return room;  // the skeleton is complete

  // What the pages still to come and the save will add to the skeleton,
  // reckoned as the save makes it: more kids and a larger count in the page
  // tree, the outline root's count and links, the open action and the
  // modification date.
  TPdfXref& xref = *doc.FImpl->FXref;
  const std::int64_t pages = doc.FImpl->FPageNumbers->Count();
  const std::int64_t expected = std::max<std::int64_t>(doc.FImpl->FExpectedPages, pages);
  room += doc.FImpl->FPageNumbers->GrowthBytes(expected - pages);
  room += DigitCount(expected) - DigitCount(pages);
  if (doc.FImpl->FOutlineRoot != nullptr) {
    // The entries of a page come after it is added: those of the last page
    // are the count of one page, and the current page's are still to come.
    const std::int64_t now = doc.FImpl->FOutlineRoot->Count();
    const std::int64_t perPage = now - doc.FImpl->FEntriesAtPageBefore;
    const std::int64_t more = perPage * (expected - pages + 1);
    const std::int32_t first =
        NumberOf(doc.FImpl->FOutlineRoot->First(), doc.FImpl->FOutlineRoot->FirstNumber());
    std::int64_t last =
        NumberOf(doc.FImpl->FOutlineRoot->Last(), doc.FImpl->FOutlineRoot->LastNumber());
    // A top-level entry per page is numbered on at the pages' step.
    if (perPage == 1) last += (expected - pages + 1) * doc.FImpl->FPageNumbers->Step();
    room += EntryBytes(&xref, u"Count",
                       std::make_unique<TPdfNumber>(static_cast<std::int32_t>(now + more)));
    if (first != 0) {
      room += EntryBytes(&xref, u"First", TPdfVirtualObject::CreateVirtual(first));
    }
    if (last != 0) {
      room += EntryBytes(&xref, u"Last",
                         TPdfVirtualObject::CreateVirtual(static_cast<std::int32_t>(last)));
    }
  }
  if (doc.FImpl->FRoot->OpenAction() != nullptr &&
      doc.FImpl->FRoot->Data()->ValueByKey(u"OpenAction") == nullptr) {
    room += EntryBytes(&xref, u"OpenAction", doc.FImpl->FRoot->OpenAction()->GetValue());
  }
  const TPdfDictionary& info = *doc.FImpl->FInfo->Data();
  if (info.ValueByKey(u"ModDate") == nullptr) {
    // Written as the creation date is.
    if (const TPdfText* created = info.TextByKey(u"CreationDate")) {
      room += EntryBytes(&xref, u"ModDate", std::make_unique<TPdfText>(created->Value()));
    }
  }
  return room;
}

void TPdfDoc::TImpl::PlaceSpool(TPdfDoc& doc) {
  doc.FImpl->FPlacedAt = TImpl::HeadRoom(doc);
  doc.FImpl->FSpool->Place(doc.FImpl->FPlacedAt);
}

void TPdfDoc::TImpl::ReserveRoom(TPdfDoc& doc, const TPdfObject& kept) {
  // Nothing spooled yet: one of the skeleton's objects before the pages.
  if (doc.FImpl->FSpoolOut->Position() == 0) {
    doc.FImpl->FKeptRoom.push_back(0);
    ++doc.FImpl->FHeadObjects;
    return;
  }
  // An object kept to the end between spooled ones (a font) gets room of
  // its size now, filled at the save when it is still that size.
  static constexpr char kZeros[512] = {};
  const std::int64_t room = WrittenSize(kept, true);
  for (std::int64_t left = room; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof kZeros));
    doc.FImpl->FSpoolOut->Write(kZeros, n);
    left -= static_cast<std::int64_t>(n);
  }
  doc.FImpl->FKeptRoom.push_back(room);
}

void TPdfDoc::TImpl::SaveStreamed(TPdfDoc& doc, TStream& stream) {
  if (doc.FImpl->FPage != nullptr) {
    TImpl::FinishPage(doc, *doc.FImpl->FPage);
    doc.FImpl->FPage = nullptr;
  }
  TImpl::WriteFinished(doc);
  if (doc.FImpl->FXref->FirstHeld() != doc.FImpl->FXref->EntryCount()) {
    throw EPdfInvalidOperation("SaveToStream --an object of the document is not finished.");
  }
  if (doc.FImpl->FSpoolSpent) {
    throw EPdfInvalidOperation(
        "SaveToStream --the pages were written into a file whose save did not complete; the "
        "document has to be made again.");
  }
  // A spool in the output that has not been written to yet is placed now,
  // with the skeleton complete.
  doc.FImpl->FSaving = true;
  doc.FImpl->FSpoolOut->Flush();
  doc.FImpl->FSpool->Drain();
  const std::size_t count = doc.FImpl->FSpoolEntries;
  const auto& kept = doc.FImpl->FXref->KeptObjects();
  const bool placed = doc.FImpl->FSpool->Output() != nullptr;
  const bool inPlace =
      placed && doc.FImpl->FSpool->Output() == &stream && doc.FImpl->FPlacedAt >= 0;
  auto roomOf = [&](std::size_t keptIndex) {
    return placed && keptIndex < doc.FImpl->FKeptRoom.size() ? doc.FImpl->FKeptRoom[keptIndex] : 0;
  };

  std::vector<std::int64_t> keptOffsets;
  std::vector<std::int64_t> keptEnds;
  keptOffsets.reserve(kept.size());
  keptEnds.reserve(kept.size());
  TCountingStream header;
  TImpl::WriteFileHeader(doc, header);
  TPdfBlockWriter out(stream);
  if (inPlace) {
    // Where everything belongs, from the sizes; the runs of spooled objects
    // are moved there where they are not, then the kept objects written
    // into their places.
    std::int64_t position = header.Size();
    std::int64_t spooled = doc.FImpl->FPlacedAt;  // where the next spooled byte is
    std::vector<TRun> runs;
    TPdfSizeReader sizes(doc.FImpl->FIndexSpool.get(), doc.FImpl->FSpoolSizes);
    sizes.Next();
    bool inRun = false;
    for (std::size_t n = 1; n < count; ++n) {
      const std::int64_t size = sizes.Next();
      CheckXrefOffset(position);
      if (size != 0) {
        if (!inRun) runs.push_back({spooled, position, 0});
        inRun = true;
        runs.back().length += size - 1;
        position += size - 1;
        spooled += size - 1;
        continue;
      }
      inRun = false;
      const std::size_t k = keptOffsets.size();
      keptOffsets.push_back(position);
      position += WrittenSize(*kept[k], true);
      keptEnds.push_back(position);
      spooled += roomOf(k);
    }
    // From here the spooled bytes change in place: a save that fails on the
    // way cannot be tried again.
    doc.FImpl->FSpoolSpent = true;
    doc.FImpl->FMovedBytes = 0;
    std::vector<char> buffer;
    auto move = [&](const TRun& run) {
      if (run.from == run.to) return;
      if (buffer.empty()) buffer.resize(1 << 20);
      MoveRun(stream, run, buffer);
      doc.FImpl->FMovedBytes += run.length;
    };
    // Those going left from the first, then those going right from the
    // last: the runs keep their order, so none is overwritten before it
    // has moved.
    for (const TRun& run : runs) {
      if (run.to < run.from) move(run);
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      if (it->to > it->from) move(*it);
    }
    out.SetPosition(0);
    TImpl::WriteFileHeader(doc, out);
    for (std::size_t k = 0; k < keptOffsets.size(); ++k) {
      if (out.Position() != keptOffsets[k]) out.SetPosition(keptOffsets[k]);
      kept[k]->WriteIndirect(out);
      if (out.Position() != keptEnds[k]) {
        throw EPdfInvalidOperation("SaveToStream --an object kept to the end changed its size.");
      }
    }
    out.SetPosition(position);
    // The spool is where it belongs now: a later save finds it there.
    if (!runs.empty()) {
      doc.FImpl->FPlacedAt = runs.front().to;
      doc.FImpl->FSpool->Place(doc.FImpl->FPlacedAt);
    }
    for (std::size_t k = doc.FImpl->FHeadObjects;
         k < keptOffsets.size() && k < doc.FImpl->FKeptRoom.size(); ++k) {
      doc.FImpl->FKeptRoom[k] = keptEnds[k] - keptOffsets[k];
    }
  } else {
    doc.FImpl->FMovedBytes = 0;
    out.SetPosition(0);
    TImpl::WriteFileHeader(doc, out);
    // The kept objects in their places, the spooled ones between them
    // copied in runs. Entry 0 is the free one.
    TPdfSizeReader sizes(doc.FImpl->FIndexSpool.get(), doc.FImpl->FSpoolSizes);
    sizes.Next();
    std::int64_t runStart = 0;
    std::int64_t runLength = 0;
    std::int64_t runLastStart = 0;  // where the run's last object starts in it
    auto copyRun = [&] {
      CheckXrefOffset(out.Position() + runLastStart);
      out.CopyFromSpool(*doc.FImpl->FSpool, runStart, runLength);
      runStart += runLength;
      runLength = 0;
    };
    for (std::size_t n = 1; n < count; ++n) {
      const std::int64_t size = sizes.Next();
      if (size != 0) {
        runLastStart = runLength;
        runLength += size - 1;
        continue;
      }
      if (runLength != 0) copyRun();
      const std::size_t k = keptOffsets.size();
      keptOffsets.push_back(CheckXrefOffset(out.Position()));
      kept[k]->WriteIndirect(out);
      keptEnds.push_back(out.Position());
      runStart += roomOf(k);  // the room a spool in another file left for it
    }
    if (runLength != 0) copyRun();
  }
  const std::int64_t objectsEnd = out.Position();
  doc.FImpl->FTrailer->SetXrefAddress(objectsEnd);
  // Offsets again from the sizes: an object starts where the one before it
  // ends.
  TPdfSizeReader again(doc.FImpl->FIndexSpool.get(), doc.FImpl->FSpoolSizes);
  again.Next();
  std::int64_t position = header.Size();
  std::size_t keptIndex = 0;
  WriteXrefSection(out, count, [&](std::size_t) -> std::int64_t {
    const std::int64_t at = position;
    const std::int64_t size = again.Next();
    if (size != 0) {
      position += size - 1;
      return at;
    }
    position = keptEnds[keptIndex];
    return keptOffsets[keptIndex++];
  });
  doc.FImpl->FTrailer->Dictionary().NumberByKey(u"Size")->SetValue(
      static_cast<std::int32_t>(count));
  if (doc.FImpl->FActiveProfile == opModern || doc.FImpl->FEncryptor != nullptr)
    TImpl::WriteModernFileParts(doc, out, false);
  doc.FImpl->FTrailer->WriteTo(out);
  out.Flush();
  if (inPlace) {
    doc.FImpl->FSpool->EndFile(out.Position());
    // Saved whole: the same again gives the same file.
    doc.FImpl->FSpoolSpent = false;
  }
}

}  // namespace marquill::pdf
