// The windows worked as a user works them, on real widgets (the offscreen
// platform under CTest; the screenshot test also runs under Xvfb).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include "QtTestApplication.h"

#include "PdfChecks.h"
#include "app/Application.h"
#include "app/DemoData.h"
#include "app/ErrorReport.h"
#include "app/Forms.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using platform::TDataSetState;

class QtEnvironment : public test::QtTestApplication {
 public:
  void SetUp() override {
    // Never start a viewer from a test.
    setenv("MARQUILL_NO_VIEWER", "1", 1);
    QtTestApplication::SetUp();
  }
};
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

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

TEST_F(GuiTest, WindowsHaveTheirControlsCaptionsPlacesAndTabOrder) {
  EXPECT_EQ(f1->windowTitle(), "Form1");
  EXPECT_EQ(f1->size(), QSize(529, 503));
  struct Place {
    QWidget* widget;
    QRect geometry;
    QString caption;
  };
  std::vector<Place> places = {
      {f1->DBGrid1, {16, 40, 489, 130}, {}},
      {f1->DBGrid2, {16, 215, 489, 242}, {}},
      {f1->DBNavigator1, {312, 168, 192, 25}, {}},
      {f1->DBNavigator2, {312, 455, 189, 25}, {}},
      {f1->Button1, {288, 8, 100, 25}, Q(u"取引先マスタ編集")},
      {f1->Button2, {405, 8, 100, 25}, Q(u"商品マスタ編集")},
      {f1->B_MakePDF, {16, 169, 178, 25}, Q(u"選択している伝票をPDFに")},
      {f1->Button3, {200, 169, 106, 25}, Q(u"全伝票をPDFに")},
      {app->Form3->DBGrid1, {8, 8, 679, 129}, {}},
      {app->Form3->DBNavigator1, {480, 135, 200, 25}, {}},
      {app->Form3->Button1, {612, 174, 75, 25}, Q(u"閉じる")},
      {app->Form4->Button1, {471, 230, 75, 25}, Q(u"閉じる")},
      {app->Form4->DBGrid1, {8, 8, 538, 185}, {}},
      {app->Form4->DBNavigator1, {354, 191, 192, 25}, {}},
  };
  for (const auto& p : places) {
    EXPECT_EQ(p.widget->geometry(), p.geometry) << p.widget->objectName().toStdString();
    if (auto* b = qobject_cast<QPushButton*>(p.widget)) {
      EXPECT_EQ(b->text(), p.caption);
    }
  }
  // Tab order of the main window.
  std::vector<QWidget*> order = {f1->DBGrid1, f1->DBGrid2, f1->DBNavigator1, f1->DBNavigator2,
                                 f1->Button1, f1->Button2, f1->B_MakePDF,    f1->Button3};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    // The next widget that Tab reaches, past the control's own parts.
    QWidget* next = order[i]->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus) || order[i]->isAncestorOf(next)) {
      next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, order[i + 1]) << i;
  }
  // Column titles are the field names; navigators have exactly their buttons.
  auto titles = [](TDBGrid* g) {
    QStringList t;
    for (int c = 0; c < g->model()->columnCount(); ++c) {
      t << g->model()->headerData(c, Qt::Horizontal).toString();
    }
    return t.join(",");
  };
  EXPECT_EQ(titles(f1->DBGrid1), Q(u"伝票番号,年月日,取引先LU"));
  EXPECT_EQ(titles(f1->DBGrid2), Q(u"伝票番号,伝票明細ID,商品LU,価格,数量"));
  EXPECT_EQ(titles(app->Form3->DBGrid1), Q(u"取引先ID,取引先名,取引先郵便番号,取引先住所"));
  EXPECT_EQ(titles(app->Form4->DBGrid1), Q(u"商品ID,商品番号,商品名,標準価格"));
  EXPECT_EQ(f1->DBGrid1->columnWidth(2), 257);
  EXPECT_EQ(f1->DBGrid2->columnWidth(3), 64);
  using B = std::vector<TNavigateBtn>;
  B eight = {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbEdit, nbPost, nbCancel};
  EXPECT_EQ(f1->DBNavigator1->VisibleButtons(), eight);
  EXPECT_EQ(f1->DBNavigator2->VisibleButtons(),
            (B{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel}));
  EXPECT_EQ(app->Form3->DBNavigator1->VisibleButtons(), eight);
  EXPECT_EQ(app->Form4->DBNavigator1->VisibleButtons(), eight);
  EXPECT_EQ(f1->DBNavigator1->findChildren<QAbstractButton*>().size(), 8);
  // Fonts and the master windows' frames.
  // Fonts: the system's Japanese UI face at its normal size in every
  // window (11 pixels was too small for kanji), rows tall enough for it.
  for (QWidget* w : {static_cast<QWidget*>(f1), static_cast<QWidget*>(app->Form3.get()),
                     static_cast<QWidget*>(app->Form4.get())}) {
    QFontInfo shown(w->font());
    EXPECT_GE(shown.pixelSize(), 12) << w->objectName().toStdString();
    EXPECT_TRUE(QFontDatabase::writingSystems(shown.family()).contains(QFontDatabase::Japanese))
        << shown.family().toStdString();
    EXPECT_EQ(w->font(), UiFont());
  }
  for (TDBGrid* g : {f1->DBGrid1, f1->DBGrid2, app->Form3->DBGrid1, app->Form4->DBGrid1}) {
    EXPECT_GE(g->verticalHeader()->defaultSectionSize(), QFontMetrics(g->font()).height() + 4);
  }
  EXPECT_EQ(app->Form3->size(), QSize(695, 223));
  EXPECT_EQ(app->Form4->size(), QSize(554, 291));
  EXPECT_EQ(app->Form3->windowTitle(), "Form3");
  EXPECT_EQ(app->Form4->windowTitle(), "Form4");
  EXPECT_FALSE(app->Form3->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(app->Form4->isVisible());
}

TEST_F(GuiTest, AddASlipAndALineChooseAProductAndPost) {
  TDBGrid* slips = f1->DBGrid1;
  TDBGrid* lines = f1->DBGrid2;
  ASSERT_EQ(slips->model()->rowCount(), 5);
  Click(f1->DBNavigator1->Button(nbLast));
  Click(f1->DBNavigator1->Button(nbInsert));
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  int row = slips->CurrentRow();
  EXPECT_EQ(slips->model()->headerData(row, Qt::Vertical).toString(), "*");
  TypeInto(slips, row, 1, "2024/05/01");
  ChooseInLookup(slips, row, 2, Q(u"鈴木電機株式会社"));
  EXPECT_EQ(Cell(slips, row, 2), Q(u"鈴木電機株式会社"));
  Click(f1->DBNavigator1->Button(nbPost));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  ASSERT_EQ(slips->model()->rowCount(), 6);
  row = slips->CurrentRow();
  EXPECT_EQ(Cell(slips, row, 0), "6");  // the database's number, shown after the refresh
  EXPECT_EQ(Cell(slips, row, 1), "2024/05/01");
  EXPECT_EQ(lines->model()->rowCount(), 0);

  // A line for the new slip: choosing the product fills in price and quantity.
  lines->setFocus();
  Click(f1->DBNavigator2->Button(nbInsert));
  ChooseInLookup(lines, 0, 2, Q(u"大学ノート　Ａ４"));
  EXPECT_EQ(Cell(lines, 0, 3), "180.5");
  EXPECT_EQ(Cell(lines, 0, 4), "1");
  EXPECT_EQ(Cell(lines, 0, 0), "6");  // the slip's number
  TypeInto(lines, 0, 4, "4");
  // Enter after the line's last field wrote the line and began the next;
  // ✕ drops that untouched one.
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  EXPECT_EQ(lines->model()->rowCount(), 2);
  Click(f1->DBNavigator2->Button(nbCancel));
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(lines->model()->rowCount(), 1);
  EXPECT_FALSE(Cell(lines, 0, 1).isEmpty());  // 伝票明細ID
  EXPECT_EQ(Cell(lines, 0, 4), "4");

  // Leaving the detail grid while a line is edited posts it.
  TypeInto(lines, 0, 3, "175");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  slips->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dm->ADOConnection1.SelectRows(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 6")[0][0],
            platform::TVariant(1));

  // The slip grid moves the detail grid along.
  ClickCell(slips, 0, 0);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  EXPECT_EQ(lines->model()->rowCount(), 23);
}

TEST_F(GuiTest, ExportsAndTheirFailuresAndCloseRemovesTheFiles) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // The selected slip of 23 lines: pages 1, 2 and 3, the third with 3 rows.
  ClickCell(f1->DBGrid1, 0, 1);
  Click(f1->B_MakePDF);
  ASSERT_TRUE(errors.empty()) << errors.front();
  std::string slip1 = f1->LastExportFile();
  ASSERT_TRUE(fs::exists(slip1));
  EXPECT_EQ(fs::path(slip1).parent_path(), fs::path(dir) / "PDF_Files");
  checks::ExpectSoundPdf(slip1);
  ASSERT_EQ(checks::PageCount(checks::QpdfJson(slip1)), 3);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(checks::LastLine(checks::PageText(slip1, page)), std::to_string(page));
  }
  EXPECT_EQ(checks::ProductNumbers(checks::PageText(slip1, 3)).size(), 3u);
  EXPECT_NE(checks::FirstPageContent(slip1).find("456 794.8 Td"), std::string::npos);

  // All slips, through the progress dialog.
  bool sawProgress = false;
  QTimer::singleShot(
      0, [&] { sawProgress = f1->findChild<QProgressDialog*>("ExportProgress") != nullptr; });
  Click(f1->Button3);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(sawProgress);
  std::string all = f1->LastExportFile();
  checks::ExpectSoundPdf(all);
  auto json = checks::QpdfJson(all);
  EXPECT_EQ(checks::PageCount(json), 6);
  EXPECT_EQ(checks::Bookmarks(json),
            "2024/04/01:株式会社山田商事@1;2024/04/02:有限会社佐藤製作所@4;2024/04/04:@5;"
            "2024/04/05 14:30:00:合同会社高橋フーズ@6;");
  EXPECT_EQ(checks::Catalog(json)["/PageMode"], "/UseOutlines");
  EXPECT_EQ(checks::Catalog(json)["/OpenAction"][1], "/Fit");
  EXPECT_EQ(checks::Catalog(json)["/OpenAction"][0], json["pages"][0]["object"]);

  // A slip without lines: a clear message; then another slip exports.
  ClickCell(f1->DBGrid1, 2, 0);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"3");
  Click(f1->B_MakePDF);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "この伝票には明細がありません。 (SaveToStream --there is no document to save.)");
  EXPECT_EQ(f1->LastExportFile(), all);
  ClickCell(f1->DBGrid1, 4, 0);
  Click(f1->B_MakePDF);
  EXPECT_EQ(errors.size(), 1u);
  std::string slip5 = f1->LastExportFile();
  EXPECT_NE(slip5, all);
  EXPECT_NE(checks::PageText(slip5, 1).find(Q(u"伝票番号：5").toStdString()), std::string::npos);
  EXPECT_EQ(ExportedFiles().size(), 3u);

  // Cancelling the all-slips export leaves no file and no message.
  QTimer::singleShot(0, [&] {
    if (auto* p = f1->findChild<QProgressDialog*>("ExportProgress")) p->cancel();
  });
  Click(f1->Button3);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ExportedFiles().size(), 3u);
  EXPECT_FALSE(dm->ADOQ_Slip.Active());

  // Closing the application removes every exported file, and only those.
  test::WriteFile(dir + "/PDF_Files/.hidden.pdf", "x");
  test::WriteFile(dir + "/PDF_Files/notes.txt", "x");
  test::WriteFile(dir + "/PDF_Files/OLD.PDF", "x");
  fs::create_directories(dir + "/PDF_Files/folder.pdf");
  f1->close();
  app.reset();
  std::vector<std::string> left;
  for (const auto& f : ExportedFiles()) left.push_back(fs::path(f).filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden.pdf", "folder.pdf", "notes.txt"}));
}

TEST_F(GuiTest, MasterWindowsAreModalAndTheirChangesShow) {
  // The customer master: rename the first customer and close.
  ClickCell(f1->DBGrid1, 0, 0);
  bool wasModal = false;
  WhenModal([&](QWidget* modal) {
    wasModal = modal == app->Form3.get();
    TDBGrid* grid = app->Form3->DBGrid1;
    TypeInto(grid, 0, 1, Q(u"株式会社山田商店"));
    EXPECT_EQ(dm->TM_取引先.State(), TDataSetState::dsEdit);
    Click(app->Form3->Button1);
  });
  Click(f1->Button1);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(app->Form3->isVisible());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Cell(f1->DBGrid1, 0, 2), Q(u"株式会社山田商店"));

  // The product master: rename a product; the detail grid's lookup follows.
  wasModal = false;
  WhenModal([&](QWidget* modal) {
    wasModal = modal == app->Form4.get();
    TypeInto(app->Form4->DBGrid1, 0, 2, Q(u"ボールペン（青）"));
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(app->Form4->isVisible());
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 2), Q(u"ボールペン（青）"));

  // A post that fails (here refused before it is written) keeps the window
  // open and the record in edit.
  dm->TM_商品.BeforePost = [](platform::TDbDataSet&) {
    throw platform::EDatabaseError("TM_商品: the database refused the record");
  };
  WhenModal([&](QWidget*) {
    TypeInto(app->Form4->DBGrid1, 0, 1, "A-1009");
    Click(app->Form4->Button1);
    EXPECT_TRUE(app->Form4->isVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TM_商品: the database refused the record");
    EXPECT_EQ(dm->TM_商品.State(), TDataSetState::dsEdit);
    dm->TM_商品.BeforePost = nullptr;
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
  EXPECT_FALSE(app->Form4->isVisible());
}

// A click on the current cell and then typing, at a clerk's pace: every key
// goes into that cell (the first key used to jump to another row and the
// rest landed there).
TEST_F(GuiTest, ReclickingACellThenTypingWritesThatCell) {
  TDBGrid* lines = f1->DBGrid2;
  ASSERT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  QString third = Cell(lines, 2, 4);
  ClickCell(lines, 1, 4);
  ClickCell(lines, 1, 4);
  Type("15", 250);
  Key(Qt::Key_Return);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Cell(lines, 1, 4), "15");
  EXPECT_EQ(Cell(lines, 2, 4), third);

  // A date typed on slip 2 goes onto slip 2.
  TDBGrid* slips = f1->DBGrid1;
  QString slip3 = Cell(slips, 2, 1);
  ClickCell(slips, 1, 1);
  ClickCell(slips, 1, 1);
  Type("2024/04/20", 250);
  Key(Qt::Key_Return);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(Cell(slips, 1, 1), "2024/04/20");
  EXPECT_EQ(Cell(slips, 2, 1), slip3);
  Key(Qt::Key_Return, Qt::ControlModifier);  // post
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  auto stored = dm->ADOConnection1.SelectRows(
      u"SELECT 伝票番号 FROM T_伝票 WHERE 年月日 >= '2024-04-20'"
      u" AND 年月日 < '2024-04-21'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0].AsString(), u"2");
}

// The navigator's buttons say where the current record is, whichever way it
// got there.
TEST_F(GuiTest, NavigatorFollowsAClickAndASingleLine) {
  TDBNavigator* nav = f1->DBNavigator1;
  auto states = [](TDBNavigator* n) {
    std::string s;
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
      s += n->Button(b)->isEnabled() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(states(nav), "0011");
  ClickCell(f1->DBGrid1, 1, 0);
  EXPECT_EQ(states(nav), "1111") << "slip 2";
  ClickCell(f1->DBGrid1, 4, 0);
  EXPECT_EQ(states(nav), "1100") << "the last slip";
  ClickCell(f1->DBGrid1, 0, 0);
  EXPECT_EQ(states(nav), "0011") << "back to the first by a click";
  Click(nav->Button(nbNext));
  EXPECT_EQ(states(nav), "1111");
  // Slip 5 with one of its two lines left: nowhere to go in the lines.
  dm->ADOConnection1.ExecSQL(
      u"DELETE FROM T_明細 WHERE 伝票明細ID = (SELECT max(伝票明細ID) FROM T_明細 WHERE 伝票番号 = "
      u"5)");
  ClickCell(f1->DBGrid1, 4, 0);
  ASSERT_EQ(f1->DBGrid2->model()->rowCount(), 1);
  EXPECT_EQ(states(f1->DBNavigator2), "0000") << "one line";
  ClickCell(f1->DBGrid1, 2, 0);
  ASSERT_EQ(f1->DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(states(f1->DBNavigator2), "0000") << "no lines";
}

// Tab leaves a grid for the window's next control, from a cell being typed
// in or not; it never moves to another record.
TEST_F(GuiTest, TabLeavesTheGridWithoutChangingTheRecord) {
  TDBGrid* slips = f1->DBGrid1;
  ClickCell(slips, 1, 2);
  Key(Qt::Key_F2);  // the customer's drop-down
  ASSERT_NE(qobject_cast<QComboBox*>(QApplication::focusWidget()), nullptr);
  Key(Qt::Key_Tab);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_FALSE(FocusIn(slips));
  EXPECT_TRUE(FocusIn(f1->DBGrid2));

  // A line typed in and left with Tab is written; the slip stays.
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(lines, 0, 4);
  Type("7");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);  // still only in the cell
  Key(Qt::Key_Tab);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(lines, 0, 4), "7");
  // On to the navigator's buttons, which take the focus; Shift+Tab comes back.
  EXPECT_TRUE(FocusIn(f1->DBNavigator1));
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbFirst));
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbPrior));
  Key(Qt::Key_Space);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  // At the first slip |◀ and ◀ are off: the focus went on to ▶.
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbNext));
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), lines)
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  // Ctrl+Tab out of a grid as well.
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(FocusIn(lines));
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
}

// A slip with two lines entered with the keyboard alone: Ctrl+End, Ins,
// Enter from field to field, the arrow keys in the drop-downs, Esc.
TEST_F(GuiTest, ASlipWithTwoLinesFromTheKeyboardAlone) {
  ASSERT_TRUE(FocusIn(f1->DBGrid1)) << "the slips have the focus when the window opens";
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"5");
  Key(Qt::Key_Insert);
  ASSERT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  Key(Qt::Key_Return);  // to the first field that can be typed in: the date
  Type("2024/06/03");
  Key(Qt::Key_Return);  // to the customer
  PickWithArrows(Q(u"鈴木電機株式会社"));
  Key(Qt::Key_Return);  // the slip's last field: written, on to its lines
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  ASSERT_EQ(dm->T_伝票伝票番号->AsString(), u"6");
  ASSERT_TRUE(FocusIn(f1->DBGrid2));
  EXPECT_EQ(f1->DBGrid2->model()->rowCount(), 0);

  Key(Qt::Key_Return);  // a first line, at its product
  ASSERT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  PickWithArrows(Q(u"大学ノート　Ａ４"));
  Key(Qt::Key_Return);  // the price, filled in from the product
  Key(Qt::Key_Return);  // the quantity
  Type("3");
  Key(Qt::Key_Return);  // the line is written; a second begins
  ASSERT_TRUE(errors.empty()) << errors.front();
  PickWithArrows(Q(u"ボールペン（黒）"));
  Key(Qt::Key_Return);
  Type("95");  // a price of its own
  Key(Qt::Key_Return);
  Type("12");
  Key(Qt::Key_Return);
  ASSERT_TRUE(errors.empty()) << errors.front();
  // A third line has begun; Esc drops it.
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);

  auto slip = dm->ADOConnection1.SelectRows(
      u"SELECT T_伝票.年月日, TM_取引先.取引先名 FROM T_伝票 JOIN TM_取引先 ON"
      u" T_伝票.取引先ID = TM_取引先.取引先ID WHERE 伝票番号 = 6");
  ASSERT_EQ(slip.size(), 1u);
  EXPECT_EQ(slip[0][0].AsString().substr(0, 10), u"2024-06-03");
  EXPECT_EQ(slip[0][1].AsString(), u"鈴木電機株式会社");
  auto lines = dm->ADOConnection1.SelectRows(
      u"SELECT TM_商品.商品名, T_明細.価格, T_明細.数量 FROM T_明細 JOIN TM_商品 ON"
      u" T_明細.商品ID = TM_商品.商品ID WHERE 伝票番号 = 6 ORDER BY 伝票明細ID");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][0].AsString(), u"大学ノート　Ａ４");
  EXPECT_EQ(lines[0][1].AsString(), u"1805000");  // money is kept in ten-thousandths
  EXPECT_EQ(lines[0][2].AsString(), u"3");
  EXPECT_EQ(lines[1][0].AsString(), u"ボールペン（黒）");
  EXPECT_EQ(lines[1][1].AsString(), u"950000");
  EXPECT_EQ(lines[1][2].AsString(), u"12");
}

// Esc drops the record's edit; each navigator action has its key, named in
// the button's tooltip.
TEST_F(GuiTest, EscCancelsTheRecordAndEveryActionHasItsKey) {
  TDBGrid* lines = f1->DBGrid2;
  QString before = Cell(lines, 0, 4);
  ClickCell(lines, 0, 3);
  Type("99");
  Key(Qt::Key_Return);  // written to the record, on to the quantity
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  Type("8");
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(lines, 0, 4), before);
  EXPECT_NE(Cell(lines, 0, 3), "99");
  EXPECT_TRUE(FocusIn(lines));

  for (TDBNavigator* nav :
       {f1->DBNavigator1, f1->DBNavigator2, app->Form3->DBNavigator1, app->Form4->DBNavigator1}) {
    for (TNavigateBtn kind : nav->VisibleButtons()) {
      QAction* action = nav->Action(kind);
      ASSERT_NE(action, nullptr);
      ASSERT_FALSE(action->shortcut().isEmpty()) << kind;
      EXPECT_TRUE(nav->Button(kind)->toolTip().contains(
          action->shortcut().toString(QKeySequence::NativeText)))
          << nav->Button(kind)->toolTip().toStdString();
    }
  }
  // The keys work from the grid of the same data.
  ClickCell(f1->DBGrid1, 2, 0);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  Key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsEdit);
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);  // the other grid's keys are its own
}

// What the filter box over the slips takes, typed as a clerk types it.
TEST_F(GuiTest, TheFilterBoxShowsTheSlipsAskedFor) {
  struct Case {
    const char* name;
    const char16_t* typed;
    const char* slips;
  } cases[] = {
      {"a customer's name in part", u"鈴木", "3"},
      {"a word in several names", u"株式会社", "1,3"},
      {"a slip number", u"5", "5"},
      {"a full-width number", u"２", "2"},
      {"one day", u"2024/4/4", "4"},
      {"a day with hyphens", u"2024-04-02", "2"},
      {"a range of days", u"2024/4/1-2024/4/2", "1,2"},
      {"a range with a wave dash", u"2024/4/3～2024/4/30", "3,4,5"},
      {"from a day on", u"2024/4/4-", "4,5"},
      {"up to a day", u"-2024/4/1", "1"},
      {"words that must all match", u"2024/4/2-　株式", "3"},
      {"no such customer", u"無い会社", ""},
      {"nothing: every slip", u"", "1,2,3,4,5"},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
    QTest::keyClick(f1->SlipFilter, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f1->SlipFilter, Qt::Key_Delete);
    TypeText(Q(c.typed));
    Key(Qt::Key_Return);
    EXPECT_EQ(SlipNumbers(), c.slips) << c.name;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();

  // Typing alone applies the filter after a moment.
  TypeText("3");
  for (int i = 0; i < 100 && SlipNumbers() != "3"; ++i) QTest::qWait(10);
  EXPECT_EQ(SlipNumbers(), "3");
}

// Ctrl+G asks for a slip number and goes there, past the filter if need be.
TEST_F(GuiTest, GoToASlipNumber) {
  QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
  TypeText(Q(u"鈴木"));
  Key(Qt::Key_Return);
  ASSERT_EQ(SlipNumbers(), "3");
  auto goTo = [&](const QString& number) {
    WhenModal([&, number](QWidget* modal) {
      ASSERT_TRUE(ModalHasFocus(modal));
      EXPECT_EQ(modal->objectName(), "GoToSlip");
      TypeText(number);
      Key(Qt::Key_Return);
    });
    Key(Qt::Key_G, Qt::ControlModifier);
    // The window manager's part again: the main window is active once more.
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
  };
  f1->DBGrid1->setFocus();
  goTo(Q(u"４"));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"4");
  EXPECT_EQ(SlipNumbers(), "1,2,3,4,5");  // the filter was cleared to show it
  EXPECT_TRUE(f1->SlipFilter->text().isEmpty());
  EXPECT_TRUE(FocusIn(f1->DBGrid1));
  goTo("99");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "伝票番号 99 の伝票はありません。 (no slip 99)");
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"4");
}

// A click on a column's title sorts by it; a second click the other way.
TEST_F(GuiTest, HeaderClicksSortTheRows) {
  TDBGrid* slips = f1->DBGrid1;
  auto clickHeader = [&](int column) {
    QHeaderView* h = slips->horizontalHeader();
    QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  };
  ClickCell(slips, 1, 0);  // slip 2
  clickHeader(2);          // by customer (no customer first)
  EXPECT_EQ(SlipNumbers(), "4,1,2,3,5");
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");  // still on the same slip
  EXPECT_EQ(slips->CurrentRow(), 2);
  clickHeader(2);
  EXPECT_EQ(SlipNumbers(), "5,3,2,1,4");
  clickHeader(0);
  EXPECT_EQ(SlipNumbers(), "1,2,3,4,5");
  clickHeader(0);
  EXPECT_EQ(SlipNumbers(), "5,4,3,2,1");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Money shows its thousands grouped and stands right; it is edited as typed.
TEST_F(GuiTest, MoneyIsGroupedAndRightAligned) {
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(lines, 0, 3);
  Type("1234567.5");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(lines, 0, 3), "1,234,567.5");
  EXPECT_EQ(lines->model()->index(0, 3).data(Qt::EditRole).toString(), "1234567.5");
  EXPECT_TRUE(lines->model()->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  EXPECT_EQ(Cell(lines, 1, 3), "120");
  EXPECT_EQ(Cell(lines, 9, 3), "0.1");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Cell(lines, 0, 3), "120");
}

// Every export says where it went, with or without a viewer; "save as"
// writes the selected slip where the user says.
TEST_F(GuiTest, ExportsSayWhereTheyWentAndSaveAs) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  ClickCell(f1->DBGrid1, 0, 1);
  Click(f1->B_MakePDF);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(f1->LastExportFile())))
      << f1->StatusLine->text().toStdString();
  Click(f1->Button3);
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(f1->LastExportFile())));

  fs::create_directories(dir + "/saved");
  std::string target = dir + "/saved/slip-one";
  ClickCell(f1->DBGrid1, 4, 1);
  WhenModal([&](QWidget* modal) {
    ASSERT_TRUE(ModalHasFocus(modal));
    EXPECT_EQ(modal->objectName(), "SaveSlipAs");
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), Q(u"伝票5.pdf"));  // offered
    name->selectAll();
    TypeText(QString::fromStdString(target));
    Key(Qt::Key_Return);
  });
  Click(f1->B_SaveAs);
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(fs::exists(target + ".pdf"));
  checks::ExpectSoundPdf(target + ".pdf");
  EXPECT_NE(checks::PageText(target + ".pdf", 1).find(Q(u"伝票番号：5").toStdString()),
            std::string::npos);
  EXPECT_EQ(f1->LastExportFile(), target + ".pdf");
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(target + ".pdf")));

  // Cancelled: nothing written, nothing said.
  std::string before = f1->StatusLine->text().toStdString();
  WhenModal([&](QWidget* modal) {
    ASSERT_TRUE(ModalHasFocus(modal));
    Key(Qt::Key_Escape);
  });
  Click(f1->B_SaveAs);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(f1->StatusLine->text().toStdString(), before);
  // A file saved elsewhere stays when the application closes.
  app.reset();
  EXPECT_TRUE(fs::exists(target + ".pdf"));
}

// A new slip in a long list is shown where it lands after it is written.
TEST_F(GuiTest, ANewSlipInALongListIsScrolledIntoView) {
  for (int i = 0; i < 40; ++i) {
    dm->T_伝票.Append();
    dm->T_伝票年月日->SetAsString(u"2024/05/01");
    dm->T_伝票.Post();
  }
  TDBGrid* slips = f1->DBGrid1;
  slips->setFocus();
  Key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(slips->CurrentRow(), 0);
  Key(Qt::Key_Insert);
  Key(Qt::Key_Return);
  Type("2024/06/01");
  Key(Qt::Key_Return);
  PickWithArrows(Q(u"合同会社高橋フーズ"));
  Key(Qt::Key_Return);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"46");
  EXPECT_EQ(slips->CurrentRow(), 45);
  QRect shown = slips->visualRect(slips->model()->index(45, 0));
  EXPECT_TRUE(slips->viewport()->rect().contains(shown)) << shown.y();
}

// Enlarged windows give the room to their grids; controls keep to their
// corners; back at the first size everything is where it was.
TEST_F(GuiTest, WindowsGrowWithTheirGrids) {
  QRect grid1 = f1->DBGrid1->geometry(), grid2 = f1->DBGrid2->geometry();
  f1->resize(829, 803);
  QApplication::processEvents();
  EXPECT_EQ(f1->DBGrid1->geometry(), QRect(16, 40, 789, 230));
  EXPECT_EQ(f1->DBGrid2->geometry(), QRect(16, 315, 789, 442));
  EXPECT_EQ(f1->DBNavigator1->geometry(), QRect(612, 268, 192, 25));
  EXPECT_EQ(f1->DBNavigator2->geometry(), QRect(612, 755, 189, 25));
  EXPECT_EQ(f1->Button2->geometry(), QRect(705, 8, 100, 25));
  EXPECT_EQ(f1->B_MakePDF->geometry(), QRect(16, 269, 178, 25));
  // The lines' widest text column takes the new width.
  EXPECT_GT(f1->DBGrid2->columnWidth(2), 300);
  f1->resize(529, 503);
  QApplication::processEvents();
  EXPECT_EQ(f1->DBGrid1->geometry(), grid1);
  EXPECT_EQ(f1->DBGrid2->geometry(), grid2);
  EXPECT_EQ(f1->minimumSize(), QSize(529, 503));

  // The product master at its first size shows every column whole.
  WhenModal([&](QWidget*) {
    TDBGrid* g = app->Form4->DBGrid1;
    int last = g->model()->columnCount() - 1;
    EXPECT_LE(g->columnViewportPosition(last) + g->columnWidth(last), g->viewport()->width());
    app->Form4->resize(854, 591);
    QApplication::processEvents();
    EXPECT_EQ(g->geometry(), QRect(8, 8, 838, 485));
    EXPECT_EQ(app->Form4->Button1->geometry(), QRect(771, 530, 75, 25));
    app->Form4->resize(554, 291);
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
}

QColor PixelAt(QWidget* w, QPoint p) {
  return w->grab().toImage().pixelColor(p);
}

TEST_F(GuiTest, CurrentRowIsAquaAndItsFocusedCellBlue) {
  TDBGrid* grid = f1->DBGrid1;
  ClickCell(grid, 1, 1);
  grid->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  auto inside = [&](int row, int column) {
    QRect r = grid->visualRect(grid->model()->index(row, column));
    // A point of the cell's background, clear of its text.
    return grid->viewport()->mapTo(grid, QPoint(r.right() - 2, r.top() + 2));
  };
  EXPECT_EQ(PixelAt(grid, inside(1, 1)), QColor(0, 0, 255));    // focused cell
  EXPECT_EQ(PixelAt(grid, inside(1, 0)), QColor(0, 255, 255));  // rest of the row
  EXPECT_EQ(PixelAt(grid, inside(1, 2)), QColor(0, 255, 255));
  EXPECT_EQ(PixelAt(grid, inside(0, 1)), QColor(255, 255, 255));  // other rows
  // Without the focus the whole row is aqua; the detail grid does the same.
  f1->DBGrid2->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(PixelAt(grid, inside(1, 1)), QColor(0, 255, 255));
  QRect r = f1->DBGrid2->visualRect(f1->DBGrid2->currentIndex());
  EXPECT_EQ(PixelAt(f1->DBGrid2, f1->DBGrid2->viewport()->mapTo(
                                     f1->DBGrid2, QPoint(r.right() - 2, r.top() + 2))),
            QColor(0, 0, 255));
}

TEST_F(GuiTest, Screenshots) {
  // Under Xvfb (and offscreen) with the Japanese captions and grid contents.
  ClickCell(f1->DBGrid1, 0, 1);
  QApplication::processEvents();
  std::string platform = QApplication::platformName().toStdString();
  std::string out = test::OutputDir("Screenshots-" + platform);
  ASSERT_TRUE(f1->grab().save(QString::fromStdString(out + "/Form1-" + platform + ".png")));
  // Enlarged: the grids take the room, the buttons keep to their corners.
  f1->resize(900, 760);
  QApplication::processEvents();
  ASSERT_TRUE(
      f1->grab().save(QString::fromStdString(out + "/Form1-" + platform + "-enlarged.png")));
  for (QDialog* form :
       {static_cast<QDialog*>(app->Form3.get()), static_cast<QDialog*>(app->Form4.get())}) {
    std::string base = out + "/" + form->objectName().toStdString() + "-" + platform;
    WhenModal([form, base](QWidget*) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      EXPECT_TRUE(form->grab().save(QString::fromStdString(base + ".png")));
      QSize first = form->size();
      form->resize(first.width() + 300, first.height() + 250);
      QApplication::processEvents();
      EXPECT_TRUE(form->grab().save(QString::fromStdString(base + "-enlarged.png")));
      form->resize(first);
      QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    Click(form == app->Form3.get() ? f1->Button1 : f1->Button2);
    EXPECT_TRUE(fs::exists(base + ".png")) << base;
    EXPECT_TRUE(fs::exists(base + "-enlarged.png")) << base;
  }
}

}  // namespace
}  // namespace marquill::app
