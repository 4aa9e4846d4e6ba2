// Inside the report library only: where a report's finished pages wait until
// EndDoc puts the file together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PdfSpool.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/AtomicFile.h"

namespace marquill::report::internal {

// A scratch file beside the output without a name, so that it is gone with
// the report whatever ends it. With `behind`, a thread of its own writes
// what it is given while the report lays out the next pages: the spool
// takes the pages' bytes in large pieces, and a write of a piece costs about
// as much as laying out the page. At most four pieces wait, so the memory
// stays that of a few pages however fast the pages come. A failed write is
// raised by the next Write or CopyTo.
//
// Or, given the file being made, the spool writes into that file itself
// (behind, too, with up to eight pieces waiting while it waits for the
// disk), from where the document places it; the file is the spool's Output
// and is not the spool's to close.
class TPageSpool : public pdf::TPdfSpool {
 public:
  TPageSpool(const std::filesystem::path& target, bool behind);
  TPageSpool(platform::TAtomicFile& file, const std::filesystem::path& target);
  ~TPageSpool() override;
  TPageSpool(const TPageSpool&) = delete;
  TPageSpool& operator=(const TPageSpool&) = delete;

  void Write(const void* data, std::size_t count) override;
  using TStream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Position() const override { return FSize; }
  void SetPosition(std::int64_t) override;
  std::int64_t Size() const override { return FSize; }
  void CopyTo(std::int64_t offset, std::int64_t count, pdf::TStream& target) override;
  // Takes the document's block as it is, for one of the same room.
  void WriteBlock(std::unique_ptr<char[]>& block, std::size_t count) override;
  pdf::TStream* Output() override { return FOutput; }
  void Place(std::int64_t offset) override { FBase = offset; }
  void Drain() override;
  void EndFile(std::int64_t size) override;

 private:
  static constexpr std::size_t kMaxWaiting = 4;
  // Writing into the output waits for the disk every kWriteBehind bytes: a
  // wait longer than a page, so more pieces may wait meanwhile.
  static constexpr std::size_t kMaxWaitingForDisk = 8;
  static constexpr std::uint64_t kWriteBehind = 4 << 20;

  struct TPiece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t room = 0;
    std::int64_t at = 0;  // where it goes in the spool
  };

  // A piece of at least `room` bytes from the spare ones, or a new one;
  // waits while kMaxWaiting pieces are still to be written.
  TPiece TakeRoom(std::size_t room);
  void Hand(TPiece piece);

  // The writer makes blocks ready while it has nothing to write, so that
  // the layout finds one touched already: the first write into fresh memory
  // faults it in page by page, and here that costs the writer's time.
  bool WantsSpare() const;

  void WriteNow(const char* data, std::size_t count, std::int64_t at, int& error);
  void WriteBehind();
  [[noreturn]] void Fail(int error) const;

  int FFile = -1;
  bool FOwnsFile = true;
  pdf::TStream* FOutput = nullptr;
  std::int64_t FBase = 0;  // where byte 0 of the spool is in FFile
  std::size_t FMaxWaiting = kMaxWaiting;
  std::int64_t FSize = 0;
  std::uint64_t FUnsynced = 0;  // written to the output since its last write-back hint
  std::string FName;

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TPiece> FWaiting;
  std::vector<TPiece> FSpare;  // blocks of kBlockSize
  std::size_t FBlocks = 0;     // blocks of kBlockSize made here
  bool FWriting = false;
  bool FWriterIdle = false;  // waiting for work
  bool FStop = false;
  int FError = 0;
  std::thread FWriter;
};

}  // namespace marquill::report::internal
