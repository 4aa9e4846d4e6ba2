// Ours: the layout the designer edits: opening, the selection, the edits as layout texts on the
// undo stack, the checks before saving, and saving.
#include "LayoutDocument.h"

#include <QTemporaryDir>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "BillExport.h"
#include "InvoiceExport.h"
#include "ListReport.h"
#include "U_RPT.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

#include "DesignerInternal.h"

namespace marquill::app {

using namespace designer_detail;

namespace {

using Json = nlohmann::ordered_json;

// Keeps a report layout as a tree of components and records edits as pairs of layout texts. An
// edit calls BeginChange, which saves the tree as text, alters the controls, then calls EndChange,
// which saves it again and pushes an undo command if the texts differ. Undo and redo parse a text
// into a new tree, so pointers to controls do not outlive them and the selection is carried over
// by name. Saving first runs Problems on the very text to be written and stops if it finds
// anything; placement faults already there at opening are only warnings.
std::string ReadText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls `visit` for each component object of a layout document.
void ForEachComponent(Json& component, const std::function<void(Json&)>& visit) {
  visit(component);
  // A component without a "children" array is a leaf and ends the recursion.
  if (auto it = component.find("children"); it != component.end() && it->is_array()) {
    for (Json& child : *it) ForEachComponent(child, visit);
  }
}

// The date and time properties without a default that the layout text leaves out.
std::vector<std::pair<std::string, std::string>> UnstoredClockValues(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> result;
  // With exceptions turned off, a text that does not parse gives a discarded value, and the list
  // stays empty.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.contains("root")) return result;
  ForEachComponent(doc["root"], [&](Json& c) {
    if (!c.contains("class") || !c.contains("name") || !c["class"].is_string()) return;
    // An instance is created only to ask which properties its class publishes; a class that cannot
    // be created is passed over.
    std::unique_ptr<TComponent> probe =
        platform::CreateComponentByClassName(c["class"].get<std::string>());
    if (probe == nullptr) return;
    const Json properties = c.value("properties", Json::object());
    const platform::TPropertyList list = platform::PublishedProperties(*probe);
    for (const TPropInfo& info : list.Items()) {
      // All three must hold: a date or time, no default to compare with, and no entry in the text.
      // TextToSave takes these properties out again.
      if (info.Kind == TPropKind::DateTime && !info.DefaultValue &&
          !properties.contains(info.Name)) {
        result.emplace_back(c["name"].get<std::string>(), info.Name);
      }
    }
  });
  return result;
}

bool OpenedThatWay(const std::vector<TPlacementProblem>& opened, const TPlacementProblem& p) {
  // The name and the rectangle must both match. A control that was outside the page at opening and
  // is then moved, but still lies outside, counts as a new problem.
  return std::any_of(opened.begin(), opened.end(), [&](const TPlacementProblem& o) {
    return o.Name == p.Name && o.PageRect == p.PageRect;
  });
}

}  // namespace

std::vector<TPlacementProblem> LayoutPlacementProblems(TComponent& root) {
  std::vector<TPlacementProblem> problems;
  report::TPRPage* page = FindPage(root);
  // Without a page nothing can be measured, so that is returned as the one problem, with no
  // control name.
  if (page == nullptr) return {{u"", {}, Tr("the layout holds no report page").toStdString()}};
  std::vector<TControl*> controls;
  CollectControls(*page, controls);
  for (TControl* c : controls) {
    if (c == page || dynamic_cast<report::TPRChildPanel*>(c) != nullptr) continue;
    // A layout panel prints nothing of its own, only its children, and each
    // of them is checked where it lies: an edge of the panel past the page
    // (the shipped slip layout's footer reaches one unit below it) loses
    // nothing on paper.
    if (dynamic_cast<report::TPRLayoutPanel*>(c) != nullptr) continue;
    // Positions are relative to the parent, so they are summed up to the page: an item at (5, 8)
    // in a panel at (20, 30) lies at (25, 38).
    int x = 0, y = 0;
    for (const TControl* p = c; p != page && p != nullptr; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    const TRect r = platform::Bounds(x, y, c->Width(), c->Height());
    // Touching the edge is allowed. On a page 600 wide, an item 120 wide fits at 480, where its
    // right edge is 600, and is reported at 481.
    if (r.Left < 0 || r.Top < 0 || r.Right > page->Width() || r.Bottom > page->Height()) {
      problems.push_back({c->Name(), r,
                          Tr("%1: lies outside the page (%2, %3, %4 x %5 on a page of %6 x %7)")
                              .arg(Q(c->Name()))
                              .arg(r.Left)
                              .arg(r.Top)
                              .arg(r.Width())
                              .arg(r.Height())
                              .arg(page->Width())
                              .arg(page->Height())
                              .toStdString()});
    }
  }
  return problems;
}

std::vector<std::string> LayoutOverlaps(TComponent& root) {
  std::vector<std::string> notes;
  report::TPRPage* page = FindPage(root);
  if (page == nullptr) return notes;
  std::vector<TControl*> controls;
  CollectControls(*page, controls);
  // Texts of one panel that cover each other print over each other. A text
  // on a rectangle or a line is how frames are drawn, and is left alone.
  std::vector<TControl*> texts;
  for (TControl* c : controls) {
    // Hidden labels are left out, as are controls that are not labels.
    if (dynamic_cast<report::TPRCustomLabel*>(c) != nullptr && c->Visible()) texts.push_back(c);
  }
  // Starting j after i compares each pair once and never a label with itself.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const TControl& a = *texts[i];
      const TControl& b = *texts[j];
      // Left and Top can be compared directly only between controls of the same parent.
      if (a.Parent() != b.Parent()) continue;
      // The comparisons are strict, so labels that merely touch do not overlap: one from 0 to 50
      // and one starting at 50 fail the test 50 < 50.
      const bool overlap = a.Left() < b.Left() + b.Width() && b.Left() < a.Left() + a.Width() &&
                           a.Top() < b.Top() + b.Height() && b.Top() < a.Top() + a.Height();
      if (overlap) {
        notes.push_back(Tr("%1 and %2 overlap: their texts print over each other")
                            .arg(Q(a.Name()), Q(b.Name()))
                            .toStdString());
      }
    }
  }
  return notes;
}

// --- undo: a change is the layout text before and after it ------------------------------

class TLayoutDocument::TLayoutCommand : public QUndoCommand {
 public:
  TLayoutCommand(TLayoutDocument& document, std::string before, std::string after,
                 const QString& text)
      : QUndoCommand(text),
        FDocument(document),
        FBefore(std::move(before)),
        FAfter(std::move(after)) {}
  // Replaces the whole tree, so control pointers taken before an undo must not be used after it.
  void undo() override { FDocument.LoadText(FBefore); }
  void redo() override {
    // The first redo comes as the command is pushed, when the tree already is "after".
    if (FFirst) {
      FFirst = false;
      return;
    }
    FDocument.LoadText(FAfter);
  }

 private:
  TLayoutDocument& FDocument;
  std::string FBefore;
  std::string FAfter;
  bool FFirst = true;
};

// --- opening -----------------------------------------------------------------------------

TLayoutDocument::TLayoutDocument(std::string fileName, std::string_view builtInText)
    : FFileName(std::move(fileName)), FUndo(std::make_unique<QUndoStack>()) {
  // The classes are registered before the layout is read, because the loader creates components by
  // class name.
  RegisterSlipLayoutClasses();
  RegisterInvoiceLayoutClasses();
  RegisterBillLayoutClasses();
  RegisterListLayoutClasses();
  std::error_code ignored;
  // The built-in text is used only when the file does not exist; an existing file that cannot be
  // loaded raises its error instead of being replaced silently. The error code keeps exists() from
  // throwing.
  const bool fromBuiltIn = !builtInText.empty() && !std::filesystem::exists(FFileName, ignored);
  FRoot =
      fromBuiltIn ? platform::ParseLayout(builtInText, FFileName) : platform::LoadLayout(FFileName);
  BindPage();
  if (FPage == nullptr) {
    throw platform::ELayoutError(FFileName, "", "", "the layout holds no report page");
  }
  // Recorded before any edit; Problems and Warnings later divide the placement faults by this
  // list.
  FOpenedWith = LayoutPlacementProblems(*FRoot);
  FUnstoredClockValues =
      UnstoredClockValues(fromBuiltIn ? std::string(builtInText) : ReadText(FFileName));
}

TLayoutDocument::~TLayoutDocument() {
  // The commands refer to this document; they go first.
  FUndo->clear();
}

void TLayoutDocument::BindPage() {
  // FPage points into the tree that FRoot owns, so this has to run again each time FRoot is
  // replaced.
  FPage = FindPage(*FRoot);
  if (FPage != nullptr) {
    // OnRepaint is looked up at the time of the call, so it may be set after the document was
    // opened, and one handler serves if it changes.
    FPage->SetInvalidateHandler([this](TControl&) {
      if (OnRepaint) OnRepaint();
    });
  }
}

bool TLayoutDocument::IsModified() const {
  // Follows the clean mark of the undo stack, so undoing back to the saved state makes the layout
  // unmodified again.
  return !FUndo->isClean();
}

void TLayoutDocument::Changed() {
  if (OnChanged) OnChanged();
}

void TLayoutDocument::Status(const QString& text) {
  if (OnStatus) OnStatus(text);
}

// --- where things are, and the selection -------------------------------------------------

TRect TLayoutDocument::PageRect(const TControl& control) const {
  // The sum stops at the page, whose own position does not count; for the page itself the result
  // starts at (0, 0).
  int x = 0, y = 0;
  for (const TControl* p = &control; p != nullptr && p != FPage; p = p->Parent()) {
    x += p->Left();
    y += p->Top();
  }
  return platform::Bounds(x, y, control.Width(), control.Height());
}

std::vector<TControl*> TLayoutDocument::OffPageControls() const {
  std::vector<TControl*> controls, off;
  // Applies the same exceptions and the same edge test as LayoutPlacementProblems, but returns the
  // controls themselves. The two should be changed together.
  CollectControls(*FPage, controls);
  for (TControl* c : controls) {
    if (c == FPage || dynamic_cast<report::TPRChildPanel*>(c) != nullptr ||
        dynamic_cast<report::TPRLayoutPanel*>(c) != nullptr) {
      continue;
    }
    const TRect r = PageRect(*c);
    if (r.Left < 0 || r.Top < 0 || r.Right > FPage->Width() || r.Bottom > FPage->Height()) {
      off.push_back(c);
    }
  }
  return off;
}

TRect TLayoutDocument::ShownRect(const TControl& control) const {
  // One partly on the page shows there (and is marked); one wholly off it would not show.
  TRect r = PageRect(control);
  // True when at least a part lies on the page; a control whose right edge is exactly 0 is wholly
  // off.
  if (r.Right > 0 && r.Bottom > 0 && r.Left < FPage->Width() && r.Top < FPage->Height()) return r;
  const std::vector<TControl*> off = OffPageControls();
  // Panels are not in the list of off-page controls and so keep their real place.
  if (std::find(off.begin(), off.end(), &control) == off.end()) return r;
  // Moves the start just far enough for the item to fit: on a page 600 wide, an item 120 wide at
  // 700 is shown at 480.
  auto onto = [](int start, int size, int length) {
    return std::clamp(start, 0, std::max(0, length - size));
  };
  // An item larger than the page is cut to the page's size, which leaves 0 as its only possible
  // start.
  const int width = std::min(r.Width(), FPage->Width());
  const int height = std::min(r.Height(), FPage->Height());
  return platform::Bounds(onto(r.Left, width, FPage->Width()), onto(r.Top, height, FPage->Height()),
                          width, height);
}

TControl* TLayoutDocument::ControlAt(TPoint p) const {
  // Items off the page are tried first, at the place where ShownRect puts them, because the search
  // by bounds below would not find them there.
  const std::vector<TControl*> off = OffPageControls();
  for (auto it = off.rbegin(); it != off.rend(); ++it) {
    if ((*it)->Visible() && Contains(ShownRect(**it), p)) return Selectable(*it);
  }
  // The topmost (last painted) control under the point, deepest first.
  std::function<TControl*(TWinControl&, TPoint)> at = [&](TWinControl& parent,
                                                          TPoint local) -> TControl* {
    // Later children are painted over earlier ones, so the search runs from the last to the first.
    for (int i = parent.ControlCount() - 1; i >= 0; --i) {
      TControl& c = parent.Controls(i);
      // A hidden control is skipped together with what it contains.
      if (!c.Visible() || !Contains(c.BoundsRect(), local)) continue;
      if (auto* w = dynamic_cast<TWinControl*>(&c)) {
        // The point is made relative to the child before going deeper: (30, 40) in a panel at (20,
        // 30) becomes (10, 10). If nothing inside is hit, the panel itself is the answer.
        if (TControl* inner = at(*w, {local.X - c.Left(), local.Y - c.Top()})) return inner;
      }
      return &c;
    }
    return nullptr;
  };
  TControl* hit = at(*FPage, p);
  return hit == nullptr ? nullptr : Selectable(hit);
}

void TLayoutDocument::SetSelection(std::vector<TControl*> selection) {
  // The order is kept and has a meaning: the first control is the reference for aligning and
  // sizing, and decides the panel for new items.
  FSelection = std::move(selection);
  if (OnSelectionChanged) OnSelectionChanged();
}

void TLayoutDocument::SelectByName(const std::vector<std::u16string>& names) {
  std::vector<TControl*> selection;
  for (const auto& name : names) {
    // A name that is gone, or that belongs to something other than a control, is left out without
    // an error.
    if (auto* c = dynamic_cast<TControl*>(FRoot->FindComponent(name))) selection.push_back(c);
  }
  SetSelection(std::move(selection));
}

std::vector<TControl*> TLayoutDocument::TopSelection() const {
  std::vector<TControl*> top;
  for (TControl* c : FSelection) {
    bool inner = false;
    // Looks through all ancestors, not only the parent. A control inside a selected one is
    // dropped, since copying or deleting the outer control already takes it along.
    for (TControl* p = c->Parent(); p != nullptr && !inner; p = p->Parent()) {
      inner = std::find(FSelection.begin(), FSelection.end(), p) != FSelection.end();
    }
    if (!inner) top.push_back(c);
  }
  return top;
}

// --- changes -----------------------------------------------------------------------------

void TLayoutDocument::BeginChange() {
  // A second call before EndChange keeps the first text, so the undo step reaches back to where
  // the change began.
  if (!FBefore) FBefore = platform::SaveLayoutToString(*FRoot, FFileName);
}

void TLayoutDocument::EndChange(const QString& what) {
  // Without a BeginChange there is nothing to compare with, and the call does nothing.
  if (!FBefore) return;
  std::string before = std::move(*FBefore);
  // Emptied so that the next BeginChange takes a fresh text; moving the string out does not empty
  // the optional.
  FBefore.reset();
  std::string after = platform::SaveLayoutToString(*FRoot, FFileName);
  // An edit that leaves the text as it was adds no undo step. Pushing calls redo() at once, which
  // the command ignores the first time.
  if (after != before) {
    FUndo->push(new TLayoutCommand(*this, std::move(before), std::move(after), what));
  }
  Changed();
}

void TLayoutDocument::LoadText(const std::string& text) {
  // The names are collected while the old tree still exists; the selection points into it and must
  // be empty before it is replaced.
  std::vector<std::u16string> names;
  for (TControl* c : FSelection) names.push_back(c->Name());
  FSelection.clear();
  // The text came from the saver a moment ago, so the loader takes it.
  FRoot = platform::ParseLayout(text, FFileName);
  BindPage();
  // A control that has another name in this text, as after undoing a rename, drops out of the
  // selection.
  SelectByName(names);
  Changed();
}

void TLayoutDocument::MoveSelectionBy(int dx, int dy) {
  if (FSelection.empty()) return;
  BeginChange();
  for (TControl* c : FSelection)
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  EndChange(Tr("Move"));
}

// Prefers the first selected control: its inner panel if it is a grid, itself if it is a panel,
// otherwise its parent panel. Failing that it takes the first panel on the page, and null means
// there is none.
TWinControl* TLayoutDocument::TargetPanel() const {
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

std::u16string TLayoutDocument::UniqueName(const std::string& className) const {
  const std::u16string stem =
      platform::Utf8ToUtf16(className.substr(className.rfind('T') == 0 ? 1 : 0));
  // Takes the lowest free number, so with 1 and 3 in use the next name ends in 2.
  for (int n = 1;; ++n) {
    std::u16string name = stem + platform::Utf8ToUtf16(std::to_string(n));
    if (FRoot->FindComponent(name) == nullptr) return name;
  }
}

void TLayoutDocument::AddComponent(const std::string& className) {
  const bool panel = className == "TPRLayoutPanel";
  // A layout panel goes straight onto the page; other items need a panel to hold them.
  TWinControl* parent = panel ? FPage : TargetPanel();
  if (parent == nullptr) {
    Status(Tr("There is no panel to put the item on: add a panel first"));
    return;
  }
  BeginChange();
  TComponent* made = platform::CreateComponentByClassName(className, *FRoot);
  auto* control = dynamic_cast<TControl*>(made);
  if (control == nullptr) {
    // A component that is not a control is taken out of the root and destroyed, and the begun
    // change is dropped; otherwise the next edit would start from this old text.
    if (made != nullptr) FRoot->RemoveComponent(*made).reset();
    FBefore.reset();
    return;
  }
  control->SetName(UniqueName(className));
  control->SetParent(parent);
  if (panel) {
    // A new panel starts at the corner of the page's margins.
    control->SetBounds(FPage->MarginLeft(), FPage->MarginTop(), 200, 60);
  } else {
    const bool line = className == "TPRLine" || className == "TPRRect" || className == "TPRImage";
    // At the spot last clicked on the panel it goes to (click where it should be, then the
    // palette); near the panel's corner otherwise.
    int left = 8, top = 8;
    if (FPlaceAt) {
      const TRect r = PageRect(*parent);
      // The left and top edges belong to the panel, the right and bottom ones do not. A click
      // outside it leaves the default place.
      if (FPlaceAt->X >= r.Left && FPlaceAt->X < r.Right && FPlaceAt->Y >= r.Top &&
          FPlaceAt->Y < r.Bottom) {
        // From page to panel coordinates: a click at (75, 90) on a panel at (50, 60) gives (25,
        // 30).
        left = FPlaceAt->X - r.Left;
        top = FPlaceAt->Y - r.Top;
        if (FPlaceSnap) {
          left = SnapTo(left, FGridStep);
          top = SnapTo(top, FGridStep);
        }
      }
      // A click serves for one item only, even when it lay outside the panel; the next item goes
      // near the corner unless the user clicks again.
      FPlaceAt.reset();
    }
    control->SetBounds(left, top, line ? 80 : 120, line ? 40 : 16);
    // A label gets its name as its text, so that it can be seen on the page.
    if (dynamic_cast<report::TPRCustomLabel*>(control) != nullptr)
      control->SetCaption(control->Name());
  }
  EndChange(Tr("Add %1").arg(QString::fromStdString(className)));
  // Selected after the change is closed, since the selection is not part of the layout text.
  SetSelection({control});
}

void TLayoutDocument::DeleteSelection() {
  const std::vector<TControl*> top = TopSelection();
  if (top.empty()) return;
  BeginChange();
  // The selection would otherwise point to controls destroyed below; `top` holds its own list of
  // them.
  FSelection.clear();
  for (TControl* c : top) {
    // Inner controls first (a panel's items are owned by the root, not by the panel).
    std::vector<TControl*> all;
    CollectControls(*c, all);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      // Taking a component out of the root hands over its ownership, and reset() destroys it. A
      // control with a different owner is left to that owner.
      if ((*it)->Owner() == FRoot.get()) FRoot->RemoveComponent(**it).reset();
    }
  }
  EndChange(Tr("Delete"));
}

// The clip holds class names and property values instead of pointers, so it can still be pasted
// after the originals were deleted or the tree was replaced by an undo.
TLayoutDocument::TClip TLayoutDocument::ClipOf(const TComponent& component) const {
  TClip clip;
  clip.ClassName = component.ClassName();
  const platform::TPropertyList list = platform::PublishedProperties(component);
  for (const TPropInfo& info : list.Items()) {
    // Only properties that would be stored are copied; the others keep what a newly created
    // control has.
    if (info.IsStored(component)) clip.Properties.emplace_back(info.Name, info.Get(component));
  }
  component.GetChildren([&](const TComponent& child) { clip.Children.push_back(ClipOf(child)); },
                        *FRoot);
  return clip;
}

TControl* TLayoutDocument::Build(const TClip& clip, TWinControl& parent, int dx, int dy) {
  auto* control =
      dynamic_cast<TControl*>(platform::CreateComponentByClassName(clip.ClassName, *FRoot));
  if (control == nullptr) return nullptr;
  // The copy gets a new name, since the original may still be in the tree.
  control->SetName(UniqueName(clip.ClassName));
  control->SetParent(&parent);
  const platform::TPropertyList list = platform::PublishedProperties(*control);
  for (const auto& [name, value] : clip.Properties) {
    if (const TPropInfo* info = list.Find(name)) {
      TPropValue v = value;
      // Only the outermost control is shifted: a Left of 40 with dx 16 becomes 56. Children are
      // built with 0, because their positions are relative to the parent that has moved.
      if (name == "Left") v = std::get<std::int64_t>(v) + dx;
      if (name == "Top") v = std::get<std::int64_t>(v) + dy;
      info->Set(*control, v);
    }
  }
  // The children go into the control that GetChildParent names, which need not be the control just
  // made.
  if (auto* w = dynamic_cast<TWinControl*>(&control->GetChildParent())) {
    for (const TClip& child : clip.Children) Build(child, *w, 0, 0);
  }
  return control;
}

void TLayoutDocument::CutSelection() {
  // Without this check, cutting with nothing selected would empty the clipboard, because
  // CopySelection clears it first.
  if (TopSelection().empty()) return;
  CopySelection();
  DeleteSelection();
}

void TLayoutDocument::SelectAll() {
  // The first selected control's siblings (the items of its panel, or the
  // page's panels); with nothing selected, the page's panels.
  const TWinControl* parent =
      FSelection.empty() ? FPage : static_cast<const TWinControl*>(FSelection.front()->Parent());
  // Happens when the first selected control has no parent; the selection then stays as it is.
  if (parent == nullptr) return;
  std::vector<TControl*> all;
  for (int i = 0; i < parent->ControlCount(); ++i) all.push_back(&parent->Controls(i));
  SetSelection(std::move(all));
}

void TLayoutDocument::CopySelection() {
  FClipboard.clear();
  for (TControl* c : TopSelection()) FClipboard.push_back(ClipOf(*c));
  Status(Tr("%1 copied").arg(FClipboard.size()));
}

void TLayoutDocument::Paste() {
  if (FClipboard.empty()) return;
  BeginChange();
  std::vector<TControl*> made;
  try {
    for (const TClip& clip : FClipboard) {
      const bool panel = clip.ClassName == "TPRLayoutPanel" || clip.ClassName == "TPRGridPanel";
      TWinControl* parent = panel ? FPage : TargetPanel();
      // An item with no panel to go to is passed over, and the rest of the clipboard is still
      // tried.
      if (parent == nullptr) continue;
      // Two grid steps away from the copied position, so that the copy does not hide the original.
      // The shift counts from the clip, so pasting twice puts both copies at the same place.
      if (TControl* c = Build(clip, *parent, FGridStep * 2, FGridStep * 2)) made.push_back(c);
    }
  } catch (const std::exception& e) {
    // What was built before the error stays, and EndChange still runs, so it can be undone in one
    // step.
    Status(QString::fromUtf8(e.what()));
  }
  EndChange(Tr("Paste"));
  SetSelection(std::move(made));
}

void TLayoutDocument::BringForward() {
  if (FSelection.empty()) return;
  BeginChange();
  // In selection order, so the control selected last ends up on top.
  for (TControl* c : FSelection) c->BringToFront();
  EndChange(Tr("Bring to front"));
}

void TLayoutDocument::SendBack() {
  if (FSelection.empty()) return;
  BeginChange();
  // In reverse, because the last one sent back lies lowest: with A and B selected, B goes first
  // and A then lies under it, which keeps their order.
  for (auto it = FSelection.rbegin(); it != FSelection.rend(); ++it) (*it)->SendToBack();
  EndChange(Tr("Send to back"));
}

void TLayoutDocument::AlignLefts() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int left = PageRect(*FSelection.front()).Left;
  // Measured on the page, so that controls of different panels line up. With the reference at 100,
  // a control with Left 30 in a panel at 50 lies at 80 and gets 30 + 100 - 80 = 50, which is 100
  // on the page.
  for (TControl* c : FSelection) c->SetLeft(c->Left() + left - PageRect(*c).Left);
  EndChange(Tr("Align lefts"));
}

void TLayoutDocument::AlignTops() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int top = PageRect(*FSelection.front()).Top;
  for (TControl* c : FSelection) c->SetTop(c->Top() + top - PageRect(*c).Top);
  EndChange(Tr("Align tops"));
}

void TLayoutDocument::AlignRights() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int right = PageRect(*FSelection.front()).Right;
  // Moves the control by the distance between the right edges; its width stays.
  for (TControl* c : FSelection) c->SetLeft(c->Left() + right - PageRect(*c).Right);
  EndChange(Tr("Align rights"));
}

void TLayoutDocument::AlignBottoms() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int bottom = PageRect(*FSelection.front()).Bottom;
  for (TControl* c : FSelection) c->SetTop(c->Top() + bottom - PageRect(*c).Bottom);
  EndChange(Tr("Align bottoms"));
}

void TLayoutDocument::AlignCentres() {
  if (FSelection.size() < 2) return;
  BeginChange();
  // Twice the centre, so that odd widths round alike.
  const TRect first = PageRect(*FSelection.front());
  const int centre2 = first.Left + first.Right;
  for (TControl* c : FSelection) {
    const TRect r = PageRect(*c);
    // With a first control from 100 to 201 the doubled centre is 301; one from 50 to 110 has 160,
    // moves by 141 / 2 = 70 and lies from 120 to 180.
    c->SetLeft(c->Left() + (centre2 - (r.Left + r.Right)) / 2);
  }
  EndChange(Tr("Align centres"));
}

void TLayoutDocument::MakeSameSize() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const TControl& first = *FSelection.front();
  // The sizes come from the first control, and the positions stay.
  for (TControl* c : FSelection) c->SetBounds(c->Left(), c->Top(), first.Width(), first.Height());
  EndChange(Tr("Same size"));
}

void TLayoutDocument::DistributeHorizontally() {
  // With fewer than three there is nothing between the ends to distribute.
  if (FSelection.size() < 3) return;
  // A copy is sorted, so that the selection keeps its order and its reference control.
  std::vector<TControl*> sorted = FSelection;
  std::sort(sorted.begin(), sorted.end(),
            [this](TControl* a, TControl* b) { return PageRect(*a).Left < PageRect(*b).Left; });
  // Equal gaps between the first and the last, which stay where they are.
  int widths = 0;
  for (TControl* c : sorted) widths += c->Width();
  const TRect first = PageRect(*sorted.front());
  const TRect last = PageRect(*sorted.back());
  // Widths 20, 30 and 20 between 0 and 100 leave 30 for two gaps of 15, which puts the left edges
  // at 0, 35 and 80. The gap is negative when the controls do not fit, and they then overlap
  // evenly.
  const double gap = static_cast<double>(last.Right - first.Left - widths) /
                     static_cast<double>(sorted.size() - 1);
  BeginChange();
  double x = first.Left;
  for (TControl* c : sorted) {
    // Only the target is rounded while x keeps its fraction, so rounding errors do not add up
    // along the row.
    const int target = static_cast<int>(std::lround(x));
    c->SetLeft(c->Left() + target - PageRect(*c).Left);
    x += c->Width() + gap;
  }
  EndChange(Tr("Distribute"));
}

QString TLayoutDocument::ApplyProperty(const std::string& name, const TPropValue& value) {
  BeginChange();
  QString error;
  for (TControl* c : FSelection) {
    const platform::TPropertyList list = platform::PublishedProperties(*c);
    const TPropInfo* info = list.Find(name);
    // In a mixed selection, controls without this property are passed over.
    if (info == nullptr) continue;
    try {
      info->Set(*c, value);
      // Read back because a setter may ignore or adjust a value without throwing. If several
      // controls fail, the last message is the one returned.
      if (info->Get(*c) != value) {
        error = Tr("%1: the value %2 was not accepted")
                    .arg(ShownName(name), PropertyText(*info, value));
      }
    } catch (const std::exception& e) {
      error = ShownName(name) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  // Runs after failures too, so the controls that did take the value are undone together.
  EndChange(Tr("Change %1").arg(ShownName(name)));
  return error;
}

QString TLayoutDocument::RenameSelected(const std::u16string& name) {
  // A name belongs to one control, so a larger selection is not renamed; the unchanged name is no
  // error.
  if (FSelection.size() != 1 || name == FSelection.front()->Name()) return {};
  BeginChange();
  QString error;
  try {
    FSelection.front()->SetName(name);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // Closes the change after a refused name as well; if the text is the same, no undo step is
  // added.
  EndChange(Tr("Rename"));
  return error;
}

// --- checks and saving -------------------------------------------------------------------

std::string TLayoutDocument::TextToSave() const {
  std::string text = platform::SaveLayoutToString(*FRoot, FFileName);
  if (FUnstoredClockValues.empty()) return text;
  // The ordered JSON type keeps the keys in the order the saver wrote them.
  Json doc = Json::parse(text);
  ForEachComponent(doc["root"], [&](Json& c) {
    for (const auto& [name, property] : FUnstoredClockValues) {
      // Matched by the component name and the property name recorded at opening.
      if (c.value("name", std::string()) == name && c.contains("properties")) {
        c["properties"].erase(property);
      }
    }
  });
  // The layout saver's own form, so that an unchanged layout saves to the same bytes.
  return doc.dump(2, ' ', false, Json::error_handler_t::strict) + "\n";
}

// An empty list means that the layout may be saved; SaveAs writes nothing otherwise.
QStringList TLayoutDocument::Problems() const {
  QStringList problems;
  for (const TPlacementProblem& p : LayoutPlacementProblems(*FRoot)) {
    // Faults the layout was opened with do not block saving; Warnings shows them.
    if (!OpenedThatWay(FOpenedWith, p)) problems << QString::fromStdString(p.Text);
  }
  // What the loader would say of the saved text, and for the slip and invoice layouts what
  // the exports would: they fall back to the built-in layout when one they use is missing.
  const std::string text = TextToSave();
  try {
    std::unique_ptr<TComponent> root = platform::ParseLayout(text, FFileName);
    // The class of the root tells which export uses the layout; another kind of layout is only
    // parsed.
    const bool slip = dynamic_cast<TF_RPT*>(root.get()) != nullptr;
    const bool invoice = dynamic_cast<TF_Invoice*>(root.get()) != nullptr;
    const bool bill = dynamic_cast<TF_Bill*>(root.get()) != nullptr;
    QTemporaryDir folder;
    // Without a usable temporary folder the trial load is skipped, and the parse above remains the
    // check. The folder is removed when it goes out of scope.
    if ((slip || invoice || bill) && folder.isValid()) {
      const std::string probe = folder.filePath(QStringLiteral("probe.layout")).toStdString();
      platform::WriteFileAtomically(std::filesystem::path(probe), text);
      auto refused = [&](const std::exception& e) {
        // The message names the probe file; the user knows the layout as FFileName.
        std::string message = e.what();
        for (std::size_t at; (at = message.find(probe)) != std::string::npos;) {
          message.replace(at, probe.size(), FFileName);
        }
        problems << QString::fromStdString(message);
      };
      // What Load reports through `refused` joins the list, so a layout the export would turn down
      // is stopped before it is saved.
      if (slip) TF_RPT::Load(probe, refused);
      if (invoice) TF_Invoice::Load(probe, refused);
      if (bill) TF_Bill::Load(probe, refused);
    }
  } catch (const std::exception& e) {
    // A text that cannot be parsed, or a probe that cannot be written, also counts as a problem.
    problems << QString::fromUtf8(e.what());
  }
  return problems;
}

QStringList TLayoutDocument::Warnings() const {
  QStringList warnings;
  for (const TPlacementProblem& p : LayoutPlacementProblems(*FRoot)) {
    // The other half of the test in Problems, so a placement fault shows up in exactly one of the
    // two lists.
    if (OpenedThatWay(FOpenedWith, p)) warnings << QString::fromStdString(p.Text);
  }
  for (const std::string& overlap : LayoutOverlaps(*FRoot)) {
    warnings << QString::fromStdString(overlap);
  }
  return warnings;
}

TLayoutDocument::TSaveResult TLayoutDocument::Save() {
  return SaveAs(FFileName);
}

TLayoutDocument::TSaveResult TLayoutDocument::SaveAs(const std::string& fileName) {
  TSaveResult result;
  result.Problems = Problems();
  // Returned with Saved unset, and the file is not touched.
  if (!result.Problems.isEmpty()) return result;
  try {
    // With no clock values to leave out, the saver can write the tree directly; TextToSave would
    // give its text unchanged.
    if (FUnstoredClockValues.empty()) {
      platform::SaveLayout(*FRoot, fileName);
    } else {
      // The saver's text without the clock values, through the same atomic writer.
      try {
        platform::WriteFileAtomically(std::filesystem::path(fileName), TextToSave());
      } catch (const std::exception& e) {
        // Wrapped so that the message names the file, with the original exception kept as the
        // cause.
        throw platform::ELayoutError(fileName, "", "",
                                     std::string("cannot be written: ") + e.what(),
                                     std::current_exception());
      }
    }
  } catch (const std::exception& e) {
    // A failed write is returned and not thrown. The file name and the clean mark stay as they
    // were, so the layout still counts as modified if it was.
    result.WriteError = QString::fromUtf8(e.what());
    return result;
  }
  // Changed only after the write succeeded; later saves go to the new file.
  FFileName = fileName;
  // The undo steps are kept, so the user can still go back past the save, and the layout then
  // counts as modified.
  FUndo->setClean();
  result.Saved = true;
  return result;
}

}  // namespace marquill::app
