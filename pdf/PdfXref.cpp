// The object registry and the file pieces around the objects.
#include <string>

#include "pdf/PdfDoc.h"

namespace marquill::pdf {

std::string ZeroPad(std::int64_t value, int width) {
  std::string digits = value < 0 ? "0" : std::to_string(value);
  // The signed comparison lets a zero or negative width leave the digits alone; 17 at width 5 gets
  // three zeros, "00017".
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

// `value` must not be null. The generation is read before the move because FGenerationNumber is
// declared ahead of FValue.
TPdfXrefEntry::TPdfXrefEntry(std::unique_ptr<TPdfObject> value)
    : FEntryType("n"), FGenerationNumber(value->GenerationNumber()), FValue(std::move(value)) {}

TPdfXrefEntry::TPdfXrefEntry() : FEntryType("f") {}

std::string TPdfXrefEntry::FormatLine() const {
  // An offset never set (-1) prints as ten zeros, so entry 0 reads "0000000000 65535 f".
  return ZeroPad(FByteOffset, 10) + " " + ZeroPad(FGenerationNumber, 5) + " " + FEntryType;
}

TPdfXref::TPdfXref() {
  // The free entry takes index 0, so an object's number is also its index in FEntries.
  FEntries.push_back(std::make_unique<TPdfXrefEntry>());
  FEntries.back()->SetGenerationNumber(65535);
}

TPdfObject& TPdfXref::AddObject(std::unique_ptr<TPdfObject>&& object) {
  // Thrown before the move, so a refused object stays with the caller.
  if (!object || object->ObjectKind() != okDirect) {
    throw EPdfInvalidOperation("AddObject --wrong object type.");
  }
  // Taken now because `object` is null after the move.
  TPdfObject& registered = *object;
  FEntries.push_back(std::make_unique<TPdfXrefEntry>(std::move(object)));
  registered.AssignObjectNumber(static_cast<std::int32_t>(FEntries.size() - 1));
  return registered;
}

TPdfObject* TPdfXref::ObjectByNumber(std::int32_t number) const {
  platform::CheckListIndex(number, EntryCount());
  return FEntries[static_cast<std::size_t>(number)]->Value();
}

TPdfXrefEntry& TPdfXref::EntryAt(int index) const {
  platform::CheckListIndex(index, EntryCount());
  return *FEntries[static_cast<std::size_t>(index)];
}

void TPdfXref::WriteTo(TStream& stream) const {
  std::string text = "xref\r\n0 " + std::to_string(EntryCount()) + "\r\n";
  // 18 characters plus CR LF make the fixed 20 bytes by which readers locate an entry.
  text.reserve(text.size() + FEntries.size() * 20);
  for (const auto& entry : FEntries) {
    text += entry->FormatLine();
    text += "\r\n";
  }
  WriteAscii(text, stream);
}

void TPdfHeader::WriteTo(TStream& stream) const {
  WriteAscii("%PDF-1.2 \r\n", stream);
}

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* objectMgr)
    : FDictionary(std::make_unique<TPdfDictionary>(objectMgr)) {
  // A placeholder: WriteTo writes whatever Size holds by then.
  FDictionary->PutNumberItem(u"Size", 0);
}

void TPdfTrailer::WriteTo(TStream& stream) const {
  WriteAscii("trailer\r\n", stream);
  FDictionary->WriteTo(stream);
  // SetXrefAddress must come first, with the byte offset of "xref"; otherwise 0 is written.
  WriteAscii("\r\nstartxref\r\n" + std::to_string(FXrefAddress) + "\r\n%%EOF\r\n", stream);
}

}  // namespace marquill::pdf
