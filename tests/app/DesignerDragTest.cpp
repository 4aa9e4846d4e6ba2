// Dragging items on the designer's canvas: guides show what lines up while they move, and
// an item dragged off the page stays in view, drawn at the page's edge and marked, picked
// there by a click and dragged back onto the page by the mouse.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DesignCanvas.h"
#include "Designer.h"
#include "DesignerTestSupport.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using namespace designer_test;
using platform::TControl;

class DesignerDrag : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("DesignerDrag_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/U_RPT.layout";
    fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
    window = std::make_unique<TDesignerWindow>(file);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    canvas = window->Canvas();
  }
  void TearDown() override {
    window->UndoStack().setClean();
    window.reset();
  }
  TControl& Control(const char16_t* name) const {
    return dynamic_cast<TControl&>(*window->Root().FindComponent(name));
  }
  // The canvas point at the middle of where a control is shown.
  QPoint Middle(const char16_t* name) const {
    const platform::TRect r = window->Document().ShownRect(Control(name));
    return window->ToCanvas({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas, from + (to - from) * i / 4);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QApplication::processEvents();
  }
  // How many strongly red pixels the canvas shows inside a rectangle.
  int RedPixels(const QRect& r) const { return Pixels(r, QColor(0xD0, 0x00, 0x00)); }
  // How many pixels near a colour the canvas shows inside a rectangle.
  int Pixels(const QRect& r, const QColor& near) const {
    const QImage image = canvas->grab().toImage();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - near.red()) < 60 && std::abs(c.green() - near.green()) < 60 &&
            std::abs(c.blue() - near.blue()) < 60) {
          ++n;
        }
      }
    }
    return n;
  }
  QRect ShownOnCanvas(const char16_t* name) const {
    const platform::TRect r = window->Document().ShownRect(Control(name));
    return QRect(window->ToCanvas({r.Left, r.Top}), window->ToCanvas({r.Right, r.Bottom}));
  }

  std::string dir, file;
  std::unique_ptr<TDesignerWindow> window;
  QWidget* canvas = nullptr;
};

// The company name dragged down without the grid: while its left lines up with the slip
// number's and the address's, a guide runs down the page there; moved off that line, or
// let go, there is none.
TEST_F(DesignerDrag, GuidesShowWhereTheDraggedItemLinesUpWithOthers) {
  auto* snap = window->findChild<QAction*>(QStringLiteral("SnapAction"));
  ASSERT_NE(snap, nullptr);
  ASSERT_TRUE(snap->isChecked());
  for (QToolBar* bar : window->findChildren<QToolBar*>()) {
    if (QWidget* button = bar->widgetForAction(snap)) QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_FALSE(snap->isChecked());
  const int lineUp = window->PageRect(Control(u"PRL_No")).Left;
  ASSERT_EQ(window->PageRect(Control(u"PRL_Comp_Add")).Left, lineUp);
  const auto guides = [&] { return static_cast<TDesignCanvas*>(canvas)->GuideXs(); };
  const QRect column(window->ToCanvas({lineUp, 0}) - QPoint(0, 0),
                     window->ToCanvas({lineUp, window->Page().Height()}));
  const int before = Pixels(column, QColor(0xE0, 0x00, 0xE0));

  const QPoint from = Middle(u"PRL_Comp_Nm");
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas, from + QPoint(0, 20));
  QTest::mouseMove(canvas, from + QPoint(0, 40));
  EXPECT_EQ(window->PageRect(Control(u"PRL_Comp_Nm")).Left, lineUp);
  EXPECT_NE(std::find(guides().begin(), guides().end(), lineUp), guides().end());
  EXPECT_GT(Pixels(column, QColor(0xE0, 0x00, 0xE0)), before + 100);
  canvas->grab().save(QString::fromStdString(dir + "/guide.png"));
  QTest::mouseMove(canvas, from + QPoint(7, 40));
  EXPECT_EQ(window->PageRect(Control(u"PRL_Comp_Nm")).Left, lineUp + 7);
  EXPECT_EQ(std::find(guides().begin(), guides().end(), lineUp), guides().end());
  QTest::mouseMove(canvas, from + QPoint(0, 40));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(0, 40));
  EXPECT_TRUE(guides().empty());
  EXPECT_TRUE(static_cast<TDesignCanvas*>(canvas)->GuideYs().empty());
  EXPECT_EQ(Pixels(column, QColor(0xE0, 0x00, 0xE0)), before);
}

TEST_F(DesignerDrag, AnItemDraggedOffThePageStaysShownMarkedAndCanBeDraggedBack) {
  // At half size the whole page is in view, and the drag stays over the canvas.
  auto* zoom = window->findChild<QSpinBox*>(QStringLiteral("ZoomBox"));
  ASSERT_NE(zoom, nullptr);
  zoom->setFocus();
  QTest::keyClick(zoom, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(zoom, QStringLiteral("50"));
  QTest::keyClick(zoom, Qt::Key_Return);
  ASSERT_EQ(window->Zoom(), 50);
  const std::string before = platform::SaveLayoutToString(window->Root());
  const int pageWidth = window->Page().Width();
  EXPECT_EQ(RedPixels(canvas->rect()), 0);  // nothing marked on the shipped layout

  // Dragged 320 units to the right: it lies past the page, its problem says so.
  const QPoint from = Middle(u"PRL_Date");
  Drag(from, from + QPoint(160, 0));
  ASSERT_EQ(window->Problems().size(), 1);
  EXPECT_GT(window->PageRect(Control(u"PRL_Date")).Left, pageWidth);
  // Shown against the right edge, the size it has, marked in red; still selected.
  const platform::TRect shown = window->Document().ShownRect(Control(u"PRL_Date"));
  EXPECT_EQ(shown.Right, pageWidth);
  EXPECT_EQ(shown.Width(), Control(u"PRL_Date").Width());
  ASSERT_EQ(window->Selection().size(), 1u);
  EXPECT_EQ(window->Selection()[0]->Name(), u"PRL_Date");
  EXPECT_GT(RedPixels(ShownOnCanvas(u"PRL_Date")), 20);
  canvas->grab().save(QString::fromStdString(dir + "/off_page.png"));

  // A click on the page's free top margin drops the selection; one on the mark picks the
  // item again.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, window->ToCanvas({pageWidth - 30, 5}));
  EXPECT_TRUE(window->Selection().empty());
  QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(u"PRL_Date"));
  ASSERT_EQ(window->Selection().size(), 1u);
  EXPECT_EQ(window->Selection()[0]->Name(), u"PRL_Date");

  // Dragged from the mark 100 units left: it lies where it was dropped, unmarked.
  const platform::TRect atEdge = window->Document().ShownRect(Control(u"PRL_Date"));
  // (A quarter in from its left, away from the selection's handles.)
  const QPoint mark =
      window->ToCanvas({atEdge.Left + atEdge.Width() / 4, (atEdge.Top + atEdge.Bottom) / 2});
  Drag(mark, mark - QPoint(50, 0));
  const platform::TRect back = window->PageRect(Control(u"PRL_Date"));
  EXPECT_NEAR(back.Left, atEdge.Left - 100, window->Document().GridStep());
  EXPECT_EQ(back.Top, atEdge.Top);
  EXPECT_EQ(back.Width(), atEdge.Width());
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
  EXPECT_TRUE(window->Document().OffPageControls().empty());

  // Undone twice, the layout is as it was opened, byte for byte.
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(platform::SaveLayoutToString(window->Root()) == before);
}

}  // namespace
}  // namespace marquill::app
