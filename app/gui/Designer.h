// Ours: the layout designer: a window that shows a layout file's report page as the design view
// paints it and lets the user change it with the mouse and the keyboard.
//
//   TDesignerWindow designer("U_RPT.layout");   // ELayoutError when the file cannot be read
//   designer.show();
//
// Every change goes through the undo stack as the layout text before and after it, so undo
// and redo rebuild the tree from a text the loader reads, and a change the loader would not
// take back is seen at once. Saving writes through the layout saver (atomically) and only a
// layout that loads back and has no item off its page.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QUndoStack;
class QWidget;
class QAction;

namespace marquill::report {
class TPRPage;
}

namespace marquill::app {

class TDesignCanvas;
class TPreviewView;

// A control of a layout's page that does not lie wholly on the page (it would print cut off
// or not at all).
struct TPlacementProblem {
  std::u16string Name;
  platform::TRect PageRect;
  std::string Text;
};
std::vector<TPlacementProblem> LayoutPlacementProblems(platform::TComponent& root);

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

class TDesignerWindow : public QMainWindow {
 public:
  // Opens `fileName` (raises ELayoutError when it cannot be loaded or holds no report page).
  // When the file does not exist and `builtInText` is given, the designer starts from that
  // layout (the one the program uses without the file) and saving creates the file.
  explicit TDesignerWindow(std::string fileName, QWidget* parent = nullptr,
                           std::string_view builtInText = {});
  ~TDesignerWindow() override;

  platform::TComponent& Root() const { return *FRoot; }
  report::TPRPage& Page() const { return *FPage; }
  const std::string& FileName() const { return FFileName; }
  QUndoStack& UndoStack() const { return *FUndo; }
  QWidget* Canvas() const;
  QWidget* PropertyPanel() const { return FPropertyPanel; }
  QListWidget* ProblemList() const { return FProblemList; }

  // The zoom in percent, 50 to 400.
  int Zoom() const { return FZoom; }
  void SetZoom(int percent);
  bool Snap() const { return FSnap; }
  void SetSnap(bool on);
  // The snap grid, in layout units.
  int GridStep() const { return FGridStep; }

  // The canvas pixel of a point given in page units.
  QPoint ToCanvas(platform::TPoint pagePoint) const;
  platform::TPoint ToPage(QPoint canvasPoint) const;
  // A control's rectangle in page units.
  platform::TRect PageRect(const platform::TControl& control) const;

  const std::vector<platform::TControl*>& Selection() const { return FSelection; }
  // Selects the controls of these names (unknown names are left out).
  void SelectByName(const std::vector<std::u16string>& names);

  // Adds a new component of a report class (an item or TPRLayoutPanel) to the selected
  // panel (or the selected item's panel, or the page's first panel) and selects it.
  void AddComponent(const std::string& className);
  void DeleteSelection();
  void CopySelection();
  void Paste();
  void BringForward();
  void SendBack();
  void AlignLefts();
  void AlignTops();
  void DistributeHorizontally();

  // Everything that keeps the current layout from being saved; empty when it can be.
  QStringList Problems() const;
  // Placements to look at that do not keep it from being saved.
  QStringList Warnings() const;
  // Saves to FileName() / `fileName`; false (the problems listed, nothing written, the
  // edits kept) for a layout that cannot be saved or a file that cannot be written.
  bool Save();
  bool SaveAs(const std::string& fileName);
  bool IsModified() const;

  // The preview beside the design: the layout with sample texts in its labels.
  QWidget* Preview() const;
  void SetPreviewVisible(bool visible);

  // Used by the canvas.
  void CanvasPress(QPoint at, Qt::KeyboardModifiers modifiers);
  void CanvasMove(QPoint at);
  void CanvasRelease(QPoint at);
  void CanvasKey(int key, Qt::KeyboardModifiers modifiers, bool* handled);
  void PaintCanvas(QWidget& canvas);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class TLayoutCommand;
  struct TClip;
  enum class TDrag { None, Move, Resize, Band };

  void LoadText(const std::string& text);
  std::string TextToSave() const;  // replaces the tree, keeping the selection
  void BindPage();
  void BeginChange();
  void EndChange(const QString& what);
  void Changed();  // the tree changed: repaint, properties, problems, preview
  void SetSelection(std::vector<platform::TControl*> selection);
  void RebuildProperties();
  void ApplyProperty(const std::string& name, const platform::TPropValue& value);
  void UpdateProblems();
  void UpdateTitle();
  platform::TControl* ControlAt(platform::TPoint pagePoint) const;
  int HandleAt(QPoint canvasPoint) const;
  QRect CanvasRect(const platform::TControl& control) const;
  void MoveSelectionBy(int dx, int dy);
  platform::TWinControl* TargetPanel() const;
  std::u16string UniqueName(const std::string& className) const;
  TClip ClipOf(const platform::TComponent& component) const;
  platform::TControl* Build(const TClip& clip, platform::TWinControl& parent, int dx, int dy);
  std::vector<platform::TControl*> TopSelection() const;
  void ShowStatus(const QString& text);

  std::string FFileName;
  std::unique_ptr<platform::TComponent> FRoot;
  report::TPRPage* FPage = nullptr;
  std::vector<platform::TControl*> FSelection;  // not owned
  std::unique_ptr<QUndoStack> FUndo;
  std::optional<std::string> FBefore;  // the text when the change in progress began
  bool FRestoring = false;
  int FZoom = 100;
  bool FSnap = true;
  int FGridStep = 4;

  TDrag FDrag = TDrag::None;
  QPoint FPressAt;
  platform::TPoint FPressPage;
  int FHandle = -1;
  std::vector<platform::TRect> FStartBounds;  // of the selection, parent coordinates
  platform::TControl* FPressedPanel = nullptr;
  QRect FBand;

  std::vector<TClip> FClipboard;
  // What already stuck out of the page when the file was opened: shown, but not held
  // against saving while it stays as it was (the slip's footer reaches one unit below).
  std::vector<TPlacementProblem> FOpenedWith;
  // Clock values the file as opened did not hold (a report's CreationDate), by component
  // and property: the loader fills them with the moment of loading, so that each run's
  // documents carry their own date. Saving leaves them out again rather than freezing the
  // moment the layout was saved into every document printed with it.
  std::vector<std::pair<std::string, std::string>> FUnstoredClockValues;

  QScrollArea* FScroll = nullptr;
  TDesignCanvas* FCanvas = nullptr;
  QWidget* FPropertyPanel = nullptr;
  QWidget* FPropertyBody = nullptr;
  QLabel* FPropertyError = nullptr;
  QListWidget* FProblemList = nullptr;
  TPreviewView* FPreview = nullptr;
};

struct TCommandLine;
// The layout file `marquill design` opens: the file named on the command line, else the
// layout --layout names (slip or invoice) beside the program. Raises ECommandLineError.
std::string DesignerLayoutFile(const TCommandLine& commandLine);
// The layout the program uses when `fileName` is missing: the built-in slip or invoice
// layout for the files of those names, else nothing.
std::string_view BuiltInLayoutTextFor(const std::string& fileName);
// Opens the designer on `fileName` and runs until it closes; needs a QApplication.
int RunDesigner(const std::string& fileName);

}  // namespace marquill::app
