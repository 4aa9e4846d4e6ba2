// Writing a file so that nothing the user already has is harmed: the one way
// every writer of the system puts a finished file in its place.
//
// The new content goes into a temporary file in the target's folder (an
// unnamed O_TMPFILE where the file system has it, else a named sibling with
// a recognisable prefix) and only a complete, fsync'd file replaces the old
// one by rename, so a failure or a killed process keeps the earlier file.
// What the target is decides the rest:
// - a missing name: a new file (mode from the umask);
// - a regular file: replaced, keeping its mode and, where permitted, its
//   owner; a read-only one (or one this user may not write) is refused
//   unless `replaceReadOnly` is set;
// - a regular file with other hard links: rewritten in place once the new
//   content is complete and on the disk, so that every name shows the new
//   document (the way editors keep links), under an exclusive lock so that
//   two writers take turns; room is reserved first, so a full disk leaves
//   the old content, and SIGINT, SIGTERM and SIGHUP wait until the copy is
//   done (only a crash or SIGKILL during the copy, done in large pieces in
//   the kernel, can leave a mixed file);
// - a symbolic link: followed when the file is checked, and its target
//   written as above (a dangling link gets its target created);
// - a character device or FIFO (such as /dev/stdout on a pipe): written
//   directly at Commit, with no temporary file; a FIFO no program reads is
//   refused after MARQUILL_FIFO_WAIT_MS (10 seconds by default);
// - anything else (a folder, a socket, a block device) is refused;
// - one of `protectedFiles` (the database being read, with its -wal, -shm
//   and -journal files), by device and inode or by folder and name, is
//   refused.
// The target is checked and written through descriptors opened once: its
// folder without following links, the file itself without following its
// last name. A name that became something else between the check and the
// commit (a link to the database, say) is refused, never written through.
// A replaced file's extended attributes (its ACLs among them) are kept.
// Named temporaries are removed on SIGINT, SIGTERM and SIGHUP (where those
// still have their default action) and swept by later writers once the
// process that made them is gone.
#pragma once

#include "marquill/platform/Export.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Stream.h"

namespace marquill::platform {

struct MARQUILL_API TOutputOptions {
  // Replace an existing file that is read-only or that this user may not
  // write (the user asked for it).
  bool replaceReadOnly = false;
  // Files the output must never be, compared by device and inode, and by
  // folder and name for those that do not exist (yet).
  std::vector<std::filesystem::path> protectedFiles;
  // Files the writer reads (a layout, the program, a picture or font), which
  // the output must not replace, each with what it is for the message
  // ("the slip layout"); compared by device and inode.
  struct TInUse {
    std::filesystem::path path;
    std::string what;
    bool operator==(const TInUse&) const = default;
  };
  std::vector<TInUse> inUse;
  // Write into an unnamed O_TMPFILE where the file system has one; false
  // always uses a named temporary (for file systems that misreport it).
  bool unnamedTemporary = true;

  bool operator==(const TOutputOptions&) const = default;
};

// A read-write scratch file in `folder` that has no name, so that it is gone with the
// descriptor however the process ends: an unnamed O_TMPFILE, or where the file system has
// none, a temporary of the recognisable kind unlinked at once (swept as any other should a
// kill come between). The caller closes it. EFileError names the folder and the reason.
MARQUILL_API int OpenScratchFile(const std::filesystem::path& folder);

// The protected files for a SQLite database: the file itself and its -wal,
// -shm and -journal companions, by the path given and by its real path (the
// one SQLite names the companions after).
MARQUILL_API std::vector<std::filesystem::path> DatabaseFiles(
    const std::filesystem::path& database);

enum class TOutputKind {
  okNewFile,  // nothing there yet
  okReplace,  // a regular file, replaced by rename
  okInPlace,  // a regular file with other hard links, rewritten in place
  okDirect,   // a character device or FIFO, written directly
};

// A file being written to `target`. Until Commit the target is untouched;
// destroying an uncommitted file removes its temporary. Errors raise
// EFileError naming the target (with unprintable bytes escaped) and the
// reason.
class MARQUILL_API TAtomicFile {
 public:
  explicit TAtomicFile(const std::filesystem::path& target, TOutputOptions options = {});
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Resolves and checks `target` as the constructor does, without creating
  // or opening anything, so that a long job can fail before it starts.
  static TOutputKind Check(const std::filesystem::path& target, const TOutputOptions& options = {});

  // The stream the content is written to; it may be read back and
  // repositioned. For a direct target it is kept in memory and written out
  // by Commit (writers seek back, a FIFO cannot).
  TStream& Stream();
  // The descriptor the content goes to: the temporary file (whose content
  // Stream() may still hold in its buffer until Commit), or the FIFO or
  // device itself. Do not close it.
  int Descriptor();
  TOutputKind Kind() const { return kind_; }
  // The name written after following symbolic links.
  const std::filesystem::path& FinalPath() const { return final_; }

  // Flushes and fsyncs the content, puts it in place and fsyncs the folder.
  // After a failure the target is as it was (in-place rewrites aside, see
  // above) and the temporary is gone.
  void Commit();
  // Drops the content; the target stays as it was.
  void Discard();

 private:
  class TFdStream;
  void CloseAll();
  void CheckStillChecked() const;
  void CopyInPlace();
  void WriteOut(std::string_view bytes);
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::filesystem::path target_;
  std::filesystem::path final_;
  TOutputOptions options_;
  TOutputKind kind_ = TOutputKind::okNewFile;
  mode_t oldMode_ = 0;
  uid_t oldUid_ = 0;
  gid_t oldGid_ = 0;
  dev_t checkedDev_ = 0;  // the existing target as checked
  ino_t checkedIno_ = 0;
  int dirFd_ = -1;     // the target's folder, opened without following links
  int targetFd_ = -1;  // the existing target: O_PATH, or for writing in place
  int fd_ = -1;
  bool unnamed_ = false;  // fd_ is an O_TMPFILE
  std::string tempName_;  // the named temporary in dirFd_, when there is one
  int cleanupSlot_ = -1;  // its entry for the signal handlers
  std::unique_ptr<TFdStream> stream_;
  std::unique_ptr<TMemoryStream> spool_;  // the content for a direct target
  bool done_ = false;
};

// Writes `bytes` as the whole content of `target` through TAtomicFile.
MARQUILL_API void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                      const TOutputOptions& options = {});

// A name that is taken already where a file must be new (WriteNewFile).
class MARQUILL_API EFileExists : public EFileError {
 public:
  using EFileError::EFileError;
};

// Creates `target` as a new file holding `bytes`, for records that are written once and
// never replaced: the name is taken with O_EXCL (a file, link or anything else already
// there raises EFileExists and is left alone), the content is fsync'd with its folder, and
// the file is read-only (0444) so that an editor asks before changing it. A failure after
// the name was taken removes what this call created, so no partial record stays behind.
MARQUILL_API void WriteNewFile(const std::filesystem::path& target, std::string_view bytes);

// Removes temporaries that TAtomicFile left in `folder` when their process
// was killed outright: those whose process is gone, or was started after the
// file was made (its number was reused). Returns how many were removed.
MARQUILL_API int SweepStaleTemporaries(const std::filesystem::path& folder);

// For tests: called by every Commit after the target was checked and before
// it is written, with the path that is written, so that a test can change
// the target in between as a racing program would. An empty function
// removes it.
MARQUILL_API void SetCommitHookForTesting(
    std::function<void(const std::filesystem::path& final)> hook);

// Whether the process `pid`, which wrote `markerFile`, has ended: it is gone,
// or its number belongs to a process started after the file was written.
// False while the file cannot be examined.
MARQUILL_API bool WriterIsGone(long pid, const std::filesystem::path& markerFile);

// True for names TAtomicFile gives its temporaries.
MARQUILL_API bool IsAtomicFileTemporary(std::string_view name);

}  // namespace marquill::platform
