// Inside the pdf library only: the pieces of a streaming document's save
// (TPdfDoc::SetSpool) that the document and its save share.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "PdfSpool.h"
#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// Of a number that is not negative (object numbers, counts).
inline int DigitCount(std::int64_t value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

inline std::int64_t Power10(int digits) {
  std::int64_t p = 1;
  for (int i = 0; i < digits; ++i) p *= 10;
  return p;
}

// Counts what is written to it and keeps nothing: the size an object will
// take in the file, without the file.
class TCountingStream : public TStream {
 public:
  void Write(const void*, std::size_t count) override { FSize += static_cast<std::int64_t>(count); }
  using TStream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Position() const override { return FSize; }
  void SetPosition(std::int64_t position) override { FSize = position; }
  std::int64_t Size() const override { return FSize; }

 private:
  std::int64_t FSize = 0;
};

// Collects the many small writes of a saving document and hands them to the
// target in large blocks; Position counts what is collected, so the byte
// offsets of the cross-reference table come out the same.
class TPdfBlockWriter : public TStream {
 public:
  explicit TPdfBlockWriter(TStream& target)
      : FTarget(target), FBase(target.Position()), FBuffer(new char[kBlock]) {}
  // Into a spool, which may take the blocks as they are.
  explicit TPdfBlockWriter(TPdfSpool& spool) : TPdfBlockWriter(static_cast<TStream&>(spool)) {
    FSpool = &spool;
  }

  // Called once, just before the first bytes reach the target.
  void SetBeforeFirstWrite(std::function<void()> call) { FBeforeFirst = std::move(call); }

  void Write(const void* data, std::size_t count) override {
    if (count > kBlock - FUsed) {
      Flush();
      if (count >= kBlock) {
        BeforeFirst();
        FTarget.Write(data, count);
        FBase += static_cast<std::int64_t>(count);
        return;
      }
    }
    std::memcpy(FBuffer.get() + FUsed, data, count);
    FUsed += count;
  }
  using TStream::Write;
  std::size_t Read(void* data, std::size_t count) override {
    Flush();
    return FTarget.Read(data, count);
  }
  std::int64_t Position() const override { return FBase + static_cast<std::int64_t>(FUsed); }
  void SetPosition(std::int64_t position) override {
    Flush();
    FTarget.SetPosition(position);
    FBase = FTarget.Position();
  }
  std::int64_t Size() const override {
    return std::max(FTarget.Size(), FBase + static_cast<std::int64_t>(FUsed));
  }
  // Hands over what is collected; a failing target raises here.
  void Flush() {
    if (FUsed == 0) return;
    BeforeFirst();
    const std::size_t used = FUsed;
    FUsed = 0;
    if (FSpool != nullptr) {
      FSpool->WriteBlock(FBuffer, used);
    } else {
      FTarget.Write(FBuffer.get(), used);
    }
    FBase += static_cast<std::int64_t>(used);
  }
  // Appends `count` spooled bytes from `offset` of `spool`, straight to the
  // target.
  void CopyFromSpool(TPdfSpool& spool, std::int64_t offset, std::int64_t count) {
    Flush();
    spool.CopyTo(offset, count, FTarget);
    FBase += count;
  }

 private:
  void BeforeFirst() {
    if (!FBeforeFirst) return;
    const std::function<void()> call = std::move(FBeforeFirst);
    FBeforeFirst = nullptr;
    call();
  }

  static constexpr std::size_t kBlock = TPdfSpool::kBlockSize;
  std::function<void()> FBeforeFirst;
  TStream& FTarget;
  TPdfSpool* FSpool = nullptr;
  std::int64_t FBase;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FUsed = 0;
};

// The "Kids" of a streaming document's page tree: the page numbers as runs
// of equal steps (a report's pages come at one step, the objects of a page
// and its bookmark between them), so that a million pages take a few runs
// rather than an object each. Written as an array of references is.
class TPdfPageNumbers : public TPdfObject {
 public:
  void Add(std::int32_t number) {
    ++FCount;
    if (!FRuns.empty()) {
      Run& last = FRuns.back();
      if (last.count == 1 && number > last.first) last.step = number - last.first;
      if (number == last.first + last.step * last.count) {
        ++last.count;
        return;
      }
    }
    FRuns.push_back({number, 0, 1});
  }
  std::int32_t Count() const { return FCount; }
  // The step between the last page numbers (0 before the second page).
  std::int64_t Step() const { return FRuns.empty() ? 0 : FRuns.back().step; }
  // The bytes `more` pages would add, numbered on at the last step.
  std::int64_t GrowthBytes(std::int64_t more) const {
    if (FRuns.empty() || more <= 0) return 0;
    const Run& last = FRuns.back();
    std::int64_t number = last.first + std::int64_t{last.step} * (last.count - 1);
    const std::int64_t step = last.step;
    std::int64_t bytes = 0;
    // By runs of equal digit counts: a million pages in a few steps.
    while (more > 0) {
      const std::int64_t next = number + step;
      const int digits = DigitCount(next);
      std::int64_t n = more;
      if (step > 0) {
        const std::int64_t limit = Power10(digits);  // the first number with one digit more
        n = std::min(more, (limit - next + step - 1) / step);
      }
      bytes += n * (digits + 5);
      number += n * step;
      more -= n;
    }
    return bytes;
  }

 protected:
  void WriteValue(TStream& stream) const override {
    char buffer[4096];
    char* p = buffer;
    *p++ = '[';
    for (const Run& run : FRuns) {
      for (std::int32_t i = 0; i < run.count; ++i) {
        if (buffer + sizeof buffer - p < 32) {
          stream.Write(buffer, static_cast<std::size_t>(p - buffer));
          p = buffer;
        }
        p = std::to_chars(p, p + 12, run.first + run.step * i).ptr;
        std::memcpy(p, " 0 R ", 5);
        p += 5;
      }
    }
    *p++ = ']';
    stream.Write(buffer, static_cast<std::size_t>(p - buffer));
  }

 private:
  struct Run {
    std::int32_t first;
    std::int32_t step;
    std::int32_t count;
  };
  std::vector<Run> FRuns;
  std::int32_t FCount = 0;
};

// The sizes of a streaming document's spooled objects, one per entry, as
// base-128 digits (least significant first, the high bit saying more
// follow): two or three bytes per object instead of an offset of eight.
inline void PutSize(std::vector<std::uint8_t>& sizes, std::int64_t value) {
  auto v = static_cast<std::uint64_t>(value);
  while (v >= 0x80) {
    sizes.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  sizes.push_back(static_cast<std::uint8_t>(v));
}

// Past this many bytes the sizes go on to the index spool, if there is one.
inline constexpr std::size_t kSizesInMemory = 4096;

// Reads the sizes back in order: those moved to the index spool, a block at
// a time, then those still in memory.
class TPdfSizeReader {
 public:
  TPdfSizeReader(TPdfSpool* index, const std::vector<std::uint8_t>& tail)
      : FIndex(index), FSpilled(index != nullptr ? index->Position() : 0), FTail(tail) {}

  std::int64_t Next() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t byte = NextByte();
      v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    return static_cast<std::int64_t>(v);
  }

 private:
  std::uint8_t NextByte() {
    if (FAt == FBlock.Size() && FRead < FSpilled) {
      // A block of 64 KiB: the sizes of a million pages' objects take a few
      // megabytes, which are read in order and not all held.
      const std::int64_t n = std::min<std::int64_t>(FSpilled - FRead, 1 << 16);
      FBlock.Clear();
      FIndex->CopyTo(FRead, n, FBlock);
      FRead += n;
      FAt = 0;
    }
    if (FAt < FBlock.Size()) return FBlock.Bytes()[static_cast<std::size_t>(FAt++)];
    return FTail.at(FTailAt++);
  }

  TPdfSpool* FIndex;
  std::int64_t FSpilled;
  std::int64_t FRead = 0;
  const std::vector<std::uint8_t>& FTail;
  std::size_t FTailAt = 0;
  TMemoryStream FBlock;
  std::int64_t FAt = 0;
};

}  // namespace marquill::pdf
