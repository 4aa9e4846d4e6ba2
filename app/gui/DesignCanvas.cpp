// Ours: the designer's canvas: the page drawn at a zoom with rulers and the selection, and
// selecting, moving and resizing by mouse and keys.
#include "DesignCanvas.h"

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
#include <array>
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

// --- the canvas ------------------------------------------------------------------------

TDesignCanvas::TDesignCanvas(TLayoutDocument& document, QWidget* parent)
    : QWidget(parent), FDocument(document) {
  setObjectName(QStringLiteral("DesignCanvas"));
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events come only while a mouse button is held, so Move is not called
  // for a mouse merely passing over.
  setMouseTracking(false);
  // Qt no longer clears the background, which obliges paintEvent to cover the whole widget; its
  // first fillRect does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetZoom(FZoom);
}

void TDesignCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() == Qt::LeftButton) Press(e->pos(), e->modifiers());
}

void TDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
  Move(e->pos());
}

void TDesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Release(e->pos());
}

void TDesignCanvas::keyPressEvent(QKeyEvent* e) {
  // Keys that Key does not use go to the base class, which lets them pass on to the parent widget.
  if (!Key(e->key(), e->modifiers())) QWidget::keyPressEvent(e);
}

// Also the way to take over a new page size: the fixed size is worked out here and nowhere else,
// so it has to be called again, with the same zoom, when the page changes.
void TDesignCanvas::SetZoom(int percent) {
  FZoom = std::clamp(percent, 50, 400);
  // The gap is counted on both sides of the page, the ruler on the left and top only. A page 1000
  // units wide takes 500 pixels of the width at 50 percent.
  setFixedSize(kRuler + kGap * 2 + FDocument.Page().Width() * FZoom / 100,
               kRuler + kGap * 2 + FDocument.Page().Height() * FZoom / 100);
  update();
}

// The origin is the page's top-left corner, past the ruler and the gap. At 200 percent page x 100
// lies 200 pixels right of it.
QPoint TDesignCanvas::ToCanvas(TPoint p) const {
  return {kRuler + kGap + static_cast<int>(std::lround(p.X * FZoom / 100.0)),
          kRuler + kGap + static_cast<int>(std::lround(p.Y * FZoom / 100.0))};
}

// Rounds down, so that all pixels of an enlarged unit give that unit: at 200 percent, offsets 200
// and 201 both give 100. Floor rather than a plain cast also keeps points left of the page
// negative: offset -1 gives -1, not 0.
TPoint TDesignCanvas::ToPage(QPoint c) const {
  return {static_cast<int>(std::floor((c.x() - kRuler - kGap) * 100.0 / FZoom)),
          static_cast<int>(std::floor((c.y() - kRuler - kGap) * 100.0 / FZoom))};
}

QRect TDesignCanvas::CanvasRect(const TControl& control) const {
  const TRect r = FDocument.ShownRect(control);
  // A TRect ends before Right and Bottom, whereas a QRect made from two corners includes the
  // second one. At 100 percent Left 10 and Right 30 thus cover 20 pixels, offsets 10 to 29.
  return QRect(ToCanvas({r.Left, r.Top}), ToCanvas({r.Right, r.Bottom}) - QPoint(1, 1));
}

// Paints from back to front: page, form layer, items off the page, rulers, selection, guides and
// rubber band. A layer moved earlier would be hidden by what follows it.
void TDesignCanvas::paintEvent(QPaintEvent*) {
  const report::TPRPage& page = FDocument.Page();
  const std::vector<TControl*>& selection = FDocument.Selection();
  QWidget& canvas = *this;
  QPainter painter(&canvas);
  painter.fillRect(canvas.rect(), QColor(0x90, 0x90, 0x90));
  // The page as the design view paints it (sheet, grid, frames, items), scaled.
  painter.save();
  // The same offset and scale as in ToCanvas; if one changes, the other must too, or the frames
  // and handles part from the items.
  painter.translate(kRuler + kGap, kRuler + kGap);
  painter.scale(FZoom / 100.0, FZoom / 100.0);
  {
    TQtSurface surface(painter);
    platform::PaintControl(FDocument.Page(), surface);
  }
  // Still inside the scaled state, so the layer paints in page units.
  if (FFormLayer) FFormLayer(painter);
  painter.restore();

  // Items off the page would be clipped away: each is drawn at the page's edge, hatched in
  // red with its name, where it can be picked and dragged back.
  for (TControl* c : FDocument.OffPageControls()) {
    const QRect r = CanvasRect(*c);
    painter.setPen(QPen(QColor(0xD0, 0x00, 0x00), 2, Qt::DashLine));
    painter.setBrush(QBrush(QColor(0xFF, 0x00, 0x00, 0x40), Qt::BDiagPattern));
    painter.drawRect(r);
    painter.fillRect(QRect(r.topLeft(), QSize(12, 12)), QColor(0xD0, 0x00, 0x00));
    painter.setPen(Qt::white);
    painter.drawText(QRect(r.topLeft(), QSize(12, 12)), Qt::AlignCenter, QStringLiteral("!"));
    painter.setPen(QColor(0xD0, 0x00, 0x00));
    painter.drawText(r.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, Q(c->Name()));
  }

  // Rulers in layout units, a mark every 10 and a number every 100.
  const QColor rulerFace(0xF0, 0xF0, 0xE8);
  painter.fillRect(QRect(0, 0, canvas.width(), kRuler), rulerFace);
  painter.fillRect(QRect(0, 0, kRuler, canvas.height()), rulerFace);
  painter.setPen(Qt::black);
  QFont small = painter.font();
  small.setPixelSize(9);
  painter.setFont(small);
  // One loop serves both rulers and runs to the longer side; the tests inside end the shorter one.
  // Marks are 10 pixels long at 100, 6 at 50 and 3 at 60.
  for (int u = 0; u <= std::max(page.Width(), page.Height()); u += 10) {
    const QPoint at = ToCanvas({u, u});
    const int len = u % 100 == 0 ? 10 : (u % 50 == 0 ? 6 : 3);
    if (u <= page.Width()) {
      painter.drawLine(at.x(), kRuler - len, at.x(), kRuler - 1);
      if (u % 100 == 0) painter.drawText(at.x() + 2, 9, QString::number(u));
    }
    if (u <= page.Height()) {
      painter.drawLine(kRuler - len, at.y(), kRuler - 1, at.y());
      if (u % 100 == 0) painter.drawText(1, at.y() + 10, QString::number(u));
    }
  }

  // The selection: a frame and, for one control, its eight handles.
  painter.setPen(QPen(QColor(0x00, 0x60, 0xE0), 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  for (TControl* c : selection) painter.drawRect(CanvasRect(*c));
  // Handles appear for a single control because resizing works on one control only; HandleAt makes
  // the same test.
  if (selection.size() == 1) {
    const QRect r = CanvasRect(*selection.front());
    painter.setPen(QColor(0x00, 0x40, 0xA0));
    painter.setBrush(QColor(0x00, 0x60, 0xE0));
    // The same points in the same order as in HandleAt, whose index tells Move which edges to
    // drag. Change both together.
    const QPoint points[8] = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                              r.topRight(),    QPoint(r.right(), r.center().y()),
                              r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                              r.bottomLeft(),  QPoint(r.left(), r.center().y())};
    for (const QPoint& p : points) {
      painter.drawRect(QRect(p - QPoint(kHandle / 2, kHandle / 2), QSize(kHandle, kHandle)));
    }
  }
  // The alignment guides, across the page.
  painter.setPen(QPen(QColor(0xE0, 0x00, 0xE0), 1));
  const QPoint pageTopLeft = ToCanvas({0, 0});
  const QPoint pageBottomRight = ToCanvas({page.Width(), page.Height()});
  for (int x : FGuideX) {
    const int at = ToCanvas({x, 0}).x();
    painter.drawLine(at, pageTopLeft.y(), at, pageBottomRight.y());
  }
  for (int y : FGuideY) {
    const int at = ToCanvas({0, y}).y();
    painter.drawLine(pageTopLeft.x(), at, pageBottomRight.x(), at);
  }
  if (FDrag == TDrag::Band) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(QColor(0x00, 0x60, 0xE0, 0x30));
    // The band may be drawn up or to the left, which leaves FBand with a negative size until it is
    // normalized.
    painter.drawRect(FBand.normalized());
  }
}

// Handles, clockwise from the top-left corner: 0 TL, 1 T, 2 TR, 3 R, 4 BR, 5 B, 6 BL, 7 L.
int TDesignCanvas::HandleAt(QPoint at) const {
  if (FDocument.Selection().size() != 1) return -1;
  const QRect r = CanvasRect(*FDocument.Selection().front());
  const QPoint points[8] = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                            r.topRight(),    QPoint(r.right(), r.center().y()),
                            r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                            r.bottomLeft(),  QPoint(r.left(), r.center().y())};
  for (int i = 0; i < 8; ++i) {
    // The reach is wider than the drawn square. On a small item several handles can be in reach;
    // the lowest number wins, so the top-left corner comes before the bottom-right.
    if ((at - points[i]).manhattanLength() <= kHandle) return i;
  }
  return -1;
}

// --- mouse and keys --------------------------------------------------------------------

void TDesignCanvas::Guide(const TRect& start, int dx, int dy) {
  const std::vector<TControl*>& selection = FDocument.Selection();
  // True for a selected control and for anything inside one. The children of a dragged panel
  // travel with it and would otherwise line up with it all the way.
  auto moving = [&](const TControl* c) {
    for (const TControl* p = c; p != nullptr; p = p->Parent()) {
      if (std::find(selection.begin(), selection.end(), p) != selection.end()) return true;
    }
    return false;
  };
  std::vector<TControl*> all;
  CollectControls(FDocument.Page(), all);
  std::vector<TRect> others;
  for (TControl* c : all) {
    // The page, child panels and hidden controls give no guides either.
    if (c == &FDocument.Page() || dynamic_cast<report::TPRChildPanel*>(c) != nullptr ||
        !c->Visible() || moving(c)) {
      continue;
    }
    others.push_back(FDocument.ShownRect(*c));
  }
  // Both edges and the middle, the latter in whole units: 10 and 30 give 10, 20 and 30.
  auto lines = [](int a, int b) { return std::array<int, 3>{a, (a + b) / 2, b}; };
  // The lines of the moved item that meet one of another item's; the move keeps to the
  // mouse and the grid, the guides only show what lines up.
  auto axis = [&](int from, int to, int delta, bool vertical, std::vector<int>& guides) {
    // Lines must meet exactly. An item from 10 to 30 moved by 5 has lines at 15, 25 and 35;
    // another one from 35 to 55 then gives a guide at 35. A line shared by several items is
    // recorded once.
    guides.clear();
    for (const TRect& o : others) {
      for (int theirs : vertical ? lines(o.Left, o.Right) : lines(o.Top, o.Bottom)) {
        for (int mine : lines(from + delta, to + delta)) {
          if (theirs == mine && std::find(guides.begin(), guides.end(), mine) == guides.end()) {
            guides.push_back(mine);
          }
        }
      }
    }
  };
  axis(start.Left, start.Right, dx, true, FGuideX);
  axis(start.Top, start.Bottom, dy, false, FGuideY);
}

// Decides what the drag will be and records where everything started; Move then works from these
// records and Release ends the drag.
void TDesignCanvas::Press(QPoint at, Qt::KeyboardModifiers modifiers) {
  FPressAt = at;
  FPressPage = ToPage(at);
  FDocument.SetPlaceAt(FPressPage, FSnap);
  FPressedPanel = nullptr;
  // Handles are tried before controls, since they stick out over the item's edge and may lie on
  // top of a neighbour.
  FHandle = HandleAt(at);
  if (FHandle >= 0) {
    FDrag = TDrag::Resize;
  } else {
    TControl* hit = FDocument.ControlAt(FPressPage);
    const bool selected =
        hit != nullptr && std::find(FDocument.Selection().begin(), FDocument.Selection().end(),
                                    hit) != FDocument.Selection().end();
    // An unselected panel is not grabbed, so that a band can be drawn across its items. A click
    // selects it, and the next press on it drags it.
    if (hit != nullptr && (!IsPanel(*hit) || selected)) {
      // Ctrl or Shift adds the control or takes it out, and starts no drag.
      if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        std::vector<TControl*> s = FDocument.Selection();
        if (selected) {
          s.erase(std::find(s.begin(), s.end(), hit));
        } else {
          s.push_back(hit);
        }
        FDocument.SetSelection(std::move(s));
        FDrag = TDrag::None;
        return;
      }
      // A press on a control already selected keeps the whole selection, so that a group can be
      // dragged by any of its members.
      if (!selected) FDocument.SetSelection({hit});
      FDrag = TDrag::Move;
    } else {
      // On a panel's free space or the page: a rubber band; a click selects the panel.
      FPressedPanel = hit;
      FDrag = TDrag::Band;
      FBand = QRect(at, at);
    }
  }
  FStartBounds.clear();
  FGuideX.clear();
  FGuideY.clear();
  // Guides compare page positions, whereas FStartBounds below are relative to each control's
  // parent; hence a separate record for the lead item.
  if (!FDocument.Selection().empty()) FLeadStart = FDocument.ShownRect(*FDocument.Selection()[0]);
  for (TControl* c : FDocument.Selection()) {
    // An item off the page is dragged from where it is shown, so that it follows the mouse.
    const TRect lies = FDocument.PageRect(*c);
    const TRect shown = FDocument.ShownRect(*c);
    // The shift between the shown and the real place is added to the parent coordinates. An item
    // lying at page x -50 but shown at 0 starts 50 units further right than its Left says.
    FStartBounds.push_back(platform::Bounds(c->Left() + shown.Left - lies.Left,
                                            c->Top() + shown.Top - lies.Top, c->Width(),
                                            c->Height()));
  }
}

void TDesignCanvas::Move(QPoint at) {
  const TPoint p = ToPage(at);
  // Measured from the press, not from the last mouse move, so that rounding and snapping do not
  // add up during a drag.
  const int dx = p.X - FPressPage.X;
  const int dy = p.Y - FPressPage.Y;
  if (FDrag == TDrag::Move && !FDocument.Selection().empty()) {
    // A movement under two pixels is taken as a click, so an unsteady hand does not shift the
    // item.
    if ((at - FPressAt).manhattanLength() < 2) return;
    // Called again for each mouse move, while EndChange comes once, in Release; the whole drag
    // becomes one undo step.
    FDocument.BeginChange();
    // The first selected control lands on the grid; the others keep their distance to it.
    int sx = dx, sy = dy;
    if (FSnap) {
      // Only the shift is snapped. With a step of 10, a lead item at 13 that lands on 20 gives a
      // shift of 7, and a second item at 41 goes to 48, still 28 away.
      sx = SnapTo(FStartBounds[0].Left + dx, FDocument.GridStep()) - FStartBounds[0].Left;
      sy = SnapTo(FStartBounds[0].Top + dy, FDocument.GridStep()) - FStartBounds[0].Top;
    }
    Guide(FLeadStart, sx, sy);
    for (std::size_t i = 0; i < FDocument.Selection().size(); ++i) {
      const TRect& r = FStartBounds[i];
      FDocument.Selection()[i]->SetBounds(r.Left + sx, r.Top + sy, r.Width(), r.Height());
    }
    update();
  } else if (FDrag == TDrag::Resize && FDocument.Selection().size() == 1) {
    FDocument.BeginChange();
    TRect r = FStartBounds[0];
    auto snap = [&](int v) { return FSnap ? SnapTo(v, FDocument.GridStep()) : v; };
    // Follows the numbering at HandleAt: a corner is in two of the four sets, a side in one.
    // Handle 4 moves right and bottom, and the opposite edges stay.
    const bool left = FHandle == 0 || FHandle == 6 || FHandle == 7;
    const bool right = FHandle >= 2 && FHandle <= 4;
    const bool top = FHandle <= 2;
    const bool bottom = FHandle >= 4 && FHandle <= 6;
    // The dragged edge stops one unit before the opposite one, so the size cannot reach zero or
    // turn over. With Left 10 and Right 30, a pull of 40 to the right ends at 29.
    if (left) r.Left = std::min(snap(r.Left + dx), r.Right - 1);
    if (right) r.Right = std::max(snap(r.Right + dx), r.Left + 1);
    if (top) r.Top = std::min(snap(r.Top + dy), r.Bottom - 1);
    if (bottom) r.Bottom = std::max(snap(r.Bottom + dy), r.Top + 1);
    FDocument.Selection()[0]->SetBoundsRect(r);
    update();
  } else if (FDrag == TDrag::Band) {
    FBand = QRect(FPressAt, at);
    update();
  }
}

void TDesignCanvas::Release(QPoint at) {
  // The drag state is cleared before the document is told, so that a repaint caused by EndChange
  // or SetSelection no longer shows a drag.
  const TDrag drag = FDrag;
  FDrag = TDrag::None;
  FGuideX.clear();
  FGuideY.clear();
  if (drag == TDrag::Move) {
    // Also reached after a press without movement, when no BeginChange came before; EndChange has
    // to accept that.
    FDocument.EndChange(Tr("Move"));
  } else if (drag == TDrag::Resize) {
    FDocument.EndChange(Tr("Resize"));
  } else if (drag == TDrag::Band) {
    FBand = QRect(FPressAt, at).normalized();
    // Both sides must be small to count as a click; a long, flat band still selects. A click picks
    // the panel under the press, or clears the selection on the bare page.
    if (FBand.width() < 3 && FBand.height() < 3) {
      FDocument.SetSelection(FPressedPanel != nullptr ? std::vector<TControl*>{FPressedPanel}
                                                      : std::vector<TControl*>{});
      return;
    }
    // Every item the band touches.
    const TPoint a = ToPage(FBand.topLeft());
    const TPoint b = ToPage(FBand.bottomRight());
    // The last pixel of the band belongs to it, whereas a TRect ends before Right and Bottom,
    // hence the added unit.
    const TRect band{a.X, a.Y, b.X + 1, b.Y + 1};
    std::vector<TControl*> all, picked;
    CollectControls(FDocument.Page(), all);
    for (TControl* c : all) {
      if (dynamic_cast<report::TPRItem*>(c) == nullptr) continue;
      // Tested against the shown place, so that items off the page are caught where they are
      // drawn, at its edge.
      if (!platform::IntersectRect(band, FDocument.ShownRect(*c)).IsEmpty()) picked.push_back(c);
    }
    FDocument.SetSelection(std::move(picked));
  }
}

// Returns true for an arrow key that has nothing to move as well; otherwise the surrounding scroll
// area would take the key and scroll.
bool TDesignCanvas::Key(int key, Qt::KeyboardModifiers modifiers) {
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
      return false;
  }
  if (FDocument.Selection().empty()) return true;
  // One unit, or with the snap on to the next grid line; Shift: ten units, or four lines.
  const bool big = (modifiers & Qt::ShiftModifier) != 0;
  if (!FSnap) {
    FDocument.MoveSelectionBy(ux * (big ? 10 : 1), uy * (big ? 10 : 1));
    return true;
  }
  const int lines = big ? 4 : 1;
  auto next = [&](int value, int unit) {
    // The axis the key does not move keeps its value, even off the grid.
    if (unit == 0) return value;
    // The grid line beyond the value in the direction of the key, then further lines.
    const double q = static_cast<double>(value) / FDocument.GridStep();
    // With a step of 10, right from 13 goes to 20 and left to 10; from 20, already on a line, they
    // go to 30 and 10. With Shift, right from 13 goes three lines further, to 50.
    const int first =
        unit > 0 ? static_cast<int>(std::floor(q)) + 1 : static_cast<int>(std::ceil(q)) - 1;
    return (first + unit * (lines - 1)) * FDocument.GridStep();
  };
  TControl* lead = FDocument.Selection().front();
  // The first selected control goes to the grid line and the others move by the same distance,
  // keeping their places relative to it.
  FDocument.MoveSelectionBy(next(lead->Left(), ux) - lead->Left(),
                            next(lead->Top(), uy) - lead->Top());
  return true;
}

}  // namespace marquill::app
