// Tests of the design view painting of the report components.
#include <gtest/gtest.h>

#include <algorithm>

#include "marquill/platform/RecordingSurface.h"
#include "report/ReportFixture.h"

namespace marquill::report {
namespace {

using platform::TSurfaceOp;
using test::ReportTest;

std::vector<const TSurfaceOp*> Lines(const platform::TRecordingSurface& s, TColor colour,
                                     bool vertical) {
  std::vector<const TSurfaceOp*> out;
  for (const TSurfaceOp& op : s.Ops()) {
    if (op.Kind == TSurfaceOp::soLine && op.Pen.Color == colour &&
        (op.Rect.Left == op.Rect.Right) == vertical) {
      out.push_back(&op);
    }
  }
  return out;
}

TEST_F(ReportTest, PageShowsTheHalfCentimetreGridAndRulers) {
  platform::TRecordingSurface surface;
  platform::PaintControl(page, surface);
  auto vertical = Lines(surface, 0xC0C0C0, true);
  ASSERT_GE(vertical.size(), 3u);
  // i = 1, 2, 3: 14.2, 28.4, 42.6 rounded; dotted between whole centimetres.
  EXPECT_EQ(vertical[0]->Rect.Left, 14);
  EXPECT_EQ(vertical[0]->Pen.Style, platform::psDot);
  EXPECT_EQ(vertical[1]->Rect.Left, 28);
  EXPECT_EQ(vertical[1]->Pen.Style, platform::psSolid);
  EXPECT_EQ(vertical[2]->Rect.Left, 43);
  EXPECT_EQ(vertical.size(), 41u);  // 596 / 14.2: lines 1 to 41 lie inside
  std::vector<std::u16string> texts;
  for (const TSurfaceOp& op : surface.Ops()) {
    if (op.Kind == TSurfaceOp::soText) texts.push_back(op.Text);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"20"), texts.end());  // the ruler
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"PRPage1"), texts.end());
}

TEST_F(ReportTest, PanelsContinueThePagesGridAndShowTheirFrames) {
  auto& panel = Panel(40, 16, 100, 50);
  panel.SetName(u"Header");
  auto& label = Item<TPRLabel>(panel, 10, 10, 80, 20);
  label.SetCaption(u"AB");
  label.SetAlignment(platform::taRightJustify);
  platform::TRecordingSurface surface;
  platform::PaintControl(panel, surface);
  auto vertical = Lines(surface, 0xC0C0C0, true);
  ASSERT_FALSE(vertical.empty());
  // The page's line at 42.6 -> 43 lies 3 pixels into a panel at x = 40.
  EXPECT_EQ(vertical[0]->Rect.Left, 3);
  EXPECT_EQ(Lines(surface, platform::clGreen, false).size(), 2u);  // the dotted frame
  // The label draws one character at a time with the PDF's widths (12 points
  // in Gothic: 6 each), right aligned in 80: x = 80 - 12 = 68, then 74.
  std::vector<std::pair<int, std::u16string>> chars;
  for (const TSurfaceOp& op : surface.Ops()) {
    if (op.Kind == TSurfaceOp::soText && op.Text.size() == 1)
      chars.emplace_back(op.Rect.Left, op.Text);
  }
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0], std::make_pair(10 + 68, std::u16string(u"A")));
  EXPECT_EQ(chars[1], std::make_pair(10 + 74, std::u16string(u"B")));
}

TEST_F(ReportTest, GridPanelShowsItsCells) {
  auto& grid = form.Create<TPRGridPanel>();
  grid.SetParent(&page);
  grid.SetBounds(40, 199, 530, 600);
  grid.SetRowCount(10);
  platform::TRecordingSurface surface;
  platform::PaintControl(grid, surface);
  auto rows = Lines(surface, platform::clBlue, false);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[1]->Rect.Top, 60);
  EXPECT_EQ(rows[10]->Rect.Top, 599);  // the last boundary falls on the height: drawn inside
  bool greyFill = false;
  for (const TSurfaceOp& op : surface.Ops()) {
    if (op.Kind == TSurfaceOp::soFillRect && op.Brush.Color == 0xEFEFEF) greyFill = true;
  }
  EXPECT_TRUE(greyFill);
}

}  // namespace
}  // namespace marquill::report
