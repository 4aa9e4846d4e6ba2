// The spool of a report's finished pages, written behind the layout.
#include "PageSpool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/platform/WorkerThread.h"

namespace marquill::report::internal {

TPageSpool::TPageSpool(const std::filesystem::path& target, bool behind)
    : FFile(platform::OpenScratchFile(target.parent_path())), FName(target.string()) {
  if (behind) FWriter = platform::StartWorkerThread([this] { WriteBehind(); });
}

TPageSpool::TPageSpool(platform::TAtomicFile& file, const std::filesystem::path& target)
    : FFile(file.Descriptor()),
      FOwnsFile(false),
      FOutput(&file.Stream()),
      FMaxWaiting(kMaxWaitingForDisk),
      FName(target.string()) {
  FWriter = platform::StartWorkerThread([this] { WriteBehind(); });
}

TPageSpool::~TPageSpool() {
  if (FWriter.joinable()) {
    {
      std::lock_guard<std::mutex> hold(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FWriter.join();
  }
  if (FOwnsFile) ::close(FFile);
}

void TPageSpool::Write(const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  if (!FWriter.joinable()) {
    int error = 0;
    WriteNow(bytes, count, FSize, error);
    if (error != 0) Fail(error);
    FSize += static_cast<std::int64_t>(count);
    return;
  }
  TPiece piece = TakeRoom(count);
  // The copy is made outside the lock, while the writer writes.
  std::memcpy(piece.bytes.get(), bytes, count);
  piece.size = count;
  Hand(std::move(piece));
}

void TPageSpool::WriteBlock(std::unique_ptr<char[]>& block, std::size_t count) {
  if (!FWriter.joinable()) {
    Write(block.get(), count);
    return;
  }
  TPiece other = TakeRoom(kBlockSize);
  TPiece piece{std::move(block), count, kBlockSize};
  block = std::move(other.bytes);
  Hand(std::move(piece));
}

TPageSpool::TPiece TPageSpool::TakeRoom(std::size_t room) {
  {
    std::unique_lock<std::mutex> hold(FLock);
    if (FWaiting.size() >= FMaxWaiting) FChanged.notify_all();
    FChanged.wait(hold, [this] { return FWaiting.size() < FMaxWaiting || FError != 0; });
    if (FError != 0) Fail(FError);
    if (room <= kBlockSize && !FSpare.empty()) {
      TPiece piece = std::move(FSpare.back());
      FSpare.pop_back();
      return piece;
    }
  }
  const std::size_t size = std::max(room, kBlockSize);
  if (size == kBlockSize) {
    std::lock_guard<std::mutex> hold(FLock);
    ++FBlocks;
  }
  return TPiece{std::unique_ptr<char[]>(new char[size]), 0, size};
}

void TPageSpool::Hand(TPiece piece) {
  const auto count = static_cast<std::int64_t>(piece.size);
  piece.at = FSize;
  bool wake;
  {
    std::lock_guard<std::mutex> hold(FLock);
    FWaiting.push_back(std::move(piece));
    // An idle writer is woken for two pieces, not each one: a wake-up costs
    // the layout a system call. Drain and the wait for room wake it, too.
    wake = FWriterIdle && FWaiting.size() >= 2;
  }
  if (wake) FChanged.notify_all();
  FSize += count;
}

void TPageSpool::SetPosition(std::int64_t) {
  throw platform::EInvalidOperation("the page spool is written from start to end");
}

void TPageSpool::CopyTo(std::int64_t offset, std::int64_t count, pdf::TStream& target) {
  Drain();
  target.WriteFromFile(FFile, FBase + offset, count);
}

void TPageSpool::EndFile(std::int64_t size) {
  if (FOutput != nullptr && ::ftruncate(FFile, static_cast<off_t>(size)) != 0) Fail(errno);
}

void TPageSpool::WriteNow(const char* data, std::size_t count, std::int64_t at, int& error) {
  const std::size_t total = count;
  while (count > 0) {
    const ssize_t n = ::pwrite(FFile, data, count, static_cast<off_t>(FBase + at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return;
    }
    data += n;
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  // Pages in the output file are made durable as they come, on this thread
  // while the next pages are laid out, so that the fsync before the file
  // takes the old one's place waits for the last few only. Asking the
  // kernel to start the writeback (sync_file_range) is not enough: the
  // final fsync still waited about as long, for the file's blocks to be
  // allocated and journalled. A failure here is the file's failure: the
  // kernel reports a lost write to one sync, and it may be this one. A
  // scratch spool is never meant for the disk.
  if (FOutput == nullptr) return;
  FUnsynced += total;
  if (FUnsynced >= kWriteBehind) {
    FUnsynced = 0;
    if (::fdatasync(FFile) != 0 && errno != EINVAL) error = errno;
  }
}

bool TPageSpool::WantsSpare() const {
  // As many blocks as may be in use at once: those waiting, the one being
  // written and the document's own (which is not one of these).
  return !FStop && FError == 0 && FSpare.size() < 2 && FBlocks < FMaxWaiting + 1;
}

void TPageSpool::WriteBehind() {
  std::unique_lock<std::mutex> hold(FLock);
  for (;;) {
    if (FWaiting.empty() && WantsSpare()) {
      ++FBlocks;
      hold.unlock();
      TPiece spare{std::unique_ptr<char[]>(new char[kBlockSize]), 0, kBlockSize};
      std::memset(spare.bytes.get(), 0, kBlockSize);
      hold.lock();
      FSpare.push_back(std::move(spare));
      FChanged.notify_all();
      continue;
    }
    FWriterIdle = true;
    FChanged.wait(hold, [this] { return FStop || !FWaiting.empty(); });
    FWriterIdle = false;
    if (FWaiting.empty()) return;
    TPiece piece = std::move(FWaiting.front());
    FWaiting.pop_front();
    FWriting = true;
    // After a failure nothing more is written: the spool is lost anyway.
    const bool failed = FError != 0;
    hold.unlock();
    int error = 0;
    if (!failed) WriteNow(piece.bytes.get(), piece.size, piece.at, error);
    hold.lock();
    FWriting = false;
    if (error != 0 && FError == 0) FError = error;
    // Blocks are never more than can be in use at once, so each is kept.
    if (piece.room == kBlockSize) FSpare.push_back(std::move(piece));
    FChanged.notify_all();
  }
}

void TPageSpool::Drain() {
  if (!FWriter.joinable()) return;
  FChanged.notify_all();
  std::unique_lock<std::mutex> hold(FLock);
  FChanged.wait(hold, [this] { return (FWaiting.empty() && !FWriting) || FError != 0; });
  if (FError != 0) Fail(FError);
}

void TPageSpool::Fail(int error) const {
  throw platform::EFileError("Cannot write the pages of file \"" + FName + "\". " +
                             std::strerror(error));
}

}  // namespace marquill::report::internal
