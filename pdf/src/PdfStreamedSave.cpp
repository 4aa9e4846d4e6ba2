// The save of a streaming document (TPdfDoc::SetSpool): the file put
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

void TPdfDoc::WriteFileHeader(TStream& out) {
  if (FImpl->FActiveProfile == opModern) {
    WriteModernFileParts(out, true);
  } else if (FImpl->FVersionNeeded > 12) {
    // As long as the default header, so that the room reckoned before the
    // pages holds either way.
    const char line[] = {'%', 'P',
                         'D', 'F',
                         '-', static_cast<char>('0' + FImpl->FVersionNeeded / 10),
                         '.', static_cast<char>('0' + FImpl->FVersionNeeded % 10),
                         ' ', '\r',
                         '\n'};
    out.Write(line, sizeof line);
  } else {
    FImpl->FHeader->WriteTo(out);
  }
}

std::int64_t TPdfDoc::HeadRoom() {
  // What is written before the first spooled object: the header and the
  // skeleton objects numbered before it.
  TCountingStream header;
  WriteFileHeader(header);
  std::int64_t room = header.Size();
  const auto& kept = FImpl->FXref->KeptObjects();
  for (std::size_t i = 0; i < FImpl->FHeadObjects && i < kept.size(); ++i) {
    room += WrittenSize(*kept[i], true);
  }
  if (FImpl->FSaving) return room;  // the skeleton is complete

  // What the pages still to come and the save will add to the skeleton,
  // reckoned as the save makes it: more kids and a larger count in the page
  // tree, the outline root's count and links, the open action and the
  // modification date.
  TPdfXref& xref = *FImpl->FXref;
  const std::int64_t pages = FImpl->FPageNumbers->Count();
  const std::int64_t expected = std::max<std::int64_t>(FImpl->FExpectedPages, pages);
  room += FImpl->FPageNumbers->GrowthBytes(expected - pages);
  room += DigitCount(expected) - DigitCount(pages);
  if (FImpl->FOutlineRoot != nullptr) {
    // The entries of a page come after it is added: those of the last page
    // are the count of one page, and the current page's are still to come.
    const std::int64_t now = FImpl->FOutlineRoot->Count();
    const std::int64_t perPage = now - FImpl->FEntriesAtPageBefore;
    const std::int64_t more = perPage * (expected - pages + 1);
    const std::int32_t first =
        NumberOf(FImpl->FOutlineRoot->First(), FImpl->FOutlineRoot->FirstNumber());
    std::int64_t last = NumberOf(FImpl->FOutlineRoot->Last(), FImpl->FOutlineRoot->LastNumber());
    // A top-level entry per page is numbered on at the pages' step.
    if (perPage == 1) last += (expected - pages + 1) * FImpl->FPageNumbers->Step();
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
  if (FImpl->FRoot->OpenAction() != nullptr &&
      FImpl->FRoot->Data()->ValueByKey(u"OpenAction") == nullptr) {
    room += EntryBytes(&xref, u"OpenAction", FImpl->FRoot->OpenAction()->GetValue());
  }
  const TPdfDictionary& info = *FImpl->FInfo->Data();
  if (info.ValueByKey(u"ModDate") == nullptr) {
    // Written as the creation date is.
    if (const TPdfText* created = info.TextByKey(u"CreationDate")) {
      room += EntryBytes(&xref, u"ModDate", std::make_unique<TPdfText>(created->Value()));
    }
  }
  return room;
}

void TPdfDoc::PlaceSpool() {
  FImpl->FPlacedAt = HeadRoom();
  FImpl->FSpool->Place(FImpl->FPlacedAt);
}

void TPdfDoc::ReserveRoom(const TPdfObject& kept) {
  // Nothing spooled yet: one of the skeleton's objects before the pages.
  if (FImpl->FSpoolOut->Position() == 0) {
    FImpl->FKeptRoom.push_back(0);
    ++FImpl->FHeadObjects;
    return;
  }
  // An object kept to the end between spooled ones (a font) gets room of
  // its size now, filled at the save when it is still that size.
  static constexpr char kZeros[512] = {};
  const std::int64_t room = WrittenSize(kept, true);
  for (std::int64_t left = room; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof kZeros));
    FImpl->FSpoolOut->Write(kZeros, n);
    left -= static_cast<std::int64_t>(n);
  }
  FImpl->FKeptRoom.push_back(room);
}

void TPdfDoc::SaveStreamed(TStream& stream) {
  if (FImpl->FPage != nullptr) {
    FinishPage(*FImpl->FPage);
    FImpl->FPage = nullptr;
  }
  WriteFinished();
  if (FImpl->FXref->FirstHeld() != FImpl->FXref->EntryCount()) {
    throw EPdfInvalidOperation("SaveToStream --an object of the document is not finished.");
  }
  if (FImpl->FSpoolSpent) {
    throw EPdfInvalidOperation(
        "SaveToStream --the pages were written into a file whose save did not complete; the "
        "document has to be made again.");
  }
  // A spool in the output that has not been written to yet is placed now,
  // with the skeleton complete.
  FImpl->FSaving = true;
  FImpl->FSpoolOut->Flush();
  FImpl->FSpool->Drain();
  const std::size_t count = FImpl->FSpoolEntries;
  const auto& kept = FImpl->FXref->KeptObjects();
  const bool placed = FImpl->FSpool->Output() != nullptr;
  const bool inPlace = placed && FImpl->FSpool->Output() == &stream && FImpl->FPlacedAt >= 0;
  auto roomOf = [&](std::size_t keptIndex) {
    return placed && keptIndex < FImpl->FKeptRoom.size() ? FImpl->FKeptRoom[keptIndex] : 0;
  };

  std::vector<std::int64_t> keptOffsets;
  std::vector<std::int64_t> keptEnds;
  keptOffsets.reserve(kept.size());
  keptEnds.reserve(kept.size());
  TCountingStream header;
  WriteFileHeader(header);
  TPdfBlockWriter out(stream);
  if (inPlace) {
    // Where everything belongs, from the sizes; the runs of spooled objects
    // are moved there where they are not, then the kept objects written
    // into their places.
    std::int64_t position = header.Size();
    std::int64_t spooled = FImpl->FPlacedAt;  // where the next spooled byte is
    std::vector<TRun> runs;
    TPdfSizeReader sizes(FImpl->FIndexSpool.get(), FImpl->FSpoolSizes);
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
    FImpl->FSpoolSpent = true;
    FImpl->FMovedBytes = 0;
    std::vector<char> buffer;
    auto move = [&](const TRun& run) {
      if (run.from == run.to) return;
      if (buffer.empty()) buffer.resize(1 << 20);
      MoveRun(stream, run, buffer);
      FImpl->FMovedBytes += run.length;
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
    WriteFileHeader(out);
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
      FImpl->FPlacedAt = runs.front().to;
      FImpl->FSpool->Place(FImpl->FPlacedAt);
    }
    for (std::size_t k = FImpl->FHeadObjects; k < keptOffsets.size() && k < FImpl->FKeptRoom.size();
         ++k) {
      FImpl->FKeptRoom[k] = keptEnds[k] - keptOffsets[k];
    }
  } else {
    FImpl->FMovedBytes = 0;
    out.SetPosition(0);
    WriteFileHeader(out);
    // The kept objects in their places, the spooled ones between them
    // copied in runs. Entry 0 is the free one.
    TPdfSizeReader sizes(FImpl->FIndexSpool.get(), FImpl->FSpoolSizes);
    sizes.Next();
    std::int64_t runStart = 0;
    std::int64_t runLength = 0;
    std::int64_t runLastStart = 0;  // where the run's last object starts in it
    auto copyRun = [&] {
      CheckXrefOffset(out.Position() + runLastStart);
      out.CopyFromSpool(*FImpl->FSpool, runStart, runLength);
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
  FImpl->FTrailer->SetXrefAddress(objectsEnd);
  // Offsets again from the sizes: an object starts where the one before it
  // ends.
  TPdfSizeReader again(FImpl->FIndexSpool.get(), FImpl->FSpoolSizes);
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
  FImpl->FTrailer->Dictionary().NumberByKey(u"Size")->SetValue(static_cast<std::int32_t>(count));
  if (FImpl->FActiveProfile == opModern || FImpl->FEncryptor != nullptr)
    WriteModernFileParts(out, false);
  FImpl->FTrailer->WriteTo(out);
  out.Flush();
  if (inPlace) {
    FImpl->FSpool->EndFile(out.Position());
    // Saved whole: the same again gives the same file.
    FImpl->FSpoolSpent = false;
  }
}

}  // namespace marquill::pdf
