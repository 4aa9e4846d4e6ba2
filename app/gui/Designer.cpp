// Ours: the layout designer window: its menus and docks around the canvas and the property panel,
// the preview, saving and closing, and the command that opens it.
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
#include <QTemporaryDir>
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

#include "BillExport.h"
#include "CommandLine.h"
#include "InvoiceExport.h"
#include "ListReport.h"
#include "U_RPT.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/QtSurface.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

#include "DesignCanvas.h"
#include "DesignerInternal.h"
#include "PropertyEditor.h"

namespace marquill::app {

using namespace designer_detail;

// The layouts built into the program (U_RPT_layout.cpp and Invoice_layout.cpp).
std::string_view BuiltInSlipLayoutText();
std::string_view BuiltInInvoiceLayoutText();
std::string_view BuiltInBillLayoutText();

namespace {

// Sample texts for the preview, by the names of the slip layout's labels.
std::u16string SampleText(std::u16string_view name) {
  // Built once, at the first call. std::less<> allows the lookup by string_view without making a
  // string for it.
  static const std::map<std::u16string, std::u16string, std::less<>> samples = {
      {u"PRL_No", u"No. 000123"},
      {u"PRL_Comp_Nm", u"株式会社 見本商事 御中"},
      {u"PRL_Comp_Add", u"東京都千代田区丸の内1-1-1"},
      {u"PRL_Date", u"2026/12/23"},
      {u"PRL_Page", u"1 / 1"},
      {u"PRL_ItemNo", u"1001"},
      {u"PRL_ItemName", u"見本の商品"},
      {u"PRL_ItemPrice", u"1,200"},
      {u"PRL_ItemCount", u"3"},
      {u"PRL_Price", u"3,600"},
  };
  auto it = samples.find(name);
  // An empty text means there is no sample, and the label keeps its own caption in the preview.
  return it == samples.end() ? std::u16string() : it->second;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The canvas and the preview.

class TPreviewView : public QWidget {
 public:
  TPreviewView() {
    setObjectName(QStringLiteral("Preview"));
    setMinimumSize(300, 424);
  }
  // Takes the picture over and repaints; a null image leaves the bare grey ground.
  void SetImage(QImage image) {
    FImage = std::move(image);
    update();
  }
  const QImage& Image() const { return FImage; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (FImage.isNull()) return;
    // The largest size that fits without distortion, centred across and set at the top. An image
    // of 600 by 800 in a view of 500 by 400 is drawn 300 by 400, starting at x 100.
    const QSize s = FImage.size().scaled(size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, 0), s), FImage);
  }

 private:
  QImage FImage;
};

// ---------------------------------------------------------------------------------------
// The window.

TDesignerWindow::TDesignerWindow(std::string fileName, QWidget* parent,
                                 std::string_view builtInText)
    : QMainWindow(parent),
      FDoc(std::make_unique<TLayoutDocument>(std::move(fileName), builtInText)) {
  // The hooks are set before the widgets exist. Changed and SelectionChanged use the canvas and
  // the property panel unchecked, so the document must not be altered until these are built.
  FDoc->OnChanged = [this] { Changed(); };
  FDoc->OnSelectionChanged = [this] { SelectionChanged(); };
  FDoc->OnRepaint = [this] {
    if (FCanvas != nullptr) FCanvas->update();
  };
  FDoc->OnStatus = [this](const QString& text) { ShowStatus(text); };

  setObjectName(QStringLiteral("Designer"));
  // RunDesigner keeps the window on the stack, so closing must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(1200, 860);

  // The canvas and the property panel work on the same document by reference. Neither calls the
  // other: a change made in one reaches the other through the document's hooks.
  FCanvas = new TDesignCanvas(*FDoc);
  FScroll = new QScrollArea;
  FScroll->setObjectName(QStringLiteral("DesignScroll"));
  FScroll->setWidget(FCanvas);
  FScroll->setBackgroundRole(QPalette::Dark);
  FPreview = new TPreviewView;
  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  // The canvas and the preview share the width 3 to 2.
  row->addWidget(FScroll, 3);
  row->addWidget(FPreview, 2);
  setCentralWidget(central);

  // The property panel and the list of problems, docked on the right.
  FPropertyPanel = new TPropertyEditor(*FDoc);
  auto* propertyDock = new QDockWidget(Tr("Properties"), this);
  propertyDock->setObjectName(QStringLiteral("PropertyDock"));
  auto* propertyScroll = new QScrollArea;
  propertyScroll->setWidgetResizable(true);
  propertyScroll->setWidget(FPropertyPanel);
  propertyDock->setWidget(propertyScroll);
  addDockWidget(Qt::RightDockWidgetArea, propertyDock);
  FProblemList = new QListWidget;
  FProblemList->setObjectName(QStringLiteral("Problems"));
  FProblemList->setMaximumHeight(120);
  auto* problemDock = new QDockWidget(Tr("Problems"), this);
  problemDock->setObjectName(QStringLiteral("ProblemDock"));
  problemDock->setWidget(FProblemList);
  addDockWidget(Qt::BottomDockWidgetArea, problemDock);
  propertyDock->setMinimumWidth(300);
  resizeDocks({propertyDock}, {320}, Qt::Horizontal);
  resizeDocks({problemDock}, {110}, Qt::Vertical);

  // Menus and the palette.
  auto add = [this](QMenu* menu, const QString& name, const QString& text, QKeySequence key,
                    auto handler) {
    // Makes a menu entry with an object name to find it by. An empty key sequence, as passed for
    // the align commands, leaves it without a shortcut.
    auto* action = menu->addAction(text);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  QMenu* file = menuBar()->addMenu(Tr("&File"));
  add(file, QStringLiteral("SaveAction"), Tr("&Save"), QKeySequence::Save, [this] { Save(); });
  add(file, QStringLiteral("SaveAsAction"), Tr("Save &As..."), QKeySequence::SaveAs, [this] {
    const QString name = QFileDialog::getSaveFileName(
        this, Tr("Save As"), QString::fromStdString(FileName()), Tr("Layouts (*.layout)"));
    // An empty name means that the dialog was cancelled.
    if (!name.isEmpty()) SaveAs(name.toStdString());
  });
  file->addSeparator();
  // Goes through closeEvent, and so through the question about unsaved changes.
  add(file, QStringLiteral("CloseAction"), Tr("C&lose"), QKeySequence::Close, [this] { close(); });

  QMenu* edit = menuBar()->addMenu(Tr("&Edit"));
  // These actions come from the undo stack itself, which enables and disables them as steps become
  // available.
  QAction* undo = UndoStack().createUndoAction(this, Tr("Undo"));
  undo->setObjectName(QStringLiteral("UndoAction"));
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = UndoStack().createRedoAction(this, Tr("Redo"));
  redo->setObjectName(QStringLiteral("RedoAction"));
  QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
  // Ctrl+Y is added where the platform's own redo keys lack it, so that it works everywhere beside
  // the usual ones.
  if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) {
    redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
  }
  redo->setShortcuts(redoKeys);
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, QStringLiteral("CutAction"), Tr("Cu&t"), QKeySequence::Cut, [this] { CutSelection(); });
  add(edit, QStringLiteral("CopyAction"), Tr("&Copy"), QKeySequence::Copy,
      [this] { CopySelection(); });
  add(edit, QStringLiteral("PasteAction"), Tr("&Paste"), QKeySequence::Paste, [this] { Paste(); });
  add(edit, QStringLiteral("DeleteAction"), Tr("&Delete"), QKeySequence::Delete,
      [this] { DeleteSelection(); });
  add(edit, QStringLiteral("SelectAllAction"), Tr("Select &all"), QKeySequence::SelectAll,
      [this] { SelectAll(); });
  edit->addSeparator();
  add(edit, QStringLiteral("ForwardAction"), Tr("Bring to front"),
      QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { BringForward(); });
  add(edit, QStringLiteral("BackAction"), Tr("Send to back"),
      QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [this] { SendBack(); });
  add(edit, QStringLiteral("AlignLeftAction"), Tr("Align lefts"), {}, [this] { AlignLefts(); });
  add(edit, QStringLiteral("AlignTopAction"), Tr("Align tops"), {}, [this] { AlignTops(); });
  add(edit, QStringLiteral("AlignRightAction"), Tr("Align rights"), {}, [this] { AlignRights(); });
  add(edit, QStringLiteral("AlignBottomAction"), Tr("Align bottoms"), {},
      [this] { AlignBottoms(); });
  add(edit, QStringLiteral("AlignCentreAction"), Tr("Align centres"), {},
      [this] { AlignCentres(); });
  add(edit, QStringLiteral("SameSizeAction"), Tr("Same size"), {}, [this] { MakeSameSize(); });
  add(edit, QStringLiteral("DistributeAction"), Tr("Distribute horizontally"), {},
      [this] { DistributeHorizontally(); });

  QMenu* insert = menuBar()->addMenu(Tr("&Insert"));
  QToolBar* palette = addToolBar(Tr("Palette"));
  palette->setObjectName(QStringLiteral("Palette"));
  // The class name, which goes to AddComponent and into the action's object name (Add_TPRLabel),
  // and the text shown in the menu.
  const std::pair<const char*, const char*> classes[] = {
      {"TPRLayoutPanel", "Panel"},      {"TPRLabel", "Label"},
      {"TPRRect", "Rectangle"},         {"TPRLine", "Line"},
      {"TPRImage", "Picture"},          {"TPRWrapLabel", "Wrapping label"},
      {"TPRPageNumber", "Page number"}, {"TPRSummary", "Summary"},
  };
  for (const auto& [cls, text] : classes) {
    // A named copy, since a structured binding could not be captured by a lambda before C++20. The
    // handler keeps its own string, as it runs long after the loop.
    const std::string className = cls;
    QAction* a = add(insert, QStringLiteral("Add_") + QString::fromLatin1(cls), Tr(text), {},
                     [this, className] { AddComponent(className); });
    // The same action object stands in the menu and on the palette, so both stay alike.
    palette->addAction(a);
  }

  QMenu* view = menuBar()->addMenu(Tr("&View"));
  auto* zoom = new QSpinBox;
  zoom->setObjectName(QStringLiteral("ZoomBox"));
  // The same limits as in TDesignCanvas::SetZoom; a wider range here would offer values the canvas
  // clamps.
  zoom->setRange(50, 400);
  zoom->setSingleStep(25);
  zoom->setSuffix(QStringLiteral(" %"));
  // Set before the signal is connected, so filling the box does not call SetZoom.
  zoom->setValue(Zoom());
  connect(zoom, &QSpinBox::valueChanged, this, [this](int v) { SetZoom(v); });
  QToolBar* viewBar = addToolBar(Tr("View"));
  viewBar->setObjectName(QStringLiteral("ViewBar"));
  viewBar->addWidget(new QLabel(Tr("Zoom ")));
  viewBar->addWidget(zoom);
  QAction* snap = view->addAction(Tr("Snap to grid"));
  snap->setObjectName(QStringLiteral("SnapAction"));
  snap->setCheckable(true);
  snap->setChecked(Snap());
  connect(snap, &QAction::toggled, this, [this](bool on) { SetSnap(on); });
  viewBar->addAction(snap);
  QAction* preview = view->addAction(Tr("Preview"));
  preview->setObjectName(QStringLiteral("PreviewAction"));
  preview->setCheckable(true);
  preview->setChecked(true);
  connect(preview, &QAction::toggled, this, [this](bool on) { SetPreviewVisible(on); });
  viewBar->addAction(preview);
  AddFormImageActions(*view);

  // The star in the title follows the undo stack: undoing back to the saved state takes it away
  // again.
  connect(&UndoStack(), &QUndoStack::cleanChanged, this, [this](bool) { UpdateTitle(); });
  // The canvas calls this while painting, with the painter already scaled to page units.
  FCanvas->SetFormLayer([this](QPainter& painter) { PaintFormImage(painter); });
  RestoreFormImage();
  // The hooks were set after the document was constructed, so nothing has filled the panel, the
  // problem list and the preview yet; this first call does.
  Changed();
  UpdateTitle();
  FCanvas->setFocus();
}

TDesignerWindow::~TDesignerWindow() {
  // The document outlives the widgets it would tell of its changes.
  FDoc->OnChanged = nullptr;
  FDoc->OnSelectionChanged = nullptr;
  FDoc->OnRepaint = nullptr;
  FDoc->OnStatus = nullptr;
  // Nor may an editor's leaving focus apply its text to the document going away.
  delete FPropertyPanel;
  FPropertyPanel = nullptr;
}

QWidget* TDesignerWindow::Canvas() const {
  return FCanvas;
}
QWidget* TDesignerWindow::Preview() const {
  return FPreview;
}

int TDesignerWindow::Zoom() const {
  return FCanvas->Zoom();
}

void TDesignerWindow::SetZoom(int percent) {
  FCanvas->SetZoom(percent);
  // Keeps the box and the canvas in step whichever was changed. Asked for 500, the canvas stops at
  // 400 and the box is set to 400. Its signal calls SetZoom once more, which finds the values
  // equal and ends there.
  if (auto* box = findChild<QSpinBox*>(QStringLiteral("ZoomBox")); box && box->value() != Zoom()) {
    box->setValue(Zoom());
  }
}

bool TDesignerWindow::Snap() const {
  return FCanvas->Snap();
}

void TDesignerWindow::SetSnap(bool on) {
  FCanvas->SetSnap(on);
}

QPoint TDesignerWindow::ToCanvas(TPoint pagePoint) const {
  return FCanvas->ToCanvas(pagePoint);
}

TPoint TDesignerWindow::ToPage(QPoint canvasPoint) const {
  return FCanvas->ToPage(canvasPoint);
}

// A new selection alters no layout data, so the problems and the preview are left alone.
void TDesignerWindow::SelectionChanged() {
  FPropertyPanel->Rebuild();
  FCanvas->update();
}

// Brings everything that shows the document up to date after any change. It does not alter the
// document itself, which would call it again.
void TDesignerWindow::Changed() {
  SetZoom(Zoom());  // the page may have another size
  FCanvas->update();
  FPropertyPanel->Rebuild();
  UpdateProblems();
  // isHidden rather than isVisible: in the constructor's call the window is not shown yet, and
  // isVisible would be false for the preview too.
  if (FPreview != nullptr && !FPreview->isHidden()) {
    // The preview: a copy of the layout with sample texts in the labels the slip fills.
    try {
      // The copy is made by saving to text and parsing that again. The sample captions go into the
      // copy, so neither the document nor its undo steps see them.
      std::unique_ptr<TComponent> copy =
          platform::ParseLayout(platform::SaveLayoutToString(Root(), FileName()), FileName());
      if (report::TPRPage* page = FindPage(*copy)) {
        std::vector<TControl*> all;
        CollectControls(*page, all);
        for (TControl* c : all) {
          if (dynamic_cast<report::TPRLabel*>(c) == nullptr) continue;
          std::u16string sample = SampleText(c->Name());
          if (!sample.empty()) c->SetCaption(sample);
        }
        FPreview->SetImage(RenderControl(*page));
      }
    } catch (const std::exception&) {
      // A layout that cannot be written, parsed or drawn in the middle of an edit empties the
      // preview instead of stopping the work.
      FPreview->SetImage({});
    }
  }
}

// Problems block saving and are listed first; warnings are notes and do not.
void TDesignerWindow::UpdateProblems() {
  FProblemList->clear();
  for (const QString& p : Problems()) FProblemList->addItem(Tr("Cannot save: ") + p);
  for (const QString& p : Warnings()) FProblemList->addItem(Tr("Note: ") + p);
}

void TDesignerWindow::UpdateTitle() {
  setWindowTitle(Tr("Layout designer - %1%2")
                     .arg(QString::fromStdString(FileName()))
                     .arg(IsModified() ? QStringLiteral(" *") : QString()));
}

void TDesignerWindow::ShowStatus(const QString& text) {
  // The message disappears after ten seconds.
  statusBar()->showMessage(text, 10000);
}

// --- saving and closing ----------------------------------------------------------------

bool TDesignerWindow::Save() {
  return SaveAs(FileName());
}

// Returns true only when the file was written; closeEvent relies on this to keep the window open
// otherwise. The steps after the two failure checks thus belong to a finished save.
bool TDesignerWindow::SaveAs(const std::string& fileName) {
  const TLayoutDocument::TSaveResult result = FDoc->SaveAs(fileName);
  if (!result.Problems.isEmpty()) {
    // The list is refreshed so that it shows what the status line counts.
    UpdateProblems();
    ShowStatus(
        Tr("Cannot save: the layout has %n problem(s)", static_cast<int>(result.Problems.size())));
    return false;
  }
  if (!result.Saved) {
    // The write error stands alone in the list until the next change fills it with problems and
    // notes again.
    FProblemList->clear();
    FProblemList->addItem(result.WriteError);
    ShowStatus(Tr("The layout could not be saved"));
    return false;
  }
  RememberFormImage();  // the copy is designed on the same form
  // Needed besides the cleanChanged signal: saving an unmodified layout under another name changes
  // the title but not the clean state.
  UpdateTitle();
  ShowStatus(Tr("Saved: %1").arg(QString::fromStdString(fileName)));
  return true;
}

void TDesignerWindow::SetPreviewVisible(bool visible) {
  // Comes before Changed, which skips a hidden preview. Edits made while it was hidden are not
  // drawn, so showing it again has to draw it anew.
  FPreview->setVisible(visible);
  if (visible) Changed();
}

void TDesignerWindow::closeEvent(QCloseEvent* event) {
  if (!IsModified()) {
    event->accept();
    return;
  }
  QMessageBox box(QMessageBox::Question, Tr("Layout designer"), Tr("Save the changes?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("UnsavedQuestion"));
  // Blocks until answered. Escape counts as Cancel and keeps the window open.
  const int answer = box.exec();
  if (answer == QMessageBox::Save) {
    if (Save()) {
      event->accept();
    } else {
      event->ignore();  // the problems are listed; the edits stay
    }
  } else if (answer == QMessageBox::Discard) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Chooses the file to design: a path given as an argument, or one of the known layouts by its
// --layout name. Both together are refused, since one would silently win; with neither, the slip
// layout is opened.
std::string DesignerLayoutFile(const TCommandLine& commandLine) {
  const std::optional<std::string> layout = commandLine.Value("layout");
  if (!commandLine.arguments.empty()) {
    if (layout) throw ECommandLineError("give either a layout file or --layout, not both");
    return commandLine.arguments.front();
  }
  if (!layout || *layout == "slip") return TF_RPT::DefaultLayoutFile();
  if (*layout == "invoice") return TF_Invoice::DefaultLayoutFile();
  if (*layout == "bill") return TF_Bill::DefaultLayoutFile();
  // Ledger and sales are both list reports, told apart by their file names.
  if (*layout == "ledger") return TF_List::DefaultLayoutFile("Ledger.layout");
  if (*layout == "sales") return TF_List::DefaultLayoutFile("Sales.layout");
  throw ECommandLineError("--layout takes slip, invoice, bill, ledger or sales, not '" + *layout +
                          "'");
}

std::string_view BuiltInLayoutTextFor(const std::string& fileName) {
  // Only the file name counts, not its folder: a copy of Invoice.layout in another place still
  // gets the invoice's built-in text, whereas a renamed copy gets none.
  const std::string name = std::filesystem::path(fileName).filename().string();
  if (name == "U_RPT.layout") return BuiltInSlipLayoutText();
  if (name == "Invoice.layout") return BuiltInInvoiceLayoutText();
  if (name == "Bill.layout") return BuiltInBillLayoutText();
  // The list layouts are looked up by name in their own place; an empty text there means the name
  // is not one of them.
  if (auto list = BuiltInListLayoutText(name); !list.empty()) return list;
  return {};
}

// Needs a QApplication. Returns when the event loop ends, by default once the last window has
// closed; the window lives on the stack until then.
int RunDesigner(const std::string& fileName) {
  TDesignerWindow window(fileName, nullptr, BuiltInLayoutTextFor(fileName));
  window.show();
  return QApplication::exec();
}

}  // namespace marquill::app
