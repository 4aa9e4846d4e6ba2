// A streaming document (TPdfDoc::SetSpool) writes the bytes of the same
// document saved whole, keeps only a few pages' objects at a time, and
// refuses to use what it has written.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "PdfSpool.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfProfile.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

// A spool in memory that counts how it is read back.
class TMemorySpool : public TPdfSpool {
 public:
  void Write(const void* data, std::size_t count) override { FBytes.Append(data, count); }
  using TStream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Position() const override { return FBytes.Size(); }
  void SetPosition(std::int64_t) override { FAIL() << "a spool is written from start to end"; }
  std::int64_t Size() const override { return FBytes.Size(); }
  void CopyTo(std::int64_t offset, std::int64_t count, TStream& target) override {
    ++*FCopies;
    target.Write(
        FBytes.View().substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
  }
  int* FCopies = &FOwnCopies;
  int FOwnCopies = 0;

 private:
  TMemoryStream FBytes;
};

// Pages in two fonts, an image-free open action, and an outline with a
// nested entry, made in the order a report makes them: a page, then the
// bookmarks that point at it.
void Fill(TPdfDoc& doc, int pages) {
  TPdfCanvas& canvas = doc.Canvas();
  TPdfOutlineEntry* group = nullptr;
  for (int i = 0; i < pages; ++i) {
    doc.AddPage();
    canvas.SetFont(i % 2 == 0 ? u"Arial" : u"Times-Bold", 12);
    canvas.TextRect(MakePdfRect(50, 800, 400, 780), u"page " + std::u16string(1, u'A' + i % 26),
                    taLeftJustify, false);
    canvas.MoveTo(10, 10);
    canvas.LineTo(100, 100);
    canvas.Stroke();
    if (i == 0) {
      TPdfDestination& open = doc.CreateDestination();
      open.SetDestinationType(dtFit);
      doc.Root().SetOpenAction(&open);
    }
    if (i % 3 == 0) {
      group = &doc.OutlineRoot().AddChild();
      group->SetTitle(u"group " + std::u16string(1, u'0' + i % 10));
      group->SetDest(&doc.CreateDestination());
    }
    TPdfOutlineEntry& entry = group->AddChild();
    entry.SetTitle(u"slip");
    TPdfDestination& dest = doc.CreateDestination();
    dest.SetTop(700);
    entry.SetDest(&dest);
  }
}

// Dates, and the modern profile's file identifier, differ from save to save.
std::string WithoutDates(std::string bytes) {
  bytes = std::regex_replace(bytes, std::regex("D:[0-9]{14}"), "D:date");
  return std::regex_replace(bytes, std::regex("<[0-9A-F]{32}>"), "<id>");
}

std::string SavedWhole(int pages, TPdfOutputProfile profile = opDefault) {
  TPdfDoc doc;
  doc.SetOutputProfile(profile);
  doc.SetUseOutlines(true);
  doc.NewDocument();
  Fill(doc, pages);
  TMemoryStream out;
  doc.SaveToStream(out);
  return WithoutDates(std::string(out.View()));
}

TEST(Streaming, GivesTheBytesOfTheDocumentSavedWhole) {
  for (int pages : {1, 2, 7, 40}) {
    int copies = 0;
    TPdfDoc doc;
    doc.SetUseOutlines(true);
    doc.NewDocument();
    auto spool = std::make_unique<TMemorySpool>();
    spool->FCopies = &copies;
    SetSpool(doc, std::move(spool));
    Fill(doc, pages);
    TMemoryStream out;
    doc.SaveToStream(out);
    EXPECT_EQ(WithoutDates(std::string(out.View())), SavedWhole(pages)) << pages << " pages";
    // The spooled objects go in runs between the few kept to the end (the
    // fonts among the first page's objects), not one by one.
    EXPECT_LE(copies, 4) << pages << " pages";
  }
}

TEST(Streaming, TheModernProfileKeepsItsBytesToo) {
  // Compressed content, embedded font subsets made at the save: the fonts
  // are kept to the end, the pages go out compressed as they are.
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.SetUseOutlines(true);
  doc.NewDocument();
  SetSpool(doc, std::make_unique<TMemorySpool>(), std::make_unique<TMemorySpool>());
  Fill(doc, 30);
  TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(WithoutDates(std::string(out.View())), SavedWhole(30, opModern));
}

TEST(Streaming, SizesMovedToTheIndexSpoolGiveTheSameBytes) {
  // 1,500 pages make some 4,500 objects: their sizes fill the blocks kept
  // in memory twice over and are read back from the index.
  int copies = 0;
  int indexReads = 0;
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  auto spool = std::make_unique<TMemorySpool>();
  spool->FCopies = &copies;
  auto index = std::make_unique<TMemorySpool>();
  index->FCopies = &indexReads;
  TMemorySpool& indexRef = *index;
  SetSpool(doc, std::move(spool), std::move(index));
  Fill(doc, 1500);
  EXPECT_GT(indexRef.Size(), 8000);
  TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(WithoutDates(std::string(out.View())), SavedWhole(1500));
  EXPECT_GE(indexReads, 2);  // once for the objects, once for the table
}

TEST(Streaming, HoldsOnlyTheLastPagesObjects) {
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  int copies = 0;
  auto spool = std::make_unique<TMemorySpool>();
  spool->FCopies = &copies;
  SetSpool(doc, std::move(spool));
  Fill(doc, 300);
  const TPdfXref& xref = *doc.ObjectMgr();
  EXPECT_GT(xref.EntryCount(), 900);
  // The page being drawn and the bookmarks still open.
  EXPECT_LE(xref.EntryCount() - xref.FirstHeld(), 8);
  EXPECT_LE(xref.KeptObjects().size(), 8u);
}

TEST(Streaming, AWrittenPageCannotBeUsedAgain) {
  TPdfDoc doc;
  doc.NewDocument();
  SetSpool(doc, std::make_unique<TMemorySpool>());
  doc.AddPage();
  TPdfDestination& dest = doc.CreateDestination();
  const std::int32_t first = dest.PageNumber();
  EXPECT_EQ(&dest.Page(), &doc.Canvas().GetPage());
  doc.AddPage();
  EXPECT_EQ(test::MessageOf<EPdfInvalidOperation>([&] { dest.Page(); }),
            "Page --the page has been written.");
  EXPECT_EQ(test::MessageOf<EPdfInvalidOperation>([&] { doc.ObjectMgr()->ObjectByNumber(first); }),
            "ObjectByNumber --object " + std::to_string(first) +
                " has been written and cannot be used again.");
  // The destination still knows where it points.
  EXPECT_EQ(dest.GetPageHeight(), 842);
  EXPECT_EQ(test::MessageOf<EPdfInvalidOperation>(
                [&] { SetSpool(doc, std::make_unique<TMemorySpool>()); }),
            "SetSpool --only for a new document without pages.");
}

}  // namespace
}  // namespace marquill::pdf
