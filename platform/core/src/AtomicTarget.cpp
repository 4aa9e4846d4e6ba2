// The atomic file writer's targets: links followed, the database refused, descriptors held.
#include "AtomicTarget.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace fs = std::filesystem;

namespace atomic {

std::string Shown(const fs::path& path) {
  // Built by appending: GCC 12 warns falsely on "literal" + std::string in optimised builds.
  std::string shown("\"");
  shown.append(EscapeForMessage(path.native())).append("\"");
  return shown;
}

[[noreturn]] void Refuse(const fs::path& target, const std::string& why) {
  throw EFileError("Cannot create file " + Shown(target) + ". " + why);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static std::string Reason(int error) {
  if (error == ELOOP) return "It is a symbolic link loop (or a chain of links too long).";
  return std::strerror(error);
}

// A dangling link chain ends in the name to create; a loop or a chain too
// long is refused as the system would.
static fs::path FollowDanglingLinks(const fs::path& target) {
  fs::path p = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      Refuse(target, Reason(errno));
    }
    if (!S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    fs::path link = fs::read_symlink(p, ec);
    if (ec) Refuse(target, ec.message());
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  Refuse(target, Reason(ELOOP));
}

// The folder and name a path has once every link on the way is followed:
// the file's real path where it exists, else its folder's and its name.
fs::path RealPlace(const fs::path& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    fs::path result(real);
    std::free(real);
    return result;
  }
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    fs::path result = fs::path(real) / path.filename();
    std::free(real);
    return result;
  }
  return path;
}

// Opens a folder whose path has no symbolic link left in it, refusing one
// that gained a link since it was resolved.
static int OpenFolderNoFollow(const fs::path& folder) {
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd =
      static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
#endif
  // Older kernels (or a seccomp filter refusing openat2): the last
  // component at least is not followed; Commit checks the name again.
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

[[noreturn]] void RefuseChanged(const fs::path& target) {
  Refuse(target,
         "The file (or the folder it is in) was replaced while it was being checked; nothing was "
         "written. Try again.");
}

namespace {

// The folder's identity and the name in it, for files that may not exist.
struct TPlace {
  bool known = false;
  struct stat folder {};
  std::string name;
};

}  // namespace

static TPlace PlaceOf(const fs::path& path) {
  TPlace place;
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  place.name = path.filename().native();
  place.known = ::stat(folder.c_str(), &place.folder) == 0;
  return place;
}

static void CheckProtected(const fs::path& target, const TResolved& r,
                           const TOutputOptions& options) {
  TPlace here;
  here.name = r.final.filename().native();
  here.known = ::fstat(r.dirFd, &here.folder) == 0;
  for (const fs::path& p : options.protectedFiles) {
    struct stat st {};
    bool same = false;
    if (r.kind != TOutputKind::okNewFile && ::stat(p.c_str(), &st) == 0) {
      same = SameFile(st, r.st);
    }
    if (!same && here.known) {
      // The companion files come and go with the database's use: a name
      // that would become one is refused even while it does not exist.
      const fs::path real = FollowDanglingLinks(p);
      const TPlace there = PlaceOf(real);
      same = there.known && SameFile(there.folder, here.folder) && there.name == here.name;
    }
    if (same) {
      Refuse(target, "It is the database " + Shown(p) +
                         " (or one of its files); choose another output file.");
    }
  }
  if (r.kind == TOutputKind::okNewFile) return;
  for (const TOutputOptions::TInUse& used : options.inUse) {
    struct stat st {};
    if (::stat(used.path.c_str(), &st) == 0 && SameFile(st, r.st)) {
      Refuse(target, "It is " + used.what + " " + Shown(used.path) +
                         ", which this export uses; choose another output file.");
    }
  }
}

// How long a FIFO is waited for to get a reader before the write is refused.
static int FifoWaitMs() {
  if (const char* text = std::getenv("MARQUILL_FIFO_WAIT_MS")) {
    int value = 0;
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    if (ec == std::errc() && *end == '\0' && value >= 0) return value;
  }
  return 10000;
}

// Opens a FIFO or character device to write to, without blocking for ever
// on a FIFO nobody reads, and refuses what is no longer one by then.
static int OpenDirect(const fs::path& target) {
  const int waitMs = FifoWaitMs();
  for (int waited = 0;; waited += 20) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        RefuseChanged(target);
      }
      // Writes wait for the reader as they would on any pipe.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) Refuse(target, Reason(errno));
    if (waited >= waitMs) {
      Refuse(target, "It is a FIFO that no program reads (waited " + std::to_string(waitMs / 1000) +
                         " seconds); start the reader first.");
    }
    ::usleep(20000);
  }
}

void Resolve(TResolved& r, const fs::path& target, const TOutputOptions& options, bool forWriting) {
  if (target.empty()) throw EFileError("Cannot create file \"\". No file name was given.");
  if (target.filename().empty()) Refuse(target, std::strerror(EISDIR));
  struct stat named {};
  if (::stat(target.c_str(), &named) == 0) {
    if (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode)) {
      // Opened by the name given: /dev/stdout and /proc/self/fd/N are links
      // that only open() follows rightly.
      r.kind = TOutputKind::okDirect;
      r.final = target;
      r.st = named;
      if (forWriting) r.fd = OpenDirect(target);
      return;
    }
    if (S_ISDIR(named.st_mode)) Refuse(target, std::strerror(EISDIR));
    if (!S_ISREG(named.st_mode)) {
      Refuse(target, "It is not a regular file, a FIFO or a character device.");
    }
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr) Refuse(target, Reason(errno));
    r.final = real;
    std::free(real);
  } else {
    if (errno != ENOENT) Refuse(target, Reason(errno));
    r.final = RealPlace(FollowDanglingLinks(target));
  }
  fs::path folder = r.final.parent_path();
  if (folder.empty()) folder = ".";
  r.dirFd = OpenFolderNoFollow(folder);
  if (r.dirFd < 0) {
    if (errno == ELOOP) RefuseChanged(target);
    Refuse(target, Reason(errno));
  }
  const std::string name = r.final.filename().native();
  // The last component is opened, never followed: the identity checked
  // below is that of the file Commit replaces or rewrites.
  r.fd = ::openat(r.dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (r.fd < 0) {
    if (errno != ENOENT) Refuse(target, Reason(errno));
    r.kind = TOutputKind::okNewFile;
    CheckProtected(target, r, options);
    return;
  }
  if (::fstat(r.fd, &r.st) != 0) Refuse(target, Reason(errno));
  if (!S_ISREG(r.st.st_mode) || !SameFile(r.st, named)) RefuseChanged(target);
  r.kind = r.st.st_nlink > 1 ? TOutputKind::okInPlace : TOutputKind::okReplace;
  CheckProtected(target, r, options);
  if (!options.replaceReadOnly) {
    if ((r.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      Refuse(target, "The file is read-only.");
    }
    if (::faccessat(r.dirFd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      Refuse(target, "This user may not write the file.");
    }
  }
  if (forWriting && r.kind == TOutputKind::okInPlace) {
    // The rewrite goes into this very file: opened for writing now, and
    // checked to be the one just checked.
    const int out =
        ::openat(r.dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
      if (errno == ELOOP) RefuseChanged(target);
      Refuse(target, Reason(errno));
    }
    struct stat st {};
    if (::fstat(out, &st) != 0 || !SameFile(st, r.st)) {
      ::close(out);
      RefuseChanged(target);
    }
    ::close(r.fd);
    r.fd = out;
  }
}
}  // namespace atomic

std::vector<fs::path> DatabaseFiles(const fs::path& database) {
  // SQLite names the companions after the database's real path (every link
  // followed), which need not be the path given: both are protected.
  std::vector<fs::path> files;
  auto add = [&files](const fs::path& base) {
    if (std::find(files.begin(), files.end(), base) != files.end()) return;
    files.push_back(base);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      fs::path companion = base;
      companion += suffix;
      files.push_back(std::move(companion));
    }
  };
  add(database);
  if (!database.empty()) add(atomic::RealPlace(database));
  return files;
}

}  // namespace marquill::platform
