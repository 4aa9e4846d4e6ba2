// Tests of the byte streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Stream.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

// Checks memory, file and atomic-file streams for the same behaviour: writing at the position
// overwrites and then extends, and the position moves along. WriteFromFile gets the widest test,
// since it may copy by a different route in each kind of stream. Files are read back from disk to
// compare what really arrived.
TEST(MemoryStream, WritesOverwritesAndGrows) {
  TMemoryStream s;
  s.Write("hello");
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(1);
  s.Write("EL");
  EXPECT_EQ(s.View(), "hELlo");
  EXPECT_EQ(s.Position(), 3);
  s.SetPosition(4);
  s.Write("XYZ");
  EXPECT_EQ(s.View(), "hELlXYZ");
}

TEST(MemoryStream, CopyFromTakesTheWholeSourceWhateverItsPosition) {
  TMemoryStream source, target;
  source.Write("abcdef");
  source.SetPosition(3);
  target.Write(">");
  // The source stands at 3, so copying from there would give ">def".
  target.CopyFrom(source);
  EXPECT_EQ(target.View(), ">abcdef");
}

TEST(FileStream, CreatesReplacesAndReadsBack) {
  std::string path = test::OutputDir("FileStream") + "/f.bin";
  // Longer than the new content, so leftovers would show if the file were not emptied on opening.
  test::WriteFile(path, "old content that is longer");
  {
    TFileStream f(path);
    f.Write("new");
    EXPECT_EQ(f.Position(), 3);
    f.Close();
  }
  EXPECT_EQ(test::ReadFile(path), "new");
  TFileStream r(path, TFileStream::Mode::kOpenRead);
  char buf[8] = {};
  // Asking for more than the file holds gives the 3 bytes there are, not an error.
  EXPECT_EQ(r.Read(buf, sizeof buf), 3u);
  EXPECT_EQ(r.Size(), 3);
}

TEST(FileStream, FailureNamesTheFile) {
  try {
    TFileStream f("/nonexistent-dir/x.pdf");
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x.pdf"), std::string::npos) << e.what();
  }
}

// A stream of no kind of its own: the buffered copy every stream has.
class TPlainStream : public TStream {
 public:
  // The overrides pass everything on to a memory stream. WriteFromFile is left alone on purpose,
  // since the inherited one is what gets tested.
  void Write(const void* data, std::size_t count) override { bytes.Write(data, count); }
  std::size_t Read(void* data, std::size_t count) override { return bytes.Read(data, count); }
  std::int64_t Position() const override { return bytes.Position(); }
  void SetPosition(std::int64_t position) override { bytes.SetPosition(position); }
  std::int64_t Size() const override { return bytes.Size(); }
  TMemoryStream bytes;
};

TEST(Streams, WriteFromFileCopiesTheRangeAtTheirPosition) {
  // Each kind of stream, written "[" first, then 2 MB from byte 5 of a file,
  // then "]": the middle must be the file's bytes, whatever the copy's way
  // (in the kernel, into the stream's own room, or through a buffer).
  const std::string dir = test::OutputDir("WriteFromFile");
  // Five bytes before the range and seven after it reveal a copy that starts or ends in the wrong
  // place.
  std::string source(5 + (2 << 20) + 7, '\0');
  // The pattern repeats every 23 bytes, which does not divide a power of two, so blocks of such a
  // size copied twice or out of order would show.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 23);
  test::WriteFile(dir + "/source", source);
  const int fd = ::open((dir + "/source").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string expected = "[" + source.substr(5, 2 << 20) + "]";
  const auto copy = [&](TStream& s) {
    s.Write("[");
    // All the copies share one descriptor, so each has to start at byte 5 of the file whatever the
    // one before did.
    s.WriteFromFile(fd, 5, 2 << 20);
    s.Write("]");
  };
  {
    TMemoryStream memory;
    copy(memory);
    EXPECT_EQ(memory.View(), expected) << "memory stream at its end";
    TMemoryStream middle;
    middle.Write("0123456789");
    // The copy overwrites the ten digits and runs on past them, so none may remain.
    middle.SetPosition(0);
    copy(middle);
    EXPECT_EQ(middle.View(), expected) << "memory stream inside its bytes";
    TPlainStream plain;
    copy(plain);
    EXPECT_EQ(plain.bytes.View(), expected) << "a stream without its own copy";
  }
  {
    TFileStream file(dir + "/file");
    copy(file);
    file.Close();
    EXPECT_EQ(test::ReadFile(dir + "/file"), expected) << "file stream";
  }
  {
    TAtomicFile atomic(std::filesystem::path(dir + "/atomic"), TOutputOptions{});
    copy(atomic.Stream());
    atomic.Commit();
    EXPECT_EQ(test::ReadFile(dir + "/atomic"), expected) << "atomic file";
  }
  TMemoryStream beyond;
  // Only 3 bytes are left from this offset and 10 are asked for, which must throw instead of
  // copying less.
  EXPECT_THROW(beyond.WriteFromFile(fd, static_cast<std::int64_t>(source.size()) - 3, 10),
               EFileError)
      << "a range past the file's end";
  ::close(fd);
}

}  // namespace
}  // namespace marquill::platform
