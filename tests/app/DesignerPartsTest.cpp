// The designer's parts without its window: the layout document, the property panel and the
// canvas, each over a document alone, driven by real key and mouse events.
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
namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using namespace designer_test;
using platform::TControl;
using platform::TPoint;

}  // namespace
}  // namespace marquill::app

namespace marquill::app {
namespace {

// The layout being edited works without any window: its edits, undo, the checks before
// saving and saving.
TEST(LayoutDocument, EditsUndoChecksAndSavesWithoutAWindow) {
  const std::string dir = test::OutputDir("LayoutDocument");
  const std::string file = dir + "/U_RPT.layout";
  fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
  const auto widgets = QApplication::allWidgets().size();
  TLayoutDocument doc(file);
  int changes = 0;
  doc.OnChanged = [&] { ++changes; };
  auto left = [&] { return Prop(doc.Root(), u"PRL_Date", "Left"); };
  const std::string before = left();

  doc.SelectByName({u"PRL_Date", u"NoSuchName"});
  ASSERT_EQ(doc.Selection().size(), 1u);
  doc.MoveSelectionBy(4, 0);
  EXPECT_EQ(left(), std::to_string(std::stoi(before) + 4));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(changes, 1);
  doc.UndoStack().undo();
  EXPECT_EQ(left(), before);
  EXPECT_FALSE(doc.IsModified());
  // Undo made a new tree from the text before; the selection followed the names.
  ASSERT_EQ(doc.Selection().size(), 1u);
  EXPECT_EQ(doc.Selection().front()->Name(), u"PRL_Date");
  doc.UndoStack().redo();
  EXPECT_EQ(left(), std::to_string(std::stoi(before) + 4));

  // A copy lands two grid steps off its original under a name of its own.
  doc.CopySelection();
  doc.Paste();
  ASSERT_EQ(doc.Selection().size(), 1u);
  const platform::TControl& copy = *doc.Selection().front();
  EXPECT_NE(copy.Name(), u"PRL_Date");
  EXPECT_EQ(std::to_string(copy.Left()),
            std::to_string(std::stoi(before) + 4 + 2 * doc.GridStep()));

  // Off the page: named among the problems, and nothing is written.
  doc.MoveSelectionBy(5000, 0);
  const TLayoutDocument::TSaveResult refused = doc.Save();
  EXPECT_FALSE(refused.Saved);
  ASSERT_EQ(refused.Problems.size(), 1);
  EXPECT_TRUE(refused.Problems[0].contains(QString::fromStdU16String(copy.Name())));
  EXPECT_EQ(test::ReadFile(file), test::ReadFile(kSlipLayout));

  doc.UndoStack().undo();
  EXPECT_TRUE(doc.Save().Saved);
  EXPECT_FALSE(doc.IsModified());
  TLayoutDocument reopened(file);
  EXPECT_EQ(Prop(reopened.Root(), u"PRL_Date", "Left"), std::to_string(std::stoi(before) + 4));
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);  // no window was made for any of it
}

// The property panel alone, over a document and no designer window: typed texts checked as
// they are typed, a value taken on Enter as one undoable change, the panel made anew for
// what the document then selects.
TEST(PropertyEditor, EditsTheDocumentsSelectionWithoutTheWindow) {
  const std::string dir = test::OutputDir("PropertyEditor");
  const std::string file = dir + "/U_RPT.layout";
  fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
  TLayoutDocument doc(file);
  TPropertyEditor editor(doc);
  doc.OnSelectionChanged = [&] { editor.Rebuild(); };
  doc.OnChanged = [&] { editor.Rebuild(); };
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("prop_FontSize")), nullptr);
  doc.SelectByName({u"PRL_Date"});
  auto type = [&](const QString& text) {
    auto* line = editor.findChild<QLineEdit*>(QStringLiteral("prop_FontSize"));
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
  };
  type(QStringLiteral("500"));
  EXPECT_TRUE(editor.ErrorText().contains(QStringLiteral("FontSize")))
      << editor.ErrorText().toStdString();
  EXPECT_EQ(Prop(doc.Root(), u"PRL_Date", "FontSize"), "12");
  EXPECT_EQ(doc.UndoStack().count(), 0);
  type(QStringLiteral("14"));
  EXPECT_EQ(Prop(doc.Root(), u"PRL_Date", "FontSize"), "14");
  EXPECT_EQ(doc.UndoStack().count(), 1);
  EXPECT_TRUE(editor.ErrorText().isEmpty()) << editor.ErrorText().toStdString();
  // After undo the editor shows the tree as it is again.
  doc.UndoStack().undo();
  QApplication::processEvents();
  auto* line = editor.findChild<QLineEdit*>(QStringLiteral("prop_FontSize"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QStringLiteral("12"));
}

// The canvas alone, over a document and no designer window: a click selects what is under
// it, a drag moves it onto the grid as one undoable change, an arrow key to the next line.
TEST(DesignCanvas, SelectsAndMovesTheDocumentsControlsWithoutTheWindow) {
  const std::string dir = test::OutputDir("DesignCanvas");
  const std::string file = dir + "/U_RPT.layout";
  fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
  TLayoutDocument doc(file);
  TDesignCanvas canvas(doc);
  doc.OnChanged = [&] { canvas.update(); };
  canvas.SetZoom(150);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  auto& date = dynamic_cast<TControl&>(*doc.Root().FindComponent(u"PRL_Date"));
  const platform::TRect r = doc.PageRect(date);
  const QPoint middle = canvas.ToCanvas({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  EXPECT_EQ(canvas.ToPage(canvas.ToCanvas({r.Left, r.Top})).X, r.Left);
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, middle);
  ASSERT_EQ(doc.Selection().size(), 1u);
  EXPECT_EQ(doc.Selection().front(), &date);
  const int left = date.Left();
  const QPoint to = middle + QPoint(30, 0);  // 20 page units at 150 %
  QTest::mousePress(&canvas, Qt::LeftButton, {}, middle);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(&canvas, middle + (to - middle) * i / 4);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
  // The same control after the change (the document keeps the tree it edits in place).
  auto& moved = dynamic_cast<TControl&>(*doc.Root().FindComponent(u"PRL_Date"));
  EXPECT_EQ(moved.Left() % doc.GridStep(), 0);
  EXPECT_NEAR(moved.Left(), left + 20, doc.GridStep());
  EXPECT_EQ(doc.UndoStack().count(), 1);
  const int dragged = moved.Left();
  QTest::keyClick(&canvas, Qt::Key_Right);
  EXPECT_EQ(dynamic_cast<TControl&>(*doc.Root().FindComponent(u"PRL_Date")).Left(),
            dragged + doc.GridStep());
  EXPECT_EQ(doc.UndoStack().count(), 2);
}

}  // namespace
}  // namespace marquill::app
