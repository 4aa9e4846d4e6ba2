// Ours: the layout designer: a window that shows a layout file's report page as the design view
// paints it and lets the user change it with the mouse and the keyboard.
//
//   TDesignerWindow designer("U_RPT.layout");   // ELayoutError when the file cannot be read
//   designer.show();
//
// The window ties together the layout being edited (TLayoutDocument: the tree, selection,
// edits, undo and saving, no widgets), the canvas that shows and drags it, the property
// panel and the preview.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LayoutDocument.h"
#include "PropertyEditor.h"
#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"

class QLabel;
class QListWidget;
class QMenu;
class QPainter;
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

class TDesignerWindow : public QMainWindow {
 public:
  // Opens `fileName` (raises ELayoutError when it cannot be loaded or holds no report page).
  // When the file does not exist and `builtInText` is given, the designer starts from that
  // layout (the one the program uses without the file) and saving creates the file.
  explicit TDesignerWindow(std::string fileName, QWidget* parent = nullptr,
                           std::string_view builtInText = {});
  ~TDesignerWindow() override;

  // The layout being edited: its tree, selection, edits, undo stack and saving.
  TLayoutDocument& Document() const { return *FDoc; }
  platform::TComponent& Root() const { return FDoc->Root(); }
  report::TPRPage& Page() const { return FDoc->Page(); }
  const std::string& FileName() const { return FDoc->FileName(); }
  QUndoStack& UndoStack() const { return FDoc->UndoStack(); }
  QWidget* Canvas() const;
  TPropertyEditor* PropertyPanel() const { return FPropertyPanel; }
  QListWidget* ProblemList() const { return FProblemList; }

  // The zoom in percent, 50 to 400.
  int Zoom() const;
  void SetZoom(int percent);
  bool Snap() const;
  void SetSnap(bool on);
  // The snap grid, in layout units.
  int GridStep() const { return FDoc->GridStep(); }

  // The canvas pixel of a point given in page units.
  QPoint ToCanvas(platform::TPoint pagePoint) const;
  platform::TPoint ToPage(QPoint canvasPoint) const;
  // A control's rectangle in page units.
  platform::TRect PageRect(const platform::TControl& control) const {
    return FDoc->PageRect(control);
  }

  const std::vector<platform::TControl*>& Selection() const { return FDoc->Selection(); }
  // Selects the controls of these names (unknown names are left out).
  void SelectByName(const std::vector<std::u16string>& names) { FDoc->SelectByName(names); }

  // The document's edits (TLayoutDocument), as the menus give them.
  void AddComponent(const std::string& className) { FDoc->AddComponent(className); }
  void DeleteSelection() { FDoc->DeleteSelection(); }
  void CopySelection() { FDoc->CopySelection(); }
  void Paste() { FDoc->Paste(); }
  void BringForward() { FDoc->BringForward(); }
  void SendBack() { FDoc->SendBack(); }
  void AlignLefts() { FDoc->AlignLefts(); }
  void AlignTops() { FDoc->AlignTops(); }
  void DistributeHorizontally() { FDoc->DistributeHorizontally(); }
  void CutSelection() { FDoc->CutSelection(); }
  void SelectAll() { FDoc->SelectAll(); }
  void AlignRights() { FDoc->AlignRights(); }
  void AlignBottoms() { FDoc->AlignBottoms(); }
  void AlignCentres() { FDoc->AlignCentres(); }
  void MakeSameSize() { FDoc->MakeSameSize(); }

  // Everything that keeps the current layout from being saved; empty when it can be.
  QStringList Problems() const { return FDoc->Problems(); }
  // Placements to look at that do not keep it from being saved.
  QStringList Warnings() const { return FDoc->Warnings(); }
  // Saves to FileName() / `fileName`; false (the problems listed, nothing written, the
  // edits kept) for a layout that cannot be saved or a file that cannot be written.
  bool Save();
  bool SaveAs(const std::string& fileName);
  bool IsModified() const { return FDoc->IsModified(); }

  // A scanned image of the pre-printed form the layout's data is printed onto, shown under
  // the items over the whole page so that they can be placed in the form's boxes. It is
  // the designer's alone: not in the layout file, never printed; it is remembered per
  // layout file in the settings (designer/formImage/...). An empty name takes it away;
  // false (said in the status bar) for a file that is not an image.
  bool SetFormImage(const QString& imageFile);
  const QImage& FormImage() const { return FFormImage; }
  const QString& FormImageFile() const { return FFormImageFile; }

  // The preview beside the design: the layout with sample texts in its labels.
  QWidget* Preview() const;
  void SetPreviewVisible(bool visible);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Changed();  // the tree changed: repaint, properties, problems, preview
  void SelectionChanged();
  void UpdateProblems();
  void UpdateTitle();
  void ShowStatus(const QString& text);
  // The form image (DesignerFormImage.cpp): its menu entries, painting it over the page
  // (in page units), and the settings that keep it per layout file.
  void AddFormImageActions(QMenu& view);
  void PaintFormImage(QPainter& painter) const;
  void RestoreFormImage();
  void RememberFormImage() const;

  std::unique_ptr<TLayoutDocument> FDoc;
  QScrollArea* FScroll = nullptr;
  TDesignCanvas* FCanvas = nullptr;
  TPropertyEditor* FPropertyPanel = nullptr;
  QListWidget* FProblemList = nullptr;
  TPreviewView* FPreview = nullptr;
  QImage FFormImage;
  QString FFormImageFile;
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
