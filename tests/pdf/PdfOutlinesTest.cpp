// Tests of destinations and outlines.
#include <gtest/gtest.h>

#include "marquill/pdf/PdfDoc.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using test::Body;
using test::MessageOf;
using test::Written;

// Checks the PDF arrays that destinations produce and the dictionaries that outline entries are
// saved as. Both fixtures share one document holding a single page, so the literal 5 0 R in the
// expected texts depends on SetUp creating nothing ahead of that page. Destination tests set
// properties and compare the array GetValue builds from them; outline tests grow a tree under
// OutlineRoot, save from the root, then compare the entries' dictionaries as text, key order and
// line ends included.
class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.SetUseOutlines(true);
    doc.NewDocument();
    doc.AddPage();  // page 5, contents 6
  }
  TPdfDoc doc;
};

TEST_F(DestinationTest, ArraysOfEveryType) {
  TPdfDestination& d = doc.CreateDestination();
  // An untouched destination is already complete: XYZ at 0, 0 with zoom 1.
  EXPECT_EQ(Written(*d.GetValue()), "[5 0 R /XYZ 0 0 1 ]");
  d.SetLeft(10);
  d.SetTop(700);
  d.SetRight(300);
  d.SetBottom(20);
  d.SetZoom(1.5f);
  struct Case {
    TPdfDestinationType type;
    const char* array;
  };
  const Case cases[] = {
      {dtXYZ, "[5 0 R /XYZ 10 700 1.5 ]"},      {dtFit, "[5 0 R /Fit ]"},
      {dtFitH, "[5 0 R /FitH 700 ]"},           {dtFitV, "[5 0 R /FitV 10 ]"},
      {dtFitR, "[5 0 R /FitR 10 20 300 700 ]"}, {dtFitB, "[5 0 R /FitB ]"},
      {dtFitBH, "[5 0 R /FitBH 700 ]"},         {dtFitBV, "[5 0 R /FitBV 10 ]"},
  };
  // The same five values stay set throughout, so each array shows which ones its type picks: FitH
  // takes only the top, 700, while FitR writes left, bottom, right, top.
  for (const Case& c : cases) {
    d.SetDestinationType(c.type);
    EXPECT_EQ(Written(*d.GetValue()), c.array) << int(c.type);
  }
  // Unset coordinates: -1 where a number is always written, null in a
  // fitted rectangle, each in its own place.
  d.SetLeft(-7);
  d.SetBottom(-1);
  // The -7 is stored as -1, the one mark for an unset coordinate.
  EXPECT_EQ(d.Left(), -1);
  d.SetDestinationType(dtFitR);
  EXPECT_EQ(Written(*d.GetValue()), "[5 0 R /FitR null null 300 700 ]");
  d.SetDestinationType(dtXYZ);
  EXPECT_EQ(Written(*d.GetValue()), "[5 0 R /XYZ -1 700 1.5 ]");
  // Zero is a real coordinate and must not be taken for unset.
  d.SetLeft(0);
  EXPECT_EQ(d.Left(), 0);
  // Each call makes a new array.
  EXPECT_NE(d.GetValue(), d.GetValue());
}

TEST_F(DestinationTest, ZoomBoundsAndMessages) {
  TPdfDestination& d = doc.CreateDestination();
  // Both limits are inclusive: 10 and, further down, 0 are accepted.
  d.SetZoom(10);
  EXPECT_EQ(d.Zoom(), 10);
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { d.SetZoom(10.5f); }),
            "Zoom property cannot set to over 10.");
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { d.SetZoom(-0.1f); }),
            "Zoom property cannot set to under 0.");
  // A refused value leaves the earlier zoom in place.
  EXPECT_EQ(d.Zoom(), 10);
  d.SetZoom(10);  // the current value never raises
  d.SetZoom(0);
  EXPECT_EQ(d.Zoom(), 0);
}

TEST_F(DestinationTest, PageHeightAndRefusedCreation) {
  TPdfDestination& d = doc.CreateDestination();
  EXPECT_EQ(d.GetPageHeight(), 842);
  // The height is looked up at each call, so a change made after the destination was created still
  // shows.
  doc.Canvas().SetPageHeight(500);
  EXPECT_EQ(d.GetPageHeight(), 500);
  // With no MediaBox on the page the height falls back to 842, not to the 500 set last.
  doc.Canvas().GetPage().DeleteItem(u"MediaBox");
  EXPECT_EQ(d.GetPageHeight(), 842);

  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([] { TPdfDestination x(nullptr); }),
            "TPdfDestination --cannot destination object.");
  TPdfDoc empty;
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { TPdfDestination x(&empty); }),
            "TPdfDestination --cannot destination object.");
  // With content but still no page, creation gets past the first check and fails in GetPage
  // instead.
  empty.NewDocument();
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { TPdfDestination x(&empty); }),
            "GetPage --the Page is nil");
}

// Counts its own destruction in the caller's integer, which must outlive the object.
struct Dropped : platform::TObject {
  explicit Dropped(int& counter) : counter(counter) {}
  ~Dropped() override { ++counter; }
  int& counter;
};

TEST_F(DestinationTest, ReferencesAreFreedWithTheirObjects) {
  int freed = 0;
  doc.CreateDestination().SetReference(std::make_unique<Dropped>(freed));
  doc.OutlineRoot().AddChild().SetReference(std::make_unique<Dropped>(freed));
  // Released here because the fixture's document outlives the local counter; a later destruction
  // would write to an integer that is gone.
  doc.ReleaseDocument();
  EXPECT_EQ(freed, 2);
}

class OutlineTest : public DestinationTest {
 protected:
  void Save() { doc.OutlineRoot().Save(); }
  std::string BodyOf(TPdfOutlineEntry& e) { return Body(*e.Data()); }
  std::string Ref(TPdfOutlineEntry& e) { return std::to_string(e.Data()->ObjectNumber()) + " 0 R"; }
};

TEST_F(OutlineTest, ThreeChildrenAreLinkedBothWays) {
  TPdfOutlineRoot& root = doc.OutlineRoot();
  TPdfOutlineEntry& a = root.AddChild();
  TPdfOutlineEntry& b = root.AddChild();
  TPdfOutlineEntry& c = root.AddChild();
  a.SetTitle(u"A");
  b.SetTitle(u"B");
  c.SetTitle(u"C");
  TPdfDestination& dest = doc.CreateDestination();
  dest.SetDestinationType(dtFit);
  // Only the middle entry gets a destination, so its neighbours show that the Dest key is left out
  // when none is set.
  b.SetDest(&dest);
  Save();
  EXPECT_EQ(BodyOf(root), "<<\r\n/Type /Outlines\r\n/Count 3\r\n/First " + Ref(a) + "\r\n/Last " +
                              Ref(c) + "\r\n>>");
  EXPECT_EQ(BodyOf(a), "<<\r\n/Count 0\r\n/Title (A)\r\n/Next " + Ref(b) + "\r\n>>");
  EXPECT_EQ(BodyOf(b), "<<\r\n/Count 0\r\n/Title (B)\r\n/Dest [5 0 R /Fit ]\r\n/Prev " + Ref(a) +
                           "\r\n/Next " + Ref(c) + "\r\n>>");
  EXPECT_EQ(BodyOf(c), "<<\r\n/Count 0\r\n/Title (C)\r\n/Prev " + Ref(b) + "\r\n>>");
  EXPECT_EQ(a.Parent(), &root);
  EXPECT_EQ(c.Prev(), &b);
}

TEST_F(OutlineTest, NestedCountsAndTitles) {
  TPdfOutlineRoot& root = doc.OutlineRoot();
  TPdfOutlineEntry& child = root.AddChild();
  TPdfOutlineEntry& x = child.AddChild();
  TPdfOutlineEntry& y = child.AddChild();
  y.SetTitle(u"\u4F1D\u7968 1");
  Save();
  // The root counts descendants at every depth: the child plus its two entries make 3. The child's
  // own count is -2, the sign PDF uses for a closed entry.
  EXPECT_EQ(root.Data()->NumberByKey(u"Count")->Value(), 3);
  EXPECT_EQ(BodyOf(child),
            "<<\r\n/Count -2\r\n/Title ()\r\n/First " + Ref(x) + "\r\n/Last " + Ref(y) + "\r\n>>");
  // A title outside ASCII is written as hexadecimal UTF-16 after the mark FEFF, so the space
  // becomes 0020 and the digit 0031.
  EXPECT_EQ(BodyOf(y),
            "<<\r\n/Count 0\r\n/Title <FEFF4F1D796800200031>\r\n/Prev " + Ref(x) + "\r\n>>");
  EXPECT_EQ(y.Data()->ValueByKey(u"Dest"), nullptr);
  // Saving again rewrites the same keys in the same order.
  const std::string before = BodyOf(child);
  Save();
  EXPECT_EQ(BodyOf(child), before);
}

TEST_F(OutlineTest, EntriesAreNumberedWhenMadeAndNeedAParent) {
  const int before = doc.ObjectMgr()->EntryCount();
  TPdfOutlineEntry& e = doc.OutlineRoot().AddChild();
  // AddChild itself registers the entry, without waiting for a save, and the new object takes the
  // previous entry count as its number.
  EXPECT_EQ(e.Data()->ObjectNumber(), before);
  EXPECT_EQ(MessageOf<Exception>([] { TPdfOutlineEntry::CreateEntry(nullptr); }),
            "CreateEntry --invalid parent.");
}

TEST_F(OutlineTest, HundredThousandSiblingsAndADeepChainSaveIteratively) {
  TPdfOutlineRoot& root = doc.OutlineRoot();
  for (int i = 0; i < 100000; ++i) root.AddChild();
  TPdfOutlineEntry* deep = &root.AddChild();
  // Wide and deep at once, so a save recursing per sibling or per level would risk exhausting the
  // stack. The total is 100000 siblings, 1 more, and 5000 nested below it: 105001.
  for (int i = 0; i < 5000; ++i) deep = &deep->AddChild();
  Save();
  EXPECT_EQ(root.Data()->NumberByKey(u"Count")->Value(), 105001);
  EXPECT_EQ(deep->Data()->NumberByKey(u"Count")->Value(), 0);
  EXPECT_NE(root.First()->Data()->ValueByKey(u"Next"), nullptr);
  platform::TMemoryStream s;
  doc.SaveToStream(s);
  EXPECT_GT(s.Size(), 100000 * 40);
}

}  // namespace
}  // namespace marquill::pdf
