// Files written once: a new name taken exclusively, its content made durable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what, int error) {
  const std::string message = "Cannot write the new file \"" + EscapeForMessage(target.native()) +
                              "\": " + what + ": " + std::strerror(error);
  if (error == EEXIST) throw EFileExists(message);
  throw EFileError(message);
}

}  // namespace

void WriteNewFile(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string name = target.filename().native();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail(target, "cannot open its folder", errno);
  // The name is taken relative to the folder opened, so the file checked is the file made.
  const int fd =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
  if (fd < 0) {
    const int error = errno;
    ::close(dir);
    Fail(target, error == EEXIST ? "the name is taken (it is never replaced)" : "cannot create it",
         error);
  }
  int error = 0;
  const char* what = nullptr;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      what = "cannot write it";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (what == nullptr && ::fsync(fd) != 0) {
    error = errno;
    what = "cannot make it durable";
  }
  if (::close(fd) != 0 && what == nullptr) {
    error = errno;
    what = "cannot close it";
  }
  if (what == nullptr && ::fsync(dir) != 0) {
    error = errno;
    what = "cannot make its folder durable";
  }
  if (what != nullptr) {
    // Ours alone, and incomplete: no record may be left half written.
    ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
    Fail(target, what, error);
  }
  ::close(dir);
}

}  // namespace marquill::platform
