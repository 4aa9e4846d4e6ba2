// Ours: the layout the designer edits, without a window: the component tree read from a layout
// file, the selection, the edits, undo and redo, what keeps it from being saved, and saving.
//
//   TLayoutDocument doc("U_RPT.layout");   // ELayoutError when the file cannot be read
//   doc.SelectByName({u"PRL_Date"});
//   doc.MoveSelectionBy(4, 0);
//   doc.UndoStack().undo();
//   if (doc.Problems().isEmpty()) doc.Save();
//
// Every change goes through the undo stack as the layout text before and after it, so undo
// and redo rebuild the tree from a text the loader reads, and a change the loader would not
// take back is seen at once. Saving writes through the layout saver (atomically) and only a
// layout that loads back and has no item off its page.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"

class QUndoStack;

namespace marquill::report {
class TPRPage;
}

namespace marquill::app {

// A control of a layout's page that does not lie wholly on the page (it would print cut off
// or not at all).
struct TPlacementProblem {
  std::u16string Name;
  platform::TRect PageRect;
  std::string Text;
};
std::vector<TPlacementProblem> LayoutPlacementProblems(platform::TComponent& root);
// Each pair of texts of one panel that cover each other (a note, not a problem).
std::vector<std::string> LayoutOverlaps(platform::TComponent& root);

// The range a number property is held to while it is typed: the one its declaration gives
// the loader.
struct TPropRange {
  double Min;
  double Max;
};
std::optional<TPropRange> PropertyRange(const platform::TPropInfo& info);

// The text typed for a property checked against its kind and range: the value, or why it
// is refused (in the window's language).
struct TPropParse {
  std::optional<platform::TPropValue> Value;
  QString Error;
};
TPropParse ParsePropertyText(const platform::TPropInfo& info, const QString& text);
// The text an editor shows for a value.
QString PropertyText(const platform::TPropInfo& info, const platform::TPropValue& value);

class TLayoutDocument {
 public:
  // Opens `fileName` (raises ELayoutError when it cannot be loaded or holds no report page).
  // When the file does not exist and `builtInText` is given, the document starts from that
  // layout (the one the program uses without the file) and saving creates the file.
  explicit TLayoutDocument(std::string fileName, std::string_view builtInText = {});
  ~TLayoutDocument();
  TLayoutDocument(const TLayoutDocument&) = delete;
  TLayoutDocument& operator=(const TLayoutDocument&) = delete;

  platform::TComponent& Root() const { return *FRoot; }
  report::TPRPage& Page() const { return *FPage; }
  const std::string& FileName() const { return FFileName; }
  QUndoStack& UndoStack() const { return *FUndo; }
  bool IsModified() const;

  // Told after the tree changed (an edit, undo or redo: the tree may be a new one), after
  // the selection changed, when a control of the page asks to be drawn again, and of what
  // the user should read (a status line).
  std::function<void()> OnChanged;
  std::function<void()> OnSelectionChanged;
  std::function<void()> OnRepaint;
  std::function<void(const QString&)> OnStatus;

  // The snap grid, in layout units; pasted copies are moved two steps from their originals.
  int GridStep() const { return FGridStep; }
  // Where the palette's next item goes: a press on the page (the canvas tells it), on the grid
  // when `snap`; one item a press, near its panel's corner without one.
  void SetPlaceAt(platform::TPoint pagePoint, bool snap) {
    FPlaceAt = pagePoint;
    FPlaceSnap = snap;
  }
  // A control's rectangle in page units.
  platform::TRect PageRect(const platform::TControl& control) const;
  // The items that lie wholly or partly off the page (layout panels, which print only their
  // children, are not among them).
  std::vector<platform::TControl*> OffPageControls() const;
  // Where the canvas shows a control: its page rectangle, or for one wholly off the page
  // that rectangle moved onto the page at the nearest edges, so that it stays in view and can
  // be picked and dragged back.
  platform::TRect ShownRect(const platform::TControl& control) const;
  // The topmost control under a point of the page (a grid panel for its cell panel); the
  // items off the page, shown at its edge, come first.
  platform::TControl* ControlAt(platform::TPoint pagePoint) const;

  const std::vector<platform::TControl*>& Selection() const { return FSelection; }
  void SetSelection(std::vector<platform::TControl*> selection);
  // Selects the controls of these names (unknown names are left out).
  void SelectByName(const std::vector<std::u16string>& names);
  // The selected controls without those inside another selected one.
  std::vector<platform::TControl*> TopSelection() const;

  // A change made of several steps (a drag): the text before the first, kept until
  // EndChange puts the whole change on the undo stack as `what` (nothing when the layout
  // text came out the same).
  void BeginChange();
  void EndChange(const QString& what);

  void MoveSelectionBy(int dx, int dy);
  // Adds a new component of a report class (an item or TPRLayoutPanel) to the selected
  // panel (or the selected item's panel, or the page's first panel) and selects it.
  void AddComponent(const std::string& className);
  void DeleteSelection();
  // Copies the selection and deletes it (one step to undo).
  void CutSelection();
  // Selects the first selected control and its siblings (the page's panels when nothing is
  // selected).
  void SelectAll();
  void CopySelection();
  void Paste();
  void BringForward();
  void SendBack();
  void AlignLefts();
  void AlignTops();
  // To the first selected control's right edge, bottom edge, horizontal centre; its size.
  void AlignRights();
  void AlignBottoms();
  void AlignCentres();
  void MakeSameSize();
  void DistributeHorizontally();
  // Sets a property of every selected control that has it; why a control refused the value,
  // or empty.
  QString ApplyProperty(const std::string& name, const platform::TPropValue& value);
  // Renames the one selected control; why the name was refused, or empty.
  QString RenameSelected(const std::u16string& name);

  // Everything that keeps the current layout from being saved; empty when it can be.
  QStringList Problems() const;
  // Placements to look at that do not keep it from being saved.
  QStringList Warnings() const;
  // Saves to FileName() / `fileName`. Nothing is written while Problems() has any; a file
  // that cannot be written leaves the edits as they are and says why.
  struct TSaveResult {
    bool Saved = false;
    QStringList Problems;  // what kept it from being saved
    QString WriteError;    // why the file could not be written
  };
  TSaveResult Save();
  TSaveResult SaveAs(const std::string& fileName);

 private:
  class TLayoutCommand;
  // A copied component: its class, stored properties and what is stored under it.
  struct TClip {
    std::string ClassName;
    std::vector<std::pair<std::string, platform::TPropValue>> Properties;
    std::vector<TClip> Children;
  };

  void LoadText(const std::string& text);  // replaces the tree, keeping the selection
  std::string TextToSave() const;
  void BindPage();
  void Changed();
  void Status(const QString& text);
  platform::TWinControl* TargetPanel() const;
  std::u16string UniqueName(const std::string& className) const;
  TClip ClipOf(const platform::TComponent& component) const;
  platform::TControl* Build(const TClip& clip, platform::TWinControl& parent, int dx, int dy);

  std::string FFileName;
  std::unique_ptr<platform::TComponent> FRoot;
  report::TPRPage* FPage = nullptr;
  std::vector<platform::TControl*> FSelection;  // not owned
  std::unique_ptr<QUndoStack> FUndo;
  std::optional<std::string> FBefore;  // the text when the change in progress began
  int FGridStep = 4;
  std::optional<platform::TPoint> FPlaceAt;
  bool FPlaceSnap = true;
  std::vector<TClip> FClipboard;
  // What already stuck out of the page when the file was opened: shown, but not held
  // against saving while it stays as it was (the slip's footer reaches one unit below).
  std::vector<TPlacementProblem> FOpenedWith;
  // Clock values the file as opened did not hold (a report's CreationDate), by component
  // and property: the loader fills them with the moment of loading, so that each run's
  // documents carry their own date. Saving leaves them out again rather than freezing the
  // moment the layout was saved into every document printed with it.
  std::vector<std::pair<std::string, std::string>> FUnstoredClockValues;
};

}  // namespace marquill::app
