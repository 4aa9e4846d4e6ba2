// Tests of the window of issued documents on real widgets and events: opened from the main
// window, it searches the ledger as `marquill issued` does, opens a copy of an issued
// document and reprints it byte for byte into the file typed into its file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "Application.h"
#include "IssuedWindow.h"
#include "QtTestApplication.h"
#include "Unit1.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/Forms.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using test::DbKind;

// The initialiser runs before main, so the environment is registered before the tests start; gtest
// then owns and deletes it. The variable exists only to make that call happen.
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::QtTestApplication);

// Each test gets its own ledger, filled by the command line program in separate processes and then
// read by an application running inside the test on the same database. The parameter picks the
// database engine.
class IssuedWindowTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("IssuedWindow_") + info->name();
    // A parameterised test's name holds a slash, as in "EveryVisibleTextIsJapanese/SQLite". It
    // becomes an underscore because the name goes on to name the database and the output folder.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    db = std::make_unique<test::TestDatabase>(GetParam(), name);
    MARQUILL_REQUIRE_DB(*db);
    dir = test::OutputDir(name);
    archive = dir + "/archive";
    ASSERT_EQ(Run("init --demo --invoices").exitCode, 0);
    // Where the window offers a reprint: the exports' folder beside the program.
    fs::create_directories(dir + "/PDF_Files");
    // Slips 1, 2, 5, 6, 7 issued as Nos. 1 to 5: 2024-04-01 山田 9,267; 04-02 佐藤 7,327;
    // 04-05 高橋 1,149; 04-10 山田 10,452; 04-11 高橋 2,134.
    for (const char* slip : {"1", "2", "5", "6", "7"}) {
      // The order of the slips fixes the issue numbers: slip 5 is exported third and becomes No.
      // 3. The tests rely on this, and on row 0 of the table showing No. 1.
      auto r =
          Run(std::string("export --slip ") + slip + " --layout invoice --issue --archive " +
              test::Quote(archive) + " --output " + test::Quote(dir + "/issued" + slip + ".pdf"));
      ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    app = std::make_unique<TMarquillApplication>(db->Setting16(), platform::Utf8ToUtf16(dir + "/"));
    // Run() sets MARQUILL_NO_VIEWER only for its child processes, so the application inside this
    // process needs its own switch.
    app->Form1->SetOpenViewer(false);
    app->Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Form1.get()));
    app->Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->Form1.get()));
    // Opened from the main window with its shortcut (the context menu holds the action).
    QTest::keyClick(app->Form1.get(), Qt::Key_I, Qt::ControlModifier);
    // The shortcut hands back no pointer, so the window is looked up among the visible top-level
    // widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* found = dynamic_cast<TIssuedWindow*>(w); found != nullptr && found->isVisible()) {
        window = found;
      }
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the pointer
    // unchecked.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped early, so the window may never have been found.
    if (window != nullptr) window->close();
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests outside an event loop. They are
    // delivered here by name, so that a widget awaiting deletion goes while the application still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }
  // The arguments reach the shell as they are, so callers quote their own paths. Error output is
  // merged into the result, which lets a failed assertion print it.
  test::CommandResult Run(const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " " + args + " 2>&1");
  }
  // Types into a field as a user does: click it, select what is there, type (Japanese and
  // full-width text arrive as an input method's committed text).
  static void Type(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    // Deleting first makes an empty text clear the field, which typing nothing would not do.
    QTest::keyClick(edit, Qt::Key_Delete);
    if (text.isEmpty()) return;
    // One character outside ASCII sends the whole text as a commit: "9,500円" arrives in one event,
    // "2,000" as five key clicks.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
    }
  }
  // Collects the issue numbers in column 0. A set ignores row order and duplicates, and a cell
  // that is no number reads as 0, which no test expects.
  std::set<std::int64_t> Shown() {
    std::set<std::int64_t> numbers;
    for (int row = 0; row < window->Results->rowCount(); ++row) {
      numbers.insert(window->Results->item(row, 0)->text().toLongLong());
    }
    return numbers;
  }
  // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to the
  // table itself.
  void ClickRow(int row) {
    const QRect r = window->Results->visualRect(window->Results->model()->index(row, 3));
    QTest::mouseClick(window->Results->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  // Column 6 holds the file's name relative to the archive folder. The row must exist, as item()
  // gives null otherwise.
  std::string ArchiveFile(int row) {
    return archive + "/" + window->Results->item(row, 6)->text().toStdString();
  }

  // Declared before the application so that it is destroyed after it, even if TearDown has not
  // reset the application.
  std::unique_ptr<test::TestDatabase> db;
  std::string dir, archive;
  std::unique_ptr<TMarquillApplication> app;
  // Not owned here; null until SetUp finds the window.
  TIssuedWindow* window = nullptr;
};

// The texts are what is typed, an empty one leaving its field blank; the numbers are the documents
// that must remain.
struct WindowSearchCase {
  const char* name;
  QString from, to, min, max, customer;
  std::set<std::int64_t> numbers;
};

TEST_P(IssuedWindowTest, SearchesAsTheIssuedCommandDoesWithWhatAClerkTypes) {
  EXPECT_EQ(Shown(), (std::set<std::int64_t>{1, 2, 3, 4, 5})) << "everything when opened";
  // Bounds are inclusive: 04-02 to 04-10 keeps Nos. 2 and 4, issued on those very days. From 2,000
  // to 9,500 drops No. 3 (1,149) and No. 4 (10,452), leaving 1, 2 and 5.
  const std::vector<WindowSearchCase> cases = {
      {"everything", "", "", "", "", "", {1, 2, 3, 4, 5}},
      {"a date range with slashes", "2024/4/2", "2024/4/10", "", "", "", {2, 3, 4}},
      {"a date in full-width digits", Q(u"２０２４／４／５"), "", "", "", "", {3, 4, 5}},
      {"to a date", "", "2024-04-02", "", "", "", {1, 2}},
      {"an amount range with commas and yen", "", "", "2,000", Q(u"9,500円"), "", {1, 2, 5}},
      {"a customer", "", "", "", "", Q(u"山田"), {1, 4}},
      {"a customer and an amount", "", "", "2000", "", Q(u"高橋"), {5}},
      {"all four", "2024-04-02", "2024-04-11", "", "8000", Q(u"会社"), {2, 3, 5}},
      {"a wildcard is a character", "", "", "", "", "%", {}},
      {"nothing in range", "2025-01-01", "", "", "", "", {}},
  };
  for (const WindowSearchCase& c : cases) {
    // All five fields are retyped for each case, so no condition carries over from the one before.
    Type(window->FromEdit, c.from);
    Type(window->ToEdit, c.to);
    Type(window->MinEdit, c.min);
    Type(window->MaxEdit, c.max);
    Type(window->CustomerEdit, c.customer);
    QTest::mouseClick(window->SearchButton, Qt::LeftButton);
    EXPECT_EQ(Shown(), c.numbers) << c.name << ": " << window->Status->text().toStdString();
  }
  // Enter in a field searches too; what is not an amount is said and keeps the last result.
  Type(window->FromEdit, "");
  // The last case left only the from date filled, and that was just cleared, so the customer is
  // now the sole condition.
  Type(window->CustomerEdit, Q(u"佐藤"));
  QTest::keyClick(window->CustomerEdit, Qt::Key_Return);
  EXPECT_EQ(Shown(), (std::set<std::int64_t>{2}));
  Type(window->MinEdit, "ten");
  QTest::mouseClick(window->SearchButton, Qt::LeftButton);
  // A search by 佐藤 alone would also give {2}, so it is the message and the focus checked next that
  // show the amount was refused.
  EXPECT_EQ(Shown(), (std::set<std::int64_t>{2}));
  EXPECT_TRUE(window->Status->text().contains(Q(u"金額"))) << window->Status->text().toStdString();
  EXPECT_EQ(QApplication::focusWidget(), window->MinEdit);
}

TEST_P(IssuedWindowTest, OpensACopyAndReprintsTheIssuedBytesIntoTheFileTyped) {
  ASSERT_EQ(window->Results->rowCount(), 5);
  EXPECT_FALSE(window->OpenButton->isEnabled()) << "nothing selected yet";
  // The masters change after issue; what the window gives back is what was issued.
  app->DataModule1->ADOConnection1.ExecSQL(u"UPDATE TM_取引先 SET 取引先名 = '改名後の取引先'");
  // Row 2 is No. 3, issued from slip 5 to 高橋.
  ClickRow(2);
  ASSERT_TRUE(window->OpenButton->isEnabled());
  QTest::mouseClick(window->OpenButton, Qt::LeftButton);
  ASSERT_FALSE(window->LastOpened().empty()) << window->Status->text().toStdString();
  const std::string issued = test::ReadFile(ArchiveFile(2));
  ASSERT_FALSE(issued.empty());
  EXPECT_EQ(test::ReadFile(window->LastOpened()), issued);
  // A position of 0 would mean that the opened path begins with the archive folder.
  EXPECT_NE(window->LastOpened().native().find(archive), 0u) << "a copy, not the archive's file";
  // The copy is expected to be read-only for its owner.
  EXPECT_EQ(fs::status(window->LastOpened()).permissions() & fs::perms::owner_write,
            fs::perms::none);
  // Every customer was renamed above, so 高橋 can only come from the document as issued, not from
  // the present masters.
  EXPECT_NE(test::Run("pdftotext " + test::Quote(window->LastOpened()) + " -").output.find("高橋"),
            std::string::npos);

  // Reprint: the file dialog takes a name typed into it.
  const std::string target = dir + "/PDF_Files/reprinted.pdf";
  ClickRow(4);
  bool dialogSeen = false;
  // Scheduled before the click, because the click does not return while the modal dialog is open.
  // The handler runs inside the dialog's event loop and waits up to 300 x 10 ms for it to appear.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    for (int i = 0; modal == nullptr && i < 300; ++i) {
      QTest::qWait(10);
      modal = QApplication::activeModalWidget();
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // A fatal assertion in here leaves only the lambda, not the test; dialogSeen carries the
    // outcome to the test body.
    ASSERT_NE(dialog, nullptr);
    dialogSeen = true;
    // This is the object name inside Qt's own file dialog; a native dialog would have no such
    // child widget.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), window->Results->item(4, 6)->text()) << "the archive name offered";
    name->setFocus();
    // Selecting the offered name makes the typed one replace it. Typed without a folder, it lands
    // in the dialog's current one, expected to be PDF_Files.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("reprinted.pdf"));

    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
  });
  QTest::mouseClick(window->ReprintButton, Qt::LeftButton);
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(window->LastReprinted(), fs::path(target)) << window->Status->text().toStdString();
  // cmp exits with 0 only when both files are identical byte for byte.
  EXPECT_EQ(test::Run("cmp " + test::Quote(target) + " " + test::Quote(ArchiveFile(4))).exitCode,
            0);
  EXPECT_TRUE(window->Status->text().contains(Q(u"発行番号 5")))
      << window->Status->text().toStdString();
}

TEST_P(IssuedWindowTest, EveryVisibleTextIsJapanese) {
  // A picture of the window to look at, beside the test's other files.
  window->grab().save(QString::fromStdString(dir + "/issued_window.png"));
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  std::vector<QString> texts = {window->windowTitle()};
  for (auto* l : window->findChildren<QLabel*>()) {
    // The status line is a label too; it is left out here because it is added on its own below.
    if (l != window->Status) texts.push_back(l->text());
  }
  texts.push_back(window->Status->text());  // "5 件"
  for (auto* b : window->findChildren<QPushButton*>()) texts.push_back(b->text());
  for (auto* e : window->findChildren<QLineEdit*>()) texts.push_back(e->placeholderText());
  for (int c = 0; c < window->Results->columnCount(); ++c) {
    texts.push_back(window->Results->horizontalHeaderItem(c)->text());
  }
  for (const QString& text : texts) {
    // Mnemonics (&S) are the keyboard's, not words.
    QString shown = text;
    // Drops a mnemonic in brackets, such as "(&S)", with its letter. A letter marked without
    // brackets stays and fails the check.
    shown.remove(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)")));
    EXPECT_FALSE(shown.contains(latin)) << text.toStdString();
  }
  auto* action = app->Form1->findChild<QAction*>(QStringLiteral("IssuedAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(action->text().contains(latin));
  EXPECT_TRUE(app->Form1->actions().contains(action)) << "in the window's context menu";
}

INSTANTIATE_TEST_SUITE_P(Engines, IssuedWindowTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres),
                         [](const testing::TestParamInfo<DbKind>& info) {
                           // These names end each test's name, and so its folder and database
                           // name; gtest would otherwise number the engines 0 and 1.
                           return std::string(info.param == DbKind::kSQLite ? "SQLite"
                                                                            : "PostgreSQL");
                         });

}  // namespace
}  // namespace marquill::app
