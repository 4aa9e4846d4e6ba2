// The stream values (content, images, forms, raw bytes), and the small
// helpers that build and format values.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfObject.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Stream.h"

namespace marquill::pdf {

class TDeflateJob;

class MARQUILL_API TPdfStream : public TPdfObject {
 public:
  // The dictionary starts with "Length" 0 and an empty "Filter" array.
  explicit TPdfStream(TPdfObjectMgr* objectMgr = nullptr);
  ~TPdfStream() override;
  TPdfStream(const TPdfStream&) = delete;
  TPdfStream& operator=(const TPdfStream&) = delete;

  TPdfDictionary& Dictionary() const { return FDictionary; }
  // The content; producers append to it.
  TMemoryStream& Bytes() const { return FBytes; }
  // Written compressed (FlateDecode) when set, else as the bytes are, with
  // any "FlateDecode" a producer asked for dropped. Off unless a document's
  // compression asks for it.
  bool Deflate() const { return FDeflate; }
  void SetDeflate(bool value) { FDeflate = value; }
  // For a stream whose content is complete (a finished page's): when it is to be
  // compressed, the compression starts on the document writer's compression threads, and
  // the write takes its bytes (the same as compressing at the write). The content must not
  // change after. DeflatePending says whether a write now would wait for it.
  void DeflateAhead();
  bool DeflatePending() const;

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  // Held in the stream object itself (every page has a content stream).
  mutable TPdfDictionary FDictionary;
  mutable TMemoryStream FBytes;
  bool FDeflate = false;
  mutable std::shared_ptr<TDeflateJob> FDeflateJob;
  void WriteDeflated(TStream& stream) const;
};

class MARQUILL_API TPdfXObject : public TPdfStream {
 public:
  using TPdfStream::TPdfStream;
};

class MARQUILL_API TPdfImage : public TPdfXObject {
 public:
  using TPdfXObject::TPdfXObject;
};

// Raw bytes, written without any change.
class MARQUILL_API TPdfBinary : public TPdfObject {
 public:
  TPdfBinary() : TPdfObject(TPdfValueClass::vcBinary), FBytes(std::make_unique<TMemoryStream>()) {}
  TMemoryStream& Bytes() const { return *FBytes; }

 protected:
  void WriteValue(TStream& stream) const override;

 private:
  std::unique_ptr<TMemoryStream> FBytes;
};

// A rectangle in PDF user space (points, y upward, Top above Bottom).
struct MARQUILL_API TPdfRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

MARQUILL_API TPdfRect MakePdfRect(float left, float top, float right, float bottom);

// A new array holding one TPdfNumber per value, in order.
MARQUILL_API std::unique_ptr<TPdfArray> MakeNumberArray(TPdfObjectMgr* objectMgr,
                                                        std::initializer_list<std::int32_t> values);
MARQUILL_API std::unique_ptr<TPdfArray> MakeNumberArray(TPdfObjectMgr* objectMgr,
                                                        const std::vector<std::int32_t>& values);

// Writes the text in the single-byte output form: code units up to 0xFF as
// the byte of the same value, any other as "?". No terminator, no BOM.
MARQUILL_API void WriteAnsi(std::u16string_view text, TStream& stream);
// Fast path for syntax already composed as 7-bit ASCII: same bytes.
inline void WriteAscii(std::string_view ascii, TStream& stream) {
  stream.Write(ascii);
}

MARQUILL_API std::u16string EscapeLiteral(std::u16string_view text);
MARQUILL_API bool HasWideChar(std::u16string_view text);
// Four upper-case hexadecimal digits per UTF-16 code unit.
MARQUILL_API std::u16string EncodeTextHex(std::u16string_view text);
// As EncodeTextHex, but the backslash (0x5C) is written as 00A5, the yen sign.
MARQUILL_API std::u16string EncodeTextHexYen(std::u16string_view text);
// "D:" and YYYYMMDDHHMMSS of the given local date and time.
MARQUILL_API std::u16string FormatPdfDate(TDateTime value);
// The text of the dictionary's "Type" name, or empty.
MARQUILL_API std::u16string TypeNameOf(const TPdfDictionary& dictionary);
// Characters, a surrogate pair counting once.
MARQUILL_API int CharCount(std::u16string_view text);

// The general decimal form of a real: at most 15 significant digits, never an
// exponent, no trailing zeros, always a full stop.
MARQUILL_API std::string FormatRealGeneral(double value);

}  // namespace marquill::pdf
