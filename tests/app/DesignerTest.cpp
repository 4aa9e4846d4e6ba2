// The layout designer driven by real mouse and key events on the offscreen platform: a table
// of steps and the properties they leave, undo and redo of each, save and reload, the round
// trip of the slip layout into a byte-identical export, refused edits and the screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "Application.h"
#include "CommandLine.h"
#include "DemoData.h"
#include "DesignCanvas.h"
#include "Designer.h"
#include "DesignerTestSupport.h"
#include "Messages.h"
#include "QtTestApplication.h"
#include "SlipExport.h"
#include "U_RPT.h"
#include "Unit2.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

// Qt keeps the fontconfig patterns it matched for fallback fonts (a line editor showing
// Japanese in the default UI font) for the life of the process: fontconfig's memory, not the
// designer's, which the leak checker is told here.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its exact name, hence the C linkage. Each rule takes
  // one line, and a leak is dropped when a frame of its allocation stack matches the text after
  // "leak:".
  return "leak:libfontconfig.so\n";
}

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using platform::TControl;
using platform::TPoint;
using namespace designer_test;

// Registered during static initialisation, so the environment is in place before the tests start.
// GoogleTest takes ownership of the object and deletes it; the pointer exists just to make the
// call run.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new test::QtTestApplication);

// Gives each test its own directory, its own copy of the slip layout and an active designer window
// on that copy. The members are public because the lambdas in the steps' table are not members of
// the test class and reach them through a reference.
class DesignerTest : public testing::Test {
 public:  // the steps' table reaches the helpers
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name goes into the directory name, so that tests do not overwrite each other's
    // layouts, PDFs and screenshots.
    dir = test::OutputDir("Designer_" + name);
    file = dir + "/U_RPT.layout";
    fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
    window = std::make_unique<TDesignerWindow>(file);
    window->show();
    // The simulated mouse and key events need a window that is exposed and active, shortcuts above
    // all. If either wait fails, GoogleTest skips the test body, so canvas is not used while it is
    // still null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    canvas = window->Canvas();
  }
  void TearDown() override {
    // Runs after every test of the fixture and uses the window unconditionally, so a test that
    // replaces the window has to leave a live one behind.
    window->UndoStack().setClean();  // no question on close
    window.reset();
  }

  QPoint At(TPoint page) const { return window->ToCanvas(page); }
  // The canvas point at the middle of a control.
  QPoint Middle(const char16_t* name) const {
    // The name must belong to a control in the tree: the result of the lookup is dereferenced
    // directly, and the reference cast throws for a component that is not a TControl.
    auto& c = dynamic_cast<TControl&>(*window->Root().FindComponent(name));
    // At() takes page points, so the rectangle comes from PageRect and not from the control's own
    // Left and Top.
    const platform::TRect r = window->PageRect(c);
    return At({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // Multiplying before dividing makes the fourth move land exactly on the target, and QPoint
    // rounds the quotients: a drag by (13, 7) moves to offsets (3, 2), (7, 4), (10, 5) and (13,
    // 7). The window thus sees a gradual drag and not one jump.
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas, from + (to - from) * i / 4);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  }
  std::vector<std::u16string> Selected() const {
    std::vector<std::u16string> names;
    // Keeps the order of the window's selection, so a test that expects several names in no given
    // order sorts them first.
    for (TControl* c : window->Selection()) names.push_back(c->Name());
    return names;
  }
  // Types a value into a property's editor and presses Enter there.
  void TypeProperty(const char* property, const QString& text) {
    auto* line = window->PropertyPanel()->findChild<QLineEdit*>(QStringLiteral("prop_") +
                                                                QString::fromLatin1(property));
    // Some editors are not a line edit under the plain name; their text field is then looked for
    // with the suffix "_text".
    if (line == nullptr) {
      line = window->PropertyPanel()->findChild<QLineEdit*>(
          QStringLiteral("prop_") + QString::fromLatin1(property) + QStringLiteral("_text"));
    }
    // A fatal assertion leaves just this helper. The caller goes on unless it checks
    // HasFatalFailure(), as the loop over the steps does.
    ASSERT_NE(line, nullptr) << property;
    QTest::mouseClick(line, Qt::LeftButton);
    line->setFocus();
    // Selects the old text so that the typed one replaces it instead of being added to it.
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    // Lets events posted by the edit run before the caller reads the property or the undo stack.
    QApplication::processEvents();
  }
  void ClickPalette(const char* className) {
    QAction* action =
        window->findChild<QAction*>(QStringLiteral("Add_") + QString::fromLatin1(className));
    ASSERT_NE(action, nullptr);
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("Palette"));
    // The click goes to the tool button that shows the action, so the palette's own wiring is
    // tested too. The lookup gives null when the action is not on this bar.
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::string dir, file;
  std::unique_ptr<TDesignerWindow> window;
  // Belongs to the window and dies with it, so it must be fetched again whenever the window is
  // replaced.
  QWidget* canvas = nullptr;
};

// One property to check after a step. The value is compared with the text from Prop(), so its
// marker texts are allowed here as well.
struct Expect {
  const char16_t* component;
  const char* property;
  std::string value;
};
// One row of the table: the action on the fixture, then what must hold afterwards. A row starts
// from the layout, selection and snap setting the rows before it left, so rows cannot be reordered
// or removed on their own.
struct Step {
  const char* name;
  std::function<void(DesignerTest&)> act;
  std::vector<Expect> expect;
};

TEST_F(DesignerTest, StepsByMouseAndKeysUndoRedoSaveAndReload) {
  const std::string original = platform::SaveLayoutToString(window->Root());
  const std::vector<Step> steps = {
      {"click selects the date label",
       [](DesignerTest& t) {
         QTest::mouseClick(t.canvas, Qt::LeftButton, {}, t.Middle(u"PRL_Date"));
         ASSERT_EQ(t.Selected(), std::vector<std::u16string>{u"PRL_Date"});
       },
       {{u"PRL_Date", "Left", "416"}, {u"PRL_Date", "Top", "21"}}},
      {"drag by (13, 7) snaps to the 4-unit grid",
       [](DesignerTest& t) {
         const QPoint from = t.Middle(u"PRL_Date");
         t.Drag(from, from + QPoint(13, 7));
       },
       {{u"PRL_Date", "Left", "428"}, {u"PRL_Date", "Top", "28"}}},
      {"Right goes to the next grid line, Shift+Down four lines",
       [](DesignerTest& t) {
         QTest::keyClick(t.canvas, Qt::Key_Right);
         QTest::keyClick(t.canvas, Qt::Key_Down, Qt::ShiftModifier);
       },
       {{u"PRL_Date", "Left", "432"}, {u"PRL_Date", "Top", "44"}}},
      {"without snap: Left one unit, Shift+Right ten",
       [](DesignerTest& t) {
         t.window->findChild<QAction*>(QStringLiteral("SnapAction"))->trigger();
         QTest::keyClick(t.canvas, Qt::Key_Left);
         QTest::keyClick(t.canvas, Qt::Key_Right, Qt::ShiftModifier);
       },
       {{u"PRL_Date", "Left", "441"}, {u"PRL_Date", "Top", "44"}}},
      {"the bottom-right handle resizes",
       [](DesignerTest& t) {
         const platform::TRect r = t.window->PageRect(
             dynamic_cast<TControl&>(*t.window->Root().FindComponent(u"PRL_Date")));
         const QPoint corner = t.At({r.Right, r.Bottom}) - QPoint(1, 1);
         t.Drag(corner, corner + QPoint(-20, 10));
       },
       {{u"PRL_Date", "Width", "104"},
        {u"PRL_Date", "Height", "27"},
        {u"PRL_Date", "Left", "441"}}},
      {"the font size typed in the panel",
       [](DesignerTest& t) { t.TypeProperty("FontSize", QStringLiteral("18")); },
       {{u"PRL_Date", "FontSize", "18"}}},
      {"an enumeration chosen from its list",
       [](DesignerTest& t) {
         auto* box =
             t.window->PropertyPanel()->findChild<QWidget*>(QStringLiteral("prop_Alignment"));
         ASSERT_NE(box, nullptr);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Down);  // taLeftJustify -> taRightJustify
       },
       {{u"PRL_Date", "Alignment", "taRightJustify"}}},
      {"a click on the label's panel, then the palette: a rectangle where it was clicked",
       [](DesignerTest& t) {
         QTest::mouseClick(t.canvas, Qt::LeftButton, {}, t.At({40 + 320, 16 + 90}));
         t.ClickPalette("TPRRect");
         ASSERT_EQ(t.Selected(), std::vector<std::u16string>{u"PRRect11"});
       },
       {{u"PRRect11", "Left", "320"}, {u"PRRect11", "Top", "90"}, {u"PRRect11", "Width", "80"}}},
      {"the palette again without a new click: near the panel's corner",
       [](DesignerTest& t) {
         t.ClickPalette("TPRLine");
         ASSERT_EQ(t.Selected(), std::vector<std::u16string>{u"PRLine2"});
       },
       {{u"PRLine2", "Left", "8"}, {u"PRLine2", "Top", "8"}, {u"PRRect11", "Left", "320"}}},
      {"Delete removes the line",
       [](DesignerTest& t) {
         t.canvas->setFocus();
         QTest::keyClick(t.canvas, Qt::Key_Delete);
         t.window->SelectByName({u"PRRect11"});
       },
       {{u"PRLine2", "Left", "<missing>"}}},
      {"Delete removes it",
       [](DesignerTest& t) {
         t.canvas->setFocus();
         QTest::keyClick(t.canvas, Qt::Key_Delete);
       },
       {{u"PRRect11", "Left", "<missing>"}}},
  };

  // The layout text after each step, by the undo stack's index then.
  std::map<int, std::string> texts = {{0, original}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*this);
    if (HasFatalFailure()) return;
    for (const Expect& e : step.expect) {
      EXPECT_EQ(Prop(window->Root(), e.component, e.property), e.value)
          << platform::Utf16ToUtf8(e.component) << "." << e.property;
    }
    texts[window->UndoStack().index()] = platform::SaveLayoutToString(window->Root());
  }
  const int last = window->UndoStack().index();
  EXPECT_EQ(last, window->UndoStack().count());
  EXPECT_EQ(texts.size(), 11u);  // every step but the click changed the layout

  // Undo walks back through every state to the file as opened, redo forward again.
  canvas->setFocus();
  for (int i = last; i > 0; --i) {
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(window->UndoStack().index(), i - 1);
    if (texts.count(i - 1) != 0) {
      EXPECT_TRUE(platform::SaveLayoutToString(window->Root()) == texts[i - 1])
          << "undo to " << i - 1;
    }
  }
  for (int i = 1; i <= last; ++i) {
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(window->UndoStack().index(), i);
    if (texts.count(i) != 0) {
      EXPECT_TRUE(platform::SaveLayoutToString(window->Root()) == texts[i]) << "redo to " << i;
    }
  }

  // Save (Ctrl+S) and reload: the file holds the designed tree.
  ASSERT_TRUE(window->IsModified());
  QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(window->IsModified());
  std::unique_ptr<platform::TComponent> reloaded = platform::LoadLayout(file);
  EXPECT_TRUE(platform::SaveLayoutToString(*reloaded) == texts[last]);
  for (const auto& [property, value] :
       std::vector<std::pair<const char*, std::string>>{{"Left", "441"},
                                                        {"Top", "44"},
                                                        {"Width", "104"},
                                                        {"Height", "27"},
                                                        {"FontSize", "18"},
                                                        {"Alignment", "taRightJustify"}}) {
    EXPECT_EQ(Prop(*reloaded, u"PRL_Date", property), value) << property;
  }
  EXPECT_EQ(reloaded->FindComponent(u"PRRect11"), nullptr);
}

TEST_F(DesignerTest, RubberBandAlignCopyPasteAndChildOrder) {
  // A band from the header panel's free space over the right half of the column headers:
  // the labels and the rectangles behind them that it touches.
  Drag(At({40 + 310, 16 + 100}), At({40 + 520, 16 + 175}));
  // Sorted, since the test is about which controls the band picks and not about their order.
  std::vector<std::u16string> picked = Selected();
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<std::u16string>{u"PRLabel4", u"PRLabel5", u"PRLabel6", u"PRRect5",
                                                 u"PRRect7", u"PRRect8"}));

  window->SelectByName({u"PRLabel2", u"PRLabel3", u"PRLabel4"});
  window->findChild<QAction*>(QStringLiteral("AlignTopAction"))->trigger();
  window->SelectByName({u"PRLabel3", u"PRLabel2"});
  window->findChild<QAction*>(QStringLiteral("AlignLeftAction"))->trigger();
  EXPECT_EQ(Prop(window->Root(), u"PRLabel2", "Left"), "155");

  // Copy and paste with the keys: a new label a little below and right, same caption.
  window->SelectByName({u"PRL_No"});
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
  // The copy needs a name of its own, as PRL_No is taken. It is also the new selection, and the
  // child order keys below rely on that.
  ASSERT_EQ(Selected(), std::vector<std::u16string>{u"PRLabel1"});
  EXPECT_EQ(Prop(window->Root(), u"PRLabel1", "Left"), "18");
  EXPECT_EQ(Prop(window->Root(), u"PRLabel1", "Caption"), "PRL_No");
  EXPECT_EQ(Prop(window->Root(), u"PRLabel1", "FontSize"),
            Prop(window->Root(), u"PRL_No", "FontSize"));

  // Send back puts it first among its panel's children, bring forward last.
  auto& panel =
      dynamic_cast<platform::TWinControl&>(*window->Root().FindComponent(u"PRLayoutPanel2"));
  // Both shortcuts act on the selection, which is still the pasted label.
  QTest::keyClick(canvas, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(panel.Controls(0).Name(), u"PRLabel1");
  QTest::keyClick(canvas, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(panel.Controls(panel.ControlCount() - 1).Name(), u"PRLabel1");
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
}

// Aligning the other edges and the size to the first selected item, each one step to undo;
// cut, and select all, by their keys.
TEST_F(DesignerTest, AlignEveryEdgeSameSizeCutAndSelectAll) {
  struct Case {
    const char* action;
    std::string left, top, width, height;  // PRL_Date's, lined up with PRL_No (10, 21, 193 x 21)
  };
  const Case cases[] = {
      {"AlignRightAction", "79", "21", "124", "17"},
      {"AlignBottomAction", "416", "25", "124", "17"},
      {"AlignCentreAction", "45", "21", "124", "17"},
      {"SameSizeAction", "416", "21", "193", "21"},
  };
  auto bounds = [&] {
    return std::vector<std::string>{
        Prop(window->Root(), u"PRL_Date", "Left"), Prop(window->Root(), u"PRL_Date", "Top"),
        Prop(window->Root(), u"PRL_Date", "Width"), Prop(window->Root(), u"PRL_Date", "Height")};
  };
  const std::vector<std::string> before = bounds();
  ASSERT_EQ(before, (std::vector<std::string>{"416", "21", "124", "17"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    window->SelectByName({u"PRL_No", u"PRL_Date"});
    window->findChild<QAction*>(QString::fromLatin1(c.action))->trigger();
    EXPECT_EQ(bounds(), (std::vector<std::string>{c.left, c.top, c.width, c.height}));
    EXPECT_EQ(Prop(window->Root(), u"PRL_No", "Left"), "10") << "the first stays";
    EXPECT_EQ(window->UndoStack().count(), 1);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bounds(), before);
    window->UndoStack().clear();
  }

  // Ctrl+A beside an item selects the items of its panel.
  window->SelectByName({u"PRL_Date"});
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
  auto& header =
      dynamic_cast<platform::TWinControl&>(*window->Root().FindComponent(u"PRLayoutPanel2"));
  EXPECT_EQ(Selected().size(), static_cast<std::size_t>(header.ControlCount()));
  // Ctrl+X takes the item away and keeps it to paste; one undo brings it back.
  window->SelectByName({u"PRL_Date"});
  QTest::keyClick(canvas, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(window->Root().FindComponent(u"PRL_Date"), nullptr);
  QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(Selected().size(), 1u);
  EXPECT_EQ(Prop(window->Root(), Selected()[0].c_str(), "Width"), "124");
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(window->Root().FindComponent(u"PRL_Date"), nullptr);
  EXPECT_EQ(bounds(), before);
}

TEST_F(DesignerTest, InvalidEditsAreRefusedOrFlaggedAndSaveKeepsThem) {
  // The bytes of the file before any edit, to prove later that a refused save wrote nothing.
  const std::string before = test::ReadFile(file);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(u"PRL_Date"));
  ASSERT_EQ(Selected(), std::vector<std::u16string>{u"PRL_Date"});

  // A font size out of range: shown as typed, refused on Enter.
  auto* line = window->PropertyPanel()->findChild<QLineEdit*>(QStringLiteral("prop_FontSize"));
  ASSERT_NE(line, nullptr);
  line->setFocus();
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(line, QStringLiteral("500"));
  // The message is expected while the text is still being typed, before Enter tries to apply it.
  auto* error = window->findChild<QLabel*>(QStringLiteral("PropertyError"));
  EXPECT_TRUE(error->text().contains(QStringLiteral("FontSize"))) << error->text().toStdString();
  QTest::keyClick(line, Qt::Key_Return);
  // The old size stays, and the refused value leaves no command on the undo stack, so there is
  // nothing to undo.
  EXPECT_EQ(Prop(window->Root(), u"PRL_Date", "FontSize"), "12");
  EXPECT_EQ(window->UndoStack().count(), 0);

  // The label dragged off the right edge of the page: flagged.
  const QPoint from = Middle(u"PRL_Date");
  // One command on the undo stack: the drag itself is allowed, and the position is reported as a
  // problem afterwards.
  Drag(from, from + QPoint(200, 0));
  const QStringList problems = window->Problems();
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].startsWith(QStringLiteral("PRL_Date: lies outside the page")));
  // The grid panel moved below the page with Shift+Down.
  window->SelectByName({u"PRGridPanel1"});
  canvas->setFocus();
  // The top goes 199 -> 212 -> 228 -> 244 -> 260: the first press spends one of its four lines on
  // reaching 200, the others move a full 16 units. Each press is an undo command of its own.
  for (int i = 0; i < 4; ++i) QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
  // 199 -> the next grid line 200 and three more, four times.
  EXPECT_EQ(Prop(window->Root(), u"PRGridPanel1", "Top"), "260");
  EXPECT_EQ(window->Problems().size(), 2);

  // Save refuses: the file is untouched, the problems listed, the edits still there.
  const std::string edited = platform::SaveLayoutToString(window->Root());
  QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(test::ReadFile(file), before);
  EXPECT_TRUE(window->IsModified());
  EXPECT_TRUE(platform::SaveLayoutToString(window->Root()) == edited);
  // At least the two problems found above; the list may hold further rows, but the label comes
  // first.
  EXPECT_GE(window->ProblemList()->count(), 2);
  EXPECT_TRUE(window->ProblemList()->item(0)->text().contains(QStringLiteral("PRL_Date")));

  // Moved back, it saves; without a label the exports fill it does not.
  window->SelectByName({u"PRL_Price"});
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_Delete);
  // The two misplaced controls are still there, so the missing label is the third problem. Its
  // message names both the label and the layout file.
  ASSERT_EQ(window->Problems().size(), 3);
  EXPECT_TRUE(window->Problems()[2].contains(QStringLiteral("PRL_Price")))
      << window->Problems()[2].toStdString();
  EXPECT_TRUE(window->Problems()[2].contains(QString::fromStdString(file)));
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  // One drag and four key presses remain once the deletion is undone.
  EXPECT_EQ(window->UndoStack().index(), 5);
  // Taking back those five commands restores the opened layout, so the problems disappear and
  // saving is possible again.
  for (int i = 0; i < 5; ++i) QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
  EXPECT_TRUE(window->Save());
}

// Both PDFs with their time stamps made equal.
std::string WithoutDates(std::string pdf) {
  // Matches a PDF date string: fourteen digits and whatever follows up to the closing parenthesis,
  // such as a time zone. The pattern is static so that it is compiled once for both files.
  static const std::regex date(R"(\(D:[0-9]{14}[^)]*\))");
  return std::regex_replace(pdf, date, "(D:)");
}

// The shipped slip layout opens without a note: its footer panel reaches one unit below the
// page, but a panel prints only its children. A text moved onto another is noted (saving
// still works); moved below the page by keys, the panel's label is what is named.
TEST_F(DesignerTest, TheShippedSlipLayoutOpensCleanAndNotesWhatWouldPrintBadly) {
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
  EXPECT_TRUE(window->Warnings().isEmpty()) << window->Warnings().join(u'\n').toStdString();
  EXPECT_EQ(window->ProblemList()->count(), 0);
  // The address (10, 48, 290 x 21) a big step down, onto the name (10, 75, 290 x 17).
  window->SelectByName({u"PRL_Comp_Add"});
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
  ASSERT_EQ(window->Warnings().size(), 1) << Prop(window->Root(), u"PRL_Comp_Add", "Top");
  EXPECT_EQ(window->Warnings()[0].toStdString(),
            "PRL_Comp_Nm and PRL_Comp_Add overlap: their texts print over each other");
  EXPECT_EQ(window->ProblemList()->count(), 1);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(window->Warnings().isEmpty()) << window->Warnings().join(u'\n').toStdString();
  window->SelectByName({u"PRLayoutPanel1"});
  canvas->setFocus();
  for (int i = 0; i < 4; ++i) QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
  const QStringList problems = window->Problems();
  ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
  EXPECT_TRUE(problems[0].startsWith(QStringLiteral("PRL_Page: lies outside the page")))
      << problems[0].toStdString();
}

TEST_F(DesignerTest, SlipLayoutSavedUnchangedLoadsIdenticallyAndExportsTheSameBytes) {
  EXPECT_TRUE(window->Problems().isEmpty()) << window->Problems().join(u'\n').toStdString();
  EXPECT_TRUE(window->Warnings().isEmpty()) << window->Warnings().join(u'\n').toStdString();
  const std::string saved = dir + "/saved.layout";
  ASSERT_TRUE(window->SaveAs(saved));
  EXPECT_TRUE(platform::SaveLayoutToString(*platform::LoadLayout(saved)) ==
              platform::SaveLayoutToString(*platform::LoadLayout(kSlipLayout)));
  EXPECT_TRUE(test::ReadFile(saved) == test::ReadFile(kSlipLayout));

  test::TestDatabase db(test::DbKind::kSQLite, "DesignerRoundTrip");
  TDataModule1 module(db.Setting16());
  FillDemoData(module);
  std::unique_ptr<TF_RPT> builtIn = TF_RPT::CreateBuiltIn();
  std::unique_ptr<TF_RPT> designed =
      TF_RPT::Load(saved, [](const std::exception& e) { FAIL() << e.what(); });
  TSlipExport(module, *builtIn).ExportSlip(u"1", dir + "/builtin.pdf");
  TSlipExport(module, *designed).ExportSlip(u"1", dir + "/designed.pdf");
  const std::string a = test::ReadFile(dir + "/builtin.pdf");
  const std::string b = test::ReadFile(dir + "/designed.pdf");
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(WithoutDates(a) == WithoutDates(b));
}

TEST_F(DesignerTest, ScreenshotsOfTheSlipLayoutAndThePreview) {
  // In Japanese, as the users see it.
  window.reset();
  ASSERT_TRUE(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
  window = std::make_unique<TDesignerWindow>(file);
  // The destructor puts the C locale back even when an ASSERT leaves the test early; otherwise
  // later tests would find Japanese texts.
  struct Restore {
    ~Restore() { InstallTranslations(QLocale::c()); }
  } restore;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The pointer from SetUp died with the first window.
  canvas = window->Canvas();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(u"PRL_Comp_Nm"));
  QApplication::processEvents();
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir + "/designer.png")));
  const QImage preview = window->Preview()->grab().toImage();
  ASSERT_TRUE(preview.save(QString::fromStdString(dir + "/preview.png")));
  // The preview shows the sample customer, not the label's name.
  EXPECT_GT(shot.width(), 800);
  window->SetZoom(200);
  // At 200 percent the 596 units count double while the 20 and the 16 stay as they are: 20 + 16 +
  // 1192 = 1228 pixels.
  EXPECT_EQ(canvas->width(), 20 + 16 + 596 * 2);
  // 20 percent is below the smallest zoom, so it is raised to 50 and not refused.
  window->SetZoom(20);
  EXPECT_EQ(window->Zoom(), 50);
}

// A scanned form under the items: chosen in a file dialog by keys, painted over the page where
// the page's own pixels are, kept for the layout file in the settings, and nowhere in what is
// saved or printed.
TEST_F(DesignerTest, AScannedFormShowsUnderTheItemsAndIsNeitherSavedNorPrinted) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(dir + "/config"));
  // The scan: white paper, a black box from (220, 95) to (300, 135) in page units (between
  // the customer's name and the lines' table), at twice the page's resolution.
  const int width = window->Page().Width(), height = window->Page().Height();
  QImage scan(width * 2, height * 2, QImage::Format_RGB32);
  scan.fill(Qt::white);
  {
    QPainter p(&scan);
    p.fillRect(QRect(440, 190, 160, 80), Qt::black);
  }
  const std::string scanFile = dir + "/form-scan.png";
  ASSERT_TRUE(scan.save(QString::fromStdString(scanFile)));
  const std::string savedBefore = dir + "/before.layout";
  ASSERT_TRUE(window->SaveAs(savedBefore));
  const auto pixel = [&](TPoint page) {
    return window->Canvas()->grab().toImage().pixelColor(At(page));
  };
  // Blank spots of the sheet, inside the form's box and beside it.
  const TPoint inBox{255, 113}, outside{423, 117};
  ASSERT_GT(pixel(inBox).lightness(), 200);
  ASSERT_GT(pixel(outside).lightness(), 200);

  std::string dialogProblem;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    for (int i = 0; modal == nullptr && i < 300; ++i) {
      QTest::qWait(10);
      modal = QApplication::activeModalWidget();
    }
    if (modal == nullptr) {
      dialogProblem = "no file dialog";
      return;
    }
    // The file name box has the focus as the dialog opens.
    QWidget* name = modal->focusWidget();
    // The name's completions, when they show, go away with Escape as a user's would.
    const auto closeCompletions = [] {
      for (int i = 0; i < 5 && QApplication::activePopupWidget() != nullptr; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        (void)QTest::qWaitForWindowExposed(popup);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTest::qWait(10);
      }
    };
    if (qobject_cast<QLineEdit*>(name) != nullptr) {
      closeCompletions();
      // The dialog opens in the layout's folder, where the scan is.
      QTest::keyClicks(name, QStringLiteral("form-scan.png"));
      closeCompletions();
      auto* buttons = modal->findChild<QDialogButtonBox*>();
      QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (open != nullptr) QTest::mouseClick(open, Qt::LeftButton);
    }
    QTest::qWait(50);
    if (modal->isVisible()) {
      dialogProblem = "the file dialog did not take the name typed";
      qobject_cast<QDialog*>(modal)->reject();
    }
  });
  window->findChild<QAction*>(QStringLiteral("FormImageAction"))->trigger();
  ASSERT_EQ(dialogProblem, "");
  ASSERT_FALSE(window->FormImage().isNull());
  EXPECT_EQ(window->FormImageFile().toStdString(), scanFile);
  EXPECT_LT(pixel(inBox).lightness(), 60);
  EXPECT_GT(pixel(outside).lightness(), 200);
  EXPECT_FALSE(window->IsModified());
  ASSERT_TRUE(window->grab().save(QString::fromStdString(dir + "/designer-form.png")));

  // Not in the layout, and so not in what prints from it.
  const std::string savedAfter = dir + "/after.layout";
  ASSERT_TRUE(window->SaveAs(savedAfter));
  EXPECT_TRUE(test::ReadFile(savedAfter) == test::ReadFile(savedBefore));

  // The layout opened again (saved under its new name) shows the same form, until it is
  // taken away.
  window->UndoStack().setClean();
  window = std::make_unique<TDesignerWindow>(savedAfter);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(window->FormImageFile().toStdString(), scanFile);
  EXPECT_LT(pixel(inBox).lightness(), 60);
  window->findChild<QAction*>(QStringLiteral("NoFormImageAction"))->trigger();
  EXPECT_GT(pixel(inBox).lightness(), 200);
  window = std::make_unique<TDesignerWindow>(savedAfter);
  EXPECT_TRUE(window->FormImage().isNull());
  // A file that is no image is refused, the form kept as it was.
  const std::string notAnImage = dir + "/notes.txt";
  test::WriteFile(notAnImage, "not a picture");
  EXPECT_FALSE(window->SetFormImage(QString::fromStdString(notAnImage)));
  EXPECT_TRUE(window->FormImage().isNull());
}

// Answers the question the window asks next by clicking one of its buttons.
void AnswerNextQuestion(QMessageBox::StandardButton button) {
  // Must be called before the action that asks. The message box blocks its caller in an event loop
  // of its own, and the timer fires inside that loop, when the box is the active modal widget.
  QTimer::singleShot(0, [button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  });
}

TEST_F(DesignerTest, CloseAsksAboutUnsavedChanges) {
  const std::string before = test::ReadFile(file);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(u"PRL_Date"));
  QTest::keyClick(canvas, Qt::Key_Right);
  ASSERT_TRUE(window->IsModified());
  AnswerNextQuestion(QMessageBox::Cancel);
  // Cancel keeps the window open and writes nothing, so the change is still there for the second
  // question.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(test::ReadFile(file), before);
  AnswerNextQuestion(QMessageBox::Save);
  // Closing does not delete this window: the fixture owns it, and TearDown still uses it.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(Prop(*platform::LoadLayout(file), u"PRL_Date", "Left"), "420");
}

TEST(DesignerTexts, JapaneseFromTheTranslationFileEnglishInTheCLocale) {
  ASSERT_TRUE(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
  {
    // The block ends this window before the language changes, and the English check builds a fresh
    // one. Nothing is saved here, so the source layout can be opened directly.
    TDesignerWindow window(kSlipLayout);
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("SaveAction"))->text(),
              QStringLiteral("保存(&S)"));
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("Add_TPRWrapLabel"))->text(),
              QStringLiteral("折り返しラベル"));
  }
  InstallTranslations(QLocale::c());
  TDesignerWindow window(kSlipLayout);
  EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("SaveAction"))->text(),
            QStringLiteral("&Save"));
}

TEST(DesignerFromTheMainWindow, CtrlLOpensTheSlipLayout) {
  test::TestDatabase db(test::DbKind::kSQLite, "DesignerFromTheMainWindow");
  const std::string dir = test::OutputDir("Designer_FromTheMainWindow");
  TMarquillApplication app(db.Setting16(), platform::Utf8ToUtf16(dir + "/"));
  app.Form1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.Form1.get()));
  app.Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.Form1.get()));
  ASSERT_NE(app.Form1->findChild<QAction*>(QStringLiteral("DesignLayoutAction")), nullptr);
  QTest::keyClick(app.Form1.get(), Qt::Key_L, Qt::ControlModifier);
  TDesignerWindow* designer = nullptr;
  // The designer is a separate top-level window, so it is found by its type among those of the
  // application; hidden ones do not count.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = dynamic_cast<TDesignerWindow*>(w); d != nullptr && d->isVisible()) designer = d;
  }
  ASSERT_NE(designer, nullptr);
  // Without the file beside the program it starts from the layout built in, to be saved there.
  EXPECT_EQ(designer->FileName(), TF_RPT::DefaultLayoutFile());
  EXPECT_TRUE(platform::SaveLayoutToString(designer->Root()) ==
              platform::SaveLayoutToString(*TF_RPT::CreateBuiltIn()));
  designer->close();  // unchanged: closes without asking, and deletes itself
  QApplication::processEvents();
  // processEvents() may leave a deferred deletion pending. This carries it out now, while the
  // application and the database still exist; the designer pointer must not be used afterwards.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DesignerInvoice, TheInvoiceLayoutOpensAndSavesUnchanged) {
  const std::string dir = test::OutputDir("Designer_Invoice");
  const std::string source = std::string(MARQUILL_SOURCE_DIR) + "/app/Invoice.layout";
  TDesignerWindow window(source);
  EXPECT_TRUE(window.Problems().isEmpty()) << window.Problems().join(u'\n').toStdString();
  ASSERT_TRUE(window.SaveAs(dir + "/Invoice.layout"));
  // The file names no creation date, so each run's invoices still carry their own; the tree
  // is the one the source file gives.
  const std::string saved = test::ReadFile(dir + "/Invoice.layout");
  EXPECT_EQ(saved.find("CreationDate"), std::string::npos);
  // Takes the creation date out of both texts, together with the white space before it and the
  // comma after it, since two loads need not give the same date.
  auto withoutDates = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\s*"CreationDate": [0-9.e+-]+,?)"), "");
  };
  EXPECT_TRUE(
      withoutDates(platform::SaveLayoutToString(*platform::LoadLayout(dir + "/Invoice.layout"))) ==
      withoutDates(platform::SaveLayoutToString(*platform::LoadLayout(source))));
}

TEST(DesignerBilling, TheBillLedgerAndSalesLayoutsOpenWithoutProblemsAndSaveUnchanged) {
  const std::string dir = test::OutputDir("Designer_Billing");
  for (const char* name : {"Bill", "Ledger", "Sales"}) {
    SCOPED_TRACE(name);
    const std::string source = std::string(MARQUILL_SOURCE_DIR) + "/app/" + name + ".layout";
    TDesignerWindow window(source);
    EXPECT_TRUE(window.Problems().isEmpty()) << window.Problems().join(u'\n').toStdString();
    EXPECT_TRUE(window.Warnings().isEmpty()) << window.Warnings().join(u'\n').toStdString();
    ASSERT_TRUE(window.SaveAs(dir + "/" + name + ".layout"));
    auto withoutDates = [](const std::string& text) {
      return std::regex_replace(text, std::regex(R"(\s*"CreationDate": [0-9.e+-]+,?)"), "");
    };
    EXPECT_TRUE(withoutDates(platform::SaveLayoutToString(
                    *platform::LoadLayout(dir + "/" + name + ".layout"))) ==
                withoutDates(platform::SaveLayoutToString(*platform::LoadLayout(source))));
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(DesignerLayoutFile(ParseCommandLine({"design", "--layout", lower}))
                  .find(std::string(name) + ".layout"),
              std::string::npos);
  }
}

TEST(DesignerCommand, AFileThatCannotBeLoadedIsNamedAndNoWindowOpens) {
  const std::string dir = test::OutputDir("Designer_Command");
  test::WriteFile(dir + "/broken.layout", "{ not a layout");
  // Runs the real program in a process of its own, on the offscreen platform so that no display is
  // needed. The exit code and the output are all the test sees of it.
  const test::CommandResult r = test::Run("QT_QPA_PLATFORM=offscreen " + test::Quote(MARQUILL_EXE) +
                                          " design " + test::Quote(dir + "/broken.layout"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("broken.layout"), std::string::npos) << r.output;
}

TEST(DesignerCommandLine, DesignTakesALayoutFileOrTheLayoutBesideTheProgram) {
  TCommandLine line = ParseCommandLine({"design", "/tmp/my.layout"});
  EXPECT_EQ(line.command, "design");
  EXPECT_EQ(DesignerLayoutFile(line), "/tmp/my.layout");
  EXPECT_EQ(DesignerLayoutFile(ParseCommandLine({"design"})), TF_RPT::DefaultLayoutFile());
  // The option picks a layout by a short name instead of a path; just the file name is checked, as
  // the directory depends on the installation.
  EXPECT_NE(DesignerLayoutFile(ParseCommandLine({"design", "--layout", "invoice"}))
                .find("Invoice.layout"),
            std::string::npos);
  // A path and --layout together name two layouts, and this is refused instead of one winning
  // silently.
  EXPECT_THROW(DesignerLayoutFile(ParseCommandLine({"design", "a.layout", "--layout", "slip"})),
               ECommandLineError);
  EXPECT_THROW(ParseCommandLine({"design", "a.layout", "b.layout"}), ECommandLineError);
  // A bare file argument that design accepts is an error for export.
  EXPECT_THROW(ParseCommandLine({"export", "a.layout"}), ECommandLineError);
}

TEST(DesignerProperties, TypedTextsAreCheckedAgainstKindAndRange) {
  // The label is never shown; it serves to supply the property descriptions the texts are checked
  // against.
  report::TPRLabel label;
  const platform::TPropertyList list = platform::PublishedProperties(label);
  struct Case {
    const char* name;
    const char* property;
    const char* text;
    bool accepted;
  };
  // Refusals come from the range (-1 and 500 for a font size), the type (3000000000 exceeds the
  // largest 32-bit integer, 2147483647) or an unknown name. A negative Left is valid, and colours
  // may be given by name or in hex.
  const Case cases[] = {
      {"font size in range", "FontSize", "10.5", true},
      {"font size negative", "FontSize", "-1", false},
      {"font size too big", "FontSize", "500", false},
      {"font size not a number", "FontSize", "abc", false},
      {"integer", "Left", "-5", true},
      {"integer beyond 32 bits", "Left", "3000000000", false},
      {"colour by name", "FontColor", "clRed", true},
      {"colour in hex", "FontColor", "$000000FF", true},
      {"colour unknown", "FontColor", "reddish", false},
      {"enumeration", "Alignment", "taCenter", true},
      {"enumeration unknown", "Alignment", "middle", false},
  };
  for (const Case& c : cases) {
    const platform::TPropInfo* info = list.Find(c.property);
    ASSERT_NE(info, nullptr) << c.property;
    const TPropParse parsed = ParsePropertyText(*info, QString::fromLatin1(c.text));
    // The two checks together demand exactly one outcome: a value without an error, or an error
    // without a value.
    EXPECT_EQ(parsed.Value.has_value(), c.accepted) << c.name;
    EXPECT_EQ(parsed.Error.isEmpty(), c.accepted) << c.name;
  }
}

}  // namespace
}  // namespace marquill::app
