// The object registry with the cross-reference table, and the fixed pieces
// of the file around the objects (header, trailer).
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "marquill/pdf/PdfTypes.h"

namespace marquill::pdf {

// The value in decimal ("0" for a negative one), padded in front with "0"
// to `width` characters; a longer text is not cut.
MARQUILL_API std::string ZeroPad(std::int64_t value, int width);

// The cross-reference section of a file of `count` entries whose objects
// 1 to count - 1 start at offsetOf(1) and on: the bytes TPdfXref::WriteTo
// gives for the same table.
MARQUILL_API void WriteXrefSection(TStream& stream, std::size_t count,
                                   const std::function<std::int64_t(std::size_t)>& offsetOf);

// The largest byte offset a cross-reference line can hold (ten digits).
inline constexpr std::int64_t kMaxXrefOffset = 9'999'999'999;
// `offset`, or EPdfInvalidOperation when it is past kMaxXrefOffset.
MARQUILL_API std::int64_t CheckXrefOffset(std::int64_t offset);

// One line of the cross-reference section.
class MARQUILL_API TPdfXrefEntry {
 public:
  // An entry in use ("n") owning `value`.
  explicit TPdfXrefEntry(std::unique_ptr<TPdfObject> value);
  // The free entry ("f").
  TPdfXrefEntry();

  const std::string& EntryType() const { return FEntryType; }
  // Where the object starts in the file; files past 4 GiB need all 64 bits.
  std::int64_t ByteOffset() const { return FByteOffset; }
  void SetByteOffset(std::int64_t offset) { FByteOffset = offset; }
  std::int32_t GenerationNumber() const { return FGenerationNumber; }
  void SetGenerationNumber(std::int32_t generation) { FGenerationNumber = generation; }
  TPdfObject* Value() const { return FValue.get(); }
  std::unique_ptr<TPdfObject> TakeValue() { return std::move(FValue); }
  // A streaming document's object not finished yet (a page being drawn, an
  // outline entry still growing): it is not written before it is.
  bool Held() const { return FHeld; }
  void SetHeld(bool value) { FHeld = value; }
  // A streaming document's object that is complete: it goes into the spool
  // (any other that is neither held nor finished is kept to the end).
  bool Finished() const { return FFinished; }
  void SetFinished(bool value) { FFinished = value; }
  // The entry's 18 characters without the line end.
  std::string FormatLine() const;

 private:
  std::string FEntryType;
  std::int64_t FByteOffset = -1;
  std::int32_t FGenerationNumber = 0;
  bool FHeld = false;
  bool FFinished = false;
  std::unique_ptr<TPdfObject> FValue;
};

// The object registry: numbers objects 1, 2, 3 ... in registration order and
// owns them until it is destroyed.
class MARQUILL_API TPdfXref : public TPdfObjectMgr {
 public:
  TPdfXref();

  TPdfObject& AddObject(std::unique_ptr<TPdfObject>&& object) override;
  TPdfObject* ObjectByNumber(std::int32_t number) const override;

  int EntryCount() const { return FFirstHeld + static_cast<int>(FEntries.size()); }
  // Raises EPdfInvalidOperation for an entry a streaming document has
  // already handed on (below FirstHeld).
  TPdfXrefEntry& EntryAt(int index) const;
  // The whole cross-reference section, one subsection over every entry.
  void WriteTo(TStream& stream) const;

  // For a document that streams its objects out: entries below FirstHeld
  // are no longer in the table. Those written are gone; those kept for the
  // end (the page tree, the catalog...) are found among KeptObjects.
  int FirstHeld() const { return FFirstHeld; }
  // Takes the entry FirstHeld out of the table: its object is freed, or,
  // with `keep`, moved to KeptObjects.
  void ReleaseFirst(bool keep);
  const std::vector<std::unique_ptr<TPdfObject>>& KeptObjects() const { return FKept; }

 private:
  // A deque keeps every entry where it is as the table grows (EntryAt hands
  // out references) without an allocation per entry, and gives back the
  // memory of entries released at its front.
  mutable std::deque<TPdfXrefEntry> FEntries;
  int FFirstHeld = 0;
  // In number order; few (the document's skeleton, fonts, images).
  std::vector<std::unique_ptr<TPdfObject>> FKept;
};

class MARQUILL_API TPdfHeader {
 public:
  // "%PDF-1.2 " CR LF: eleven bytes.
  void WriteTo(TStream& stream) const;
};

class MARQUILL_API TPdfTrailer {
 public:
  explicit TPdfTrailer(TPdfObjectMgr* objectMgr);

  TPdfDictionary& Dictionary() const { return *FDictionary; }
  std::int64_t XrefAddress() const { return FXrefAddress; }
  void SetXrefAddress(std::int64_t address) { FXrefAddress = address; }
  void WriteTo(TStream& stream) const;

 private:
  std::unique_ptr<TPdfDictionary> FDictionary;
  std::int64_t FXrefAddress = 0;
};

}  // namespace marquill::pdf
