// TInputFile: a file opened without blocking and checked with fstat before it is read.
#include "marquill/platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

// Opens a path, checks on the open descriptor that it is a regular file, and reads it whole up to
// a limit the caller gives. The nothrow constructor does the work and leaves either a descriptor
// and size or a reason in problem_; this one delegates to it and raises that reason as EFileError.
// ReadAll then reads on from the descriptor's position.
TInputFile::TInputFile(const std::filesystem::path& path, const std::string& what)
    : TInputFile(path, what, std::nothrow) {
  if (fd_ < 0) Fail(problem_);
}

TInputFile::TInputFile(const std::filesystem::path& path, const std::string& what, std::nothrow_t)
    : path_(path), what_(what) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
  // refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    problem_ = error == ENOENT  ? "no such file"
               : error == ELOOP ? "it is a symbolic link loop"
                                : std::strerror(error);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem_ = std::strerror(errno);
    ::close(fd);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                                              : "something else";
    problem_ = std::string("it is ") + kind + ", not a regular file";
    ::close(fd);
    return;
  }
  // Set only after the checks: the earlier returns have closed what they opened and left problem_
  // filled.
  fd_ = fd;
  size_ = static_cast<std::uintmax_t>(st.st_size);
}

TInputFile::~TInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TInputFile::Fail(const std::string& reason) const {
  throw EFileError("Cannot read " + what_ + " \"" + EscapeForMessage(path_.native()) +
                   "\": " + reason);
}

std::string TInputFile::ReadAll(std::uintmax_t maxBytes) {
  // Refused before the reserve, so a huge file takes no memory. With maxBytes 100, a file of 100
  // bytes passes here; if it has grown to 101 when read, the loop refuses it.
  if (size_ > maxBytes) {
    Fail(std::to_string(size_) + " bytes is more than such a file can be (" +
         std::to_string(maxBytes) + ")");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size_));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::strerror(errno));
    }
    if (n == 0) break;
    // The file may have grown since it was checked.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      Fail("it grew larger than such a file can be");
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace marquill::platform
