// What the clerk typed is either stored or visibly pending, through real
// events on the offscreen platform: a write the connection would not commit
// is refused and kept, an editor the view let go is never committed or
// closed again, closing asks about pending changes, the conflict dialog
// shows both values, and closing one application leaves another's exports.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTextDocument>
#include <QWindow>

#include "GuiTestFixture.h"
#include "IssuerWindow.h"
#include "MasterWindow.h"
#include "QtTestApplication.h"
#include "Unit3.h"
#include "Unit4.h"

namespace marquill::app {
namespace {

class QtEnvironment : public test::QtTestApplication {
 public:
  void SetUp() override {
    setenv("MARQUILL_NO_VIEWER", "1", 1);
    QtTestApplication::SetUp();
  }
};
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// Qt's warnings while a test runs.
std::vector<std::string>* warnings = nullptr;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (warnings != nullptr && type == QtWarningMsg) warnings->push_back(message.toStdString());
}

class PendingEditGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    warnings = &qtWarnings;
    previousHandler = qInstallMessageHandler(CollectWarnings);
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    other.SetConnectionString(platform::Utf8ToUtf16(dir + "/demo.db"));
    other.Open();
  }
  void TearDown() override {
    GuiTest::TearDown();
    qInstallMessageHandler(previousHandler);
    warnings = nullptr;
  }
  // Clicks a cell, types into it as a keyboard does (the editor opens on
  // the first key) and presses Enter.
  void TypeIntoCell(TDBGrid* grid, int row, int column, const QString& text) {
    ClickCell(grid, row, column);
    ASSERT_TRUE(FocusIn(grid));
    for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
  // The quantity of slip 1's first line as another connection sees it.
  std::string StoredQuantity(int line = 0) {
    auto rows = other.SelectRows(u"SELECT 数量 FROM T_明細 WHERE 伝票番号 = 1 ORDER BY 伝票明細ID");
    return platform::Utf16ToUtf8(rows[line][0].AsString());
  }
  bool NoForeignEditorWarnings() {
    return std::none_of(qtWarnings.begin(), qtWarnings.end(), [](const std::string& w) {
      return w.find("does not belong to this view") != std::string::npos;
    });
  }

  // Runs `inModal` once a modal window is up, looking without blocking (the
  // modal may come up deep inside the event that opens it).
  void OnModal(std::function<void(QWidget*)> inModal) {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(20);
    QObject::connect(poll_.get(), &QTimer::timeout, [this, inModal] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      poll_->stop();
      inModal(modal);
    });
    poll_->start();
  }

  std::unique_ptr<QTimer> poll_;
  std::vector<std::string> qtWarnings;
  QtMessageHandler previousHandler = nullptr;
  platform::TDbConnection other;
};

// The fault's cause: the connection is inside a transaction the program did
// not begin (a statement or a snapshot left open). Today the typed value is
// posted into it: shown as saved, counted on this connection, never
// committed. It must be refused with the edit kept and marked pending.
TEST_F(PendingEditGuiTest, AWriteThatWouldNotCommitIsRefusedAndStaysPending) {
  ClickCell(f1->DBGrid1, 0, 0);
  const std::string before = StoredQuantity();
  dm->ADOConnection1.ExecSQL(u"BEGIN");
  TypeIntoCell(f1->DBGrid2, 0, 4, "9");
  // Either stored where others see it, or visibly pending with a message.
  const bool stored = StoredQuantity() == "9";
  EXPECT_FALSE(stored) << "the hidden transaction was committed by something";
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit) << "shown as saved but not stored";
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 4), "9");
  EXPECT_EQ(f1->DBGrid2->model()->headerData(0, Qt::Vertical).toString(), Q(u"✎"));
  EXPECT_EQ(f1->PendingLine->text(), Q(u"未保存の変更 1 件"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("保存できません"), std::string::npos) << errors[0];
  EXPECT_EQ(StoredQuantity(), before);

  // Once the transaction is over, ✓ stores the kept edit.
  dm->ADOConnection1.Recover();
  Click(f1->DBNavigator2->Button(nbPost));
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(StoredQuantity(), "9");
  EXPECT_EQ(f1->PendingLine->text(), QString());
  EXPECT_TRUE(NoForeignEditorWarnings());
}

// A refused value's editor that the view released with its rows (another
// slip chosen) was later closed again in a view that no longer had it, and
// held the grid as if a refused value were still being typed.
TEST_F(PendingEditGuiTest, AnEditorTheViewReleasedIsForgottenByTheGrid) {
  ClickCell(f1->DBGrid1, 0, 0);  // slip 1, 23 lines
  TypeIntoCell(f1->DBGrid2, 5, 4, "abc");
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_NE(f1->DBGrid2->OpenEditor(), nullptr);
  ClickCell(f1->DBGrid1, 3, 0);  // slip 4, 3 lines: line 6's row goes away
  QApplication::processEvents();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"4");
  EXPECT_EQ(f1->DBGrid2->OpenEditor(), nullptr);
  EXPECT_TRUE(NoForeignEditorWarnings());
  // The grid takes the next value as usual, and it is stored.
  TypeIntoCell(f1->DBGrid2, 0, 4, "7");  // Enter moves on to the next line, which posts
  auto rows = other.SelectRows(u"SELECT 数量 FROM T_明細 WHERE 伝票番号 = 4 ORDER BY 伝票明細ID");
  EXPECT_EQ(rows[0][0].AsString(), u"7");
  EXPECT_TRUE(NoForeignEditorWarnings());
}

// Closing the main window with a pending edit asks; each answer does what it says.
class ClosingAsksTest : public PendingEditGuiTest {
 protected:
  void CloseAnswering(const char* button, bool closed, bool stored) {
    ClickCell(f1->DBGrid1, 0, 0);
    const std::string before = StoredQuantity(1);
    // Typed, not yet written: the editor is still open when the close comes.
    ClickCell(f1->DBGrid2, 1, 4);
    QTest::keyClick(QApplication::focusWidget(), '4');
    ASSERT_NE(f1->DBGrid2->OpenEditor(), nullptr);
    QString asked;
    OnModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
      ASSERT_NE(b, nullptr);
      QTest::mouseClick(b, Qt::LeftButton);
    });
    f1->close();  // as the window manager asks (Alt+F4)
    QApplication::processEvents();
    EXPECT_EQ(asked, Q(u"未保存の変更が 1 件あります。保存しますか？"));
    EXPECT_EQ(f1->isVisible(), !closed);
    EXPECT_EQ(StoredQuantity(1), stored ? "4" : before);
    if (!closed) {
      EXPECT_EQ(f1->PendingLine->text(), Q(u"未保存の変更 1 件"));
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
};

TEST_F(ClosingAsksTest, SaveStoresAndCloses) {
  CloseAnswering("Save", true, true);
}
TEST_F(ClosingAsksTest, DiscardDropsAndCloses) {
  CloseAnswering("Discard", true, false);
}
TEST_F(ClosingAsksTest, CancelKeepsTheWindowAndTheEdit) {
  CloseAnswering("Cancel", false, false);
}

// The master windows close through 閉じる (they have no close box, but the
// window manager can still ask them to close, as Alt+F4 does): with a typed
// name pending either way asks, and each answer does what it says.
TEST_F(PendingEditGuiTest, TheMasterWindowsAskBeforeClosingOverATypedValue) {
  struct Case {
    const char* name;
    bool customers;  // the customer master, or the product master
    bool byButton;   // 閉じる, or the window manager's close
    const char* button;
  };
  const Case cases[] = {
      {"customers, 閉じる, save", true, true, "Save"},
      {"customers, 閉じる, discard", true, true, "Discard"},
      {"customers, 閉じる, cancel", true, true, "Cancel"},
      {"customers, window manager, save", true, false, "Save"},
      {"customers, window manager, discard", true, false, "Discard"},
      {"customers, window manager, cancel", true, false, "Cancel"},
      {"products, 閉じる, save", false, true, "Save"},
      {"products, 閉じる, discard", false, true, "Discard"},
      {"products, 閉じる, cancel", false, true, "Cancel"},
      {"products, window manager, save", false, false, "Save"},
      {"products, window manager, discard", false, false, "Discard"},
      {"products, window manager, cancel", false, false, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMasterWindow* window = c.customers ? static_cast<TMasterWindow*>(app->Form3.get())
                                        : static_cast<TMasterWindow*>(app->Form4.get());
    const std::u16string select = c.customers ? u"SELECT 取引先名 FROM TM_取引先 ORDER BY 取引先ID"
                                              : u"SELECT 商品名 FROM TM_商品 ORDER BY 商品ID";
    const std::u16string before = other.SelectRows(select)[0][0].AsString();
    const std::string typed =
        std::string("Typed-") + c.button + (c.byButton ? "-button" : "-manager");
    QString asked;
    bool visibleAfter = false;
    OnModal([&](QWidget* modal) {
      ASSERT_EQ(modal, window);
      ClickCell(window->DBGrid1, 0, c.customers ? 1 : 2);
      ASSERT_TRUE(FocusIn(window->DBGrid1));
      // Typed, not yet written: the editor is still open when the close comes.
      // Key by key to whatever has the focus: the editor opens on the first.
      for (char k : typed) QTest::keyClick(QApplication::focusWidget(), k);
      ASSERT_NE(window->DBGrid1->OpenEditor(), nullptr);
      OnModal([&](QWidget* question) {
        auto* box = qobject_cast<QMessageBox*>(question);
        ASSERT_NE(box, nullptr);
        asked = box->text();
        QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(c.button)),
                          Qt::LeftButton);
      });
      if (c.byButton) {
        QTest::mouseClick(window->Button1, Qt::LeftButton);
      } else {
        // What the window manager's close request comes as.
        window->windowHandle()->close();
      }
      QApplication::processEvents();
      visibleAfter = window->isVisible();
      if (visibleAfter) {
        // Kept: the typed name is still there to be saved; dropped here with ✕,
        // after which 閉じる closes without a question.
        EXPECT_EQ(Cell(window->DBGrid1, 0, c.customers ? 1 : 2).toStdString(), typed);
        Click(window->DBNavigator1->Button(nbCancel));
        Click(window->Button1);
      }
    });
    Click(c.customers ? f1->Button1 : f1->Button2);
    EXPECT_EQ(asked, Q(u"未保存の変更が 1 件あります。保存しますか？"));
    EXPECT_EQ(visibleAfter, std::string(c.button) == "Cancel");
    EXPECT_FALSE(window->isVisible());
    const std::u16string stored = other.SelectRows(select)[0][0].AsString();
    if (std::string(c.button) == "Save") {
      EXPECT_EQ(stored, platform::Utf8ToUtf16(typed));
    } else {
      EXPECT_EQ(stored, before);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// The seller's window: 閉じる with a changed field asks too.
TEST_F(PendingEditGuiTest, TheSellersWindowAsksBeforeDroppingTypedFields) {
  for (const char* button : {"Cancel", "Discard", "Save"}) {
    SCOPED_TRACE(button);
    TIssuerWindow window(*dm, f1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.NameEdit->setFocus();
    window.NameEdit->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Shop-") + button);
    OnModal([&](QWidget* modal) {
      auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(button));
      ASSERT_NE(b, nullptr);
      QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(window.CloseButton, Qt::LeftButton);
    QApplication::processEvents();
    const bool kept = std::string(button) == "Cancel";
    EXPECT_EQ(window.isVisible(), kept);
    auto rows = other.SelectRows(u"SELECT 自社名 FROM TM_自社 WHERE ID = 1");
    const std::u16string stored = rows.empty() ? u"" : rows[0][0].AsString();
    EXPECT_EQ(stored == platform::Utf8ToUtf16(std::string("Shop-") + button),
              std::string(button) == "Save");
  }
}

// The conflict dialog: Japanese, both values of each differing field.
TEST_F(PendingEditGuiTest, TheConflictDialogShowsMineAndTheirsInJapanese) {
  ClickCell(f1->DBGrid1, 0, 0);
  other.ExecSQL(
      u"UPDATE T_明細 SET 数量 = 5 WHERE 伝票明細ID = (SELECT min(伝票明細ID) FROM T_明細 WHERE "
      u"伝票番号 = 1)");
  QString text, info;
  QStringList buttons;
  ClickCell(f1->DBGrid2, 0, 4);
  QTest::keyClick(QApplication::focusWidget(), '9');
  OnModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->grab().save(QString::fromStdString(dir + "/conflict-ja.png"));
    text = box->text();
    QTextDocument doc;
    doc.setHtml(box->informativeText());
    info = doc.toPlainText();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Reload")), Qt::LeftButton);
  });
  // Enter moves on to the next line: the post meets their change.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(text.startsWith(Q(u"このレコードは、開いた後でほかの利用者が変更しました。")))
      << text.toStdString();
  EXPECT_TRUE(info.contains(Q(u"自分の値"))) << info.toStdString();
  EXPECT_TRUE(info.contains(Q(u"相手の値")));
  EXPECT_TRUE(info.contains(QRegularExpression(Q(u"数量\\s*9\\s*5")))) << info.toStdString();
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{Q(u"キャンセル"), Q(u"上書き"), Q(u"再読み込み")}));
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 4), "5");  // reloaded: theirs
  EXPECT_EQ(StoredQuantity(), "5");
}

// A conflict answered with キャンセル keeps the clerk's value pending; dropping
// it afterwards (✕) shows what is stored, not the value read before the
// other user's change as if it were stored.
TEST_F(PendingEditGuiTest, DroppingAnEditThatMetAConflictShowsTheStoredValue) {
  ClickCell(f1->DBGrid1, 0, 0);
  const std::string before = StoredQuantity();
  other.ExecSQL(
      u"UPDATE T_明細 SET 数量 = 5 WHERE 伝票明細ID = (SELECT min(伝票明細ID) FROM T_明細 WHERE "
      u"伝票番号 = 1)");
  ClickCell(f1->DBGrid2, 0, 4);
  QTest::keyClick(QApplication::focusWidget(), '9');
  OnModal([](QWidget* modal) {
    QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 4), "9");
  EXPECT_EQ(f1->DBGrid2->model()->headerData(0, Qt::Vertical).toString(), Q(u"✎"));
  EXPECT_EQ(f1->PendingLine->text(), Q(u"未保存の変更 1 件"));
  Click(f1->DBNavigator2->Button(nbCancel));
  EXPECT_NE(before, "5");
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 4), "5") << "the value read before their change came back";
  EXPECT_EQ(StoredQuantity(), "5");
  EXPECT_EQ(f1->PendingLine->text(), QString());
}

// Two application processes on one folder: the second closing leaves the
// first one's export, and removes what a process that has ended left.
TEST_F(PendingEditGuiTest, ClosingAnotherApplicationLeavesThisOnesExports) {
  // A program of its own folder (PDF_Files lies beside the program).
  const std::string bin = dir + "/bin";
  fs::create_directories(bin);
  fs::create_hard_link(MARQUILL_EXE, bin + "/marquill");
  app.reset();
  app = std::make_unique<TMarquillApplication>(platform::Utf8ToUtf16(dir + "/demo.db"),
                                               platform::Utf8ToUtf16(bin), std::string());
  f1 = app->Form1.get();
  dm = app->DataModule1.get();
  f1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f1));
  ClickCell(f1->DBGrid1, 0, 0);
  Click(f1->B_MakePDF);
  const std::string mine = f1->LastExportFile();
  ASSERT_TRUE(fs::exists(mine)) << mine;
  // What a process that has ended left, marked with its number.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  test::WriteFile(bin + "/PDF_Files/DEAD0001.pdf", "x");
  test::WriteFile(bin + "/.PDF_Files.owners/DEAD0001.pdf", std::to_string(gone));

  const pid_t second = fork();
  if (second == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl((bin + "/marquill").c_str(), "marquill", "--database", (dir + "/demo.db").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  QTest::qWait(2500);  // up with its window
  kill(second, SIGTERM);
  int status = 0;
  waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(mine)) << "the other application deleted this one's export";
  EXPECT_FALSE(fs::exists(bin + "/PDF_Files/DEAD0001.pdf"));
  // This one's own go when it closes.
  f1->close();
  app.reset();
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
}  // namespace marquill::app
