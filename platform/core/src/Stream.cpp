// Byte streams: the stream interface, the memory stream and the file stream.
#include "marquill/platform/Stream.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "KernelCopy.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

// Moves bytes between streams, memory and files. The base class copies through a buffer using the
// virtual Read and Write; the memory stream keeps one growing block, and the file stream wraps a
// stdio file. Both replace the copy from a descriptor with a shorter path and fall back on the
// base version where that path does not apply. Those copies read at explicit offsets, so the
// source descriptor's own position does not move. CopyFrom rewinds the source but writes at this
// stream's current position.
void TStream::CopyFrom(TStream& source) {
  source.SetPosition(0);
  char buffer[64 * 1024];
  for (;;) {
    std::size_t got = source.Read(buffer, sizeof buffer);
    if (got == 0) break;
    Write(buffer, got);
  }
}

namespace {

// Reads up to `want` bytes of `descriptor` at `offset` into `into`; raises
// EFileError when nothing can be read there.
std::size_t ReadToCopy(int descriptor, char* into, std::size_t want, std::int64_t offset) {
  // A short read is returned as it is, and the callers loop for the rest. End of file raises too,
  // since the caller was promised these bytes.
  for (;;) {
    const ssize_t got = ::pread(descriptor, into, want, offset);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    throw EFileError(std::string("Cannot read the data to copy. ") +
                     (got == 0 ? "The file ends early" : std::strerror(errno)));
  }
}

constexpr std::int64_t kCopyStep = 1 << 20;

}  // namespace

void TStream::WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) {
  if (count <= 0) return;
  // A small copy allocates just its own size, a large one goes in steps: 2.5 MiB takes 1, 1 and
  // 0.5 MiB when the reads come back full.
  const auto room = static_cast<std::size_t>(std::min(count, kCopyStep));
  std::unique_ptr<char[]> buffer(new char[room]);
  while (count > 0) {
    const std::size_t got = ReadToCopy(descriptor, buffer.get(),
                                       std::min(room, static_cast<std::size_t>(count)), offset);
    Write(buffer.get(), got);
    offset += static_cast<std::int64_t>(got);
    count -= static_cast<std::int64_t>(got);
  }
}

void TMemoryStream::WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) {
  // Only at the end can the bytes be read straight into the spare room; elsewhere they must
  // overwrite existing content, which Write does.
  if (position_ != size_) {
    TStream::WriteFromFile(descriptor, offset, count);
    return;
  }
  while (count > 0) {
    const auto want = static_cast<std::size_t>(std::min(count, kCopyStep));
    const std::size_t got = ReadToCopy(descriptor, AppendSpace(want), want, offset);
    CommitAppend(got);
    offset += static_cast<std::int64_t>(got);
    count -= static_cast<std::int64_t>(got);
  }
}

// `capacity` must be at least size_, as size_ bytes are copied. The new block is allocated before
// the old one is let go, so a failed allocation leaves the content as it was.
void TMemoryStream::Reallocate(std::size_t capacity) {
  std::unique_ptr<std::uint8_t[]> data;
  if (capacity != 0) {
    data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  }
  data_ = std::move(data);
  capacity_ = capacity;
}

void TMemoryStream::Grow(std::size_t needed) {
  // Growing by half keeps repeated small writes from copying the block each time. From capacity 0
  // a need of 10 gives 64, and a need of 65 then gives 160.
  Reallocate(std::max(needed, capacity_ + capacity_ / 2 + 64));
}

void TMemoryStream::Resize(std::size_t size) {
  if (size > capacity_) Grow(size);
  // The room past size_ is uninitialised or holds bytes from before a shrink or Clear, so it is
  // zeroed before it becomes content.
  if (size > size_) std::memset(data_.get() + size_, 0, size - size_);
  size_ = size;
}

void TMemoryStream::Write(const void* data, std::size_t count) {
  if (count == 0) return;
  // Writing over the end extends the stream: size 10, position 8 and 5 bytes give size 13.
  if (position_ + count > size_) Resize(position_ + count);
  std::memcpy(data_.get() + position_, data, count);
  position_ += count;
}

std::size_t TMemoryStream::Read(void* data, std::size_t count) {
  if (position_ >= size_) return 0;
  std::size_t n = std::min(count, size_ - position_);
  std::memcpy(data, data_.get() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::SetPosition(std::int64_t position) {
  if (position < 0) position = 0;
  position_ = static_cast<std::size_t>(position);
  // A position past the end extends the content with zeros, which keeps position_ within size_.
  if (position_ > size_) Resize(position_);
}

void TMemoryStream::Clear() {
  // The room stays, as a cleared buffer is usually filled again.
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::SetSize(std::size_t size) {
  Resize(size);
  if (position_ > size) position_ = size;
}

TFileStream::TFileStream(const std::string& path, Mode mode)
    : path_(path), writing_(mode == Mode::kCreate) {
  file_ = std::fopen(path.c_str(), mode == Mode::kCreate ? "wb" : "rb");
  if (file_ == nullptr) {
    Fail(mode == Mode::kCreate ? "Cannot create file" : "Cannot open file");
  }
}

TFileStream::~TFileStream() {
  if (file_ == nullptr) return;
  const bool flushed = std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  // A half-written file must not pass for a document.
  if (writing_ && (failed_ || !flushed || !closed)) std::remove(path_.c_str());
}

void TFileStream::Fail(const std::string& what) const {
  // Noted before raising, so that the destructor removes a created file that is still open then.
  failed_ = true;
  throw EFileError(what + " \"" + path_ + "\". " + std::strerror(errno));
}

void TFileStream::Write(const void* data, std::size_t count) {
  if (file_ == nullptr) Fail("File is closed");
  if (count != 0 && std::fwrite(data, 1, count, file_) != count) Fail("Cannot write to file");
}

std::size_t TFileStream::Read(void* data, std::size_t count) {
  if (file_ == nullptr) Fail("File is closed");
  std::size_t n = std::fread(data, 1, count, file_);
  // A short count without a stream error is the end of the file and is returned as such.
  if (n < count && std::ferror(file_)) Fail("Cannot read file");
  return n;
}

std::int64_t TFileStream::Position() const {
  if (file_ == nullptr) return 0;
  return static_cast<std::int64_t>(std::ftell(file_));
}

void TFileStream::SetPosition(std::int64_t position) {
  if (file_ == nullptr) Fail("File is closed");
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) Fail("Cannot seek in file");
}

std::int64_t TFileStream::Size() const {
  if (file_ == nullptr) return 0;
  long here = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long end = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return static_cast<std::int64_t>(end);
}

void TFileStream::WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) {
  if (file_ == nullptr) Fail("File is closed");
  // The kernel writes at the descriptor's position, behind stdio's back, so bytes still buffered
  // must go out first to keep their order.
  if (std::fflush(file_) != 0) Fail("Cannot write to file");
  const int out = ::fileno(file_);
  off_t from = static_cast<off_t>(offset);
  while (count > 0) {
    const ssize_t n = KernelCopy(descriptor, &from, out, nullptr, count);
    if (n < 0) Fail("Cannot write to file");
    if (n == 0) break;
    count -= n;
  }
  // The stream takes up where the descriptor has got to; what the kernel
  // could not copy goes through a buffer.
  const off_t end = ::lseek(out, 0, SEEK_CUR);
  if (end < 0 || ::fseeko(file_, end, SEEK_SET) != 0) Fail("Cannot seek in file");
  // Only the remainder is left: if 6 of 10 bytes were copied, `from` is 6 further on and count is
  // 4. A source that ended early also gets here and raises.
  TStream::WriteFromFile(descriptor, static_cast<std::int64_t>(from), count);
}

void TFileStream::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  // Cleared first, so that a second Close or the destructor does not close the file again, even
  // when this one raises.
  file_ = nullptr;
  bool failed = std::fflush(f) != 0;
  failed = (std::fclose(f) != 0) || failed;
  if (failed) Fail("Cannot write to file");
}

}  // namespace marquill::platform
