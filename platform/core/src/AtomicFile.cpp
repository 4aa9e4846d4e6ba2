// The atomic file writer: temporaries and their clean-up, the stream, the commit.
#include "marquill/platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <utility>

#include "AtomicTarget.h"
#include "KernelCopy.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace fs = std::filesystem;
using atomic::RefuseChanged;
using atomic::Shown;

namespace {

// Temporaries are ".marquill-<pid>-<16 hex digits>.tmp": short whatever the
// target's name (which may be NAME_MAX long), and they name their process
// for the sweep.
constexpr std::string_view kTempPrefix = ".marquill-";
constexpr std::string_view kTempSuffix = ".tmp";

// -------------------------------------------------------------------------
// Removing named temporaries when the process is told to end.

constexpr int kSlots = 64;
constexpr std::size_t kNameCapacity = 64;

struct TCleanupSlot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  int dirFd = -1;
  char name[kNameCapacity] = {};
};

TCleanupSlot cleanupSlots[kSlots];
std::atomic<bool> handlersInstalled{false};

void RemoveRegisteredTemporaries() {
  for (TCleanupSlot& slot : cleanupSlots) {
    if (slot.ready.load()) ::unlinkat(slot.dirFd, slot.name, 0);
  }
}

extern "C" void EndSignalHandler(int signal) {
  const int saved = errno;
  RemoveRegisteredTemporaries();
  errno = saved;
  // Installed with SA_RESETHAND | SA_NODEFER: the default action now ends
  // the process as the signal would have.
  ::raise(signal);
}

void InstallHandlersOnce() {
  bool expected = false;
  if (!handlersInstalled.compare_exchange_strong(expected, true)) return;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    // A program with handlers of its own (or one that ignores the signal)
    // decides itself what ending means; it then destroys the TAtomicFile.
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = EndSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, nullptr);
  }
}

int RegisterTemporary(int dirFd, const std::string& name) {
  if (name.size() >= kNameCapacity) return -1;
  InstallHandlersOnce();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (cleanupSlots[i].used.compare_exchange_strong(expected, true)) {
      cleanupSlots[i].dirFd = dirFd;
      std::memcpy(cleanupSlots[i].name, name.c_str(), name.size() + 1);
      cleanupSlots[i].ready.store(true);
      return i;
    }
  }
  return -1;  // more at once than slots: the sweep still finds it later
}

void UnregisterTemporary(int& slot) {
  if (slot < 0) return;
  cleanupSlots[slot].ready.store(false);
  cleanupSlots[slot].used.store(false);
  slot = -1;
}

std::string NewTemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%.*s%ld-%016llx%.*s", static_cast<int>(kTempPrefix.size()),
                kTempPrefix.data(), static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random()), static_cast<int>(kTempSuffix.size()),
                kTempSuffix.data());
  return buffer;
}

bool ParseTemporaryName(std::string_view name, long& pid) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size()) return false;
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
  if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  std::string_view middle =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  const auto dash = middle.find('-');
  if (dash == std::string_view::npos || dash == 0 || middle.size() - dash - 1 != 16) return false;
  auto [end, ec] = std::from_chars(middle.data(), middle.data() + dash, pid);
  if (ec != std::errc() || end != middle.data() + dash || pid <= 0) return false;
  return std::all_of(middle.begin() + static_cast<std::ptrdiff_t>(dash) + 1, middle.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// When the process started, in seconds since the epoch, or -1.
double ProcessStartTime(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name in parentheses may hold spaces; fields follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long startTicks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
  }
  std::ifstream uptimeFile("/proc/uptime");
  double uptime = 0;
  if (!(uptimeFile >> uptime)) return -1;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) - uptime + static_cast<double>(startTicks) / ticks;
}

bool OwnerIsGone(long pid, const struct stat& st) {
  if (pid == static_cast<long>(::getpid())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // The number is in use again: by the writer still, or by a later process.
  const double started = ProcessStartTime(pid);
  // A second's slack for the clock arithmetic above.
  return started > 0 && static_cast<double>(st.st_mtim.tv_sec) + 1 < started;
}

}  // namespace

bool WriterIsGone(long pid, const fs::path& markerFile) {
  struct stat st {};
  if (pid <= 0 || ::stat(markerFile.c_str(), &st) != 0) return false;
  return OwnerIsGone(pid, st);
}

bool IsAtomicFileTemporary(std::string_view name) {
  long pid = 0;
  return ParseTemporaryName(name, pid);
}

int OpenScratchFile(const fs::path& folder) {
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = where / NewTemporaryName();
    fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::unlink(candidate.c_str());
      return fd;
    }
    if (errno != EEXIST) break;
  }
  std::string message("Cannot create a scratch file in \"");
  message.append(EscapeForMessage(where.native())).append("\": ").append(std::strerror(errno));
  throw EFileError(message);
}

int SweepStaleTemporaries(const fs::path& folder) {
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    if (!ParseTemporaryName(entry->d_name, pid)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (OwnerIsGone(pid, st) && ::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

// -------------------------------------------------------------------------
// The stream over the descriptor, buffered: a PDF is written in many small
// pieces.

class TAtomicFile::TFdStream : public TStream {
 public:
  TFdStream(int fd, bool seekable, const TAtomicFile& owner)
      : fd_(fd), seekable_(seekable), owner_(owner) {}

  void Write(const void* data, std::size_t count) override {
    const auto* bytes = static_cast<const char*>(data);
    if (count >= kBuffer) {
      Flush();
      WriteAll(bytes, count);
      return;
    }
    if (buffer_.size() + count > kBuffer) Flush();
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
  using TStream::Write;

  // A spool assembled into the file is copied in the kernel: the bytes do
  // not pass through this process a second time.
  void WriteFromFile(int descriptor, std::int64_t offset, std::int64_t count) override {
    if (!seekable_) {
      TStream::WriteFromFile(descriptor, offset, count);
      return;
    }
    Flush();
    auto from = static_cast<off_t>(offset);
    while (count > 0) {
      auto to = static_cast<off_t>(position_);
      // In pieces, so that the disk starts on each while the next is copied.
      const std::int64_t piece = std::min<std::int64_t>(count, kWriteBehind);
      const ssize_t n = KernelCopy(descriptor, &from, fd_, &to, piece);
      if (n < 0) owner_.Fail("Cannot write to file", errno);
      if (n == 0) {
        TStream::WriteFromFile(descriptor, static_cast<std::int64_t>(from), count);
        return;
      }
      position_ += static_cast<std::uint64_t>(n);
      count -= n;
      WrittenBehind(static_cast<std::uint64_t>(n));
    }
  }

  std::size_t Read(void* data, std::size_t count) override {
    Flush();
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, count - done,
                                static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) owner_.Fail("Cannot read file", errno);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      position_ += static_cast<std::uint64_t>(n);
    }
    return done;
  }
  std::int64_t Position() const override {
    return static_cast<std::int64_t>(position_ + buffer_.size());
  }
  void SetPosition(std::int64_t position) override {
    if (!seekable_) owner_.Fail("Cannot seek in file", ESPIPE);
    if (position < 0) owner_.Fail("Cannot seek in file", EINVAL);
    Flush();
    position_ = static_cast<std::uint64_t>(position);
  }
  std::int64_t Size() const override {
    if (!seekable_) return Position();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Position();
    return std::max<std::int64_t>(st.st_size, Position());
  }

  void Flush() {
    if (buffer_.empty()) return;
    // Dropped even when the write fails: it is not written again later.
    try {
      WriteAll(buffer_.data(), buffer_.size());
    } catch (...) {
      buffer_.clear();
      throw;
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 16;
  static constexpr std::uint64_t kWriteBehind = 4 << 20;

  void WriteAll(const char* data, std::size_t count) {
    while (count > 0) {
      const ssize_t n = seekable_ ? ::pwrite(fd_, data, count, static_cast<off_t>(position_))
                                  : ::write(fd_, data, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) owner_.Fail("Cannot write to file", errno);
      data += n;
      count -= static_cast<std::size_t>(n);
      position_ += static_cast<std::uint64_t>(n);
      WrittenBehind(static_cast<std::uint64_t>(n));
    }
  }

  // Commit makes the file durable before it takes the old one's place, and
  // fsync then waits for every byte still only in memory. Asking the kernel
  // to start writing each few megabytes as they come lets the disk work
  // while the rest is made, so that the wait at the end is for the last
  // few. Only a hint: fsync reports what went wrong.
  void WrittenBehind(std::uint64_t count) {
    unsynced_ += count;
    if (unsynced_ < kWriteBehind) return;
    unsynced_ = 0;
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  int fd_;
  bool seekable_;
  const TAtomicFile& owner_;
  std::uint64_t position_ = 0;
  std::uint64_t unsynced_ = 0;
  std::vector<char> buffer_;
};

// -------------------------------------------------------------------------

namespace {

std::function<void(const fs::path&)>& CommitHook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

}  // namespace

void SetCommitHookForTesting(std::function<void(const fs::path& final)> hook) {
  CommitHook() = std::move(hook);
}

TOutputKind TAtomicFile::Check(const fs::path& target, const TOutputOptions& options) {
  atomic::TResolved r;
  atomic::Resolve(r, target, options, false);
  return r.kind;
}

TAtomicFile::TAtomicFile(const fs::path& target, TOutputOptions options)
    : target_(target), options_(std::move(options)) {
  atomic::TResolved r;
  atomic::Resolve(r, target_, options_, true);
  kind_ = r.kind;
  final_ = r.final;
  oldMode_ = r.st.st_mode & 07777;
  oldUid_ = r.st.st_uid;
  oldGid_ = r.st.st_gid;
  checkedDev_ = r.st.st_dev;
  checkedIno_ = r.st.st_ino;
  if (kind_ == TOutputKind::okDirect) {
    fd_ = r.TakeFile();
    // Writers seek back (to fill in lengths and offsets), which a FIFO
    // cannot: the content is kept here and written out by Commit.
    spool_ = std::make_unique<TMemoryStream>();
    return;
  }
  dirFd_ = r.TakeDir();
  targetFd_ = r.TakeFile();
  fs::path folder = final_.parent_path();
  if (folder.empty()) folder = ".";
  SweepStaleTemporaries(folder);
  // A replacement is private from the start when the old file was; a new
  // file gets what the umask gives.
  const mode_t mode = kind_ == TOutputKind::okNewFile ? 0666 : (oldMode_ & 0777);
  // An unnamed file leaves nothing behind whatever ends the process; it is
  // named at the end through /proc, which must be there.
  if (options_.unnamedTemporary && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  }
  if (fd_ >= 0) {
    unnamed_ = true;
  } else {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      tempName_ = NewTemporaryName();
      // Registered before it exists, so that no moment leaves it unlisted.
      cleanupSlot_ = RegisterTemporary(dirFd_, tempName_);
      fd_ = ::openat(dirFd_, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0) {
        const int error = errno;
        UnregisterTemporary(cleanupSlot_);
        tempName_.clear();
        if (error != EEXIST) {
          CloseAll();
          Fail("Cannot create file", error);
        }
      }
    }
    if (fd_ < 0) {
      CloseAll();
      Fail("Cannot create file", EEXIST);
    }
  }
  stream_ = std::make_unique<TFdStream>(fd_, true, *this);
}

TAtomicFile::~TAtomicFile() {
  CloseAll();
}

void TAtomicFile::Fail(const std::string& what, int error) const {
  throw EFileError(what + " " + Shown(target_) + ". " + std::strerror(error));
}

void TAtomicFile::CloseAll() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!tempName_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
  tempName_.clear();
  UnregisterTemporary(cleanupSlot_);
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
  stream_.reset();
  spool_.reset();
  done_ = true;
}

TStream& TAtomicFile::Stream() {
  if (done_) Fail("File is closed", EBADF);
  if (spool_) return *spool_;
  return *stream_;
}

int TAtomicFile::Descriptor() {
  if (done_) Fail("File is closed", EBADF);
  return fd_;
}

void TAtomicFile::Discard() {
  CloseAll();
}

void TAtomicFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("Cannot write to file", errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TAtomicFile::CheckStillChecked() const {
  // The name must still be the file checked (or, for a new file, nothing):
  // a link put in its place is never written through, but the user asked
  // for this file, so the write is refused rather than aimed elsewhere.
  struct stat now {};
  const std::string name = final_.filename().native();
  const int found = ::fstatat(dirFd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW);
  if (kind_ == TOutputKind::okNewFile) {
    if (found == 0) {
      throw EFileError("Cannot create file " + Shown(target_) +
                       ". Another program created it while it was being written; nothing was "
                       "written. Try again.");
    }
    return;
  }
  if (found != 0 || now.st_dev != checkedDev_ || now.st_ino != checkedIno_) {
    RefuseChanged(target_);
  }
}

void TAtomicFile::CopyInPlace() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("Cannot write to file", errno);
  // Every byte of the new content is on the disk before the first old one
  // changes: what a crash can then leave is a file partly rewritten from a
  // complete copy, for as long as the copy below takes.
  if (::fsync(fd_) != 0) Fail("Cannot write to file", errno);
  const int out = targetFd_;
  // Two writers rewriting one file in turn each leave a whole document; at
  // once, they would leave pieces of both. Another that holds the file long
  // (a stuck process) makes this one give up rather than wait for ever.
  for (int waited = 0; ::flock(out, LOCK_EX | LOCK_NB) != 0; waited += 10) {
    if (errno != EWOULDBLOCK && errno != EINTR) Fail("Cannot lock file", errno);
    if (waited >= 60000) {
      throw EFileError("Cannot write to file " + Shown(target_) +
                       ". Another program has been rewriting it for a minute; nothing was "
                       "written.");
    }
    ::usleep(10000);
  }
  CheckStillChecked();
  // Room first: a disk too full for the new content fails here, before a
  // byte of the old one changes.
  if (st.st_size > 0) {
    const int error = ::posix_fallocate(out, 0, st.st_size);
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) Fail("Cannot write to file", error);
  }
  // Being told to end while copying would leave the file half old, half
  // new: those signals wait until the copy is complete.
  sigset_t endSignals, previous;
  sigemptyset(&endSignals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endSignals, signal);
  ::pthread_sigmask(SIG_BLOCK, &endSignals, &previous);
  struct Unblock {
    sigset_t mask;
    ~Unblock() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } unblock{previous};
  // In large pieces, in the kernel where it can: the shorter the copy, the
  // shorter the time a crash could leave a mixed file.
  constexpr std::int64_t kPiece = 64 << 20;
  off_t at = 0;
  while (at < st.st_size) {
    off_t from = at, to = at;
    const ssize_t n =
        KernelCopy(fd_, &from, out, &to, std::min<std::int64_t>(kPiece, st.st_size - at));
    if (n < 0) Fail("Cannot write to file", errno);
    if (n == 0) break;
    at += n;
  }
  std::vector<char> buffer(at < st.st_size ? (1 << 20) : 0);
  while (at < st.st_size) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("Cannot read file", n < 0 ? errno : EIO);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) Fail("Cannot write to file", errno);
      done += w;
    }
    at += n;
  }
  if (::ftruncate(out, st.st_size) != 0) Fail("Cannot write to file", errno);
  if (::fsync(out) != 0) Fail("Cannot write to file", errno);
}

namespace {

// The extended attributes of the file being replaced (its ACLs among them)
// go onto the new one; those this user may not set are left.
void CopyAttributes(int fromPath, int to) {
  char from[64];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", fromPath);
  const ssize_t size = ::listxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = ::listxattr(from, names.data(), names.size());
  if (got <= 0) return;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = ::getxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t read = ::getxattr(from, name, value.data(), value.size());
    if (read < 0) continue;
    (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
  }
}

}  // namespace

void TAtomicFile::Commit() {
  if (done_) Fail("File is closed", EBADF);
  try {
    if (kind_ == TOutputKind::okDirect) {
      WriteOut(spool_->View());
      CloseAll();
      return;
    }
    stream_->Flush();
    if (CommitHook()) CommitHook()(final_);
    if (kind_ == TOutputKind::okInPlace) {
      CopyInPlace();
      CloseAll();
      return;
    }
    if (kind_ == TOutputKind::okReplace) {
      // The owner first: changing it clears set-id bits, which the mode
      // then puts back. Giving a file away needs privilege; keeping the
      // group is often still allowed.
      if (oldUid_ != ::geteuid() || oldGid_ != ::getegid()) {
        if (::fchown(fd_, oldUid_, oldGid_) != 0)
          (void)::fchown(fd_, static_cast<uid_t>(-1), oldGid_);
      }
      if (::fchmod(fd_, oldMode_) != 0) Fail("Cannot write to file", errno);
      if (targetFd_ >= 0) CopyAttributes(targetFd_, fd_);
    }
    if (::fsync(fd_) != 0) Fail("Cannot write to file", errno);
    const std::string finalName = final_.filename().native();
    CheckStillChecked();
    if (unnamed_) {
      // A new name needs no rename: the link appears complete or not at all.
      char procPath[64];
      std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
      if (kind_ == TOutputKind::okNewFile) {
        if (::linkat(AT_FDCWD, procPath, dirFd_, finalName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          ::fsync(dirFd_);
          CloseAll();
          return;
        }
        if (errno == EEXIST) CheckStillChecked();
      }
      tempName_ = NewTemporaryName();
      cleanupSlot_ = RegisterTemporary(dirFd_, tempName_);
      if (::linkat(AT_FDCWD, procPath, dirFd_, tempName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        UnregisterTemporary(cleanupSlot_);
        tempName_.clear();
        Fail("Cannot create file", error);
      }
    }
    // The rename replaces the name inside the folder checked; it never
    // writes through whatever the name has become. A new file must not
    // take the place of one that appeared meanwhile.
    int renamed = -1;
    if (kind_ == TOutputKind::okNewFile) {
      renamed = ::renameat2(dirFd_, tempName_.c_str(), dirFd_, finalName.c_str(), RENAME_NOREPLACE);
      if (renamed != 0 && errno == EEXIST) CheckStillChecked();
    }
    if (renamed != 0 && ::renameat(dirFd_, tempName_.c_str(), dirFd_, finalName.c_str()) != 0) {
      Fail("Cannot create file", errno);
    }
    tempName_.clear();
    UnregisterTemporary(cleanupSlot_);
    if (::fsync(dirFd_) != 0 && errno != EINVAL) Fail("Cannot write to file", errno);
    CloseAll();
  } catch (...) {
    CloseAll();
    throw;
  }
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes,
                         const TOutputOptions& options) {
  TAtomicFile file(target, options);
  file.Stream().Write(bytes);
  file.Commit();
}

}  // namespace marquill::platform
