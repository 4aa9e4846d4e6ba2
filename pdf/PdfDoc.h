// The document unit: the object registry with the cross-reference table, the
// fixed pieces of the file around the objects (header, trailer), and the
// document that drives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfTypes.h"

namespace marquill::pdf {

// The value in decimal ("0" for a negative one), padded in front with "0"
// to `width` characters; a longer text is not cut.
std::string ZeroPad(std::int64_t value, int width);

// One line of the cross-reference section.
class TPdfXrefEntry {
 public:
  // An entry in use ("n") owning `value`.
  explicit TPdfXrefEntry(std::unique_ptr<TPdfObject> value);
  // The free entry ("f").
  TPdfXrefEntry();

  const std::string& EntryType() const { return FEntryType; }
  std::int32_t ByteOffset() const { return FByteOffset; }
  void SetByteOffset(std::int32_t offset) { FByteOffset = offset; }
  std::int32_t GenerationNumber() const { return FGenerationNumber; }
  void SetGenerationNumber(std::int32_t generation) { FGenerationNumber = generation; }
  TPdfObject* Value() const { return FValue.get(); }
  // The entry's 18 characters without the line end.
  std::string FormatLine() const;

 private:
  std::string FEntryType;
  std::int32_t FByteOffset = -1;
  std::int32_t FGenerationNumber = 0;
  std::unique_ptr<TPdfObject> FValue;
};

// The object registry: numbers objects 1, 2, 3 ... in registration order and
// owns them until it is destroyed.
class TPdfXref : public TPdfObjectMgr {
 public:
  TPdfXref();

  TPdfObject& AddObject(std::unique_ptr<TPdfObject>&& object) override;
  TPdfObject* ObjectByNumber(std::int32_t number) const override;

  int EntryCount() const { return static_cast<int>(FEntries.size()); }
  TPdfXrefEntry& EntryAt(int index) const;
  // The whole cross-reference section, one subsection over every entry.
  void WriteTo(TStream& stream) const;

 private:
  std::vector<std::unique_ptr<TPdfXrefEntry>> FEntries;
};

class TPdfHeader {
 public:
  // "%PDF-1.2 " CR LF: eleven bytes.
  void WriteTo(TStream& stream) const;
};

class TPdfTrailer {
 public:
  explicit TPdfTrailer(TPdfObjectMgr* objectMgr);

  TPdfDictionary& Dictionary() const { return *FDictionary; }
  std::int32_t XrefAddress() const { return FXrefAddress; }
  void SetXrefAddress(std::int32_t address) { FXrefAddress = address; }
  void WriteTo(TStream& stream) const;

 private:
  std::unique_ptr<TPdfDictionary> FDictionary;
  std::int32_t FXrefAddress = 0;
};

}  // namespace marquill::pdf
