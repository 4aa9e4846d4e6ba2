// A file the program reads (a picture, a font), opened so that nothing at its path can hang
// or fool the reading.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

namespace marquill::platform {

// A file read through one descriptor, opened without blocking and asked with fstat what it
// is before anything reads it: a FIFO (whose open or read would wait for a writer for ever),
// a socket, a device or a folder is refused with EFileError naming the path and what it is
// ("Cannot read the picture file "logo.bmp": it is a FIFO, not a file"), and so is a file
// that cannot be opened. What is read is the file that was checked, whatever the name points
// to by then.
class MARQUILL_API TInputFile {
 public:
  // `what` names the file in messages ("the picture file").
  TInputFile(const std::filesystem::path& path, const std::string& what);
  // The same without raising: IsOpen says whether it opened, Problem why not ("no such
  // file", "it is a FIFO, not a regular file", the system's reason).
  TInputFile(const std::filesystem::path& path, const std::string& what, std::nothrow_t);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Problem() const { return problem_; }
  int Handle() const { return fd_; }
  std::uintmax_t Size() const { return size_; }
  // The whole file; EFileError when it is larger than `maxBytes` or cannot be read.
  std::string ReadAll(std::uintmax_t maxBytes);

 private:
  [[noreturn]] void Fail(const std::string& reason) const;

  std::filesystem::path path_;
  std::string what_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  std::string problem_;
};

}  // namespace marquill::platform
