// Inside the library and its report layer only (not installed): the spool a
// streaming document writes its finished pages into, and the call that gives
// a document one. Users of the library never see either.
#pragma once

#include <cstdint>
#include <memory>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Export.h"

namespace marquill::pdf {

// Where a streaming document puts its finished objects until it is saved:
// written once from start to end (Position is the size so far), then read
// back in ranges while the file is put together.
class MARQUILL_API TPdfSpool : public TStream {
 public:
  // The document hands its finished objects over in blocks of this size.
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Writes the spooled bytes [offset, offset + count) to `target` at its
  // position, as target.Write would.
  virtual void CopyTo(std::int64_t offset, std::int64_t count, TStream& target) = 0;
  // Writes the first `count` bytes of `block` (kBlockSize bytes of room), as
  // Write would. A spool that keeps blocks to write later may take this one
  // and leave another of the same room in its place, sparing a copy.
  virtual void WriteBlock(std::unique_ptr<char[]>& block, std::size_t count) {
    Write(block.get(), count);
  }

  // A spool may write straight into the file the document is saved to, so
  // that the pages are written once and the file needs no room for a copy.
  // Such a spool names that file's stream here (the default has a file of
  // its own and returns null). The document then says, before the spool's
  // first write, where in the file its byte 0 goes (Place): after the room
  // it reckons the skeleton written before the pages will take. When the
  // document is saved to that stream, the save writes around the spooled
  // bytes, moves them first where the room was not right, and ends the file
  // with EndFile. Saved to any other stream, the spooled bytes are copied
  // as from any spool (CopyTo counts from byte 0 of the spool, as Write).
  virtual TStream* Output() { return nullptr; }
  virtual void Place(std::int64_t /*offset*/) {}
  // Waits until every byte handed over is in the output; raises a failed
  // write.
  virtual void Drain() {}
  // The file ends at `size`: bytes of the spool past it (moved away) go.
  virtual void EndFile(std::int64_t /*size*/) {}
};

// Streams the document from now on: each page, once the next one is
// added, goes into `spool` with everything finished before it, and is
// freed; the skeleton (catalog, information, page tree, outline root),
// the fonts and the images stay until SaveToStream, which puts the file
// together from them and the spool. The bytes are those of a document
// saved whole. Only before the first page; a null spool is refused.
// With `index`, the few bytes kept per object (its size) go there too
// once they fill a block, so that the memory stays the same however long
// the document grows.
MARQUILL_API void SetSpool(TPdfDoc& doc, std::unique_ptr<TPdfSpool> spool,
                           std::unique_ptr<TPdfSpool> index = nullptr);

}  // namespace marquill::pdf
