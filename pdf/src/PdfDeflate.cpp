// FlateDecode compression of stream bytes through zlib.
#include "PdfDeflate.h"

#include <zlib.h>

#include <new>

#include "marquill/platform/Exceptions.h"

namespace marquill::pdf {

std::string DeflateBytes(std::string_view bytes) {
  return std::string(DeflateReused(bytes));
}

namespace {

// One thread's deflate state (about 256 KiB of zlib's window and tables) and output
// buffer. deflateReset puts the state back to what deflateInit made, so every stream is
// compressed exactly as compress2 would compress it alone.
class TDeflater {
 public:
  TDeflater() {
    const int result = deflateInit(&z_, Z_DEFAULT_COMPRESSION);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw platform::Exception("FlateDecode --zlib failed to start");
  }
  ~TDeflater() { deflateEnd(&z_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  std::string_view Deflate(std::string_view bytes) {
    if (deflateReset(&z_) != Z_OK) throw platform::Exception("FlateDecode --zlib failed");
    // deflateBound of the state in use: one pass always fits.
    const uLong bound = deflateBound(&z_, static_cast<uLong>(bytes.size()));
    if (out_.size() < bound) out_.resize(bound);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z_.avail_in = static_cast<uInt>(bytes.size());
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    const int result = deflate(&z_, Z_FINISH);
    if (result != Z_STREAM_END) throw platform::Exception("FlateDecode --zlib failed");
    return std::string_view(out_.data(), z_.total_out);
  }

 private:
  z_stream z_{};
  std::string out_;
};

}  // namespace

std::string_view DeflateReused(std::string_view bytes) {
  // Streams larger than zlib's counters take (4 GiB) are not made by this writer.
  if (bytes.size() > 0xFFFFFFFFu / 2) throw platform::Exception("FlateDecode: stream too large");
  thread_local TDeflater deflater;
  return deflater.Deflate(bytes);
}

}  // namespace marquill::pdf
