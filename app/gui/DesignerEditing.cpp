// Ours: the designer's canvas at work: selecting, moving and resizing by mouse and keys.
#include "Designer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "InvoiceExport.h"
#include "U_RPT.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/QtSurface.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

#include "DesignerInternal.h"

namespace marquill::app {

using namespace designer_detail;

// --- mouse and keys --------------------------------------------------------------------

void TDesignerWindow::CanvasPress(QPoint at, Qt::KeyboardModifiers modifiers) {
  // Both forms of the press point are kept: canvas pixels for the click threshold and the band,
  // page units for the distances CanvasMove works out.
  FPressAt = at;
  FPressPage = ToPage(at);
  FPressedPanel = nullptr;
  // Handles are tested before controls, so a handle lying over another item starts a resize
  // instead of selecting that item.
  FHandle = HandleAt(at);
  if (FHandle >= 0) {
    FDrag = TDrag::Resize;
  } else {
    TControl* hit = FDoc->ControlAt(FPressPage);
    const bool selected = hit != nullptr && std::find(Selection().begin(), Selection().end(),
                                                      hit) != Selection().end();
    // A panel counts as a hit only once it is selected; until then a press on it starts a band, so
    // items inside it can be banded.
    if (hit != nullptr && (!IsPanel(*hit) || selected)) {
      // Ctrl or Shift toggles the item and starts no drag. The early return may skip FStartBounds
      // because CanvasMove ignores TDrag::None.
      if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        std::vector<TControl*> s = Selection();
        if (selected) {
          s.erase(std::find(s.begin(), s.end(), hit));
        } else {
          s.push_back(hit);
        }
        FDoc->SetSelection(std::move(s));
        FDrag = TDrag::None;
        return;
      }
      // A press on an already selected item leaves the selection alone, so the whole group can be
      // dragged.
      if (!selected) FDoc->SetSelection({hit});
      FDrag = TDrag::Move;
    } else {
      // On a panel's free space or the page: a rubber band; a click selects the panel.
      FPressedPanel = hit;
      FDrag = TDrag::Band;
      FBand = QRect(at, at);
    }
  }
  // Must follow the selection changes above: CanvasMove pairs FStartBounds[i] with Selection()[i].
  FStartBounds.clear();
  for (TControl* c : Selection()) FStartBounds.push_back(c->BoundsRect());
}

// Each move is worked out from the bounds at the press, not the current ones, so rounding to the
// grid does not add up over a drag.
void TDesignerWindow::CanvasMove(QPoint at) {
  const TPoint p = ToPage(at);
  const int dx = p.X - FPressPage.X;
  const int dy = p.Y - FPressPage.Y;
  if (FDrag == TDrag::Move && !Selection().empty()) {
    // Under two pixels of travel no change is begun, so a slightly shaky click does not shift the
    // item.
    if ((at - FPressAt).manhattanLength() < 2) return;
    FDoc->BeginChange();
    // The first selected control lands on the grid; the others keep their distance to it.
    int sx = dx, sy = dy;
    if (FSnap) {
      // With a grid step of 8, a Left of 13 and dx of 6, 19 snaps to 16, so every selected control
      // moves by 3.
      sx = SnapTo(FStartBounds[0].Left + dx, GridStep()) - FStartBounds[0].Left;
      sy = SnapTo(FStartBounds[0].Top + dy, GridStep()) - FStartBounds[0].Top;
    }
    for (std::size_t i = 0; i < Selection().size(); ++i) {
      const TRect& r = FStartBounds[i];
      Selection()[i]->SetBounds(r.Left + sx, r.Top + sy, r.Width(), r.Height());
    }
    Canvas()->update();
  } else if (FDrag == TDrag::Resize && Selection().size() == 1) {
    FDoc->BeginChange();
    TRect r = FStartBounds[0];
    auto snap = [&](int v) { return FSnap ? SnapTo(v, GridStep()) : v; };
    // Handles run clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7
    // edge middles. A corner sets two of these flags.
    const bool left = FHandle == 0 || FHandle == 6 || FHandle == 7;
    const bool right = FHandle >= 2 && FHandle <= 4;
    const bool top = FHandle <= 2;
    const bool bottom = FHandle >= 4 && FHandle <= 6;
    // The opposite edge stays put and the size never drops below one unit: with Right at 50, a
    // Left dragged to 70 stops at 49.
    if (left) r.Left = std::min(snap(r.Left + dx), r.Right - 1);
    if (right) r.Right = std::max(snap(r.Right + dx), r.Left + 1);
    if (top) r.Top = std::min(snap(r.Top + dy), r.Bottom - 1);
    if (bottom) r.Bottom = std::max(snap(r.Bottom + dy), r.Top + 1);
    Selection()[0]->SetBoundsRect(r);
    Canvas()->update();
  } else if (FDrag == TDrag::Band) {
    FBand = QRect(FPressAt, at);
    Canvas()->update();
  }
}

void TDesignerWindow::CanvasRelease(QPoint at) {
  // The drag state is cleared first, so later moves do nothing until the next press. EndChange
  // also runs after a plain click, when no BeginChange came before it.
  const TDrag drag = FDrag;
  FDrag = TDrag::None;
  if (drag == TDrag::Move) {
    FDoc->EndChange(Tr("Move"));
  } else if (drag == TDrag::Resize) {
    FDoc->EndChange(Tr("Resize"));
  } else if (drag == TDrag::Band) {
    FBand = QRect(FPressAt, at).normalized();
    // Both sides must be under 3 pixels to count as a click; a long, thin band still selects.
    if (FBand.width() < 3 && FBand.height() < 3) {
      FDoc->SetSelection(FPressedPanel != nullptr ? std::vector<TControl*>{FPressedPanel}
                                                  : std::vector<TControl*>{});
      return;
    }
    // Every item the band touches.
    const TPoint a = ToPage(FBand.topLeft());
    const TPoint b = ToPage(FBand.bottomRight());
    // QRect's bottomRight is the last pixel inside, while Right and Bottom of a TRect lie just
    // outside, hence the added 1.
    const TRect band{a.X, a.Y, b.X + 1, b.Y + 1};
    std::vector<TControl*> all, picked;
    CollectControls(Page(), all);
    for (TControl* c : all) {
      // The collected list starts with the page itself and holds every nested control; only report
      // items may be picked.
      if (dynamic_cast<report::TPRItem*>(c) == nullptr) continue;
      if (!platform::IntersectRect(band, PageRect(*c)).IsEmpty()) picked.push_back(c);
    }
    FDoc->SetSelection(std::move(picked));
  }
}

void TDesignerWindow::CanvasKey(int key, Qt::KeyboardModifiers modifiers, bool* handled) {
  int ux = 0, uy = 0;
  switch (key) {
    case Qt::Key_Left:
      ux = -1;
      break;
    case Qt::Key_Right:
      ux = 1;
      break;
    case Qt::Key_Up:
      uy = -1;
      break;
    case Qt::Key_Down:
      uy = 1;
      break;
    default:
      // Other keys leave *handled untouched, so the caller can tell they were not used here.
      return;
  }
  *handled = true;
  if (Selection().empty()) return;
  // One unit, or with the snap on to the next grid line; Shift: ten units, or four lines.
  const bool big = (modifiers & Qt::ShiftModifier) != 0;
  if (!FSnap) {
    FDoc->MoveSelectionBy(ux * (big ? 10 : 1), uy * (big ? 10 : 1));
    return;
  }
  const int lines = big ? 4 : 1;
  auto next = [&](int value, int unit) {
    // The axis the key does not move along keeps its value, even when that is off the grid.
    if (unit == 0) return value;
    // The grid line beyond the value in the direction of the key, then further lines.
    const double q = static_cast<double>(value) / GridStep();
    // With a step of 8, 13 goes right to 16 and left to 8, while 16 goes to 24 or 8. Shift adds
    // three lines, so 13 goes right to 40.
    const int first =
        unit > 0 ? static_cast<int>(std::floor(q)) + 1 : static_cast<int>(std::ceil(q)) - 1;
    return (first + unit * (lines - 1)) * GridStep();
  };
  TControl* lead = Selection().front();
  // Only the first selected control is aligned to the grid; the others move by the same distance.
  FDoc->MoveSelectionBy(next(lead->Left(), ux) - lead->Left(), next(lead->Top(), uy) - lead->Top());
}

}  // namespace marquill::app
