// Byte streams: the interface every writer targets, a growable in-memory
// stream and a file stream.
#pragma once

#include "marquill/platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marquill::platform {

class MARQUILL_API TStream {
 public:
  virtual ~TStream() = default;

  // Writes all `count` bytes at the current position, growing the stream
  // where needed; raises on failure (nothing is reported as written then).
  virtual void Write(const void* data, std::size_t count) = 0;
  // Reads up to `count` bytes from the current position; returns how many.
  virtual std::size_t Read(void* data, std::size_t count) = 0;
  virtual std::int64_t Position() const = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  virtual std::int64_t Size() const = 0;

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Appends the whole content of `source`, from its first byte whatever its
  // position; `source`'s position is left at its end.
  void CopyFrom(TStream& source);
  // Writes `count` bytes of the open file `descriptor`, from its byte
  // `offset`, at the current position; the descriptor's own position is left
  // alone. Streams over a file copy in the kernel where it can
  // (copy_file_range); this one reads through a buffer and raises EFileError
  // when the descriptor cannot be read.
  virtual void WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count);
};

// A growable in-memory stream. Writing past the end grows it; bytes between
// the old end and a position set beyond it read as zero.
class MARQUILL_API TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  void Write(const void* data, std::size_t count) override;
  using TStream::Write;
  std::size_t Read(void* data, std::size_t count) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }

  // Reads the bytes straight into the stream's own room.
  void WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) override;

  void Clear();
  void SetSize(std::size_t size);
  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }
  void Reserve(std::size_t capacity) {
    if (capacity > capacity_) Reallocate(capacity);
  }
  std::size_t Capacity() const { return capacity_; }
  // Exchanges the contents, room and positions of the two streams.
  void Swap(TMemoryStream& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(position_, other.position_);
  }
  // Gives back memory beyond the size.
  void ShrinkToFit() {
    if (capacity_ > size_) Reallocate(size_);
  }

  // Moves to the end and writes there, as SetPosition(Size()) and Write
  // would, on a path short enough for many small writes.
  void Append(const void* data, std::size_t count) {
    std::memcpy(AppendSpace(count), data, count);
    CommitAppend(count);
  }
  // Room for up to `count` bytes at the end, to be written in place and then
  // taken into the stream with CommitAppend (which moves the position to the
  // new end). Nothing else may touch the stream in between.
  char* AppendSpace(std::size_t count) {
    if (capacity_ - size_ < count) Grow(size_ + count);
    return reinterpret_cast<char*>(data_.get()) + size_;
  }
  void CommitAppend(std::size_t count) {
    size_ += count;
    position_ = size_;
  }

 private:
  // To at least `needed`, by half as much again at least, so that appending
  // costs amortised constant time.
  void Grow(std::size_t needed);
  void Reallocate(std::size_t capacity);
  // Size becomes `size`; bytes gained are zero.
  void Resize(std::size_t size);

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
};

// A file created anew (or truncated) for writing. Errors raise EFileError
// with the file name and the system's reason.
class MARQUILL_API TFileStream : public TStream {
 public:
  enum class Mode { kCreate, kOpenRead };
  TFileStream(const std::string& path, Mode mode = Mode::kCreate);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void Write(const void* data, std::size_t count) override;
  using TStream::Write;
  std::size_t Read(void* data, std::size_t count) override;
  std::int64_t Position() const override;
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override;

  // In the kernel where it can (copy_file_range), else through a buffer.
  void WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) override;

  // Flushes and closes; raises when the data could not all be written.
  // The destructor cannot raise: a file created for writing whose writes or
  // close failed is removed there rather than left half written (save with
  // TAtomicFile, or TPdfDoc::SaveToFile, to keep the old file and hear why).
  void Close();
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool writing_ = false;
  mutable bool failed_ = false;
};

}  // namespace marquill::platform
