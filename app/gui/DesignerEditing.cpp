// Ours: the designer's editing: selecting, moving and resizing by mouse and keys, the palette,
// delete, copy and paste, child order and alignment.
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
  FPressAt = at;
  FPressPage = ToPage(at);
  FPressedPanel = nullptr;
  FHandle = HandleAt(at);
  if (FHandle >= 0) {
    FDrag = TDrag::Resize;
  } else {
    TControl* hit = ControlAt(FPressPage);
    const bool selected =
        hit != nullptr && std::find(FSelection.begin(), FSelection.end(), hit) != FSelection.end();
    if (hit != nullptr && (!IsPanel(*hit) || selected)) {
      if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        std::vector<TControl*> s = FSelection;
        if (selected) {
          s.erase(std::find(s.begin(), s.end(), hit));
        } else {
          s.push_back(hit);
        }
        SetSelection(std::move(s));
        FDrag = TDrag::None;
        return;
      }
      if (!selected) SetSelection({hit});
      FDrag = TDrag::Move;
    } else {
      // On a panel's free space or the page: a rubber band; a click selects the panel.
      FPressedPanel = hit;
      FDrag = TDrag::Band;
      FBand = QRect(at, at);
    }
  }
  FStartBounds.clear();
  for (TControl* c : FSelection) FStartBounds.push_back(c->BoundsRect());
}

void TDesignerWindow::CanvasMove(QPoint at) {
  const TPoint p = ToPage(at);
  const int dx = p.X - FPressPage.X;
  const int dy = p.Y - FPressPage.Y;
  if (FDrag == TDrag::Move && !FSelection.empty()) {
    if ((at - FPressAt).manhattanLength() < 2) return;
    BeginChange();
    // The first selected control lands on the grid; the others keep their distance to it.
    int sx = dx, sy = dy;
    if (FSnap) {
      sx = SnapTo(FStartBounds[0].Left + dx, FGridStep) - FStartBounds[0].Left;
      sy = SnapTo(FStartBounds[0].Top + dy, FGridStep) - FStartBounds[0].Top;
    }
    for (std::size_t i = 0; i < FSelection.size(); ++i) {
      const TRect& r = FStartBounds[i];
      FSelection[i]->SetBounds(r.Left + sx, r.Top + sy, r.Width(), r.Height());
    }
    Canvas()->update();
  } else if (FDrag == TDrag::Resize && FSelection.size() == 1) {
    BeginChange();
    TRect r = FStartBounds[0];
    auto snap = [&](int v) { return FSnap ? SnapTo(v, FGridStep) : v; };
    const bool left = FHandle == 0 || FHandle == 6 || FHandle == 7;
    const bool right = FHandle >= 2 && FHandle <= 4;
    const bool top = FHandle <= 2;
    const bool bottom = FHandle >= 4 && FHandle <= 6;
    if (left) r.Left = std::min(snap(r.Left + dx), r.Right - 1);
    if (right) r.Right = std::max(snap(r.Right + dx), r.Left + 1);
    if (top) r.Top = std::min(snap(r.Top + dy), r.Bottom - 1);
    if (bottom) r.Bottom = std::max(snap(r.Bottom + dy), r.Top + 1);
    FSelection[0]->SetBoundsRect(r);
    Canvas()->update();
  } else if (FDrag == TDrag::Band) {
    FBand = QRect(FPressAt, at);
    Canvas()->update();
  }
}

void TDesignerWindow::CanvasRelease(QPoint at) {
  const TDrag drag = FDrag;
  FDrag = TDrag::None;
  if (drag == TDrag::Move) {
    EndChange(Tr("Move"));
  } else if (drag == TDrag::Resize) {
    EndChange(Tr("Resize"));
  } else if (drag == TDrag::Band) {
    FBand = QRect(FPressAt, at).normalized();
    if (FBand.width() < 3 && FBand.height() < 3) {
      SetSelection(FPressedPanel != nullptr ? std::vector<TControl*>{FPressedPanel}
                                            : std::vector<TControl*>{});
      return;
    }
    // Every item the band touches.
    const TPoint a = ToPage(FBand.topLeft());
    const TPoint b = ToPage(FBand.bottomRight());
    const TRect band{a.X, a.Y, b.X + 1, b.Y + 1};
    std::vector<TControl*> all, picked;
    CollectControls(*FPage, all);
    for (TControl* c : all) {
      if (dynamic_cast<report::TPRItem*>(c) == nullptr) continue;
      if (!platform::IntersectRect(band, PageRect(*c)).IsEmpty()) picked.push_back(c);
    }
    SetSelection(std::move(picked));
  }
}

void TDesignerWindow::MoveSelectionBy(int dx, int dy) {
  if (FSelection.empty()) return;
  BeginChange();
  for (TControl* c : FSelection)
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  EndChange(Tr("Move"));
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
      return;
  }
  *handled = true;
  if (FSelection.empty()) return;
  // One unit, or with the snap on to the next grid line; Shift: ten units, or four lines.
  const bool big = (modifiers & Qt::ShiftModifier) != 0;
  if (!FSnap) {
    MoveSelectionBy(ux * (big ? 10 : 1), uy * (big ? 10 : 1));
    return;
  }
  const int lines = big ? 4 : 1;
  auto next = [&](int value, int unit) {
    if (unit == 0) return value;
    // The grid line beyond the value in the direction of the key, then further lines.
    const double q = static_cast<double>(value) / FGridStep;
    const int first =
        unit > 0 ? static_cast<int>(std::floor(q)) + 1 : static_cast<int>(std::ceil(q)) - 1;
    return (first + unit * (lines - 1)) * FGridStep;
  };
  TControl* lead = FSelection.front();
  MoveSelectionBy(next(lead->Left(), ux) - lead->Left(), next(lead->Top(), uy) - lead->Top());
}

// --- the palette, delete, copy and paste, order and alignment --------------------------

TWinControl* TDesignerWindow::TargetPanel() const {
  if (!FSelection.empty()) {
    TControl* c = FSelection.front();
    if (auto* grid = dynamic_cast<report::TPRGridPanel*>(c)) return &grid->ChildPanel();
    if (IsPanel(*c)) return static_cast<TWinControl*>(c);
    if (c->Parent() != nullptr && IsPanel(*c->Parent())) return c->Parent();
  }
  for (int i = 0; i < FPage->ControlCount(); ++i) {
    TControl& c = FPage->Controls(i);
    if (auto* grid = dynamic_cast<report::TPRGridPanel*>(&c)) return &grid->ChildPanel();
    if (IsPanel(c)) return static_cast<TWinControl*>(&c);
  }
  return nullptr;
}

std::u16string TDesignerWindow::UniqueName(const std::string& className) const {
  const std::u16string stem =
      platform::Utf8ToUtf16(className.substr(className.rfind('T') == 0 ? 1 : 0));
  for (int n = 1;; ++n) {
    std::u16string name = stem + platform::Utf8ToUtf16(std::to_string(n));
    if (FRoot->FindComponent(name) == nullptr) return name;
  }
}

void TDesignerWindow::AddComponent(const std::string& className) {
  const bool panel = className == "TPRLayoutPanel";
  TWinControl* parent = panel ? FPage : TargetPanel();
  if (parent == nullptr) {
    ShowStatus(Tr("There is no panel to put the item on: add a panel first"));
    return;
  }
  BeginChange();
  TComponent* made = platform::CreateComponentByClassName(className, *FRoot);
  auto* control = dynamic_cast<TControl*>(made);
  if (control == nullptr) {
    if (made != nullptr) FRoot->RemoveComponent(*made).reset();
    FBefore.reset();
    return;
  }
  control->SetName(UniqueName(className));
  control->SetParent(parent);
  if (panel) {
    control->SetBounds(FPage->MarginLeft(), FPage->MarginTop(), 200, 60);
  } else {
    const bool line = className == "TPRLine" || className == "TPRRect" || className == "TPRImage";
    control->SetBounds(8, 8, line ? 80 : 120, line ? 40 : 16);
    if (dynamic_cast<report::TPRCustomLabel*>(control) != nullptr)
      control->SetCaption(control->Name());
  }
  EndChange(Tr("Add %1").arg(QString::fromStdString(className)));
  SetSelection({control});
}

void TDesignerWindow::DeleteSelection() {
  const std::vector<TControl*> top = TopSelection();
  if (top.empty()) return;
  BeginChange();
  FSelection.clear();
  for (TControl* c : top) {
    // Inner controls first (a panel's items are owned by the root, not by the panel).
    std::vector<TControl*> all;
    CollectControls(*c, all);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)->Owner() == FRoot.get()) FRoot->RemoveComponent(**it).reset();
    }
  }
  EndChange(Tr("Delete"));
}

TDesignerWindow::TClip TDesignerWindow::ClipOf(const TComponent& component) const {
  TClip clip;
  clip.ClassName = component.ClassName();
  const platform::TPropertyList list = platform::PublishedProperties(component);
  for (const TPropInfo& info : list.Items()) {
    if (info.IsStored(component)) clip.Properties.emplace_back(info.Name, info.Get(component));
  }
  component.GetChildren([&](const TComponent& child) { clip.Children.push_back(ClipOf(child)); },
                        *FRoot);
  return clip;
}

TControl* TDesignerWindow::Build(const TClip& clip, TWinControl& parent, int dx, int dy) {
  auto* control =
      dynamic_cast<TControl*>(platform::CreateComponentByClassName(clip.ClassName, *FRoot));
  if (control == nullptr) return nullptr;
  control->SetName(UniqueName(clip.ClassName));
  control->SetParent(&parent);
  const platform::TPropertyList list = platform::PublishedProperties(*control);
  for (const auto& [name, value] : clip.Properties) {
    if (const TPropInfo* info = list.Find(name)) {
      TPropValue v = value;
      if (name == "Left") v = std::get<std::int64_t>(v) + dx;
      if (name == "Top") v = std::get<std::int64_t>(v) + dy;
      info->Set(*control, v);
    }
  }
  if (auto* w = dynamic_cast<TWinControl*>(&control->GetChildParent())) {
    for (const TClip& child : clip.Children) Build(child, *w, 0, 0);
  }
  return control;
}

void TDesignerWindow::CopySelection() {
  FClipboard.clear();
  for (TControl* c : TopSelection()) FClipboard.push_back(ClipOf(*c));
  ShowStatus(Tr("%1 copied").arg(FClipboard.size()));
}

void TDesignerWindow::Paste() {
  if (FClipboard.empty()) return;
  BeginChange();
  std::vector<TControl*> made;
  try {
    for (const TClip& clip : FClipboard) {
      const bool panel = clip.ClassName == "TPRLayoutPanel" || clip.ClassName == "TPRGridPanel";
      TWinControl* parent = panel ? FPage : TargetPanel();
      if (parent == nullptr) continue;
      if (TControl* c = Build(clip, *parent, FGridStep * 2, FGridStep * 2)) made.push_back(c);
    }
  } catch (const std::exception& e) {
    ShowStatus(QString::fromUtf8(e.what()));
  }
  EndChange(Tr("Paste"));
  SetSelection(std::move(made));
}

void TDesignerWindow::BringForward() {
  if (FSelection.empty()) return;
  BeginChange();
  for (TControl* c : FSelection) c->BringToFront();
  EndChange(Tr("Bring to front"));
}

void TDesignerWindow::SendBack() {
  if (FSelection.empty()) return;
  BeginChange();
  for (auto it = FSelection.rbegin(); it != FSelection.rend(); ++it) (*it)->SendToBack();
  EndChange(Tr("Send to back"));
}

void TDesignerWindow::AlignLefts() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int left = PageRect(*FSelection.front()).Left;
  for (TControl* c : FSelection) c->SetLeft(c->Left() + left - PageRect(*c).Left);
  EndChange(Tr("Align lefts"));
}

void TDesignerWindow::AlignTops() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int top = PageRect(*FSelection.front()).Top;
  for (TControl* c : FSelection) c->SetTop(c->Top() + top - PageRect(*c).Top);
  EndChange(Tr("Align tops"));
}

void TDesignerWindow::DistributeHorizontally() {
  if (FSelection.size() < 3) return;
  std::vector<TControl*> sorted = FSelection;
  std::sort(sorted.begin(), sorted.end(),
            [this](TControl* a, TControl* b) { return PageRect(*a).Left < PageRect(*b).Left; });
  // Equal gaps between the first and the last, which stay where they are.
  int widths = 0;
  for (TControl* c : sorted) widths += c->Width();
  const TRect first = PageRect(*sorted.front());
  const TRect last = PageRect(*sorted.back());
  const double gap = static_cast<double>(last.Right - first.Left - widths) /
                     static_cast<double>(sorted.size() - 1);
  BeginChange();
  double x = first.Left;
  for (TControl* c : sorted) {
    const int target = static_cast<int>(std::lround(x));
    c->SetLeft(c->Left() + target - PageRect(*c).Left);
    x += c->Width() + gap;
  }
  EndChange(Tr("Distribute"));
}

}  // namespace marquill::app
