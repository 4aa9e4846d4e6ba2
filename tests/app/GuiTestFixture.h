// The fixture of the window tests: the demo database, the whole application
// on it, and helpers that click, type and press keys as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "Application.h"
#include "DemoData.h"
#include "Messages.h"
#include "PdfChecks.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"
#include "support/TestSupport.h"

namespace marquill::app {

namespace fs = std::filesystem;
using platform::TDataSetState;

// The demo database (slips 1-5: 23, 10, 0, 3 and 2 lines) and the whole
// application on it, with PDF_Files in the test's folder.
class GuiTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The screenshots test runs on two platforms at once under ctest -j:
    // each run gets a folder of its own.
    dir = test::OutputDir("Gui_" + name + "_" + QApplication::platformName().toStdString());
    std::string db = dir + "/demo.db";
    {
      TDataModule1 dm(platform::Utf8ToUtf16(db));
      FillDemoData(dm);
    }
    previousReporter = SetErrorReporter([this](const std::string& m) { errors.push_back(m); });
    app = std::make_unique<TMarquillApplication>(platform::Utf8ToUtf16(db),
                                                 platform::Utf8ToUtf16(dir), std::string());
    f1 = app->Form1.get();
    dm = app->DataModule1.get();
    f1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f1));
    f1->activateWindow();
    QApplication::processEvents();
  }
  void TearDown() override {
    app.reset();
    SetErrorReporter(previousReporter);
  }

  // Clicks a cell of a grid as a user does (moves the dataset there).
  void ClickCell(TDBGrid* grid, int row, int column) {
    QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  // Double-clicks a cell to open its editor and returns the editor.
  QWidget* OpenEditor(TDBGrid* grid, int row, int column) {
    QModelIndex index = grid->model()->index(row, column);
    grid->setFocus();
    grid->setCurrentIndex(index);
    grid->edit(index);
    QApplication::processEvents();
    return QApplication::focusWidget();
  }
  // Types into a cell and presses Enter.
  void TypeInto(TDBGrid* grid, int row, int column, const QString& text) {
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor(grid, row, column));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
      QTest::keyClicks(editor, text);
    } else {
      // Japanese arrives as an input method's committed text.
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(editor, &commit);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // Chooses a name in a lookup column's drop-down with the keyboard.
  void ChooseInLookup(TDBGrid* grid, int row, int column, const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(grid, row, column));
    ASSERT_NE(combo, nullptr);
    int target = combo->findText(name);
    ASSERT_GE(target, 0) << name.toStdString();
    combo->setCurrentIndex(0);
    for (int i = 0; i < target; ++i) QTest::keyClick(combo, Qt::Key_Down);
    QApplication::processEvents();
  }
  // Keys to whatever has the focus, as a keyboard sends them; `delay` ms
  // before each key (a clerk's pace).
  void Type(const QString& text, int delay = -1) {
    for (QChar c : text) {
      if (delay > 0) QTest::qWait(delay);
      QWidget* to = Focused();
      ASSERT_NE(to, nullptr) << "no focus for " << QString(c).toStdString();
      QTest::keyClick(to, c.toLatin1());
      QApplication::processEvents();
    }
  }
  // The widget with the focus, once a window that was just shown or closed
  // has handed it over.
  static QWidget* Focused() {
    for (int i = 0; i < 100 && QApplication::focusWidget() == nullptr; ++i) QTest::qWait(10);
    return QApplication::focusWidget();
  }
  // Waits until a modal window that just opened has the focus.
  static bool ModalHasFocus(QWidget* modal) {
    if (modal == nullptr) return false;
    // What a window manager does with a new dialog (the offscreen platform
    // leaves the window that opened it active).
    modal->activateWindow();
    if (!QTest::qWaitForWindowActive(modal)) return false;
    for (int i = 0; i < 100 && QApplication::activeWindow() != modal; ++i) QTest::qWait(10);
    QWidget* f = Focused();
    return f != nullptr && (f == modal || modal->isAncestorOf(f));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* to = Focused();
    ASSERT_NE(to, nullptr) << "no focus for key " << key;
    QTest::keyClick(to, key, modifiers);
    QApplication::processEvents();
  }
  // Picks a name in the open drop-down (the focus) with the arrow keys.
  void PickWithArrows(const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr) << "no drop-down has the focus";
    int target = combo->findText(name);
    ASSERT_GE(target, 0) << name.toStdString();
    while (combo->currentIndex() < target) Key(Qt::Key_Down);
    while (combo->currentIndex() > target) Key(Qt::Key_Up);
  }
  // Types into a line edit that has the focus: ASCII as keys, the rest as
  // an input method's committed text.
  void TypeText(const QString& text) {
    QWidget* to = Focused();
    ASSERT_NE(to, nullptr);
    bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
      QTest::keyClicks(to, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(to, &commit);
    }
    QApplication::processEvents();
  }
  // The slip numbers the slip grid shows, in order.
  std::string SlipNumbers() {
    std::string out;
    for (int r = 0; r < f1->DBGrid1->model()->rowCount(); ++r) {
      out += (out.empty() ? "" : ",") + Cell(f1->DBGrid1, r, 0).toStdString();
    }
    return out;
  }
  bool FocusIn(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f != nullptr && (f == w || w->isAncestorOf(f));
  }
  void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  QString Cell(TDBGrid* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
  }
  std::vector<std::string> ExportedFiles() {
    std::vector<std::string> files;
    if (!fs::exists(dir + "/PDF_Files")) return files;
    for (const auto& e : fs::directory_iterator(dir + "/PDF_Files")) {
      files.push_back(e.path().string());
    }
    return files;
  }
  // Double-clicks a cell as a user does and returns the editor that opened.
  QWidget* DoubleClickCell(TDBGrid* grid, int row, int column) {
    QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    return grid->OpenEditor();
  }
  // Answers the next message box with a key (after `look` has seen it).
  void AnswerBox(Qt::Key key, std::function<void(QMessageBox*)> look = {}) {
    QTimer::singleShot(0, [key, look] {
      QMessageBox* box = nullptr;
      for (int i = 0; box == nullptr && i < 200; ++i) {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) QTest::qWait(10);
      }
      ASSERT_NE(box, nullptr);
      if (look) look(box);
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target != nullptr && box->isAncestorOf(target) ? target : box, key);
      QTest::qWait(200);  // a key that clicks a button animates the click
    });
  }
  int Count(std::u16string_view sql) {
    return static_cast<int>(dm->ADOConnection1.SelectRows(sql)[0][0].AsInteger());
  }
  // Runs `inModal` once the next modal window is up (the caller then opens it).
  void WhenModal(std::function<void(QWidget*)> inModal) {
    QTimer::singleShot(0, [inModal] {
      QWidget* modal = QApplication::activeModalWidget();
      for (int i = 0; modal == nullptr && i < 100; ++i) {
        QTest::qWait(10);
        modal = QApplication::activeModalWidget();
      }
      inModal(modal);
    });
  }

  std::string dir;
  std::vector<std::string> errors;
  TErrorReporter previousReporter;
  std::unique_ptr<TMarquillApplication> app;
  TForm1* f1 = nullptr;
  TDataModule1* dm = nullptr;
};

}  // namespace marquill::app
