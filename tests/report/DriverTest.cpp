// Tests of the report driver: documents, destinations and outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "report/ReportFixture.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

using test::ReportTest;
namespace fs = std::filesystem;

template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(ReportTest, NewReportDefaults) {
  TPReport fresh;
  EXPECT_EQ(fresh.FileName(), "default.pdf");
  EXPECT_EQ(fresh.PageLayout(), pdf::plSinglePage);
  EXPECT_EQ(fresh.PageMode(), pdf::pmUseNone);
  EXPECT_FALSE(fresh.UseOutlines());
  EXPECT_TRUE(fresh.ViewerPreference().Empty());
  EXPECT_LT(std::fabs(fresh.CreationDate() - platform::Now()), 1.0 / 86400 * 5);
  fresh.SetNonFullScreenPageMode(pdf::pmFullScreen);
  EXPECT_EQ(fresh.NonFullScreenPageMode(), pdf::pmUseNone);
  fresh.SetNonFullScreenPageMode(pdf::pmUseThumbs);
  EXPECT_EQ(fresh.NonFullScreenPageMode(), pdf::pmUseThumbs);
}

TEST_F(ReportTest, GuardedSettersAreRefusedWhileADocumentIsOpen) {
  report.SetTitle(u"before");
  report.BeginDoc();
  const std::pair<const char*, std::function<void()>> setters[] = {
      {"SetAuthor --invalid operation.", [&] { report.SetAuthor(u"x"); }},
      {"SetCreationDate --invalid operation.", [&] { report.SetCreationDate(1); }},
      {"SetCreator --invalid operation.", [&] { report.SetCreator(u"x"); }},
      {"SetKeyWords --invalid operation.", [&] { report.SetKeywords(u"x"); }},
      {"SetModDate --invalid operation.", [&] { report.SetModDate(1); }},
      {"SetSubject --invalid operation.", [&] { report.SetSubject(u"x"); }},
      {"SetTitle --invalid operation.", [&] { report.SetTitle(u"x"); }},
      {"SetPageLayout --invalid operation.", [&] { report.SetPageLayout(pdf::plOneColumn); }},
      {"SetPageMode --invalid operation.", [&] { report.SetPageMode(pdf::pmUseOutlines); }},
      {"SetNonFullScreenPageMode --invalid operation.",
       [&] { report.SetNonFullScreenPageMode(pdf::pmUseThumbs); }},
      {"SetUseOutlines --invalid operation.", [&] { report.SetUseOutlines(true); }},
      {"SetViewerPreference --invalid operation.",
       [&] { report.SetViewerPreference({pdf::vpFitWindow}); }},
  };
  for (const auto& [message, set] : setters) EXPECT_EQ(MessageOf(set), message);
  EXPECT_EQ(report.Title(), u"before");
  report.SetFileName("other.pdf");  // always allowed
  EXPECT_EQ(report.FileName(), "other.pdf");
  report.Abort();
  report.SetTitle(u"after");
  EXPECT_EQ(report.Title(), u"after");
}

TEST_F(ReportTest, OperationsThatNeedAnOpenDocument) {
  EXPECT_EQ(MessageOf([&] { report.EndDoc(); }), "document is null..");
  EXPECT_THROW(report.EndDoc(), platform::EInvalidOperation);
  EXPECT_EQ(MessageOf([&] { report.CreateDestination(); }),
            "CreateDestination --invalid operation.");
  EXPECT_EQ(MessageOf([&] { report.GetOpenAction(); }), "GetOpenAction --invalid operation.");
  EXPECT_EQ(MessageOf([&] { report.GetOutlineRoot(); }), "GetOutlineRoot --invalid operation.");
  report.BeginDoc();
  // Outlines off: refused even while a document is open.
  EXPECT_EQ(MessageOf([&] { report.GetOutlineRoot(); }), "GetOutlineRoot --invalid operation.");
  EXPECT_EQ(report.GetOpenAction(), nullptr);
  // No page yet: the canvas's own error passes through.
  EXPECT_EQ(MessageOf([&] { report.CreateDestination(); }), "GetPage --the Page is nil");
  report.Abort();
  report.Abort();  // nothing open: nothing happens
}

TEST_F(ReportTest, PagesCountAndBeginDocStartsAfresh) {
  std::vector<int> counts;
  page.OnPrintPage = [&](TPRPage&, TPRCanvas&) { counts.push_back(report.PageCount()); };
  report.BeginDoc();
  report.Print(page);
  report.Print(page);
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  EXPECT_EQ(report.PageCount(), 2);
  report.BeginDoc();  // the first document is dropped silently
  EXPECT_EQ(report.PageCount(), 0);
  report.Print(page);
  std::string dir = marquill::test::OutputDir("ReportPages");
  report.SetFileName(dir + "/two.pdf");
  report.BeginDoc();
  report.Print(page);
  report.Print(page);
  report.EndDoc();
  EXPECT_EQ(report.PageCount(), 2);  // kept after EndDoc
  EXPECT_FALSE(report.IsOpen());
  std::string file = marquill::test::ReadFile(dir + "/two.pdf");
  EXPECT_TRUE(marquill::test::CheckPdfStructure(file).empty());
  EXPECT_NE(file.find("/Count 2"), std::string::npos);
}

TEST_F(ReportTest, DestinationsInReportCoordinates) {
  report.BeginDoc();
  report.Print(page);
  TPRDestination& dest = report.CreateDestination();
  EXPECT_EQ(dest.Data().DestinationType(), pdf::dtXYZ);
  EXPECT_EQ(dest.Data().Left(), 0);
  EXPECT_EQ(dest.Data().Top(), 852);
  EXPECT_EQ(dest.Data().Zoom(), 1.0f);
  dest.SetTop(100);
  dest.SetBottom(842);
  EXPECT_EQ(dest.Data().Top(), 742);
  EXPECT_EQ(dest.Data().Bottom(), 0);
  report.SetOpenAction(dest);
  EXPECT_EQ(report.GetOpenAction(), &dest);

  TPReport other;
  other.BeginDoc();
  other.Print(page);
  TPRDestination& foreign = other.CreateDestination();
  report.Abort();
  report.SetUseOutlines(true);
  report.BeginDoc();
  report.Print(page);
  TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
  EXPECT_EQ(MessageOf([&] { entry.SetDest(&foreign); }), "SetDest --internal docs are not equal.");
  TPRDestination& mine = report.CreateDestination();
  entry.SetDest(&mine);
  EXPECT_EQ(entry.Dest(), &mine);
  report.Abort();
}

TEST_F(ReportTest, TextRectMapsToPdfSpace) {
  report.BeginDoc();
  report.Print(page);
  pdf::TPdfCanvas& pdf = *report.Canvas().PdfCanvas();
  std::size_t before = pdf.Contents()->Bytes().View().size();
  pdf.SetFont(u"Gothic", 10);
  report.Canvas().TextRect({10, 20, 110, 40}, u"A", platform::taLeftJustify, true);
  std::string written(pdf.Contents()->Bytes().View().substr(before));
  // Clipped to left 10, top 822, right 110, bottom 802.
  EXPECT_NE(written.find("q\n10 822 m\n10 802 l\n110 802 l\n110 822 l\nh\nW\nn\nBT\n10 813.5 Td\n"),
            std::string::npos)
      << written;
  report.Abort();
}

TEST_F(ReportTest, InformationEntriesAreAllWrittenEvenWhenEmpty) {
  std::string dir = marquill::test::OutputDir("ReportInfo");
  report.SetFileName(dir + "/info.pdf");
  report.SetCreationDate(40026.9022188542);
  report.SetPageLayout(pdf::plOneColumn);
  report.BeginDoc();
  report.Print(page);
  report.EndDoc();
  std::string file = marquill::test::ReadFile(dir + "/info.pdf");
  // The modification date is put again when the file is written, so it ends the dictionary.
  EXPECT_NE(file.find("/Producer (Marquill version 0.9)\r\n/Author ()\r\n/CreationDate "
                      "(D:20090801213911)\r\n/Creator ()\r\n/Keywords ()\r\n/Subject ()\r\n"
                      "/Title ()\r\n/ModDate (D:"),
            std::string::npos);
  EXPECT_NE(file.find("/PageMode /UseNone\r\n/PageLayout /OneColumn\r\n"), std::string::npos);
}

TEST_F(ReportTest, EndDocWritesTheWholeFileOrNothing) {
  std::string dir = marquill::test::OutputDir("ReportAtomic");
  std::string path = dir + "/slip.pdf";
  marquill::test::WriteFile(path, "an earlier good file");
  report.SetFileName(path);
  report.BeginDoc();  // no page: the document refuses to write itself
  EXPECT_EQ(MessageOf([&] { report.EndDoc(); }), "SaveToStream --there is no document to save.");
  EXPECT_TRUE(report.IsOpen());  // stays open, as before
  EXPECT_EQ(marquill::test::ReadFile(path), "an earlier good file");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  report.SetFileName(dir + "/missing/slip.pdf");
  report.Print(page);
  std::string message = MessageOf([&] { report.EndDoc(); });
  EXPECT_NE(message.find(dir + "/missing/slip.pdf"), std::string::npos) << message;
  EXPECT_TRUE(report.IsOpen());
  report.SetFileName(path);
  report.EndDoc();
  EXPECT_EQ(marquill::test::ReadFile(path).substr(0, 8), "%PDF-1.2");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The pages go to a spool beside the file as they are printed (or, with an
// expected page count, into the file itself), written on a thread of the
// spool's own: a disk that fills up under it is still told, by a later page
// or by EndDoc, and the old file is kept.
TEST_F(ReportTest, ADiskThatFillsUnderThePagesIsToldAndKeepsTheOldFile) {
  auto& label = Item<TPRLabel>(Panel(0, 0, 600, 800), 10, 10, 500, 20);
  label.SetCaption(std::u16string(20000, u'x'));
  for (int expected : {0, 200}) {
    SCOPED_TRACE("expected pages " + std::to_string(expected));
    const std::string dir = marquill::test::OutputDir("ReportFullDisk" + std::to_string(expected));
    marquill::test::SmallDisk disk(dir);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const std::string path = dir + "/slip.pdf";
    marquill::test::WriteFile(path, "an earlier good file");
    report.SetFileName(path);
    report.SetExpectedPageCount(expected);
    report.BeginDoc();
    // The spool's writer leaves the signals that end the program to the
    // program's threads (see AtomicFile's HelperThreads test).
    report.Print(page);
    const auto helpers = marquill::test::OtherThreads();
    EXPECT_FALSE(helpers.empty());
    for (pid_t helper : helpers) EXPECT_TRUE(marquill::test::ThreadBlocks(helper, SIGTERM));
    // Two hundred such pages are four times what the disk holds: a page
    // printed after the disk is full is refused, before EndDoc.
    std::string message;
    int printed = 0;
    try {
      for (; printed < 200; ++printed) report.Print(page);
    } catch (const platform::EFileError& e) {
      message = e.what();
    }
    EXPECT_LT(printed, 200);
    EXPECT_NE(message.find("Cannot write the pages of file"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    report.Abort();
    EXPECT_EQ(marquill::test::ReadFile(path), "an earlier good file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

// Thirty large pages with a bookmark each, to `path`, expecting `expected`.
void PrintBookmarkedPages(TPReport& report, TPRPage& page, const std::string& path, int expected) {
  report.SetFileName(path);
  report.SetExpectedPageCount(expected);
  report.SetCreationDate(40026.9022188542);
  report.SetModDate(40026.9022188542);
  report.BeginDoc();
  for (int i = 0; i < 30; ++i) {
    report.Print(page);
    TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
    entry.SetTitle(u"slip");
    entry.SetDest(&report.CreateDestination());
  }
}

std::string WithoutModDate(std::string bytes) {
  // The save puts its own modification date.
  const std::size_t at = bytes.find("/ModDate (D:");
  if (at != std::string::npos) bytes.replace(at + 12, 14, 14, '0');
  return bytes;
}

TEST_F(ReportTest, PagesWrittenIntoTheFileAsTheyComeGiveTheSameFile) {
  auto& label = Item<TPRLabel>(Panel(0, 0, 600, 800), 10, 10, 500, 20);
  label.SetCaption(std::u16string(20000, u'x'));  // a spool block every dozen pages
  report.SetUseOutlines(true);
  const std::string dir = marquill::test::OutputDir("ReportPagesInPlace");
  PrintBookmarkedPages(report, page, dir + "/beside.pdf", 0);
  report.EndDoc();
  const std::string beside = WithoutModDate(marquill::test::ReadFile(dir + "/beside.pdf"));
  ASSERT_GT(beside.size(), 400'000u);
  // Right, too few, too many: the guess only decides whether pages move.
  for (int expected : {30, 5, 500}) {
    const std::string path = dir + "/in-place-" + std::to_string(expected) + ".pdf";
    marquill::test::WriteFile(path, "an earlier file");
    PrintBookmarkedPages(report, page, path, expected);
    // Until EndDoc the old file is there, and nothing else is to be seen.
    EXPECT_EQ(marquill::test::ReadFile(path), "an earlier file");
    report.EndDoc();
    EXPECT_EQ(WithoutModDate(marquill::test::ReadFile(path)), beside) << expected;
  }
  report.SetExpectedPageCount(0);
}

TEST_F(ReportTest, AFileNameChangedBeforeEndDocGetsThePagesPrintedIntoTheFirst) {
  const std::string dir = marquill::test::OutputDir("ReportPagesRenamed");
  auto& label = Item<TPRLabel>(Panel(0, 0, 600, 800), 10, 10, 500, 20);
  label.SetCaption(std::u16string(20000, u'x'));
  report.SetUseOutlines(true);
  PrintBookmarkedPages(report, page, dir + "/reference.pdf", 0);
  report.EndDoc();
  const std::string reference = WithoutModDate(marquill::test::ReadFile(dir + "/reference.pdf"));
  fs::remove(dir + "/reference.pdf");

  PrintBookmarkedPages(report, page, dir + "/first.pdf", 30);
  report.SetFileName(dir + "/second.pdf");
  report.EndDoc();
  report.SetExpectedPageCount(0);
  EXPECT_EQ(WithoutModDate(marquill::test::ReadFile(dir + "/second.pdf")), reference);
  EXPECT_FALSE(fs::exists(dir + "/first.pdf"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace marquill::report
