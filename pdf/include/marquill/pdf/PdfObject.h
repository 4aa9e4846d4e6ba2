// PDF values and how each one writes itself in PDF syntax: the base and
// the scalar values, arrays and dictionaries (streams: PdfStream.h; both
// through PdfTypes.h).
//
// Ownership: a direct value belongs to exactly one holder. Putting it into an
// array or a dictionary hands it over (std::unique_ptr); the container frees it
// when it is removed, replaced or destroyed. An indirect value belongs to the
// object registry (TPdfObjectMgr); containers given one store a fresh
// TPdfVirtualObject carrying its number and resolve it through the registry.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "marquill/platform/DateTime.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Stream.h"

namespace marquill::pdf {

using platform::Exception;
using platform::TDateTime;
using platform::TMemoryStream;
using platform::TStream;

// A value out of its allowed range, or missing.
class MARQUILL_API EPdfInvalidValue : public Exception {
 public:
  using Exception::Exception;
};

// An operation not allowed in the object's current state.
class MARQUILL_API EPdfInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

enum TPdfObjectKind : std::uint8_t { okDirect = 0, okIndirect = 1, okVirtual = 2 };

// Which value class an object is (its own or an ancestor's among these), kept
// in the object so that the typed lookups on the writer's hot paths need no
// dynamic_cast. Objects of a class derived straight from TPdfObject are
// vcOther.
enum class TPdfValueClass : std::uint8_t {
  vcOther,
  vcNull,
  vcBoolean,
  vcNumber,
  vcReal,
  vcText,
  vcName,
  vcVirtual,
  vcArray,
  vcDictionary,
  vcStream,
  vcBinary
};

class TPdfObject;

// The object registry as the containers see it.
class MARQUILL_API TPdfObjectMgr {
 public:
  virtual ~TPdfObjectMgr() = default;
  // Registers a direct object as an indirect one and takes it over. When it
  // raises, `object` is left with the caller, unchanged.
  virtual TPdfObject& AddObject(std::unique_ptr<TPdfObject>&& object) = 0;
  // The registered object with that number; null for 0. A number outside the
  // table raises EListError.
  virtual TPdfObject* ObjectByNumber(std::int32_t number) const = 0;
};

// Registers `object` and hands back the typed object, now owned by `mgr`.
template <class T>
T& RegisterObject(TPdfObjectMgr& mgr, std::unique_ptr<T> object) {
  T& registered = *object;
  std::unique_ptr<TPdfObject> base(std::move(object));
  mgr.AddObject(std::move(base));
  return registered;
}

class MARQUILL_API TPdfObject {
 public:
  TPdfObject() = default;
  virtual ~TPdfObject() = default;
  TPdfObject(const TPdfObject&) = delete;
  TPdfObject& operator=(const TPdfObject&) = delete;

  // Inline syntax for a direct value; "n g R" for any other.
  void WriteTo(TStream& stream) const;
  // "n g obj" CR LF, the value, CR LF "endobj" CR LF. Only for indirect values.
  void WriteIndirect(TStream& stream) const;
  // The registry numbers an object once; n > 0 makes it indirect.
  void AssignObjectNumber(std::int32_t n);

  TPdfObjectKind ObjectKind() const { return FObjectKind; }
  std::int32_t ObjectNumber() const { return FObjectNumber; }
  std::int32_t GenerationNumber() const { return FGenerationNumber; }
  TPdfValueClass ValueClass() const { return FValueClass; }

  // Values are made and freed by the dozen for every page: small ones come
  // from blocks this thread freed before (a pool per thread, of a few sizes)
  // instead of the general heap. A value may be freed on any thread.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

 protected:
  // The value's own syntax. The base writes nothing.
  virtual void WriteValue(TStream& stream) const;
  TPdfObjectKind FObjectKind = okDirect;

 private:
  // Only the value classes of this unit say which they are.
  friend class TPdfNull;
  friend class TPdfBoolean;
  friend class TPdfNumber;
  friend class TPdfReal;
  friend class TPdfText;
  friend class TPdfName;
  friend class TPdfVirtualObject;
  friend class TPdfArray;
  friend class TPdfDictionary;
  friend class TPdfStream;
  friend class TPdfBinary;
  explicit TPdfObject(TPdfValueClass valueClass) : FValueClass(valueClass) {}

  TPdfValueClass FValueClass = TPdfValueClass::vcOther;
  std::int32_t FObjectNumber = -1;
  std::int32_t FGenerationNumber = 0;
};

class MARQUILL_API TPdfNull : public TPdfObject {
 public:
  TPdfNull() : TPdfObject(TPdfValueClass::vcNull) {}

 protected:
  void WriteValue(TStream& stream) const override;
};

class MARQUILL_API TPdfBoolean : public TPdfObject {
 public:
  TPdfBoolean() : TPdfObject(TPdfValueClass::vcBoolean) {}
  explicit TPdfBoolean(bool value) : TPdfObject(TPdfValueClass::vcBoolean), FValue(value) {}
  bool Value() const { return FValue; }
  void SetValue(bool value) { FValue = value; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  bool FValue = false;
};

class MARQUILL_API TPdfNumber : public TPdfObject {
 public:
  TPdfNumber() : TPdfObject(TPdfValueClass::vcNumber) {}
  explicit TPdfNumber(std::int32_t value) : TPdfObject(TPdfValueClass::vcNumber), FValue(value) {}
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t value) { FValue = value; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  std::int32_t FValue = 0;
};

class MARQUILL_API TPdfReal : public TPdfObject {
 public:
  TPdfReal() : TPdfObject(TPdfValueClass::vcReal) {}
  explicit TPdfReal(double value) : TPdfObject(TPdfValueClass::vcReal), FValue(value) {}
  double Value() const { return FValue; }
  void SetValue(double value) { FValue = value; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  double FValue = 0;
};

class MARQUILL_API TPdfText : public TPdfObject {
 public:
  TPdfText() : TPdfObject(TPdfValueClass::vcText) {}
  explicit TPdfText(std::u16string value)
      : TPdfObject(TPdfValueClass::vcText), FValue(std::move(value)) {}
  const std::u16string& Value() const { return FValue; }
  void SetValue(std::u16string value) { FValue = std::move(value); }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  std::u16string FValue;
};

class MARQUILL_API TPdfName : public TPdfObject {
 public:
  TPdfName() : TPdfObject(TPdfValueClass::vcName) {}
  explicit TPdfName(std::u16string value)
      : TPdfObject(TPdfValueClass::vcName), FValue(std::move(value)) {}
  const std::u16string& Value() const { return FValue; }
  void SetValue(std::u16string value) { FValue = std::move(value); }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  std::u16string FValue;
};

// A reference to an indirect object: carries only its number.
class MARQUILL_API TPdfVirtualObject : public TPdfObject {
 public:
  // Refused: a reference is made only with CreateVirtual.
  TPdfVirtualObject();
  static std::unique_ptr<TPdfVirtualObject> CreateVirtual(std::int32_t objectNumber);

 private:
  struct Tag {};
  TPdfVirtualObject(Tag, std::int32_t objectNumber);
};

class MARQUILL_API TPdfArray : public TPdfObject {
 public:
  explicit TPdfArray(TPdfObjectMgr* objectMgr = nullptr)
      : TPdfObject(TPdfValueClass::vcArray), FObjectMgr(objectMgr) {}

  // A direct item is appended itself; a reference item is appended as it is.
  void Add(std::unique_ptr<TPdfObject> item);
  // An indirect (or reference) item is appended as a new reference to it;
  // adding the same indirect object twice gives two references. A direct
  // object given here cannot be owned: EPdfInvalidValue.
  void Add(const TPdfObject& indirect);

  int ItemCount() const { return static_cast<int>(FItems.size()); }
  // Room for `count` items, so that filling an array of known length
  // allocates once.
  void Reserve(int count) { FItems.reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); }
  // The item, a reference resolved through the registry (null without one).
  // An index outside the array raises EListError.
  TPdfObject* ItemAt(int index) const;
  // The first name item whose text equals `text`; null when there is none.
  TPdfName* FindName(std::u16string_view text) const;
  // Removes (and frees) the first name item equal to `text`.
  bool RemoveName(std::u16string_view text);
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  std::vector<std::unique_ptr<TPdfObject>> FItems;
  TPdfObjectMgr* FObjectMgr;
};

class MARQUILL_API TPdfDictionaryElement {
 public:
  // The value must be present, else EPdfInvalidValue.
  TPdfDictionaryElement(std::u16string_view key, std::unique_ptr<TPdfObject> value,
                        bool isInternal = false);

  const std::u16string& Key() const { return *FKey; }
  TPdfObject* Value() const { return FValue.get(); }
  bool IsInternal() const { return FIsInternal; }

 private:
  // Elements live in their dictionary's list by value: one allocation per
  // entry fewer to make and to free, for the thousands of page dictionaries.
  // The keys this library writes are kept once for all (FKey points into a
  // table); any other key is the element's own (FOwnKey).
  const std::u16string* FKey;
  std::unique_ptr<const std::u16string> FOwnKey;
  std::unique_ptr<TPdfObject> FValue;
  bool FIsInternal;
};

class MARQUILL_API TPdfDictionary : public TPdfObject {
 public:
  explicit TPdfDictionary(TPdfObjectMgr* objectMgr = nullptr)
      : TPdfObject(TPdfValueClass::vcDictionary), FObjectMgr(objectMgr) {}

  // Replaces any element with that key; the key moves to the end. A missing
  // value raises EPdfInvalidValue after the old element has been deleted.
  void PutItem(std::u16string_view key, std::unique_ptr<TPdfObject> value);
  // Stores a reference to an indirect (or reference) object.
  void PutItem(std::u16string_view key, const TPdfObject& indirect);
  void PutNumberItem(std::u16string_view key, std::int32_t value);
  void PutNameItem(std::u16string_view key, std::u16string value);
  // As PutItem, but the element is found by lookups and never written.
  void PutInternalItem(std::u16string_view key, std::unique_ptr<TPdfObject> value);
  void DeleteItem(std::u16string_view key);

  // The value, a reference resolved through the registry; null when the key
  // is absent (or a reference cannot be resolved without a registry). The
  // typed forms give null when the value is of another class.
  TPdfObject* ValueByKey(std::u16string_view key) const;
  TPdfNumber* NumberByKey(std::u16string_view key) const;
  TPdfReal* RealByKey(std::u16string_view key) const;
  TPdfName* NameByKey(std::u16string_view key) const;
  TPdfText* TextByKey(std::u16string_view key) const;
  TPdfDictionary* DictionaryByKey(std::u16string_view key) const;
  TPdfArray* ArrayByKey(std::u16string_view key) const;

  int ElementCount() const { return static_cast<int>(FElements.size()); }
  // Room for `count` elements (see TPdfArray::Reserve).
  void Reserve(int count) { FElements.reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); }
  // Counts the changes of the element list (puts and deletions), so that a
  // reader can keep a value it looked up for as long as the count stands.
  std::uint32_t Version() const { return FVersion; }
  // Raises EListError for an index outside the dictionary.
  const TPdfDictionaryElement& ElementAt(int index) const;
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  void Append(std::u16string_view key, std::unique_ptr<TPdfObject> value, bool isInternal);
  const TPdfDictionaryElement* Find(std::u16string_view key) const;
  std::vector<TPdfDictionaryElement> FElements;
  TPdfObjectMgr* FObjectMgr;
  std::uint32_t FVersion = 0;
};

// Told by their tag in PdfCast; declared in PdfStream.h.
class TPdfStream;
class TPdfBinary;

// The object as a T when it is one (or of a class derived from T), else null;
// as dynamic_cast, but the value classes of this unit are told by their tag.
template <class T>
T* PdfCast(TPdfObject* object) {
  constexpr TPdfValueClass tag = [] {
    if constexpr (std::is_same_v<T, TPdfNull>) return TPdfValueClass::vcNull;
    if constexpr (std::is_same_v<T, TPdfBoolean>) return TPdfValueClass::vcBoolean;
    if constexpr (std::is_same_v<T, TPdfNumber>) return TPdfValueClass::vcNumber;
    if constexpr (std::is_same_v<T, TPdfReal>) return TPdfValueClass::vcReal;
    if constexpr (std::is_same_v<T, TPdfText>) return TPdfValueClass::vcText;
    if constexpr (std::is_same_v<T, TPdfName>) return TPdfValueClass::vcName;
    if constexpr (std::is_same_v<T, TPdfArray>) return TPdfValueClass::vcArray;
    if constexpr (std::is_same_v<T, TPdfDictionary>) return TPdfValueClass::vcDictionary;
    if constexpr (std::is_same_v<T, TPdfStream>) return TPdfValueClass::vcStream;
    if constexpr (std::is_same_v<T, TPdfBinary>) return TPdfValueClass::vcBinary;
    return TPdfValueClass::vcOther;
  }();
  if constexpr (tag == TPdfValueClass::vcOther) {
    return dynamic_cast<T*>(object);
  } else {
    return object != nullptr && object->ValueClass() == tag ? static_cast<T*>(object) : nullptr;
  }
}
template <class T>
const T* PdfCast(const TPdfObject* object) {
  return PdfCast<T>(const_cast<TPdfObject*>(object));
}

}  // namespace marquill::pdf
