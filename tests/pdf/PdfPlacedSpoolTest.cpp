// A spool that writes into the file being saved (TPdfSpool::Output): the
// pages go in once, the skeleton into the room left before them, and a
// wrong guess of that room costs a move within the file, never a byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "PdfSpool.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

// Writes into `file` from where the document places it, as a report's
// spool writes into the file it makes.
class TPlacedSpool : public TPdfSpool {
 public:
  explicit TPlacedSpool(TMemoryStream& file) : FFile(file) {}

  void Write(const void* data, std::size_t count) override {
    if (FBase < 0) ADD_FAILURE() << "written before it was placed";
    FFile.SetPosition(FBase + FSize);
    FFile.Write(data, count);
    FSize += static_cast<std::int64_t>(count);
  }
  using TStream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Position() const override { return FSize; }
  void SetPosition(std::int64_t) override { ADD_FAILURE() << "a spool is written start to end"; }
  std::int64_t Size() const override { return FSize; }
  void CopyTo(std::int64_t offset, std::int64_t count, TStream& target) override {
    target.Write(FFile.View().substr(static_cast<std::size_t>(FBase + offset),
                                     static_cast<std::size_t>(count)));
  }
  TStream* Output() override { return &FFile; }
  void Place(std::int64_t offset) override { FBase = offset; }
  void EndFile(std::int64_t size) override { FFile.SetSize(static_cast<std::size_t>(size)); }

 private:
  TMemoryStream& FFile;
  std::int64_t FBase = -1;
  std::int64_t FSize = 0;
};

// A report's slips: a page each with a bookmark made after it, the open
// action on the first; a font first used on page `lateFont` (0: none).
// Pages of 40 lines fill the spool's first block within the first hundred.
void PrintSlips(TPdfDoc& doc, int pages, int lateFont = 0, int lines = 40) {
  TPdfCanvas& canvas = doc.Canvas();
  for (int i = 0; i < pages; ++i) {
    doc.AddPage();
    canvas.SetFont(i + 1 >= lateFont && lateFont != 0 ? u"Times-Bold" : u"Arial", 12);
    for (int line = 0; line < lines; ++line) {
      const float top = 800.0f - 15.0f * static_cast<float>(line);
      canvas.TextRect(MakePdfRect(50, top, 400, top - 12),
                      u"slip " + platform::AsciiToUtf16(std::to_string(i)), taLeftJustify, false);
    }
    if (i == 0) {
      TPdfDestination& open = doc.CreateDestination();
      open.SetDestinationType(dtFit);
      doc.Root().SetOpenAction(&open);
    }
    TPdfOutlineEntry& entry = doc.OutlineRoot().AddChild();
    entry.SetTitle(u"slip");
    entry.SetDest(&doc.CreateDestination());
  }
}

std::string WithoutDates(std::string_view bytes) {
  return std::regex_replace(std::string(bytes), std::regex("D:[0-9]{14}"), "D:date");
}

std::string SavedWhole(int pages, int lateFont, int lines) {
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  PrintSlips(doc, pages, lateFont, lines);
  TMemoryStream out;
  doc.SaveToStream(out);
  return WithoutDates(out.View());
}

// A document with an outline whose pages go into `file`.
void StartInto(TPdfDoc& doc, TMemoryStream& file, int expected) {
  doc.SetUseOutlines(true);
  doc.NewDocument();
  SetSpool(doc, std::make_unique<TPlacedSpool>(file));
  doc.SetExpectedPageCount(expected);
}

struct TPlacedCase {
  const char* name;
  int pages;
  int expected;
  int lateFont;
  bool moves;
  int lines = 40;
};

class PlacedSpool : public testing::TestWithParam<TPlacedCase> {};

TEST_P(PlacedSpool, GivesTheBytesOfTheDocumentSavedWhole) {
  const TPlacedCase& c = GetParam();
  TMemoryStream file;
  TPdfDoc doc;
  StartInto(doc, file, c.expected);
  PrintSlips(doc, c.pages, c.lateFont, c.lines);
  doc.SaveToStream(file);
  EXPECT_EQ(WithoutDates(file.View()), SavedWhole(c.pages, c.lateFont, c.lines));
  // Pages written in their place are not moved; a wrong guess moves them.
  if (c.moves) {
    EXPECT_GT(doc.LastSaveMovedBytes(), 0);
  } else {
    EXPECT_EQ(doc.LastSaveMovedBytes(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Guesses, PlacedSpool,
                         testing::Values(
                             // Placed only at the save: the skeleton is known by then.
                             TPlacedCase{"OnePageUnguessed", 1, 0, 0, false},
                             TPlacedCase{"FewPagesGuessedTooMany", 5, 400, 0, false},
                             // Placed at the first full block, with the pages to come reckoned.
                             TPlacedCase{"RightGuess", 300, 300, 0, false},
                             // Short pages, placed near page 1,000: the page and bookmark numbers
                             // to come grow from four digits to five.
                             TPlacedCase{"RightGuessPastADigitChange", 3400, 3400, 0, false, 3},
                             TPlacedCase{"AFontFirstUsedLater", 300, 300, 120, false},
                             TPlacedCase{"TooFewGuessed", 300, 120, 0, true},
                             TPlacedCase{"TooManyGuessed", 300, 2000, 0, true},
                             TPlacedCase{"Unguessed", 300, 0, 0, true}),
                         [](const testing::TestParamInfo<TPlacedCase>& info) {
                           return std::string(info.param.name);
                         });

// The spool is placed at its first write, long after SetSpool: a document
// moved between the two places it for its new owner, not the moved-from one.
TEST(PlacedSpoolSave, ADocumentMovedBeforeTheFirstWriteGivesTheSameBytes) {
  TMemoryStream file;
  TPdfDoc first;
  StartInto(first, file, 300);
  TPdfDoc doc(std::move(first));
  PrintSlips(doc, 300);
  doc.SaveToStream(file);
  EXPECT_EQ(WithoutDates(file.View()), SavedWhole(300, 0, 40));
  EXPECT_EQ(doc.LastSaveMovedBytes(), 0);
}

TEST(PlacedSpoolSave, ToAnotherStreamCopiesThePagesAndSkipsTheRoomLeftInTheFile) {
  TMemoryStream file;
  TPdfDoc doc;
  StartInto(doc, file, 300);
  PrintSlips(doc, 300, 120);
  TMemoryStream other;
  doc.SaveToStream(other);
  EXPECT_EQ(WithoutDates(other.View()), SavedWhole(300, 120, 40));
}

TEST(PlacedSpoolSave, SavedAgainAfterAMoveGivesTheSameFile) {
  TMemoryStream file;
  TPdfDoc doc;
  StartInto(doc, file, 2000);
  PrintSlips(doc, 300);
  doc.SaveToStream(file);
  ASSERT_GT(doc.LastSaveMovedBytes(), 0);
  const std::string first = WithoutDates(file.View());
  doc.SaveToStream(file);
  EXPECT_EQ(doc.LastSaveMovedBytes(), 0);
  EXPECT_EQ(WithoutDates(file.View()), first);
  TMemoryStream other;
  doc.SaveToStream(other);
  EXPECT_EQ(WithoutDates(other.View()), first);
}

// A file that refuses writes once `writesLeft` have been made.
class TFailingFile : public TMemoryStream {
 public:
  void Write(const void* data, std::size_t count) override {
    if (failing && writesLeft-- <= 0) throw EPdfInvalidOperation("disk full");
    TMemoryStream::Write(data, count);
  }
  using TStream::Write;
  bool failing = false;
  int writesLeft = 0;
};

TEST(PlacedSpoolSave, AfterASaveThatFailedWhileMovingThePagesItRefusesToSaveAgain) {
  TFailingFile file;
  TPdfDoc doc;
  StartInto(doc, file, 2000);
  PrintSlips(doc, 300);
  file.failing = true;
  file.writesLeft = 1;  // one piece of the pages moved, then the disk is full
  EXPECT_EQ(test::MessageOf<EPdfInvalidOperation>([&] { doc.SaveToStream(file); }), "disk full");
  // Some pages are no longer where the document has them: a second save
  // would write a broken file.
  file.failing = false;
  EXPECT_EQ(test::MessageOf<EPdfInvalidOperation>([&] { doc.SaveToStream(file); }),
            "SaveToStream --the pages were written into a file whose save did not complete; the "
            "document has to be made again.");
}

}  // namespace
}  // namespace marquill::pdf
