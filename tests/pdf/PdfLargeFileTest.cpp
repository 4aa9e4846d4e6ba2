// Files past 4 GiB: every offset of the cross-reference table and the
// trailer's startxref keep all their digits. The bulk of such a file comes
// from one object that writes gigabytes of zeros from one static buffer; the
// recording stream only counts those bytes and keeps the rest, so the test
// needs neither the disk nor the memory of the file.
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <string>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {
namespace {

constexpr std::size_t kChunk = 1 << 20;
const char kZeros[kChunk] = {};

// An indirect object whose value is `size` zero bytes.
class TZeroFiller : public TPdfObject {
 public:
  explicit TZeroFiller(std::int64_t size) : FSize(size) {}

 protected:
  void WriteValue(TStream& stream) const override {
    for (std::int64_t left = FSize; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
      stream.Write(kZeros, n);
      left -= static_cast<std::int64_t>(n);
    }
  }

 private:
  std::int64_t FSize;
};

// Keeps every written byte except those handed over straight from kZeros,
// which are only counted.
class TRecordingStream : public TStream {
 public:
  void Write(const void* data, std::size_t count) override {
    if (data != kZeros) {
      FKept[FPosition].append(static_cast<const char*>(data), count);
      FKeptBytes += count;
      // A writer that copied the zeros would make this test hold gigabytes.
      if (FKeptBytes > (64u << 20)) throw Exception("the recording stream keeps too much");
    }
    FPosition += static_cast<std::int64_t>(count);
    FSize = std::max(FSize, FPosition);
  }
  using TStream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Position() const override { return FPosition; }
  void SetPosition(std::int64_t position) override { FPosition = position; }
  std::int64_t Size() const override { return FSize; }

  // The `count` kept bytes at `position` (shorter where they end).
  std::string At(std::int64_t position, std::size_t count) const {
    auto it = FKept.upper_bound(position);
    if (it == FKept.begin()) return {};
    --it;
    const auto offset = static_cast<std::size_t>(position - it->first);
    if (offset >= it->second.size()) return {};
    return it->second.substr(offset, count);
  }
  // Everything kept from the last write on, and where it starts.
  const std::pair<const std::int64_t, std::string>& Last() const { return *FKept.rbegin(); }

 private:
  std::map<std::int64_t, std::string> FKept;
  std::size_t FKeptBytes = 0;
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
};

std::int64_t ParseInt(std::string_view text) {
  std::int64_t value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A document of two pages with `fillerSize` zero bytes registered between
// them, saved into `out`.
void SaveWithFiller(TRecordingStream& out, std::int64_t fillerSize) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().TextRect(MakePdfRect(50, 800, 300, 780), u"before", taLeftJustify, false);
  RegisterObject(*doc.ObjectMgr(), std::make_unique<TZeroFiller>(fillerSize));
  doc.AddPage();
  doc.Canvas().TextRect(MakePdfRect(50, 800, 300, 780), u"after", taLeftJustify, false);
  doc.SaveToStream(out);
}

TEST(LargeFile, OffsetsPastFourGibibytesKeepAllTheirDigits) {
  constexpr std::int64_t kFiller = 5LL << 30;
  TRecordingStream out;
  SaveWithFiller(out, kFiller);
  ASSERT_GT(out.Size(), kFiller);

  // The trailer's startxref names the xref section past 4 GiB.
  const std::string& tail = out.Last().second;
  const std::size_t startxref = tail.rfind("startxref\r\n");
  ASSERT_NE(startxref, std::string::npos);
  const std::int64_t xrefAt = ParseInt(std::string_view(tail).substr(startxref + 11));
  EXPECT_GT(xrefAt, 4LL << 30);
  ASSERT_EQ(out.At(xrefAt, 6), "xref\r\n");

  // Every entry in use points at its own "n 0 obj"; those after the filler
  // lie beyond 4 GiB.
  std::string section = out.At(xrefAt, 1 << 20);
  const std::size_t firstLine = section.find("\r\n", 6) + 2;
  const std::int64_t count = ParseInt(std::string_view(section).substr(8));  // "xref" CR LF "0 "
  ASSERT_GT(count, 9);
  int beyond = 0;
  for (std::int64_t n = 1; n < count; ++n) {
    const std::string line = section.substr(firstLine + static_cast<std::size_t>(n) * 20, 20);
    ASSERT_EQ(line.size(), 20u) << n;
    EXPECT_EQ(line.substr(10), " 00000 n\r\n") << n;
    const std::int64_t offset = ParseInt(line.substr(0, 10));
    const std::string head = std::to_string(n) + " 0 obj\r\n";
    EXPECT_EQ(out.At(offset, head.size()), head) << "object " << n << " at " << offset;
    if (offset > (4LL << 30)) ++beyond;
  }
  EXPECT_GE(beyond, 2);  // the second page and its content stream
}

TEST(LargeFile, RefusesAFileTheTableCannotAddress) {
  // Ten digits end at 9,999,999,999: an object past them could not be
  // found, so the save fails rather than writing a damaged table.
  TRecordingStream out;
  try {
    SaveWithFiller(out, kMaxXrefOffset);
    FAIL() << "saved a file past the cross-reference table's reach";
  } catch (const EPdfInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("9999999999"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace marquill::pdf
