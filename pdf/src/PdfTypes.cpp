// PDF values and how each one writes itself in PDF syntax.
#include "marquill/pdf/PdfTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <typeinfo>

#include "PdfDeflate.h"
#include "PdfEncryption.h"
#include "PdfValueMemory.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

const char kWrongObject[] = "internal error. wrong object.";

void AppendHex4(std::string& out, char16_t c) {
  out.push_back(kHexDigits[(c >> 12) & 0xF]);
  out.push_back(kHexDigits[(c >> 8) & 0xF]);
  out.push_back(kHexDigits[(c >> 4) & 0xF]);
  out.push_back(kHexDigits[c & 0xF]);
}

void AppendNameByte(std::string& out, unsigned byte) {
  out.push_back('#');
  out.push_back(kHexDigits[(byte >> 4) & 0xF]);
  out.push_back(kHexDigits[byte & 0xF]);
}

bool IsNameDelimiter(char16_t c) {
  switch (c) {
    case u'#':
    case u'%':
    case u'(':
    case u')':
    case u'/':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'{':
    case u'}':
      return true;
    default:
      return false;
  }
}

std::string EncodeName(std::u16string_view name) {
  std::string out = "/";
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c > 0xFF) {
      // Names are byte strings; a wider unit goes out as its UTF-8 bytes.
      std::size_t len = 1;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
          name[i + 1] <= 0xDFFF) {
        len = 2;
      }
      std::string utf8;
      if (len == 2 || !(c >= 0xD800 && c <= 0xDFFF)) {
        utf8 = platform::Utf16ToUtf8(name.substr(i, len));
      } else {
        // A lone surrogate keeps its value in the generalised three-byte form.
        utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      }
      for (char b : utf8) AppendNameByte(out, static_cast<unsigned char>(b));
      i += len - 1;
    } else if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) {
      AppendNameByte(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

// --- TPdfObject -------------------------------------------------------------

void TPdfObject::WriteValue(TStream&) const {}

namespace {

// "n g" followed by `tail`, composed on the stack.
void WriteNumberPair(TStream& stream, std::int32_t n, std::int32_t g, std::string_view tail) {
  char line[64];
  char* p = std::to_chars(line, line + 12, n).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 12, g).ptr;
  std::memcpy(p, tail.data(), tail.size());
  stream.Write(line, static_cast<std::size_t>(p - line) + tail.size());
}

// The plain form of a name ("/" and the text) at `p` when no character of it
// needs escaping and it fits before `end`; null otherwise.
char* PutPlainName(char* p, const char* end, std::u16string_view name) {
  if (static_cast<std::size_t>(end - p) <= name.size()) return nullptr;
  *p++ = '/';
  for (char16_t c : name) {
    if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) return nullptr;
    *p++ = static_cast<char>(c);
  }
  return p;
}

// The syntax of the commonest values, composed in place, for the writers of
// dictionaries and arrays, which then write a whole entry at once: a
// reference, a number or a plain name (of exactly those classes, so that a
// class derived from them keeps its own syntax). Null when the value is of
// another kind, or does not fit before `end` (at least 40 bytes ahead).
char* PutSimpleValue(char* p, const char* end, const TPdfObject& value) {
  if (value.ObjectKind() != okDirect) {
    p = std::to_chars(p, p + 12, value.ObjectNumber()).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 12, value.GenerationNumber()).ptr;
    *p++ = ' ';
    *p++ = 'R';
    return p;
  }
  const std::type_info& type = typeid(value);
  if (&type == &typeid(TPdfNumber)) {
    return std::to_chars(p, p + 12, static_cast<const TPdfNumber&>(value).Value()).ptr;
  }
  if (&type == &typeid(TPdfName)) {
    return PutPlainName(p, end, static_cast<const TPdfName&>(value).Value());
  }
  return nullptr;
}

}  // namespace

void TPdfObject::WriteTo(TStream& stream) const {
  if (FObjectKind == okDirect) {
    WriteValue(stream);
    return;
  }
  WriteNumberPair(stream, FObjectNumber, FGenerationNumber, " R");
}

void TPdfObject::WriteIndirect(TStream& stream) const {
  if (FObjectKind != okIndirect) {
    throw EPdfInvalidOperation("internal error wrong object type");
  }
  WriteNumberPair(stream, FObjectNumber, FGenerationNumber, " obj\r\n");
  WriteValue(stream);
  WriteAscii("\r\nendobj\r\n", stream);
}

void TPdfObject::AssignObjectNumber(std::int32_t n) {
  FObjectNumber = n;
  FObjectKind = n > 0 ? okIndirect : okDirect;
}

// --- scalar values ----------------------------------------------------------

void TPdfNull::WriteValue(TStream& stream) const {
  WriteAscii("null", stream);
}

void TPdfBoolean::WriteValue(TStream& stream) const {
  WriteAscii(FValue ? "true" : "false", stream);
}

void TPdfNumber::WriteValue(TStream& stream) const {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, FValue).ptr;
  stream.Write(digits, static_cast<std::size_t>(end - digits));
}

std::string FormatRealGeneral(double value) {
  if (!std::isfinite(value) || value == 0) return "0";
  // Fifteen significant digits, correctly rounded, in scientific form; then
  // the decimal point is moved by hand so that no exponent is ever written.
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // digits d0 d1 ... d14 stand for d0.d1d2... x 10^exponent.
  std::string intPart, fracPart;
  int pointAt = exponent + 1;  // digits before the decimal point
  if (pointAt <= 0) {
    intPart = "0";
    fracPart = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= static_cast<int>(digits.size())) {
    intPart = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  } else {
    intPart = digits.substr(0, static_cast<std::size_t>(pointAt));
    fracPart = digits.substr(static_cast<std::size_t>(pointAt));
  }
  while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
  std::string out = value < 0 ? "-" : "";
  out += intPart;
  if (!fracPart.empty()) {
    out.push_back('.');
    out += fracPart;
  }
  return out;
}

void TPdfReal::WriteValue(TStream& stream) const {
  WriteAscii(FormatRealGeneral(FValue), stream);
}

namespace {

// Whether the unit reads as the same character in PDFDocEncoding, the
// encoding every reader takes a literal text string in: tab, line feed,
// carriage return, ASCII from the space to the tilde, and Latin-1 from
// U+00A1 on but the soft hyphen. The others (controls, U+007F to U+00A0,
// U+00AD, everything wider) are read as something else or as nothing.
bool MeansSameInPdfDoc(char16_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E) ||
         (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

}  // namespace

void TPdfText::WriteValue(TStream& stream) const {
  std::string out;
  if (const TPdfEncryptor* encryptor = TPdfEncryptor::Active()) {
    // The string's bytes (PDFDocEncoding, or UTF-16BE after its mark),
    // encrypted, as hexadecimal.
    std::string plain;
    if (!std::all_of(FValue.begin(), FValue.end(), MeansSameInPdfDoc)) {
      plain = "\xFE\xFF";
      for (char16_t c : FValue) {
        plain.push_back(static_cast<char>(c >> 8));
        plain.push_back(static_cast<char>(c & 0xFF));
      }
    } else {
      platform::AppendAnsi(FValue, plain);
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back('<');
    for (const char c : encryptor->Encrypt(plain)) {
      out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
    }
    out.push_back('>');
    stream.Write(out);
    return;
  }
  // A literal only when every unit reads back as itself; otherwise UTF-16BE
  // with its byte-order mark, which every reader decodes exactly.
  if (!std::all_of(FValue.begin(), FValue.end(), MeansSameInPdfDoc)) {
    out.reserve(FValue.size() * 4 + 6);
    out.append("<FEFF");
    for (char16_t c : FValue) AppendHex4(out, c);
    out.push_back('>');
  } else {
    out.reserve(FValue.size() + 2);
    out.push_back('(');
    platform::AppendAnsi(EscapeLiteral(FValue), out);
    out.push_back(')');
  }
  stream.Write(out);
}

namespace {

// "/" and the name, escaped where it must be.
void WriteNameSyntax(std::u16string_view name, TStream& stream) {
  // Keys and names are short and plain: those are written from the stack.
  if (name.size() < 64) {
    char plain[65];
    plain[0] = '/';
    std::size_t n = 1;
    for (char16_t c : name) {
      if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) {
        n = 0;
        break;
      }
      plain[n++] = static_cast<char>(c);
    }
    if (n != 0) {
      stream.Write(plain, n);
      return;
    }
  }
  WriteAscii(EncodeName(name), stream);
}

}  // namespace

void TPdfName::WriteValue(TStream& stream) const {
  WriteNameSyntax(FValue, stream);
}

// --- TPdfVirtualObject ------------------------------------------------------

TPdfVirtualObject::TPdfVirtualObject() : TPdfObject(TPdfValueClass::vcVirtual) {
  throw Exception("virtualObject must be create by CreateVirtual method.");
}

TPdfVirtualObject::TPdfVirtualObject(Tag, std::int32_t objectNumber)
    : TPdfObject(TPdfValueClass::vcVirtual) {
  FObjectKind = okVirtual;
  // The number is set without the registry's kind change.
  AssignObjectNumber(objectNumber);
  FObjectKind = okVirtual;
}

std::unique_ptr<TPdfVirtualObject> TPdfVirtualObject::CreateVirtual(std::int32_t objectNumber) {
  return std::unique_ptr<TPdfVirtualObject>(new TPdfVirtualObject(Tag{}, objectNumber));
}

// --- TPdfArray --------------------------------------------------------------

void TPdfArray::Add(std::unique_ptr<TPdfObject> item) {
  if (!item) throw EPdfInvalidValue(kWrongObject);
  if (item->ObjectKind() == okIndirect) {
    // An indirect object is never owned by a container.
    throw EPdfInvalidValue(kWrongObject);
  }
  FItems.push_back(std::move(item));
}

void TPdfArray::Add(const TPdfObject& indirect) {
  // Only an object the array holds itself can already be in it, and an
  // indirect object never is (it is held as a reference), so the usual case,
  // a page added to the Kids of the page tree, costs no scan of the items.
  if (indirect.ObjectKind() != okIndirect) {
    for (const auto& existing : FItems) {
      if (existing.get() == &indirect) return;
    }
  }
  if (indirect.ObjectKind() == okDirect) throw EPdfInvalidValue(kWrongObject);
  FItems.push_back(TPdfVirtualObject::CreateVirtual(indirect.ObjectNumber()));
}

TPdfObject* TPdfArray::ItemAt(int index) const {
  platform::CheckListIndex(index, ItemCount());
  TPdfObject* item = FItems[static_cast<std::size_t>(index)].get();
  if (item->ObjectKind() == okVirtual) {
    return FObjectMgr ? FObjectMgr->ObjectByNumber(item->ObjectNumber()) : nullptr;
  }
  return item;
}

TPdfName* TPdfArray::FindName(std::u16string_view text) const {
  for (int i = 0; i < ItemCount(); ++i) {
    auto* name = PdfCast<TPdfName>(ItemAt(i));
    if (name != nullptr && name->Value() == text) return name;
  }
  return nullptr;
}

bool TPdfArray::RemoveName(std::u16string_view text) {
  TPdfName* name = FindName(text);
  if (name == nullptr) return false;
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (it->get() == name) {
      FItems.erase(it);
      return true;
    }
  }
  // An indirect name found through a reference: drop the reference only.
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if ((*it)->ObjectKind() == okVirtual && (*it)->ObjectNumber() == name->ObjectNumber()) {
      FItems.erase(it);
      return true;
    }
  }
  return false;
}

void TPdfArray::WriteValue(TStream& stream) const {
  // Runs of simple items are composed in a buffer and written at once.
  char buffer[512];
  char* const end = buffer + sizeof buffer;
  char* p = buffer;
  *p++ = '[';
  for (const auto& item : FItems) {
    if (end - p < 48) {
      stream.Write(buffer, static_cast<std::size_t>(p - buffer));
      p = buffer;
    }
    if (char* next = PutSimpleValue(p, end - 1, *item)) {
      p = next;
    } else {
      stream.Write(buffer, static_cast<std::size_t>(p - buffer));
      p = buffer;
      item->WriteTo(stream);
    }
    *p++ = ' ';
  }
  if (end - p < 1) {
    stream.Write(buffer, static_cast<std::size_t>(p - buffer));
    p = buffer;
  }
  *p++ = ']';
  stream.Write(buffer, static_cast<std::size_t>(p - buffer));
}

// --- TPdfDictionary ---------------------------------------------------------

TPdfDictionaryElement::TPdfDictionaryElement(std::u16string_view key,
                                             std::unique_ptr<TPdfObject> value, bool isInternal)
    : FKey(KnownDictionaryKey(key)), FValue(std::move(value)), FIsInternal(isInternal) {
  if (!FValue) throw EPdfInvalidValue(kWrongObject);
  if (FKey == nullptr) {
    FOwnKey = std::make_unique<const std::u16string>(key);
    FKey = FOwnKey.get();
  }
}

void TPdfDictionary::Append(std::u16string_view key, std::unique_ptr<TPdfObject> value,
                            bool isInternal) {
  DeleteItem(key);
  if (value && value->ObjectKind() == okIndirect) throw EPdfInvalidValue(kWrongObject);
  FElements.emplace_back(key, std::move(value), isInternal);
  ++FVersion;
}

void TPdfDictionary::PutItem(std::u16string_view key, std::unique_ptr<TPdfObject> value) {
  Append(key, std::move(value), false);
}

void TPdfDictionary::PutItem(std::u16string_view key, const TPdfObject& indirect) {
  if (indirect.ObjectKind() == okDirect) {
    DeleteItem(key);
    throw EPdfInvalidValue(kWrongObject);
  }
  Append(key, TPdfVirtualObject::CreateVirtual(indirect.ObjectNumber()), false);
}

void TPdfDictionary::PutNumberItem(std::u16string_view key, std::int32_t value) {
  PutItem(key, std::make_unique<TPdfNumber>(value));
}

void TPdfDictionary::PutNameItem(std::u16string_view key, std::u16string value) {
  PutItem(key, std::make_unique<TPdfName>(std::move(value)));
}

void TPdfDictionary::PutInternalItem(std::u16string_view key, std::unique_ptr<TPdfObject> value) {
  Append(key, std::move(value), true);
}

void TPdfDictionary::DeleteItem(std::u16string_view key) {
  for (auto it = FElements.begin(); it != FElements.end(); ++it) {
    if (it->Key() == key) {
      FElements.erase(it);
      ++FVersion;
      return;
    }
  }
}

const TPdfDictionaryElement* TPdfDictionary::Find(std::u16string_view key) const {
  for (const auto& element : FElements) {
    if (element.Key() == key) return &element;
  }
  return nullptr;
}

TPdfObject* TPdfDictionary::ValueByKey(std::u16string_view key) const {
  const TPdfDictionaryElement* element = Find(key);
  if (element == nullptr) return nullptr;
  TPdfObject* value = element->Value();
  if (value->ObjectKind() == okVirtual) {
    return FObjectMgr ? FObjectMgr->ObjectByNumber(value->ObjectNumber()) : nullptr;
  }
  return value;
}

TPdfNumber* TPdfDictionary::NumberByKey(std::u16string_view key) const {
  return PdfCast<TPdfNumber>(ValueByKey(key));
}
TPdfReal* TPdfDictionary::RealByKey(std::u16string_view key) const {
  return PdfCast<TPdfReal>(ValueByKey(key));
}
TPdfName* TPdfDictionary::NameByKey(std::u16string_view key) const {
  return PdfCast<TPdfName>(ValueByKey(key));
}
TPdfText* TPdfDictionary::TextByKey(std::u16string_view key) const {
  return PdfCast<TPdfText>(ValueByKey(key));
}
TPdfDictionary* TPdfDictionary::DictionaryByKey(std::u16string_view key) const {
  return PdfCast<TPdfDictionary>(ValueByKey(key));
}
TPdfArray* TPdfDictionary::ArrayByKey(std::u16string_view key) const {
  return PdfCast<TPdfArray>(ValueByKey(key));
}

const TPdfDictionaryElement& TPdfDictionary::ElementAt(int index) const {
  platform::CheckListIndex(index, ElementCount());
  return FElements[static_cast<std::size_t>(index)];
}

void TPdfDictionary::WriteValue(TStream& stream) const {
  // An entry with a plain key and a simple value is composed in a buffer and
  // written at once; any other goes out piece by piece.
  char buffer[512];
  char* const end = buffer + sizeof buffer;
  std::memcpy(buffer, "<<\r\n", 4);
  char* p = buffer + 4;
  for (const auto& element : FElements) {
    if (element.IsInternal()) continue;
    if (end - p < 160) {
      stream.Write(buffer, static_cast<std::size_t>(p - buffer));
      p = buffer;
    }
    char* key = PutPlainName(p, end - 48, element.Key());
    char* value = key != nullptr ? PutSimpleValue(key + 1, end - 2, *element.Value()) : nullptr;
    if (value != nullptr) {
      *key = ' ';
      p = value;
    } else {
      stream.Write(buffer, static_cast<std::size_t>(p - buffer));
      p = buffer;
      WriteNameSyntax(element.Key(), stream);
      WriteAscii(" ", stream);
      element.Value()->WriteTo(stream);
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  if (end - p < 2) {
    stream.Write(buffer, static_cast<std::size_t>(p - buffer));
    p = buffer;
  }
  *p++ = '>';
  *p++ = '>';
  stream.Write(buffer, static_cast<std::size_t>(p - buffer));
}

// --- TPdfStream, TPdfBinary -------------------------------------------------

TPdfStream::TPdfStream(TPdfObjectMgr* objectMgr)
    : TPdfObject(TPdfValueClass::vcStream), FDictionary(objectMgr) {
  FDictionary.Reserve(2);
  FDictionary.PutNumberItem(u"Length", 0);
  FDictionary.PutItem(u"Filter", std::make_unique<TPdfArray>(objectMgr));
}

TPdfStream::~TPdfStream() {
  // A compression thread may still read the bytes.
  if (FDeflateJob == nullptr) return;
  try {
    WaitForDeflate(*FDeflateJob);
  } catch (...) {
    // The stream goes unwritten; its compression's failure with it.
  }
}

void TPdfStream::DeflateAhead() {
  if (!FDeflate || FDeflateJob != nullptr) return;
  FDeflateJob = StartDeflate(FBytes.View());
}

bool TPdfStream::DeflatePending() const {
  return FDeflateJob != nullptr && !DeflateDone(*FDeflateJob);
}

void TPdfStream::WriteValue(TStream& stream) const {
  if (FDeflate) {
    WriteDeflated(stream);
    return;
  }
  // Uncompressed, so a request for Flate is dropped and the bytes go out as
  // they are. Length always tells the true byte count.
  if (TPdfArray* filter = FDictionary.ArrayByKey(u"Filter")) filter->RemoveName(u"FlateDecode");
  const TPdfEncryptor* const encryptor = TPdfEncryptor::Active();
  const std::string encrypted = encryptor ? encryptor->Encrypt(FBytes.View()) : std::string();
  std::string_view bytes = encryptor ? std::string_view(encrypted) : FBytes.View();
  auto size = static_cast<std::int32_t>(bytes.size());
  if (TPdfNumber* length = FDictionary.NumberByKey(u"Length")) {
    length->SetValue(size);
  } else {
    FDictionary.PutNumberItem(u"Length", size);
  }
  FDictionary.WriteTo(stream);
  WriteAscii("\r\nstream\r\n", stream);
  stream.Write(bytes.data(), bytes.size());
  WriteAscii("\nendstream", stream);
}

void TPdfStream::WriteDeflated(TStream& stream) const {
  // Compressed ahead on a compression thread, or now by this thread's reused deflater
  // into its buffer; written from there.
  const std::shared_ptr<TDeflateJob> job = std::move(FDeflateJob);
  FDeflateJob.reset();
  std::string_view packed = job != nullptr ? WaitForDeflate(*job) : DeflateReused(FBytes.View());
  std::string encrypted;
  if (const TPdfEncryptor* encryptor = TPdfEncryptor::Active()) {
    encrypted = encryptor->Encrypt(packed);
    packed = encrypted;
  }
  TPdfArray* filter = FDictionary.ArrayByKey(u"Filter");
  if (filter == nullptr) {
    auto created = std::make_unique<TPdfArray>(FDictionary.ObjectMgr());
    filter = created.get();
    FDictionary.PutItem(u"Filter", std::move(created));
  }
  if (filter->FindName(u"FlateDecode") == nullptr) {
    filter->Add(std::make_unique<TPdfName>(u"FlateDecode"));
  }
  if (TPdfNumber* length = FDictionary.NumberByKey(u"Length")) {
    length->SetValue(static_cast<std::int32_t>(packed.size()));
  } else {
    FDictionary.PutNumberItem(u"Length", static_cast<std::int32_t>(packed.size()));
  }
  FDictionary.WriteTo(stream);
  WriteAscii("\r\nstream\r\n", stream);
  stream.Write(packed.data(), packed.size());
  WriteAscii("\nendstream", stream);
}

void TPdfBinary::WriteValue(TStream& stream) const {
  std::string_view bytes = FBytes->View();
  stream.Write(bytes.data(), bytes.size());
}

// --- free routines ----------------------------------------------------------

TPdfRect MakePdfRect(float left, float top, float right, float bottom) {
  return TPdfRect{left, top, right, bottom};
}

namespace {

std::unique_ptr<TPdfArray> NumberArray(TPdfObjectMgr* objectMgr,
                                       std::span<const std::int32_t> values) {
  auto array = std::make_unique<TPdfArray>(objectMgr);
  array->Reserve(static_cast<int>(values.size()));
  for (std::int32_t v : values) array->Add(std::make_unique<TPdfNumber>(v));
  return array;
}

}  // namespace

std::unique_ptr<TPdfArray> MakeNumberArray(TPdfObjectMgr* objectMgr,
                                           std::initializer_list<std::int32_t> values) {
  return NumberArray(objectMgr, std::span<const std::int32_t>(values.begin(), values.size()));
}

std::unique_ptr<TPdfArray> MakeNumberArray(TPdfObjectMgr* objectMgr,
                                           const std::vector<std::int32_t>& values) {
  return NumberArray(objectMgr, values);
}

void WriteAnsi(std::u16string_view text, TStream& stream) {
  stream.Write(platform::ToAnsi(text));
}

std::u16string EscapeLiteral(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    char16_t escaped = 0;
    switch (c) {
      case u'(':
        escaped = u'(';
        break;
      case u')':
        escaped = u')';
        break;
      case u'\\':
        escaped = u'\\';
        break;
      case u'\r':
        escaped = u'r';
        break;
      case u'\n':
        escaped = u'n';
        break;
      case u'\t':
        escaped = u't';
        break;
      case u'\b':
        escaped = u'b';
        break;
      case u'\f':
        escaped = u'f';
        break;
      default:
        break;
    }
    if (escaped != 0) {
      out.push_back(u'\\');
      out.push_back(escaped);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool HasWideChar(std::u16string_view text) {
  for (char16_t c : text) {
    if (c > 0xFF) return true;
  }
  return false;
}

std::u16string EncodeTextHex(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 4);
  for (char16_t c : text) AppendHex4(out, c);
  return platform::AsciiToUtf16(out);
}

std::u16string EncodeTextHexYen(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 4);
  for (char16_t c : text) AppendHex4(out, c == u'\\' ? u'\u00A5' : c);
  return platform::AsciiToUtf16(out);
}

std::u16string FormatPdfDate(TDateTime value) {
  platform::DateTimeParts p = platform::DecodeDateTime(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return platform::AsciiToUtf16(buf);
}

std::u16string TypeNameOf(const TPdfDictionary& dictionary) {
  TPdfName* name = dictionary.NameByKey(u"Type");
  return name ? name->Value() : std::u16string();
}

int CharCount(std::u16string_view text) {
  int n = 0;
  for (char16_t c : text) {
    if (c < 0xDC00 || c > 0xDFFF) ++n;
  }
  return n;
}

}  // namespace marquill::pdf
