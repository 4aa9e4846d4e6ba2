// The layout designer window: the canvas over the design view, selection, moving and
// resizing, the property panel, the palette, undo, saving and the preview.
#include "features/Designer.h"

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

#include "U_RPT.h"
#include "features/CommandLine.h"
#include "features/InvoiceExport.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/QtSurface.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

// The layouts built into the program (U_RPT_layout.cpp and Invoice_layout.cpp).
std::string_view BuiltInSlipLayoutText();
std::string_view BuiltInInvoiceLayoutText();

using platform::TComponent;
using platform::TControl;
using platform::TPoint;
using platform::TPropInfo;
using platform::TPropKind;
using platform::TPropValue;
using platform::TRect;
using platform::TWinControl;

namespace {

// The window's texts: English in the source, Japanese from the translation file.
QString Tr(const char* text, int n = -1) {
  // A count of 0 or more fills %n and picks the plural form; the default of -1 leaves both alone.
  return QCoreApplication::translate("Designer", text, nullptr, n);
}

// The length is passed along, so the view need not end in a null character.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string U(const QString& text) {
  return text.toStdU16String();
}

// Room for the rulers above and left of the page, and a little white beyond it.
constexpr int kRuler = 20;
// The page's origin on the canvas is kRuler + kGap in both directions. SetZoom, ToCanvas, ToPage
// and PaintCanvas each add it, so they have to agree on it.
constexpr int kGap = 8;
// Both the side of a drawn handle and, in HandleAt, the distance from its centre that still counts
// as a hit, in canvas pixels.
constexpr int kHandle = 6;

bool IsPanel(const TControl& c) {
  return dynamic_cast<const report::TPRPanel*>(&c) != nullptr;
}

// A grid panel's cell panel stands for the grid panel: that is what the user placed.
TControl* Selectable(TControl* c) {
  // Without this, a click inside a grid panel would select the cell panel and not the grid panel
  // around it.
  if (auto* child = dynamic_cast<report::TPRChildPanel*>(c)) return child->Parent();
  return c;
}

// Left and top belong to the rectangle, right and bottom do not, so a point on the border between
// two touching controls falls in just one of them.
bool Contains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Rounds to the nearest multiple of `step`, halves away from zero: with a step of 4, 13 becomes 12
// and -6 becomes -8. The step must not be 0.
int SnapTo(int value, int step) {
  return static_cast<int>(std::lround(static_cast<double>(value) / step)) * step;
}

// Appends a control before its children, at every depth. DeleteSelection walks the result
// backwards to meet children before their parents, so this order matters.
void CollectControls(TControl& c, std::vector<TControl*>& out) {
  out.push_back(&c);
  if (auto* w = dynamic_cast<TWinControl*>(&c)) {
    for (int i = 0; i < w->ControlCount(); ++i) CollectControls(w->Controls(i), out);
  }
}

// Looks only at the components the root owns directly and returns the first page among them, or
// null when there is none.
report::TPRPage* FindPage(TComponent& root) {
  for (int i = 0; i < root.ComponentCount(); ++i) {
    if (auto* page = dynamic_cast<report::TPRPage*>(&root.Components(i))) return page;
  }
  return nullptr;
}

// Sample texts for the preview, by the names of the slip layout's labels.
std::u16string SampleText(std::u16string_view name) {
  // The transparent comparison std::less<> lets find take the string view without building a
  // string first.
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
  // An empty result means there is no sample for this name; Changed then leaves the label's own
  // caption in place.
  return it == samples.end() ? std::u16string() : it->second;
}

using Json = nlohmann::ordered_json;

// A file that cannot be opened gives an empty string and no error. UnstoredClockValues then fails
// to parse it and reports no values.
std::string ReadText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls `visit` for each component object of a layout document.
void ForEachComponent(Json& component, const std::function<void(Json&)>& visit) {
  visit(component);
  if (auto it = component.find("children"); it != component.end() && it->is_array()) {
    for (Json& child : *it) ForEachComponent(child, visit);
  }
}

// The date and time properties without a default that the layout text leaves out.
std::vector<std::pair<std::string, std::string>> UnstoredClockValues(const std::string& text) {
  // Collects pairs of component name and property name. TextToSave uses them to take the same
  // properties out of the saver's text again, so that saving does not add values the opened layout
  // never had.
  std::vector<std::pair<std::string, std::string>> result;
  // Parsing with exceptions turned off yields a discarded value for bad text, which ends in an
  // empty result.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.contains("root")) return result;
  ForEachComponent(doc["root"], [&](Json& c) {
    if (!c.contains("class") || !c.contains("name") || !c["class"].is_string()) return;
    // A throwaway instance without an owner, made only to ask the class which properties it
    // publishes. Objects of a class that cannot be created are passed over.
    std::unique_ptr<TComponent> probe =
        platform::CreateComponentByClassName(c["class"].get<std::string>());
    if (probe == nullptr) return;
    const Json properties = c.value("properties", Json::object());
    const platform::TPropertyList list = platform::PublishedProperties(*probe);
    for (const TPropInfo& info : list.Items()) {
      if (info.Kind == TPropKind::DateTime && !info.DefaultValue &&
          !properties.contains(info.Name)) {
        result.emplace_back(c["name"].get<std::string>(), info.Name);
      }
    }
  });
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Property ranges and texts.

std::optional<TPropRange> PropertyRange(const TPropInfo& info) {
  // The ranges the loader holds a layout to, so that what is typed here loads again.
  if (info.Kind == TPropKind::Integer) {
    // The limits are widened to double so that all numeric kinds can share one range type and one
    // check.
    return TPropRange{static_cast<double>(info.MinValue), static_cast<double>(info.MaxValue)};
  }
  if (info.Kind == TPropKind::Float || info.Kind == TPropKind::DateTime) {
    return TPropRange{info.MinFloat, info.MaxFloat};
  }
  // The remaining kinds have no numeric range, and ParsePropertyText checks them in their own way.
  return std::nullopt;
}

// Turns typed text into a property value. Just one of Value and Error is filled in, so callers
// test Value to learn whether the text was accepted. Nothing is applied here; the panel calls this
// on each keystroke and again when editing ends.
TPropParse ParsePropertyText(const TPropInfo& info, const QString& text) {
  TPropParse result;
  const QString t = text.trimmed();
  auto outOfRange = [&](double value) {
    std::optional<TPropRange> range = PropertyRange(info);
    // Both limits are allowed values: with a range of 0 to 100, 100 passes and 101 is refused.
    if (range && (value < range->Min || value > range->Max)) {
      result.Error = Tr("%1: enter a value from %2 to %3")
                         .arg(QString::fromStdString(info.Name))
                         .arg(range->Min)
                         .arg(range->Max);
      return true;
    }
    return false;
  };
  switch (info.Kind) {
    case TPropKind::Integer: {
      bool ok = false;
      // Empty text and text such as "12.5" leave `ok` false, so neither is silently read as 0 or
      // 12.
      const qlonglong v = t.toLongLong(&ok);
      if (!ok) {
        result.Error = Tr("enter a whole number");
      } else if (!outOfRange(static_cast<double>(v))) {
        result.Value = static_cast<std::int64_t>(v);
      }
      break;
    }
    case TPropKind::Float:
    case TPropKind::DateTime: {
      bool ok = false;
      const double v = t.toDouble(&ok);
      if (!ok || !std::isfinite(v)) {
        result.Error = Tr("enter a number");
      } else if (!outOfRange(v)) {
        // A single-precision property can hold only the nearest float. Rounding here makes the
        // value equal to what ApplyProperty reads back, so 0.1 is not reported as refused.
        result.Value = info.SinglePrecision ? static_cast<double>(static_cast<float>(v)) : v;
      }
      break;
    }
    case TPropKind::Color: {
      // Names are tried first, then a $ followed by one to eight hexadecimal digits. Anything else
      // leaves Value empty and gets the message below.
      if (auto named = platform::IdentToColor(t.toStdString())) {
        result.Value = static_cast<std::int64_t>(*named);
      } else if (t.startsWith(u'$') && t.size() > 1 && t.size() <= 9) {
        bool ok = false;
        const qulonglong v = t.mid(1).toULongLong(&ok, 16);
        if (ok) result.Value = static_cast<std::int64_t>(static_cast<platform::TColor>(v));
      }
      if (!result.Value) result.Error = Tr("enter a colour such as clBlack or $00RRGGBB");
      break;
    }
    case TPropKind::String:
      // Uses the text as typed and not the trimmed copy, since leading and trailing blanks may
      // belong to a caption.
      result.Value = U(text);
      break;
    case TPropKind::Boolean:
      result.Value = t == QStringLiteral("true");
      break;
    case TPropKind::Enumeration: {
      auto it = std::find(info.ValueNames.begin(), info.ValueNames.end(), t.toStdString());
      if (it == info.ValueNames.end()) {
        result.Error = Tr("choose a value from the list");
      } else {
        // The stored value is the position in ValueNames, the same number the combo box hands to
        // ApplyProperty as its index.
        result.Value = static_cast<std::int64_t>(it - info.ValueNames.begin());
      }
      break;
    }
    case TPropKind::Set:
      result.Error = Tr("this property cannot be changed here");
      break;
  }
  return result;
}

// The counterpart of ParsePropertyText, giving the text an editor shows. The panel also compares
// it with the editor's text to tell whether the user changed anything, so the same value must give
// the same text each time. The variant must hold the type that belongs to the kind, or std::get
// throws.
QString PropertyText(const TPropInfo& info, const TPropValue& value) {
  switch (info.Kind) {
    case TPropKind::Integer:
      return QString::number(std::get<std::int64_t>(value));
    case TPropKind::Float:
    case TPropKind::DateTime:
      // Seven significant digits for a float and fifteen for a double keep conversion noise out of
      // the editor: a float 0.1 shows as 0.1 and not as 0.100000001490116.
      return QString::number(std::get<double>(value), 'g', info.SinglePrecision ? 7 : 15);
    case TPropKind::Boolean:
      return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
    case TPropKind::String:
      return Q(std::get<std::u16string>(value));
    case TPropKind::Enumeration: {
      const auto i = std::get<std::int64_t>(value);
      // A number outside the list of names is shown as it is, so that a bad value is visible and
      // does not index past the end.
      if (i >= 0 && i < static_cast<std::int64_t>(info.ValueNames.size())) {
        return QString::fromStdString(info.ValueNames[static_cast<std::size_t>(i)]);
      }
      return QString::number(i);
    }
    case TPropKind::Color: {
      const auto c = static_cast<platform::TColor>(std::get<std::int64_t>(value));
      const std::string ident = platform::ColorToIdent(c);
      if (!ident.empty()) return QString::fromStdString(ident);
      // Eight hexadecimal digits padded with zeros, a form ParsePropertyText reads back: 0x112233
      // shows as $00112233.
      return QStringLiteral("$%1").arg(static_cast<quint32>(c), 8, 16, QLatin1Char('0')).toUpper();
    }
    case TPropKind::Set: {
      QStringList names;
      const auto bits = std::get<std::int64_t>(value);
      // Bit i stands for the i-th name, so a value of 5 shows the first and third names. The limit
      // of 63 keeps the shift off the sign bit of the 64-bit value.
      for (std::size_t i = 0; i < info.ValueNames.size() && i < 63; ++i) {
        if ((bits >> i) & 1) names << QString::fromStdString(info.ValueNames[i]);
      }
      return names.join(QStringLiteral(", "));
    }
  }
  return {};
}

// Reports each control that reaches beyond the page, with its rectangle in page coordinates. An
// edge that lies exactly on the page's edge is still inside. The name and rectangle are kept
// beside the text because OpenedThatWay compares them.
std::vector<TPlacementProblem> LayoutPlacementProblems(TComponent& root) {
  std::vector<TPlacementProblem> problems;
  report::TPRPage* page = FindPage(root);
  if (page == nullptr) return {{u"", {}, "the layout holds no report page"}};
  std::vector<TControl*> controls;
  CollectControls(*page, controls);
  for (TControl* c : controls) {
    // The page cannot lie outside itself, and a cell panel is spoken for by its grid panel.
    if (c == page || dynamic_cast<report::TPRChildPanel*>(c) != nullptr) continue;
    int x = 0, y = 0;
    // Positions are relative to the parent, so they are added up on the way to the page: a label
    // at 10 in a panel at 40 starts at 50.
    for (const TControl* p = c; p != page && p != nullptr; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    const TRect r = platform::Bounds(x, y, c->Width(), c->Height());
    if (r.Left < 0 || r.Top < 0 || r.Right > page->Width() || r.Bottom > page->Height()) {
      problems.push_back({c->Name(), r,
                          platform::Utf16ToUtf8(c->Name()) + ": lies outside the page (" +
                              std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
                              std::to_string(r.Width()) + " x " + std::to_string(r.Height()) +
                              " on a page of " + std::to_string(page->Width()) + " x " +
                              std::to_string(page->Height()) + ")"});
    }
  }
  return problems;
}

// ---------------------------------------------------------------------------------------
// The canvas and the preview.

class TDesignCanvas : public QWidget {
 public:
  explicit TDesignCanvas(TDesignerWindow& window) : FWindow(window) {
    setObjectName(QStringLiteral("DesignCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, so CanvasMove is not run
    // by mere hovering.
    setMouseTracking(false);
    // Tells Qt not to clear the background before painting. This holds because PaintCanvas fills
    // the whole canvas first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { FWindow.PaintCanvas(*this); }
  void mousePressEvent(QMouseEvent* e) override {
    // Taking the focus away from a property editor makes it emit editingFinished, so a typed value
    // goes to the old selection before CanvasPress can change it.
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) FWindow.CanvasPress(e->pos(), e->modifiers());
  }
  void mouseMoveEvent(QMouseEvent* e) override { FWindow.CanvasMove(e->pos()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) FWindow.CanvasRelease(e->pos());
  }
  void keyPressEvent(QKeyEvent* e) override {
    bool handled = false;
    FWindow.CanvasKey(e->key(), e->modifiers(), &handled);
    // Keys that CanvasKey does not take go on to the base class and from there to the parent
    // widget.
    if (!handled) QWidget::keyPressEvent(e);
  }

 private:
  TDesignerWindow& FWindow;
};

class TPreviewView : public QWidget {
 public:
  TPreviewView() {
    setObjectName(QStringLiteral("Preview"));
    setMinimumSize(300, 424);
  }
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
    // The largest size that fits the widget with the page's proportions kept; the picture is
    // centred across and starts at the top.
    const QSize s = FImage.size().scaled(size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, 0), s), FImage);
  }

 private:
  QImage FImage;
};

// ---------------------------------------------------------------------------------------
// Undo: a change is the layout text before and after it.

class TDesignerWindow::TLayoutCommand : public QUndoCommand {
 public:
  TLayoutCommand(TDesignerWindow& window, std::string before, std::string after,
                 const QString& text)
      : QUndoCommand(text), FWindow(window), FBefore(std::move(before)), FAfter(std::move(after)) {}
  // LoadText builds a new component tree, so pointers to controls do not survive an undo or redo.
  // The command therefore holds texts only.
  void undo() override { FWindow.LoadText(FBefore); }
  void redo() override {
    // The first redo comes as the command is pushed, when the tree already is "after".
    if (FFirst) {
      FFirst = false;
      return;
    }
    FWindow.LoadText(FAfter);
  }

 private:
  TDesignerWindow& FWindow;
  std::string FBefore;
  std::string FAfter;
  bool FFirst = true;
};

// A copied component: its class, stored properties and what is stored under it.
struct TDesignerWindow::TClip {
  // A clip holds copied values and no pointers, so it can still be pasted after its source is
  // deleted or an undo has replaced the tree.
  std::string ClassName;
  std::vector<std::pair<std::string, TPropValue>> Properties;
  std::vector<TClip> Children;
};

// ---------------------------------------------------------------------------------------
// The window.

TDesignerWindow::TDesignerWindow(std::string fileName, QWidget* parent,
                                 std::string_view builtInText)
    : QMainWindow(parent), FFileName(std::move(fileName)), FUndo(std::make_unique<QUndoStack>()) {
  // Classes are registered before the layout is parsed, because components are created from the
  // class names found in its text.
  RegisterSlipLayoutClasses();
  RegisterInvoiceLayoutClasses();
  std::error_code ignored;
  // An existing file always wins over the built-in text. With the error code passed in, a path
  // that cannot be examined counts as absent and does not throw.
  const bool fromBuiltIn = !builtInText.empty() && !std::filesystem::exists(FFileName, ignored);
  FRoot =
      fromBuiltIn ? platform::ParseLayout(builtInText, FFileName) : platform::LoadLayout(FFileName);
  BindPage();
  // The canvas, the rulers and the zoom use FPage without asking again, so a layout without a page
  // is refused here.
  if (FPage == nullptr) {
    throw platform::ELayoutError(FFileName, "", "", "the layout holds no report page");
  }
  // Remembers what already lay outside the page on opening. Such controls are only noted later,
  // while newly misplaced ones stop a save.
  FOpenedWith = LayoutPlacementProblems(*FRoot);
  FUnstoredClockValues =
      UnstoredClockValues(fromBuiltIn ? std::string(builtInText) : ReadText(FFileName));

  setObjectName(QStringLiteral("Designer"));
  // RunDesigner keeps this window on the stack, so Qt must not delete it when it closes.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(1200, 860);

  FCanvas = new TDesignCanvas(*this);
  FScroll = new QScrollArea;
  FScroll->setObjectName(QStringLiteral("DesignScroll"));
  FScroll->setWidget(FCanvas);
  FScroll->setBackgroundRole(QPalette::Dark);
  FPreview = new TPreviewView;
  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(FScroll, 3);
  row->addWidget(FPreview, 2);
  setCentralWidget(central);

  // The property panel and the list of problems, docked on the right.
  FPropertyPanel = new QWidget;
  FPropertyPanel->setObjectName(QStringLiteral("PropertyPanel"));
  auto* panelLayout = new QVBoxLayout(FPropertyPanel);
  FPropertyError = new QLabel;
  FPropertyError->setObjectName(QStringLiteral("PropertyError"));
  FPropertyError->setStyleSheet(QStringLiteral("color: #c00000"));
  FPropertyError->setWordWrap(true);
  panelLayout->addWidget(FPropertyError);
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
    auto* action = menu->addAction(text);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    // With `this` as the context object the connection ends with the window, so the handler cannot
    // run on a destroyed one.
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  QMenu* file = menuBar()->addMenu(Tr("&File"));
  add(file, QStringLiteral("SaveAction"), Tr("&Save"), QKeySequence::Save, [this] { Save(); });
  add(file, QStringLiteral("SaveAsAction"), Tr("Save &As..."), QKeySequence::SaveAs, [this] {
    const QString name = QFileDialog::getSaveFileName(
        this, Tr("Save As"), QString::fromStdString(FFileName), Tr("Layouts (*.layout)"));
    if (!name.isEmpty()) SaveAs(name.toStdString());
  });
  file->addSeparator();
  add(file, QStringLiteral("CloseAction"), Tr("C&lose"), QKeySequence::Close, [this] { close(); });

  QMenu* edit = menuBar()->addMenu(Tr("&Edit"));
  QAction* undo = FUndo->createUndoAction(this, Tr("Undo"));
  undo->setObjectName(QStringLiteral("UndoAction"));
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = FUndo->createRedoAction(this, Tr("Redo"));
  redo->setObjectName(QStringLiteral("RedoAction"));
  QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
  // Ctrl+Y is added to the platform's own redo keys only where it is not among them already.
  if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) {
    redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
  }
  redo->setShortcuts(redoKeys);
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, QStringLiteral("CopyAction"), Tr("&Copy"), QKeySequence::Copy,
      [this] { CopySelection(); });
  add(edit, QStringLiteral("PasteAction"), Tr("&Paste"), QKeySequence::Paste, [this] { Paste(); });
  add(edit, QStringLiteral("DeleteAction"), Tr("&Delete"), QKeySequence::Delete,
      [this] { DeleteSelection(); });
  edit->addSeparator();
  add(edit, QStringLiteral("ForwardAction"), Tr("Bring to front"),
      QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { BringForward(); });
  add(edit, QStringLiteral("BackAction"), Tr("Send to back"),
      QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [this] { SendBack(); });
  add(edit, QStringLiteral("AlignLeftAction"), Tr("Align lefts"), {}, [this] { AlignLefts(); });
  add(edit, QStringLiteral("AlignTopAction"), Tr("Align tops"), {}, [this] { AlignTops(); });
  add(edit, QStringLiteral("DistributeAction"), Tr("Distribute horizontally"), {},
      [this] { DistributeHorizontally(); });

  QMenu* insert = menuBar()->addMenu(Tr("&Insert"));
  QToolBar* palette = addToolBar(Tr("Palette"));
  palette->setObjectName(QStringLiteral("Palette"));
  const std::pair<const char*, const char*> classes[] = {
      {"TPRLayoutPanel", "Panel"},      {"TPRLabel", "Label"},
      {"TPRRect", "Rectangle"},         {"TPRLine", "Line"},
      {"TPRImage", "Picture"},          {"TPRWrapLabel", "Wrapping label"},
      {"TPRPageNumber", "Page number"}, {"TPRSummary", "Summary"},
  };
  for (const auto& [cls, text] : classes) {
    // Copied into a string so that the handler below owns the class name it captures.
    const std::string className = cls;
    QAction* a = add(insert, QStringLiteral("Add_") + QString::fromLatin1(cls), Tr(text), {},
                     [this, className] { AddComponent(className); });
    palette->addAction(a);
  }

  QMenu* view = menuBar()->addMenu(Tr("&View"));
  auto* zoom = new QSpinBox;
  zoom->setObjectName(QStringLiteral("ZoomBox"));
  zoom->setRange(50, 400);
  zoom->setSingleStep(25);
  zoom->setSuffix(QStringLiteral(" %"));
  // The range and value are set before the signal is connected, so SetZoom does not run while the
  // window is half built.
  zoom->setValue(FZoom);
  connect(zoom, &QSpinBox::valueChanged, this, [this](int v) { SetZoom(v); });
  QToolBar* viewBar = addToolBar(Tr("View"));
  viewBar->setObjectName(QStringLiteral("ViewBar"));
  viewBar->addWidget(new QLabel(Tr("Zoom ")));
  viewBar->addWidget(zoom);
  QAction* snap = view->addAction(Tr("Snap to grid"));
  snap->setObjectName(QStringLiteral("SnapAction"));
  snap->setCheckable(true);
  snap->setChecked(FSnap);
  connect(snap, &QAction::toggled, this, [this](bool on) { SetSnap(on); });
  viewBar->addAction(snap);
  QAction* preview = view->addAction(Tr("Preview"));
  preview->setObjectName(QStringLiteral("PreviewAction"));
  preview->setCheckable(true);
  preview->setChecked(true);
  connect(preview, &QAction::toggled, this, [this](bool on) { SetPreviewVisible(on); });
  viewBar->addAction(preview);

  // The asterisk in the title follows the undo stack: it goes when the user undoes back to the
  // saved state and returns with the next change.
  connect(FUndo.get(), &QUndoStack::cleanChanged, this, [this](bool) { UpdateTitle(); });
  // Gives the canvas its first size; until then it has none that fits the page.
  SetZoom(FZoom);
  Changed();
  UpdateTitle();
  FCanvas->setFocus();
}

TDesignerWindow::~TDesignerWindow() {
  // The commands refer to this window; they go first.
  FUndo->clear();
}

QWidget* TDesignerWindow::Canvas() const {
  return FCanvas;
}
QWidget* TDesignerWindow::Preview() const {
  return FPreview;
}

void TDesignerWindow::BindPage() {
  // Must run after each replacement of FRoot, because FPage points into the tree and the handler
  // is set on the page itself.
  FPage = FindPage(*FRoot);
  if (FPage != nullptr) {
    FPage->SetInvalidateHandler([this](TControl&) {
      // The constructor binds the page before the canvas exists, hence the test.
      if (FCanvas != nullptr) FCanvas->update();
    });
  }
}

void TDesignerWindow::SetZoom(int percent) {
  FZoom = std::clamp(percent, 50, 400);
  if (FCanvas != nullptr && FPage != nullptr) {
    // The ruler, a gap on either side and the scaled page: a page 600 wide at 150 % needs 20 + 16
    // + 900 = 936 pixels.
    FCanvas->setFixedSize(kRuler + kGap * 2 + FPage->Width() * FZoom / 100,
                          kRuler + kGap * 2 + FPage->Height() * FZoom / 100);
    FCanvas->update();
  }
  // Keeps the spin box in step when the zoom is set from code. Setting the box calls SetZoom again
  // through its signal, and the comparison ends that loop.
  if (auto* box = findChild<QSpinBox*>(QStringLiteral("ZoomBox")); box && box->value() != FZoom) {
    box->setValue(FZoom);
  }
}

void TDesignerWindow::SetSnap(bool on) {
  FSnap = on;
}

QPoint TDesignerWindow::ToCanvas(TPoint p) const {
  // Rounds to the nearest pixel, where ToPage rounds down. The two are exact inverses only where
  // the zoom leaves no fractions.
  return {kRuler + kGap + static_cast<int>(std::lround(p.X * FZoom / 100.0)),
          kRuler + kGap + static_cast<int>(std::lround(p.Y * FZoom / 100.0))};
}

TPoint TDesignerWindow::ToPage(QPoint c) const {
  // Rounding down maps every pixel of an enlarged unit to that unit: at 200 %, canvas x 35 is 7
  // pixels into the page and gives 3. It also keeps points just left of the page negative and not
  // 0.
  return {static_cast<int>(std::floor((c.x() - kRuler - kGap) * 100.0 / FZoom)),
          static_cast<int>(std::floor((c.y() - kRuler - kGap) * 100.0 / FZoom))};
}

// Adds up the offsets from the control to the page, giving coordinates that can be compared
// between controls on different panels.
TRect TDesignerWindow::PageRect(const TControl& control) const {
  int x = 0, y = 0;
  for (const TControl* p = &control; p != nullptr && p != FPage; p = p->Parent()) {
    x += p->Left();
    y += p->Top();
  }
  return platform::Bounds(x, y, control.Width(), control.Height());
}

QRect TDesignerWindow::CanvasRect(const TControl& control) const {
  const TRect r = PageRect(control);
  // A QRect made from two points includes both of them, while the layout's right and bottom edges
  // lie just outside, so one pixel is taken off.
  return QRect(ToCanvas({r.Left, r.Top}), ToCanvas({r.Right, r.Bottom}) - QPoint(1, 1));
}

void TDesignerWindow::PaintCanvas(QWidget& canvas) {
  QPainter painter(&canvas);
  painter.fillRect(canvas.rect(), QColor(0x90, 0x90, 0x90));
  // The page as the design view paints it (sheet, grid, frames, items), scaled.
  painter.save();
  painter.translate(kRuler + kGap, kRuler + kGap);
  painter.scale(FZoom / 100.0, FZoom / 100.0);
  {
    // The surface draws through the painter, so its scope ends before the painter's state is
    // restored.
    TQtSurface surface(painter);
    platform::PaintControl(*FPage, surface);
  }
  painter.restore();

  // Rulers in layout units, a mark every 10 and a number every 100.
  const QColor rulerFace(0xF0, 0xF0, 0xE8);
  // Drawn after the page, so the strips cover anything a control paints above or left of it.
  painter.fillRect(QRect(0, 0, canvas.width(), kRuler), rulerFace);
  painter.fillRect(QRect(0, 0, kRuler, canvas.height()), rulerFace);
  painter.setPen(Qt::black);
  QFont small = painter.font();
  small.setPixelSize(9);
  painter.setFont(small);
  // One loop serves both rulers and runs to the longer side; the tests inside stop the shorter
  // ruler at its own end.
  for (int u = 0; u <= std::max(FPage->Width(), FPage->Height()); u += 10) {
    const QPoint at = ToCanvas({u, u});
    const int len = u % 100 == 0 ? 10 : (u % 50 == 0 ? 6 : 3);
    if (u <= FPage->Width()) {
      painter.drawLine(at.x(), kRuler - len, at.x(), kRuler - 1);
      if (u % 100 == 0) painter.drawText(at.x() + 2, 9, QString::number(u));
    }
    if (u <= FPage->Height()) {
      painter.drawLine(kRuler - len, at.y(), kRuler - 1, at.y());
      if (u % 100 == 0) painter.drawText(1, at.y() + 10, QString::number(u));
    }
  }

  // The selection: a frame and, for one control, its eight handles.
  painter.setPen(QPen(QColor(0x00, 0x60, 0xE0), 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  for (TControl* c : FSelection) painter.drawRect(CanvasRect(*c));
  // Handles appear only where they work: HandleAt and the resizing in CanvasMove also ask for
  // exactly one selected control.
  if (FSelection.size() == 1) {
    const QRect r = CanvasRect(*FSelection.front());
    painter.setPen(QColor(0x00, 0x40, 0xA0));
    painter.setBrush(QColor(0x00, 0x60, 0xE0));
    const QPoint points[8] = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                              r.topRight(),    QPoint(r.right(), r.center().y()),
                              r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                              r.bottomLeft(),  QPoint(r.left(), r.center().y())};
    for (const QPoint& p : points) {
      painter.drawRect(QRect(p - QPoint(kHandle / 2, kHandle / 2), QSize(kHandle, kHandle)));
    }
  }
  if (FDrag == TDrag::Band) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(QColor(0x00, 0x60, 0xE0, 0x30));
    painter.drawRect(FBand.normalized());
  }
}

// Handles, clockwise from the top-left corner: 0 TL, 1 T, 2 TR, 3 R, 4 BR, 5 B, 6 BL, 7 L.
int TDesignerWindow::HandleAt(QPoint at) const {
  // With none or several selected there is nothing to resize, so a press is treated as a click on
  // a control or the page.
  if (FSelection.size() != 1) return -1;
  const QRect r = CanvasRect(*FSelection.front());
  // These points must stay in the order given above, because CanvasMove works out from the index
  // which edges to move.
  const QPoint points[8] = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                            r.topRight(),    QPoint(r.right(), r.center().y()),
                            r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                            r.bottomLeft(),  QPoint(r.left(), r.center().y())};
  for (int i = 0; i < 8; ++i) {
    // The distance is the sum of both offsets: 4 across and 2 down is a hit, 4 and 3 is not. On a
    // tiny control where handles overlap, the lowest index wins.
    if ((at - points[i]).manhattanLength() <= kHandle) return i;
  }
  return -1;
}

TControl* TDesignerWindow::ControlAt(TPoint p) const {
  // The topmost (last painted) control under the point, deepest first.
  std::function<TControl*(TWinControl&, TPoint)> at = [&](TWinControl& parent,
                                                          TPoint local) -> TControl* {
    // Later children are painted over earlier ones, so the search goes backwards to find the one
    // the user sees.
    for (int i = parent.ControlCount() - 1; i >= 0; --i) {
      TControl& c = parent.Controls(i);
      if (!c.Visible() || !Contains(c.BoundsRect(), local)) continue;
      if (auto* w = dynamic_cast<TWinControl*>(&c)) {
        // The point is shifted into the child's own coordinates before searching inside it. If
        // nothing inside is hit, the container itself is the answer.
        if (TControl* inner = at(*w, {local.X - c.Left(), local.Y - c.Top()})) return inner;
      }
      return &c;
    }
    return nullptr;
  };
  TControl* hit = at(*FPage, p);
  // Null means the free area of the page; the page itself is never returned.
  return hit == nullptr ? nullptr : Selectable(hit);
}

// Selection changes go through here so that the panel and the canvas follow. The first control
// leads: its values fill the panel and the others align to it.
void TDesignerWindow::SetSelection(std::vector<TControl*> selection) {
  FSelection = std::move(selection);
  RebuildProperties();
  FCanvas->update();
}

void TDesignerWindow::SelectByName(const std::vector<std::u16string>& names) {
  std::vector<TControl*> selection;
  for (const auto& name : names) {
    // Names that no longer exist are dropped without a word, which is normal after an undo has
    // removed a control.
    if (auto* c = dynamic_cast<TControl*>(FRoot->FindComponent(name))) selection.push_back(c);
  }
  SetSelection(std::move(selection));
}

std::vector<TControl*> TDesignerWindow::TopSelection() const {
  // The selected controls without those inside another selected one.
  std::vector<TControl*> top;
  for (TControl* c : FSelection) {
    bool inner = false;
    // Checks every ancestor and not just the direct parent, so a label deep inside a selected
    // panel is left out as well.
    for (TControl* p = c->Parent(); p != nullptr && !inner; p = p->Parent()) {
      inner = std::find(FSelection.begin(), FSelection.end(), p) != FSelection.end();
    }
    if (!inner) top.push_back(c);
  }
  return top;
}

// --- changes ---------------------------------------------------------------------------

void TDesignerWindow::BeginChange() {
  // Only the first call takes the snapshot. A drag calls this on every mouse move, and thanks to
  // the test the whole drag becomes a single undo step.
  if (!FBefore) FBefore = platform::SaveLayoutToString(*FRoot, FFileName);
}

void TDesignerWindow::EndChange(const QString& what) {
  // Without a BeginChange there is nothing to record. That happens when a control is clicked but
  // not dragged.
  if (!FBefore) return;
  std::string before = std::move(*FBefore);
  FBefore.reset();
  std::string after = platform::SaveLayoutToString(*FRoot, FFileName);
  // Equal texts mean that nothing really changed, for example after a refused rename, and then no
  // empty undo step is made.
  if (after != before) {
    // The stack takes ownership and at once calls redo, which the command ignores the first time.
    // Pointers to controls therefore stay valid across this call.
    FUndo->push(new TLayoutCommand(*this, std::move(before), std::move(after), what));
  }
  Changed();
}

void TDesignerWindow::LoadText(const std::string& text) {
  std::vector<std::u16string> names;
  // The old controls die when FRoot is replaced. Their names are noted and the pointers dropped
  // first, and SelectByName then finds the counterparts in the new tree.
  for (TControl* c : FSelection) names.push_back(c->Name());
  FSelection.clear();
  // The text came from the saver a moment ago, so the loader takes it.
  FRoot = platform::ParseLayout(text, FFileName);
  BindPage();
  SelectByName(names);
  // Undoing may have changed the page's size, so the canvas is measured again.
  SetZoom(FZoom);
  Changed();
}

void TDesignerWindow::Changed() {
  FCanvas->update();
  RebuildProperties();
  UpdateProblems();
  if (FPreview != nullptr && !FPreview->isHidden()) {
    // The preview: a copy of the layout with sample texts in the labels the slip fills.
    try {
      // The copy is made by saving and parsing again, so the sample captions never get into the
      // layout being edited.
      std::unique_ptr<TComponent> copy =
          platform::ParseLayout(platform::SaveLayoutToString(*FRoot, FFileName), FFileName);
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
      // A layout that cannot be loaded again leaves the preview empty; the reason appears in the
      // list of problems, where Problems runs the same kind of check.
      FPreview->SetImage({});
    }
  }
}

void TDesignerWindow::UpdateProblems() {
  FProblemList->clear();
  for (const QString& p : Problems()) FProblemList->addItem(Tr("Cannot save: ") + p);
  for (const QString& p : Warnings()) FProblemList->addItem(Tr("Note: ") + p);
}

void TDesignerWindow::UpdateTitle() {
  setWindowTitle(Tr("Layout designer - %1%2")
                     .arg(QString::fromStdString(FFileName))
                     .arg(IsModified() ? QStringLiteral(" *") : QString()));
}

bool TDesignerWindow::IsModified() const {
  // The undo stack knows the state that was last saved, so no separate flag has to be kept.
  return !FUndo->isClean();
}

void TDesignerWindow::ShowStatus(const QString& text) {
  statusBar()->showMessage(text, 10000);
}

// --- mouse and keys --------------------------------------------------------------------

void TDesignerWindow::CanvasPress(QPoint at, Qt::KeyboardModifiers modifiers) {
  FPressAt = at;
  FPressPage = ToPage(at);
  FPressedPanel = nullptr;
  // Handles are tested before controls, since they stick out over neighbouring controls and would
  // otherwise be hard to grasp there.
  FHandle = HandleAt(at);
  if (FHandle >= 0) {
    FDrag = TDrag::Resize;
  } else {
    TControl* hit = ControlAt(FPressPage);
    const bool selected =
        hit != nullptr && std::find(FSelection.begin(), FSelection.end(), hit) != FSelection.end();
    // A panel not yet selected does not react like an item, because a drag over it should draw a
    // band around its items. Once selected, it can be dragged itself.
    if (hit != nullptr && (!IsPanel(*hit) || selected)) {
      // With Ctrl or Shift the click adds the control or takes it out. No drag starts, so the
      // moves and the release that follow do nothing.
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
  // The starting bounds match FSelection index by index, so they are taken only after the
  // selection has settled.
  FStartBounds.clear();
  for (TControl* c : FSelection) FStartBounds.push_back(c->BoundsRect());
}

void TDesignerWindow::CanvasMove(QPoint at) {
  const TPoint p = ToPage(at);
  // Distances are measured from the press and not from the last move, so rounding does not add up
  // during a long drag.
  const int dx = p.X - FPressPage.X;
  const int dy = p.Y - FPressPage.Y;
  if (FDrag == TDrag::Move && !FSelection.empty()) {
    // Movement of less than two pixels counts as a shaky click and leaves the control where it is.
    if ((at - FPressAt).manhattanLength() < 2) return;
    BeginChange();
    // The first selected control lands on the grid; the others keep their distance to it.
    int sx = dx, sy = dy;
    if (FSnap) {
      // The snapped position is turned back into a distance for all: with a step of 5, a lead at
      // 13 dragged by 4 goes to 15, so each control moves by 2.
      sx = SnapTo(FStartBounds[0].Left + dx, FGridStep) - FStartBounds[0].Left;
      sy = SnapTo(FStartBounds[0].Top + dy, FGridStep) - FStartBounds[0].Top;
    }
    for (std::size_t i = 0; i < FSelection.size(); ++i) {
      const TRect& r = FStartBounds[i];
      FSelection[i]->SetBounds(r.Left + sx, r.Top + sy, r.Width(), r.Height());
    }
    FCanvas->update();
  } else if (FDrag == TDrag::Resize && FSelection.size() == 1) {
    BeginChange();
    TRect r = FStartBounds[0];
    auto snap = [&](int v) { return FSnap ? SnapTo(v, FGridStep) : v; };
    // A corner handle belongs to two of these groups and a side handle to one: handle 0 moves left
    // and top, handle 3 only right.
    const bool left = FHandle == 0 || FHandle == 6 || FHandle == 7;
    const bool right = FHandle >= 2 && FHandle <= 4;
    const bool top = FHandle <= 2;
    const bool bottom = FHandle >= 4 && FHandle <= 6;
    // The opposite edge stays put and at least one unit remains between them: with the right edge
    // at 50, the left one stops at 49.
    if (left) r.Left = std::min(snap(r.Left + dx), r.Right - 1);
    if (right) r.Right = std::max(snap(r.Right + dx), r.Left + 1);
    if (top) r.Top = std::min(snap(r.Top + dy), r.Bottom - 1);
    if (bottom) r.Bottom = std::max(snap(r.Bottom + dy), r.Top + 1);
    FSelection[0]->SetBoundsRect(r);
    FCanvas->update();
  } else if (FDrag == TDrag::Band) {
    FBand = QRect(FPressAt, at);
    FCanvas->update();
  }
}

void TDesignerWindow::CanvasRelease(QPoint at) {
  const TDrag drag = FDrag;
  // Cleared before anything else, so that the drag is over whichever path is taken below.
  FDrag = TDrag::None;
  if (drag == TDrag::Move) {
    EndChange(Tr("Move"));
  } else if (drag == TDrag::Resize) {
    EndChange(Tr("Resize"));
  } else if (drag == TDrag::Band) {
    FBand = QRect(FPressAt, at).normalized();
    // A band under three pixels both ways was meant as a click. It selects the panel that was
    // pressed, or nothing on the bare page.
    if (FBand.width() < 3 && FBand.height() < 3) {
      SetSelection(FPressedPanel != nullptr ? std::vector<TControl*>{FPressedPanel}
                                            : std::vector<TControl*>{});
      return;
    }
    // Every item the band touches.
    const TPoint a = ToPage(FBand.topLeft());
    const TPoint b = ToPage(FBand.bottomRight());
    // The band's last pixel belongs to it, while the right and bottom of a TRect do not, hence the
    // added 1.
    const TRect band{a.X, a.Y, b.X + 1, b.Y + 1};
    std::vector<TControl*> all, picked;
    CollectControls(*FPage, all);
    for (TControl* c : all) {
      // Only report items are picked; other controls the band crosses are passed over.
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

// Sets `*handled` only for the arrow keys. Other keys leave it as the caller set it, so the canvas
// passes them on.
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
  // The arrow still counts as handled with nothing selected, so it is not passed on to the parent
  // widget.
  if (FSelection.empty()) return;
  // One unit, or with the snap on to the next grid line; Shift: ten units, or four lines.
  const bool big = (modifiers & Qt::ShiftModifier) != 0;
  if (!FSnap) {
    MoveSelectionBy(ux * (big ? 10 : 1), uy * (big ? 10 : 1));
    return;
  }
  const int lines = big ? 4 : 1;
  // With a step of 5, a value of 13 goes right to 15 and left to 10, while 15 goes on to 20. With
  // Shift, 13 goes right to 30, four lines away.
  auto next = [&](int value, int unit) {
    if (unit == 0) return value;
    // The grid line beyond the value in the direction of the key, then further lines.
    const double q = static_cast<double>(value) / FGridStep;
    const int first =
        unit > 0 ? static_cast<int>(std::floor(q)) + 1 : static_cast<int>(std::ceil(q)) - 1;
    return (first + unit * (lines - 1)) * FGridStep;
  };
  TControl* lead = FSelection.front();
  // The distance is worked out for the first selected control and applied to all, so only that one
  // is sure to land on the grid.
  MoveSelectionBy(next(lead->Left(), ux) - lead->Left(), next(lead->Top(), uy) - lead->Top());
}

// --- the property panel ----------------------------------------------------------------

void TDesignerWindow::RebuildProperties() {
  if (FPropertyPanel == nullptr) return;
  if (FPropertyBody != nullptr) {
    // The editor whose signal led here may still be on the call stack.
    FPropertyBody->hide();
    FPropertyBody->deleteLater();
    FPropertyBody = nullptr;
  }
  FPropertyBody = new QWidget;
  FPropertyBody->setObjectName(QStringLiteral("PropertyBody"));
  auto* form = new QFormLayout(FPropertyBody);
  // The editors are put above the error label, which stays in place when they are rebuilt and so
  // keeps its message.
  static_cast<QVBoxLayout*>(FPropertyPanel->layout())->insertWidget(0, FPropertyBody);
  if (FSelection.empty()) {
    form->addRow(new QLabel(Tr("Nothing selected")));
    return;
  }
  TControl& c = *FSelection.front();
  form->addRow(Tr("Class"), new QLabel(QString::fromStdString(c.ClassName())));
  if (FSelection.size() > 1) {
    form->addRow(new QLabel(Tr("%1 selected (changes apply to all)").arg(FSelection.size())));
  }
  auto* name = new QLineEdit(Q(c.Name()));
  name->setObjectName(QStringLiteral("prop_Name"));
  // One name cannot be given to several controls, so the box works only for a single selection.
  name->setEnabled(FSelection.size() == 1);
  connect(name, &QLineEdit::editingFinished, this, [this, name] {
    // editingFinished also comes when the focus merely leaves the box, so an unchanged name ends
    // here.
    if (FSelection.size() != 1 || U(name->text()) == FSelection.front()->Name()) return;
    BeginChange();
    try {
      FSelection.front()->SetName(U(name->text()));
      FPropertyError->clear();
    } catch (const std::exception& e) {
      FPropertyError->setText(QString::fromUtf8(e.what()));
    }
    // Runs after a refused name too; otherwise the open snapshot would be joined to the user's
    // next change.
    EndChange(Tr("Rename"));
  });
  form->addRow(QStringLiteral("Name"), name);

  const platform::TPropertyList list = platform::PublishedProperties(c);
  for (const TPropInfo& info : list.Items()) {
    const QString objectName = QStringLiteral("prop_") + QString::fromStdString(info.Name);
    const TPropValue value = info.Get(c);
    // The property list is gone when this method returns, so the handlers capture copies of the
    // name or the whole description.
    const std::string propName = info.Name;
    QWidget* editor = nullptr;
    if (info.Kind == TPropKind::Boolean) {
      auto* box = new QCheckBox;
      // Set before the signal is connected, so filling the panel does not count as a change by the
      // user.
      box->setChecked(std::get<bool>(value));
      connect(box, &QCheckBox::toggled, this,
              [this, propName](bool on) { ApplyProperty(propName, on); });
      editor = box;
    } else if (info.Kind == TPropKind::Enumeration) {
      auto* box = new QComboBox;
      for (const auto& n : info.ValueNames) box->addItem(QString::fromStdString(n));
      box->setCurrentIndex(static_cast<int>(std::get<std::int64_t>(value)));
      // This signal comes only from the user's choice and not from setCurrentIndex above.
      connect(box, &QComboBox::activated, this, [this, propName](int index) {
        ApplyProperty(propName, static_cast<std::int64_t>(index));
      });
      editor = box;
    } else if (info.Kind == TPropKind::Set) {
      auto* line = new QLineEdit(PropertyText(info, value));
      // ParsePropertyText refuses this kind, so it is only shown.
      line->setReadOnly(true);
      editor = line;
    } else {
      // Numbers, colours and texts are typed; each key checks the text at once.
      QLineEdit* line = nullptr;
      if (info.Kind == TPropKind::Color) {
        auto* box = new QComboBox;
        box->setEditable(true);
        for (const char* n : {"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple",
                              "clTeal", "clGray", "clSilver", "clRed", "clLime", "clYellow",
                              "clBlue", "clFuchsia", "clAqua", "clWhite", "clNone"}) {
          if (platform::IdentToColor(n)) box->addItem(QString::fromLatin1(n));
        }
        box->setEditText(PropertyText(info, value));
        line = box->lineEdit();
        // Picking from the list is passed on as the end of typing, so a chosen colour takes the
        // same check and the same path as a typed one.
        connect(box, &QComboBox::textActivated, line, &QLineEdit::editingFinished);
        editor = box;
      } else {
        line = new QLineEdit(PropertyText(info, value));
        editor = line;
      }
      line->setObjectName(objectName + QStringLiteral("_text"));
      const TPropInfo copy = info;
      connect(line, &QLineEdit::textEdited, this, [this, copy, line](const QString& text) {
        // While typing, this only colours the field and shows the message; the layout is changed
        // when editing ends.
        const TPropParse parsed = ParsePropertyText(copy, text);
        line->setStyleSheet(parsed.Value ? QString() : QStringLiteral("background: #ffd0d0"));
        FPropertyError->setText(parsed.Error);
      });
      connect(line, &QLineEdit::editingFinished, this, [this, copy, line, value] {
        // Leaving a field untouched must do nothing. Otherwise, stepping through the panel with
        // several controls selected would give all of them the first one's value.
        if (line->text() == PropertyText(copy, value)) return;
        const TPropParse parsed = ParsePropertyText(copy, line->text());
        if (!parsed.Value) {
          // Refused: nothing changes and the text stays for the user to mend.
          FPropertyError->setText(parsed.Error);
          line->setStyleSheet(QStringLiteral("background: #ffd0d0"));
          return;
        }
        ApplyProperty(copy.Name, *parsed.Value);
      });
    }
    editor->setObjectName(objectName);
    form->addRow(QString::fromStdString(info.Name), editor);
  }
}

// Sets one property on every selected control as a single undo step. Controls without that
// property are skipped. A failure on one control does not stop the others, and the last failure is
// the one shown.
void TDesignerWindow::ApplyProperty(const std::string& name, const TPropValue& value) {
  BeginChange();
  QString error;
  for (TControl* c : FSelection) {
    const platform::TPropertyList list = platform::PublishedProperties(*c);
    const TPropInfo* info = list.Find(name);
    if (info == nullptr) continue;
    try {
      info->Set(*c, value);
      // The value is read back because a setter may adjust or ignore what it is given without
      // raising an error.
      if (info->Get(*c) != value) {
        error = Tr("%1: the value %2 was not accepted")
                    .arg(QString::fromStdString(name), PropertyText(*info, value));
      }
    } catch (const std::exception& e) {
      error = QString::fromStdString(name) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  EndChange(Tr("Change %1").arg(QString::fromStdString(name)));
  // An empty text clears the message of an earlier attempt.
  FPropertyError->setText(error);
}

// --- the palette, delete, copy and paste, order and alignment --------------------------

TWinControl* TDesignerWindow::TargetPanel() const {
  // Chooses where a new or pasted item goes: the selected panel, else the panel holding the
  // selected item, else the first panel on the page. The result is null if the page has no panel.
  if (!FSelection.empty()) {
    TControl* c = FSelection.front();
    // Tested first because items of a grid panel belong in its cell panel and not in the grid
    // panel itself.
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
  // The leading T is cut off only when it is the last capital T in the name, as in TPRLabel; the
  // first free name is then PRLabel1.
  const std::u16string stem =
      platform::Utf8ToUtf16(className.substr(className.rfind('T') == 0 ? 1 : 0));
  // Counts up from 1 and takes the first number not in use, so a number freed by a deletion is
  // used again.
  for (int n = 1;; ++n) {
    std::u16string name = stem + platform::Utf8ToUtf16(std::to_string(n));
    if (FRoot->FindComponent(name) == nullptr) return name;
  }
}

void TDesignerWindow::AddComponent(const std::string& className) {
  const bool panel = className == "TPRLayoutPanel";
  TWinControl* parent = panel ? FPage : TargetPanel();
  // Checked before BeginChange, so that leaving here does not keep a change open.
  if (parent == nullptr) {
    ShowStatus(Tr("There is no panel to put the item on: add a panel first"));
    return;
  }
  BeginChange();
  TComponent* made = platform::CreateComponentByClassName(className, *FRoot);
  auto* control = dynamic_cast<TControl*>(made);
  if (control == nullptr) {
    if (made != nullptr) FRoot->RemoveComponent(*made).reset();
    // Drops the snapshot: the tree is as it was, so there is nothing to undo.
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
    // An empty label would be invisible on the canvas, so it starts with its name as its text.
    if (dynamic_cast<report::TPRCustomLabel*>(control) != nullptr)
      control->SetCaption(control->Name());
  }
  EndChange(Tr("Add %1").arg(QString::fromStdString(className)));
  // Comes after EndChange; the pointer is still good because pushing the command does not reload
  // the tree.
  SetSelection({control});
}

void TDesignerWindow::DeleteSelection() {
  // Controls inside a selected panel go together with it. Listing them separately would remove
  // them twice.
  const std::vector<TControl*> top = TopSelection();
  if (top.empty()) return;
  BeginChange();
  // Emptied before the controls are destroyed, because EndChange rebuilds the property panel from
  // the selection.
  FSelection.clear();
  for (TControl* c : top) {
    // Inner controls first (a panel's items are owned by the root, not by the panel).
    std::vector<TControl*> all;
    CollectControls(*c, all);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      // Only what the root owns is removed here; a control with another owner is left to that
      // owner.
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
    // Only stored properties are kept; for the rest, the new component keeps the values it is
    // created with.
    if (info.IsStored(component)) clip.Properties.emplace_back(info.Name, info.Get(component));
  }
  // Children are copied recursively, so a panel brings its whole content along.
  component.GetChildren([&](const TComponent& child) { clip.Children.push_back(ClipOf(child)); },
                        *FRoot);
  return clip;
}

TControl* TDesignerWindow::Build(const TClip& clip, TWinControl& parent, int dx, int dy) {
  auto* control =
      dynamic_cast<TControl*>(platform::CreateComponentByClassName(clip.ClassName, *FRoot));
  if (control == nullptr) return nullptr;
  // The copy gets a fresh name, since the source may still be in the same tree.
  control->SetName(UniqueName(clip.ClassName));
  control->SetParent(&parent);
  const platform::TPropertyList list = platform::PublishedProperties(*control);
  for (const auto& [name, value] : clip.Properties) {
    if (const TPropInfo* info = list.Find(name)) {
      TPropValue v = value;
      // The offset applies to the outermost control only. Children are built with 0 and 0, as
      // their positions are relative to the parent that has already been shifted.
      if (name == "Left") v = std::get<std::int64_t>(v) + dx;
      if (name == "Top") v = std::get<std::int64_t>(v) + dy;
      info->Set(*control, v);
    }
  }
  // Children go to the control this one names as their parent, which need not be the control
  // itself.
  if (auto* w = dynamic_cast<TWinControl*>(&control->GetChildParent())) {
    for (const TClip& child : clip.Children) Build(child, *w, 0, 0);
  }
  return control;
}

void TDesignerWindow::CopySelection() {
  FClipboard.clear();
  // Items inside a selected panel are already in the panel's clip; without this reduction they
  // would be pasted twice.
  for (TControl* c : TopSelection()) FClipboard.push_back(ClipOf(*c));
  ShowStatus(Tr("%1 copied").arg(FClipboard.size()));
}

void TDesignerWindow::Paste() {
  if (FClipboard.empty()) return;
  BeginChange();
  std::vector<TControl*> made;
  try {
    for (const TClip& clip : FClipboard) {
      // Panels are placed on the page, everything else on the target panel.
      const bool panel = clip.ClassName == "TPRLayoutPanel" || clip.ClassName == "TPRGridPanel";
      TWinControl* parent = panel ? FPage : TargetPanel();
      if (parent == nullptr) continue;
      // Two grid steps to the right and down, so that the copy does not hide its source.
      if (TControl* c = Build(clip, *parent, FGridStep * 2, FGridStep * 2)) made.push_back(c);
    }
  } catch (const std::exception& e) {
    ShowStatus(QString::fromUtf8(e.what()));
  }
  // Runs after a failure as well, so whatever was added before it becomes one step that can be
  // undone.
  EndChange(Tr("Paste"));
  SetSelection(std::move(made));
}

void TDesignerWindow::BringForward() {
  if (FSelection.empty()) return;
  BeginChange();
  // Each control goes in front of the one before it, so the last selected ends up on top.
  for (TControl* c : FSelection) c->BringToFront();
  EndChange(Tr("Bring to front"));
}

void TDesignerWindow::SendBack() {
  if (FSelection.empty()) return;
  BeginChange();
  // Sent back in reverse, so the first selected ends up rearmost and the rest lie over it in the
  // order of selection.
  for (auto it = FSelection.rbegin(); it != FSelection.rend(); ++it) (*it)->SendToBack();
  EndChange(Tr("Send to back"));
}

void TDesignerWindow::AlignLefts() {
  if (FSelection.size() < 2) return;
  BeginChange();
  const int left = PageRect(*FSelection.front()).Left;
  // Works in page coordinates because the controls may be on different panels. With a lead at 50,
  // a control at 10 in a panel at 60 stands at 70, so its Left becomes -10.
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
  // The two outer controls stay put, so there must be at least one between them.
  if (FSelection.size() < 3) return;
  std::vector<TControl*> sorted = FSelection;
  std::sort(sorted.begin(), sorted.end(),
            [this](TControl* a, TControl* b) { return PageRect(*a).Left < PageRect(*b).Left; });
  // Equal gaps between the first and the last, which stay where they are.
  int widths = 0;
  for (TControl* c : sorted) widths += c->Width();
  const TRect first = PageRect(*sorted.front());
  const TRect last = PageRect(*sorted.back());
  // With widths 20, 30 and 10 between 0 and 100, 40 units remain for two gaps of 20, and the
  // controls start at 0, 40 and 90. The gap is negative when the controls are wider than the
  // space.
  const double gap = static_cast<double>(last.Right - first.Left - widths) /
                     static_cast<double>(sorted.size() - 1);
  BeginChange();
  double x = first.Left;
  for (TControl* c : sorted) {
    // Only the target is rounded; x keeps its fraction so that errors do not build up along the
    // row.
    const int target = static_cast<int>(std::lround(x));
    c->SetLeft(c->Left() + target - PageRect(*c).Left);
    x += c->Width() + gap;
  }
  EndChange(Tr("Distribute"));
}

// --- saving and closing ----------------------------------------------------------------

namespace {
// Both the name and the rectangle must match. A control moved from one place outside the page to
// another is therefore a new problem.
bool OpenedThatWay(const std::vector<TPlacementProblem>& opened, const TPlacementProblem& p) {
  return std::any_of(opened.begin(), opened.end(), [&](const TPlacementProblem& o) {
    return o.Name == p.Name && o.PageRect == p.PageRect;
  });
}
}  // namespace

// Gives the layout text as it will be written, without the clock values the opened text did not
// have. Problems checks this same text, so the check covers what is saved.
std::string TDesignerWindow::TextToSave() const {
  std::string text = platform::SaveLayoutToString(*FRoot, FFileName);
  if (FUnstoredClockValues.empty()) return text;
  Json doc = Json::parse(text);
  ForEachComponent(doc["root"], [&](Json& c) {
    for (const auto& [name, property] : FUnstoredClockValues) {
      if (c.value("name", std::string()) == name && c.contains("properties")) {
        c["properties"].erase(property);
      }
    }
  });
  // The layout saver's own form, so that an unchanged layout saves to the same bytes.
  return doc.dump(2, ' ', false, Json::error_handler_t::strict) + "\n";
}

// Lists what stops a save: controls that have come to lie outside the page since opening, and
// whatever the loader objects to.
QStringList TDesignerWindow::Problems() const {
  QStringList problems;
  for (const TPlacementProblem& p : LayoutPlacementProblems(*FRoot)) {
    if (!OpenedThatWay(FOpenedWith, p)) problems << QString::fromStdString(p.Text);
  }
  // What the loader would say of the saved text.
  try {
    // The parsed tree is thrown away at once; only an exception matters.
    platform::ParseLayout(TextToSave(), FFileName);
  } catch (const std::exception& e) {
    problems << QString::fromUtf8(e.what());
  }
  return problems;
}

// The other half of the same list: placements unchanged since opening, which are shown but do not
// stop a save.
QStringList TDesignerWindow::Warnings() const {
  QStringList warnings;
  for (const TPlacementProblem& p : LayoutPlacementProblems(*FRoot)) {
    if (OpenedThatWay(FOpenedWith, p)) warnings << QString::fromStdString(p.Text);
  }
  return warnings;
}

bool TDesignerWindow::Save() {
  return SaveAs(FFileName);
}

bool TDesignerWindow::SaveAs(const std::string& fileName) {
  // Checked before anything is written, so a refused save leaves the existing file untouched.
  const QStringList problems = Problems();
  if (!problems.isEmpty()) {
    UpdateProblems();
    ShowStatus(Tr("Cannot save: the layout has %n problem(s)", static_cast<int>(problems.size())));
    return false;
  }
  try {
    // With no clock values to remove, the saver can write the tree directly.
    if (FUnstoredClockValues.empty()) {
      platform::SaveLayout(*FRoot, fileName);
    } else {
      // The saver's text without the clock values, through the same atomic writer.
      try {
        platform::WriteFileAtomically(std::filesystem::path(fileName), TextToSave());
      } catch (const std::exception& e) {
        // Wraps the writer's error together with the file name and keeps the original exception as
        // its cause.
        throw platform::ELayoutError(fileName, "", "",
                                     std::string("cannot be written: ") + e.what(),
                                     std::current_exception());
      }
    }
  } catch (const std::exception& e) {
    FProblemList->clear();
    FProblemList->addItem(QString::fromUtf8(e.what()));
    ShowStatus(Tr("The layout could not be saved"));
    return false;
  }
  // Changed only after a successful write, so a failed Save As leaves the window on its former
  // file.
  FFileName = fileName;
  FUndo->setClean();
  // Needed besides the clean signal: when an unchanged layout is saved under another name the
  // state stays clean and no signal comes.
  UpdateTitle();
  ShowStatus(Tr("Saved: %1").arg(QString::fromStdString(fileName)));
  return true;
}

void TDesignerWindow::SetPreviewVisible(bool visible) {
  FPreview->setVisible(visible);
  // Changed skips the picture while the preview is hidden, so it is drawn afresh once the widget
  // has been made visible.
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
    // Cancel, or closing the question itself, keeps the window open with its changes.
    event->ignore();
  }
}

std::string DesignerLayoutFile(const TCommandLine& commandLine) {
  const std::optional<std::string> layout = commandLine.Value("layout");
  if (!commandLine.arguments.empty()) {
    // A file argument and --layout both name a layout, so giving the two together is an error and
    // neither silently wins.
    if (layout) throw ECommandLineError("give either a layout file or --layout, not both");
    return commandLine.arguments.front();
  }
  // Without any choice the slip layout is opened.
  if (!layout || *layout == "slip") return TF_RPT::DefaultLayoutFile();
  if (*layout == "invoice") return TF_Invoice::DefaultLayoutFile();
  throw ECommandLineError("--layout takes slip or invoice, not '" + *layout + "'");
}

std::string_view BuiltInLayoutTextFor(const std::string& fileName) {
  // Only the last part of the path counts, so Invoice.layout in any folder has a built-in text.
  // For other names the result is empty, and the constructor then loads the file itself.
  const std::string name = std::filesystem::path(fileName).filename().string();
  if (name == "U_RPT.layout") return BuiltInSlipLayoutText();
  if (name == "Invoice.layout") return BuiltInInvoiceLayoutText();
  return {};
}

int RunDesigner(const std::string& fileName) {
  // A layout that cannot be loaded makes the constructor throw, and the error goes on to the
  // caller before any window is shown.
  TDesignerWindow window(fileName, nullptr, BuiltInLayoutTextFor(fileName));
  window.show();
  return QApplication::exec();
}

}  // namespace marquill::app
