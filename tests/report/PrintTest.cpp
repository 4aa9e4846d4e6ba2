// Tests of printing labels, shapes, panels and grid panels.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report/ReportFixture.h"

namespace marquill::report {
namespace {

using test::ReportTest;

// Compares the PDF operators that report items write with literal expected strings, and checks the
// rules their setters keep. A test places items on a panel or grid of the fixture's page, sets
// properties, and lets PrintOnce run BeginDoc, Print and Abort and hand back the page's content
// stream. Every PrintOnce starts a fresh document, so no font or colour chosen in one print
// carries into the next, while the items keep their properties. Item positions count from the top
// of the page downwards and the expected numbers from its bottom upwards, so y values are taken
// from the page height of 842. Rule tests instead look at the value, parent or exception that a
// call leaves behind.
struct LabelCase {
  const char* name;
  TAlignment alignment;
  bool justified;
  float fontSize;
  int left, top, width;
  std::u16string caption;
  std::string expected;
};

// The label's top is 800 + 10 = 810 down the page, so 32 up from its bottom. The baseline lies
// 0.85 of the font size lower: 32 - 10.2 = 21.8 at 12 points, 32 - 17 = 15 at 20 points. Centred
// text starts at 240 + (100 - 24) / 2 = 278, right aligned text at 277 + 77 - 24 = 330. Justifying
// spreads the spare width over the gaps, (90 - 50) / 4 = 10, and writes no Tc when there is no gap
// or no spare width.
TEST_F(ReportTest, LabelsPrintAtTheirAlignedPositions) {
  // The panel sits at (0, 800) like a slip's footer; the page is 842 high.
  const LabelCase cases[] = {
      {"left", platform::taLeftJustify, false, 12, 10, 10, 100, u"AB",
       "/F1 12 Tf\n0 0 0 rg\nBT\n10 21.8 Td\n<00410042> Tj\nET\n"},
      // "1234" in Gothic is 4 x 500 / 1000 x 12 = 24 points wide.
      {"centre", platform::taCenter, false, 12, 240, 10, 100, u"1234",
       "/F1 12 Tf\n0 0 0 rg\nBT\n278 21.8 Td\n<0031003200330034> Tj\nET\n"},
      {"right", platform::taRightJustify, false, 12, 277, 10, 77, u"1234",
       "/F1 12 Tf\n0 0 0 rg\nBT\n330 21.8 Td\n<0031003200330034> Tj\nET\n"},
      // Five half-width characters at 20 points measure 50; 90 wide gives 10.
      {"justified", platform::taLeftJustify, true, 20, 10, 10, 90, u"abcde",
       "/F1 20 Tf\n0 0 0 rg\n10 Tc\nBT\n10 15 Td\n<00610062006300640065> Tj\nET\n"},
      {"justified one character", platform::taLeftJustify, true, 20, 10, 10, 90, u"a",
       "/F1 20 Tf\n0 0 0 rg\nBT\n10 15 Td\n<0061> Tj\nET\n"},
      {"justified too wide", platform::taLeftJustify, true, 20, 10, 10, 20, u"abcde",
       "/F1 20 Tf\n0 0 0 rg\nBT\n10 15 Td\n<00610062006300640065> Tj\nET\n"},
      // 1000 - 20 between two characters is more than the canvas takes: the
      // widest spacing, 300, instead of a failed print.
      {"justified wider than the spacing allows", platform::taLeftJustify, true, 20, 10, 10, 1000,
       u"ab", "/F1 20 Tf\n0 0 0 rg\n300 Tc\nBT\n10 15 Td\n<00610062> Tj\nET\n"},
  };
  auto& panel = Panel(0, 800, 593, 43);
  // One label serves all cases, so the loop sets every property a case depends on; a justified
  // flag or size left from the case before would change the next result.
  auto& label = Item<TPRLabel>(panel, 0, 0, 100, 20);
  for (const LabelCase& c : cases) {
    label.SetBounds(c.left, c.top, c.width, 20);
    label.SetCaption(c.caption);
    label.SetAlignment(c.alignment);
    label.SetAlignJustified(c.justified);
    label.SetFontSize(c.fontSize);
    EXPECT_EQ(PrintOnce(), c.expected) << c.name;
  }
}

// The font is written only when it differs from the one in force, the colour before every text.
// The baselines are 842 - 10.2 = 831.8 and, 30 lower, 801.8.
TEST_F(ReportTest, TwoLabelsShareOneFontLineButEachSetsItsColour) {
  auto& panel = Panel(0, 0, 500, 100);
  Item<TPRLabel>(panel, 0, 0, 100, 20).SetCaption(u"a");
  Item<TPRLabel>(panel, 0, 30, 100, 20).SetCaption(u"b");
  Item<TPRLabel>(panel, 0, 60, 100, 20);  // empty: writes nothing at all
  EXPECT_EQ(PrintOnce(),
            "/F1 12 Tf\n0 0 0 rg\nBT\n0 831.8 Td\n<0061> Tj\nET\n"
            "0 0 0 rg\nBT\n0 801.8 Td\n<0062> Tj\nET\n");
}

TEST_F(ReportTest, LabelFontNames) {
  auto& panel = Panel(0, 0, 500, 100);
  auto& label = Item<TPRLabel>(panel, 0, 0, 100, 20);
  // The number holds the style as bits: 1 is bold, 2 is italic, 3 is both.
  const std::pair<std::pair<TPRFontName, int>, const char16_t*> cases[] = {
      {{fnPMincyo, 3}, u"PMincyo,BoldItalic"},
      {{fnGothic, 1}, u"Gothic,Bold"},
      {{fnArial, 2}, u"Arial-Italic"},
      {{fnTimesRoman, 0}, u"Times-Roman"},
      {{fnFixedWidth, 3}, u"FixedWidth-BoldItalic"},
  };
  for (const auto& [style, name] : cases) {
    label.SetFontName(style.first);
    // Both flags are set in each pass, also to false, because the label still carries the style of
    // the case before.
    label.SetFontBold((style.second & 1) != 0);
    label.SetFontItalic((style.second & 2) != 0);
    // The style suffix follows a comma for the Japanese fonts and a hyphen for the Latin ones.
    EXPECT_EQ(label.GetPdfFontName(), name);
  }
}

TEST_F(ReportTest, LabelPropertyRules) {
  auto& panel = Panel(0, 0, 500, 100);
  auto& label = Item<TPRLabel>(panel, 0, 0, 100, 20);
  try {
    // clNone is refused by the setter itself, before anything is printed.
    label.SetFontColor(platform::clNone);
    FAIL();
  } catch (const pdf::EPdfInvalidValue& e) {
    EXPECT_STREQ(e.what(), "the color you selected is not allowed.");
  }
  label.SetFontColor(platform::clWindow);  // a system colour prints as black
  // A size of 0 raises nothing and leaves the default of 12 in place.
  label.SetFontSize(0);
  EXPECT_EQ(label.FontSize(), 12);
  label.SetCaption(u"x");
  EXPECT_EQ(PrintOnce(), "/F1 12 Tf\n0 0 0 rg\nBT\n0 831.8 Td\n<0078> Tj\nET\n");
  // The setter takes 301 without complaint; the limit of 300 is enforced only when the canvas
  // receives the value during Print.
  label.SetCharSpace(301);
  // PrintOnce would be left by the exception before it reaches its Abort, so the document is
  // opened and dropped by hand here.
  report.BeginDoc();
  try {
    report.Print(page);
    FAIL();
  } catch (const pdf::EPdfInvalidValue& e) {
    EXPECT_STREQ(e.what(), "SetCharSpace --invalid char space");
  }
  report.Abort();
}

// Positions are relative to a panel at (40, 16). Colours keep red in the lowest byte, so 0xFF0000
// prints as blue, "0 0 1", and 0x0000FF as red, "1 0 0". The line test shares this type but does
// not apply the fill.
struct ShapeCase {
  const char* name;
  int left, top, width, height;
  TColor line, fill;
  platform::TPenStyle style;
  std::string expected;
};

// The far edges are the last unit inside the box, not left + width. For the column box x runs from
// 40 to 40 + 111 - 1 = 150, and y from 842 - 140 = 702 to 702 - 59 = 643. A box one unit high
// shrinks to a single stroke, which needs a line colour, and a box of one unit each way prints
// nothing.
TEST_F(ReportTest, RectanglesPrintTheirPathAndPaint) {
  const ShapeCase cases[] = {
      {"column box", 0, 124, 111, 60, 0, platform::clNone, platform::psSolid,
       "[] 0 d\n40 702 m\n150 702 l\n150 643 l\n40 643 l\n0 0 0 RG\n0 w\ns\n"},
      {"nothing visible", 0, 124, 111, 60, platform::clNone, platform::clNone, platform::psSolid,
       ""},
      {"fill without line", 0, 124, 111, 60, 0, 0xFF0000, platform::psClear,
       "40 702 m\n150 702 l\n150 643 l\n40 643 l\n0 0 1 rg\n0 0 0 RG\n0 w\nh\nf\n"},
      {"fill and line", 0, 124, 111, 60, 0x0000FF, 0xFFFFFF, platform::psDash,
       "[16 8 ] 0 d\n40 702 m\n150 702 l\n150 643 l\n40 643 l\n1 1 1 rg\n1 0 0 RG\n0 w\nb\n"},
      {"one unit high", 0, 124, 50, 1, 0, platform::clNone, platform::psDot,
       "[3 ] 0 d\n40 702 m\n89 702 l\n0 0 0 RG\n0 w\nS\nn\n"},
      {"one unit high, no line", 0, 124, 50, 1, platform::clNone, 0xFF, platform::psSolid, ""},
      {"a point", 0, 124, 1, 1, 0, platform::clNone, platform::psSolid, ""},
  };
  auto& panel = Panel(40, 16, 529, 185);
  auto& rect = Item<TPRRect>(panel, 0, 0, 10, 10);
  for (const ShapeCase& c : cases) {
    rect.SetBounds(c.left, c.top, c.width, c.height);
    rect.SetLineColor(c.line);
    rect.SetFillColor(c.fill);
    rect.SetLineStyle(c.style);
    EXPECT_EQ(PrintOnce(), c.expected) << c.name;
  }
}

TEST_F(ReportTest, ARectanglePrintedAgainFollowsEveryChange) {
  // The same box printed again writes the same operators; a change of
  // anything it is drawn from writes what that box would write the first
  // time, also after more places than the rectangle remembers.
  auto& panel = Panel(40, 16, 529, 185);
  auto& rect = Item<TPRRect>(panel, 0, 124, 111, 60);
  const std::string first = "[] 0 d\n40 702 m\n150 702 l\n150 643 l\n40 643 l\n0 0 0 RG\n0 w\ns\n";
  EXPECT_EQ(PrintOnce(), first);
  EXPECT_EQ(PrintOnce(), first);
  rect.SetLineWidth(2.5f);
  EXPECT_EQ(PrintOnce(), "[] 0 d\n40 702 m\n150 702 l\n150 643 l\n40 643 l\n0 0 0 RG\n2.5 w\ns\n");
  // The width goes back to 0 so that from here on only the position differs from the first print.
  rect.SetLineWidth(0);
  panel.SetTop(26);
  EXPECT_EQ(PrintOnce(), "[] 0 d\n40 692 m\n150 692 l\n150 633 l\n40 633 l\n0 0 0 RG\n0 w\ns\n");
  for (int top = 27; top < 60; ++top) {
    panel.SetTop(top);
    // 718 is the page height less the box's own top, 842 - 124, and 659 lies 59 below it. At top
    // 27 the edges are therefore 691 and 632.
    const std::string y1 = std::to_string(718 - top), y2 = std::to_string(659 - top);
    EXPECT_EQ(PrintOnce(), "[] 0 d\n40 " + y1 + " m\n150 " + y1 + " l\n150 " + y2 + " l\n40 " + y2 +
                               " l\n0 0 0 RG\n0 w\ns\n")
        << top;
  }
  // Back at the first place after 34 others, the output must again match the first print exactly.
  panel.SetTop(16);
  EXPECT_EQ(PrintOnce(), first);
}

// The end point is also the last unit inside: the rule runs from 40 + 410 = 450 to 450 + 113 - 1 =
// 562, at 842 - 54 = 788. A height of 0 gives the same flat line as a height of 1. Without a
// colour the dash pattern is still written but no path follows, while psClear writes nothing.
TEST_F(ReportTest, LinesPrintTheirSegment) {
  const ShapeCase cases[] = {
      {"rule under the date", 410, 38, 113, 1, 0, platform::clNone, platform::psSolid,
       "[] 0 d\n450 788 m\n562 788 l\n0 0 0 RG\n1 w\nS\n"},
      {"vertical", 10, 10, 1, 50, 0, platform::clNone, platform::psDashDot,
       "[8 7 2 7 ] 0 d\n50 816 m\n50 767 l\n0 0 0 RG\n1 w\nS\n"},
      {"diagonal", 10, 10, 20, 30, 0, platform::clNone, platform::psDashDotDot,
       "[8 4 2 4 2 4 ] 0 d\n50 816 m\n69 787 l\n0 0 0 RG\n1 w\nS\n"},
      {"height 0", 10, 10, 20, 0, 0, platform::clNone, platform::psSolid,
       "[] 0 d\n50 816 m\n69 816 l\n0 0 0 RG\n1 w\nS\n"},
      {"no colour", 10, 10, 20, 1, platform::clNone, platform::clNone, platform::psSolid,
       "[] 0 d\n"},
      {"clear", 10, 10, 20, 1, 0, platform::clNone, platform::psClear, ""},
  };
  auto& panel = Panel(40, 16, 529, 185);
  auto& line = Item<TPRLine>(panel, 0, 0, 10, 10);
  EXPECT_EQ(line.LineWidth(), 1);
  for (const ShapeCase& c : cases) {
    line.SetBounds(c.left, c.top, c.width, c.height);
    line.SetLineColor(c.line);
    line.SetLineStyle(c.style);
    EXPECT_EQ(PrintOnce(), c.expected) << c.name;
  }
  // The last case left the style at psClear, which would print nothing, so it is set again along
  // with the bounds.
  line.SetBounds(10, 10, 20, 30);
  line.SetLineDirection(prLeftBottomToRightTop);
  line.SetLineStyle(platform::psSolid);
  // The rising direction swaps the two y values of the diagonal case: it starts at the bottom
  // left, 787, and ends at the top right, 816.
  EXPECT_EQ(PrintOnce(), "[] 0 d\n50 787 m\n69 816 l\n0 0 0 RG\n1 w\nS\n");
}

// By default the columns of a row are visited before the next row; with pdVert the rows of a
// column come first. The callback gets the column before the row in either case.
TEST_F(ReportTest, GridPanelVisitsCellsInBothOrders) {
  auto& grid = form.Create<TPRGridPanel>();
  grid.SetParent(&page);
  grid.SetBounds(40, 199, 300, 200);
  grid.SetColCount(3);
  grid.SetRowCount(2);
  EXPECT_EQ(grid.ChildPanel().Width(), 100);
  EXPECT_EQ(grid.ChildPanel().Height(), 100);
  std::vector<std::pair<int, int>> visited;
  std::vector<TRect> cells;
  grid.BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t col, std::int32_t row,
                              TRect cell) {
    visited.emplace_back(col, row);
    cells.push_back(cell);
  };
  PrintOnce();
  EXPECT_EQ(visited,
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
  // The fifth cell is column 1, row 1. Its rectangle is in page coordinates: 40 + 100 = 140 and
  // 199 + 100 = 299.
  EXPECT_EQ(cells[4], (TRect{140, 299, 240, 399}));
  visited.clear();
  grid.SetPrintDirection(pdVert);
  PrintOnce();
  EXPECT_EQ(visited,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

// The grid prints its single child panel once per cell, so a callback that changes an item before
// each cell gives every row its own content.
TEST_F(ReportTest, GridRowsAndTheCoordinateMapping) {
  auto& grid = form.Create<TPRGridPanel>();
  grid.SetParent(&page);
  grid.SetBounds(40, 199, 530, 600);
  grid.SetRowCount(10);
  EXPECT_EQ(grid.ChildPanel().Width(), 530);
  EXPECT_EQ(grid.ChildPanel().Height(), 60);
  auto& label = Item<TPRLabel>(grid, 11, 24, 93, 17);  // lands on the child panel
  EXPECT_EQ(label.Parent(), &grid.ChildPanel());
  std::vector<int> tops;
  TRect labelRect;
  grid.BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t row,
                              TRect cell) {
    tops.push_back(cell.Top - 199);
    // The caption must be set for every row, since the same label is printed each time; an empty
    // one writes no text.
    label.SetCaption(row == 2 ? u"X" : u"");
    // The label's bounds are relative to the child panel, so the cell's corner is added: 40 + 11 =
    // 51 across and 199 + 120 + 24 = 343 down.
    if (row == 2) labelRect = label.BoundsRect().Offset(cell.Left, cell.Top);
  };
  std::string content = PrintOnce();
  EXPECT_EQ(tops, (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420, 480, 540}));
  EXPECT_EQ(labelRect.Left, 51);
  EXPECT_EQ(labelRect.Top, 343);
  // PDF top 842 - 343 = 499; the baseline 10.2 below it.
  EXPECT_NE(content.find("BT\n51 488.8 Td\n<0058> Tj\nET\n"), std::string::npos) << content;
}

// A count is accepted only if it is positive and leaves cells of at least 10 units, by whole
// division: 600 / 60 = 10 passes, 600 / 61 = 9 does not. A refused count raises and leaves the old
// one in force.
TEST_F(ReportTest, GridCountRules) {
  auto& grid = form.Create<TPRGridPanel>();
  grid.SetParent(&page);
  grid.SetBounds(0, 0, 530, 600);
  const std::pair<int, bool> rows[] = {{61, false}, {0, false}, {60, true}, {10, true}};
  for (auto [value, accepted] : rows) {
    int before = grid.RowCount();
    try {
      grid.SetRowCount(value);
      EXPECT_TRUE(accepted) << value;
    } catch (const platform::Exception& e) {
      EXPECT_FALSE(accepted) << value;
      EXPECT_STREQ(e.what(), "invalid rowcount");
      EXPECT_EQ(grid.RowCount(), before);
    }
  }
  EXPECT_THROW(grid.SetColCount(54), platform::Exception);  // 530 div 54 = 9
  try {
    grid.SetColCount(-1);
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "invalid colcount");
  }
  grid.SetColCount(53);
  EXPECT_EQ(grid.ChildPanel().Width(), 10);
}

// Margins outside the range are ignored without an error and the old value stays. The limit is
// below half the page width, 596 / 2 = 298, so 297 is the largest accepted.
TEST_F(ReportTest, PageDefaultsAndMargins) {
  EXPECT_EQ(page.Width(), 596);
  EXPECT_EQ(page.Height(), 842);
  EXPECT_EQ(page.MarginLeft(), 32);
  page.SetMarginLeft(298);
  EXPECT_EQ(page.MarginLeft(), 32);
  page.SetMarginLeft(297);
  EXPECT_EQ(page.MarginLeft(), 297);
  page.SetMarginTop(300);  // half the width bounds the top margin too
  EXPECT_EQ(page.MarginTop(), 32);
  page.SetMarginBottom(-1);
  EXPECT_EQ(page.MarginBottom(), 32);
  // A docked panel sits inside the margins.
  page.SetMarginLeft(32);
  auto& top = form.Create<TPRLayoutPanel>();
  top.SetParent(&page);
  top.SetAlign(platform::alTop);
  // The right edge is 596 - 32 = 564, and the panel keeps its height of 100 below the top margin,
  // which ends at 132.
  EXPECT_EQ(top.BoundsRect(), (TRect{32, 32, 564, 132}));
}

// Layout panels, grids and labels check their parent when it is set. Something put on a grid lands
// on the grid's child panel.
TEST_F(ReportTest, PlacementRules) {
  auto& grid = form.Create<TPRGridPanel>();
  grid.SetParent(&page);
  auto& layout = form.Create<TPRLayoutPanel>();
  layout.SetParent(&grid);
  EXPECT_EQ(layout.Parent(), &grid.ChildPanel());
  auto& box = form.Create<platform::TScrollBox>();
  try {
    layout.SetParent(&box);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "TPRPage can not set on TScrollBox");
  }
  // The refused move must leave the earlier parent untouched.
  EXPECT_EQ(layout.Parent(), &grid.ChildPanel());
  EXPECT_THROW(grid.SetParent(&box), platform::Exception);
  auto& label = form.Create<TPRLabel>();
  try {
    label.SetParent(&page);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "this component must set on TPRPanel");
  }
  page.SetParent(&box);  // a page may sit anywhere
  EXPECT_EQ(page.Parent(), &box);
}

// An item whose panels lead to no page has no page to measure on: the error is the
// platform's invalid-cast class, which callers catch by type.
TEST_F(ReportTest, ItemOnPanelsWithoutAPageRaisesInvalidCast) {
  auto& panel = form.Create<TPRLayoutPanel>();  // on no page at all
  auto& label = Item<TPRLabel>(panel, 0, 0, 100, 20);
  try {
    // Measuring needs the page, which is looked for through the label's parents; the search ends
    // at a panel that has none.
    label.GetMetrics();
    FAIL() << "no error";
  } catch (const platform::EInvalidCast& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast");
  }
  EXPECT_THROW(panel.GetPage(), platform::EInvalidCast);
}

// Printable decides whether an item is printed, whereas a panel's Visible flag has no effect on
// printing: the hidden panel still fires BeforePrint once, and only its label is left out.
TEST_F(ReportTest, NonPrintableItemsAreSkippedButPanelsAlwaysPrint) {
  auto& panel = Panel(0, 0, 500, 100);
  auto& label = Item<TPRLabel>(panel, 0, 0, 100, 20);
  label.SetCaption(u"x");
  label.SetPrintable(false);
  panel.SetVisible(false);
  int before = 0;
  panel.BeforePrint = [&](TPRPanel&, TPRCanvas&, TRect) { ++before; };
  EXPECT_EQ(PrintOnce(), "");
  EXPECT_EQ(before, 1);
}

}  // namespace
}  // namespace marquill::report
