// FlateDecode compression of stream bytes through zlib.
#include "PdfDeflate.h"

#include <zlib.h>

#include <new>

#include "marquill/platform/Exceptions.h"

namespace marquill::pdf {

std::string DeflateBytes(std::string_view bytes) {
  // The bound is zlib's worst case for this input length, so a single compress2 call has room
  // enough, even for incompressible or empty input.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK) throw platform::Exception("FlateDecode --zlib failed");
  // compress2 has replaced the bound in size with the length it wrote; without the cut, zero bytes
  // would trail the stream.
  out.resize(size);
  return out;
}

}  // namespace marquill::pdf
