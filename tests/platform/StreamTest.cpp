// Tests of the byte streams.
#include <gtest/gtest.h>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Stream.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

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
  target.CopyFrom(source);
  EXPECT_EQ(target.View(), ">abcdef");
}

TEST(FileStream, CreatesReplacesAndReadsBack) {
  std::string path = test::OutputDir("FileStream") + "/f.bin";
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

}  // namespace
}  // namespace marquill::platform
