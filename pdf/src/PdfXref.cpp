// The object registry and the file pieces around the objects.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// Pads but never cuts: ZeroPad(17, 5) gives "00017", while 123456 at width 5 keeps its six digits.
// A negative value comes out as all zeros.
std::string ZeroPad(std::int64_t value, int width) {
  std::string digits = value < 0 ? "0" : std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

// Members are initialised in the order the class declares them, so FGenerationNumber must be
// declared before FValue: it is read through `value` before the move empties it.
TPdfXrefEntry::TPdfXrefEntry(std::unique_ptr<TPdfObject> value)
    : FEntryType("n"), FGenerationNumber(value->GenerationNumber()), FValue(std::move(value)) {}

TPdfXrefEntry::TPdfXrefEntry() : FEntryType("f") {}

std::string TPdfXrefEntry::FormatLine() const {
  return ZeroPad(FByteOffset, 10) + " " + ZeroPad(FGenerationNumber, 5) + " " + FEntryType;
}

// Entry 0 is the head of the free list that the PDF format requires, with generation 65535, so
// real objects are numbered from 1.
TPdfXref::TPdfXref() {
  FEntries.emplace_back();
  FEntries.back().SetGenerationNumber(65535);
}

// The check comes before anything is moved, so a refused object stays with the caller.
TPdfObject& TPdfXref::AddObject(std::unique_ptr<TPdfObject>&& object) {
  if (!object || object->ObjectKind() != okDirect) {
    throw EPdfInvalidOperation("AddObject --wrong object type.");
  }
  // Taken before the move, since `object` is null once the entry owns the value.
  TPdfObject& registered = *object;
  FEntries.emplace_back(std::move(object));
  registered.AssignObjectNumber(static_cast<std::int32_t>(EntryCount() - 1));
  return registered;
}

TPdfObject* TPdfXref::ObjectByNumber(std::int32_t number) const {
  platform::CheckListIndex(number, EntryCount());
  // FEntries begins at number FFirstHeld: with FFirstHeld 5, number 7 is at index 2.
  if (number >= FFirstHeld) return FEntries[static_cast<std::size_t>(number - FFirstHeld)].Value();
  // Kept objects are few and in number order.
  auto kept = std::lower_bound(
      FKept.begin(), FKept.end(), number,
      [](const std::unique_ptr<TPdfObject>& o, std::int32_t n) { return o->ObjectNumber() < n; });
  if (kept != FKept.end() && (*kept)->ObjectNumber() == number) return kept->get();
  // Entry 0 never had an object, so it gives null after its release just as before.
  if (number == 0) return nullptr;
  throw EPdfInvalidOperation("ObjectByNumber --object " + std::to_string(number) +
                             " has been written and cannot be used again.");
}

TPdfXrefEntry& TPdfXref::EntryAt(int index) const {
  platform::CheckListIndex(index, EntryCount());
  if (index < FFirstHeld) {
    throw EPdfInvalidOperation("EntryAt --entry " + std::to_string(index) + " has been handed on.");
  }
  return FEntries[static_cast<std::size_t>(index - FFirstHeld)];
}

// Entries leave strictly from the front, so kept values are appended in rising number order, which
// the binary search in ObjectByNumber relies on. A value that is not kept is destroyed on return,
// and references to it end there.
void TPdfXref::ReleaseFirst(bool keep) {
  if (FEntries.empty()) throw EPdfInvalidOperation("ReleaseFirst --no entry.");
  std::unique_ptr<TPdfObject> value = FEntries.front().TakeValue();
  if (keep && value != nullptr) FKept.push_back(std::move(value));
  FEntries.pop_front();
  ++FFirstHeld;
}

namespace {

// ZeroPad into `p`: the value's digits ("0" for a negative one), padded in
// front with "0" to `width`; returns the end.
char* PutZeroPadded(char* p, std::int64_t value, int width) {
  // Room enough for the 19 digits of the largest 64-bit value.
  char digits[24];
  char* end =
      value < 0 ? (digits[0] = '0', digits + 1) : std::to_chars(digits, digits + 24, value).ptr;
  const auto length = static_cast<int>(end - digits);
  for (int i = length; i < width; ++i) *p++ = '0';
  std::memcpy(p, digits, static_cast<std::size_t>(length));
  return p + length;
}

}  // namespace

void TPdfXref::WriteTo(TStream& stream) const {
  std::string text = "xref\r\n0 " + std::to_string(EntryCount()) + "\r\n";
  WriteAscii(text, stream);
  // The entries in blocks, each line as FormatLine gives it and CR LF.
  char block[64 * 1024];
  std::size_t used = 0;
  for (const auto& entry : FEntries) {
    // Two numbers of up to 19 digits, two spaces and CR LF take at most 42 bytes besides the type,
    // so 64 leaves room for any line.
    if (sizeof block - used < 64 + entry.EntryType().size()) {
      stream.Write(block, used);
      used = 0;
    }
    char* p = block + used;
    p = PutZeroPadded(p, entry.ByteOffset(), 10);
    *p++ = ' ';
    p = PutZeroPadded(p, entry.GenerationNumber(), 5);
    *p++ = ' ';
    std::memcpy(p, entry.EntryType().data(), entry.EntryType().size());
    p += entry.EntryType().size();
    *p++ = '\r';
    *p++ = '\n';
    used = static_cast<std::size_t>(p - block);
  }
  stream.Write(block, used);
}

// `count` includes entry 0, which is written as a fixed line: with a count of 3, offsetOf is asked
// for 1 and then 2.
void WriteXrefSection(TStream& stream, std::size_t count,
                      const std::function<std::int64_t(std::size_t)>& offsetOf) {
  WriteAscii("xref\r\n0 " + std::to_string(count) + "\r\n", stream);
  WriteAscii("0000000000 65535 f\r\n", stream);
  char block[64 * 1024];
  std::size_t used = 0;
  for (std::size_t n = 1; n < count; ++n) {
    if (sizeof block - used < 64) {
      stream.Write(block, used);
      used = 0;
    }
    char* p = PutZeroPadded(block + used, offsetOf(n), 10);
    // Ten bytes without the closing null; after a ten-digit offset they complete the 20-byte line
    // the xref format prescribes.
    std::memcpy(p, " 00000 n\r\n", 10);
    used = static_cast<std::size_t>(p + 10 - block);
  }
  stream.Write(block, used);
}

void TPdfHeader::WriteTo(TStream& stream) const {
  WriteAscii("%PDF-1.2 \r\n", stream);
}

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* objectMgr)
    : FDictionary(std::make_unique<TPdfDictionary>(objectMgr)) {
  FDictionary->PutNumberItem(u"Size", 0);
}

// FXrefAddress must hold the byte offset of the xref section by now, because readers start at the
// end of the file and follow startxref to the table.
void TPdfTrailer::WriteTo(TStream& stream) const {
  WriteAscii("trailer\r\n", stream);
  FDictionary->WriteTo(stream);
  WriteAscii("\r\nstartxref\r\n" + std::to_string(FXrefAddress) + "\r\n%%EOF\r\n", stream);
}

}  // namespace marquill::pdf
