// Inside the platform library only: what the atomic file writer writes to,
// resolved, checked and held open (AtomicTarget.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "marquill/platform/AtomicFile.h"

namespace marquill::platform::atomic {

// A path in quotes for a message, its unprintable bytes escaped.
std::string Shown(const std::filesystem::path& path);
[[noreturn]] void Refuse(const std::filesystem::path& target, const std::string& why);
// The refusal of a target that changed between the check and the commit.
[[noreturn]] void RefuseChanged(const std::filesystem::path& target);
bool SameFile(const struct stat& a, const struct stat& b);
// The real path of `path`, or of its folder with its name where it does not exist.
std::filesystem::path RealPlace(const std::filesystem::path& path);

// What `target` names once symbolic links are followed, held open: the
// folder it is in by a descriptor, and an existing file by one of its own,
// so that what is checked is what Commit writes (a name swapped for a link
// between the two is noticed, never followed).
struct TResolved {
  TOutputKind kind = TOutputKind::okNewFile;
  std::filesystem::path final;
  struct stat st {};
  int dirFd = -1;
  int fd = -1;  // the existing file (O_PATH, or O_WRONLY to rewrite in place) or the direct target
  TResolved() = default;
  TResolved(const TResolved&) = delete;
  TResolved& operator=(const TResolved&) = delete;
  ~TResolved() {
    if (fd >= 0) ::close(fd);
    if (dirFd >= 0) ::close(dirFd);
  }
  // Hands the descriptors over to the caller.
  int TakeDir() { return std::exchange(dirFd, -1); }
  int TakeFile() { return std::exchange(fd, -1); }
};

// Resolves and checks `target`; with `forWriting`, also opens a direct
// target and the file an in-place rewrite writes into. EFileError says why
// a target is refused.
void Resolve(TResolved& r, const std::filesystem::path& target, const TOutputOptions& options,
             bool forWriting);

}  // namespace marquill::platform::atomic
