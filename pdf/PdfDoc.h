// The document unit: the object registry with the cross-reference table, the
// fixed pieces of the file around the objects (header, trailer), and the
// document that drives them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/PdfTypes.h"
#include "platform/ClassRegistry.h"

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

// Rows of constant dictionary entries, put by the font constructors.
struct TPDF_STR_TBL {
  std::u16string_view Key;
  std::u16string_view Value;
};
struct TPDF_INT_TBL {
  std::u16string_view Key;
  std::int32_t Value;
};

// A typed view on a dictionary it does not own (the dictionary belongs to
// the object registry). Base of the info and catalog wrappers, the fonts and
// the outline entries.
class TPdfDictionaryWrapper {
 public:
  TPdfDictionaryWrapper() = default;
  virtual ~TPdfDictionaryWrapper() = default;
  TPdfDictionaryWrapper(const TPdfDictionaryWrapper&) = delete;
  TPdfDictionaryWrapper& operator=(const TPdfDictionaryWrapper&) = delete;

  virtual void AttachData(TPdfDictionary* data) { FData = data; }
  TPdfDictionary* Data() const { return FData; }

  // Puts each row as a name (or a number) into `dictionary`, in row order.
  static void AddNameEntries(TPdfDictionary& dictionary, std::span<const TPDF_STR_TBL> table);
  static void AddNumberEntries(TPdfDictionary& dictionary, std::span<const TPDF_INT_TBL> table);

 protected:
  TPdfDictionary* FData = nullptr;
};

// What every registered font name yields: the font dictionary (Data) and
// the advance width of each character for measuring.
class TPdfFont : public TPdfDictionaryWrapper {
 public:
  // The base part of construction: remembers the registration name and
  // builds nothing. Each face's constructor builds and attaches its dictionary.
  TPdfFont(TPdfObjectMgr& objectMgr, std::u16string name)
      : FObjectMgr(&objectMgr), FName(std::move(name)) {}

  // The name the font was created under, e.g. "Arial-Bold".
  const std::u16string& Name() const { return FName; }
  // Advance of the UTF-16 code unit at 1-based `pos` of `text`, in
  // thousandths of the font size. Must not allocate.
  virtual std::int32_t GetCharWidth(std::u16string_view text, int pos) const {
    (void)text;
    (void)pos;
    return 0;
  }

 protected:
  TPdfObjectMgr* FObjectMgr;

 private:
  std::u16string FName;
};

// The font classes by registration name; the font units fill it.
using TPdfFontClasses = platform::TClassRegistry<TPdfFont, TPdfObjectMgr&, const std::u16string&>;

}  // namespace marquill::pdf
