// A clerk's long session against a second application process on one
// database, on both engines, through real events: between edits every window
// is opened, the slips are sorted, filtered and exported; the other process
// changes lines this one shows. After every post another connection must see
// the value; at the end every value the screen shows as stored is in the
// database, and every refused or conflicting edit was reported.
#include <QProcess>
#include <QTextDocument>
#include <map>

#include "Designer.h"
#include "GuiTestFixture.h"
#include "InvoicePanel.h"
#include "IssuerWindow.h"
#include "QtTestApplication.h"
#include "Unit3.h"
#include "Unit4.h"
#include "support/DbTestSupport.h"
#include "support/Watchdog.h"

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

// The other clerk: session_peer on the same database and folder.
class Peer {
 public:
  Peer(const std::string& setting, const std::string& folder) {
    process_.setProgram(QStringLiteral(MARQUILL_SESSION_PEER));
    process_.setArguments({QString::fromStdString(setting), QString::fromStdString(folder)});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~Peer() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // The next line the peer writes ("" when it does not answer in time).
  std::string Read() {
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(30000)) return {};
    }
    return process_.readLine().trimmed().toStdString();
  }
  std::string Ask(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    process_.waitForBytesWritten(5000);
    return Read();
  }
  bool Finished() { return process_.waitForFinished(20000) && process_.exitCode() == 0; }

 private:
  QProcess process_;
};

class LongSessionTest : public testing::TestWithParam<test::DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(GetParam(), "LongSession");
    MARQUILL_REQUIRE_DB(*db);
    {
      TDataModule1 m(db->Setting16());
      FillDemoData(m);
    }
    previousReporter = SetErrorReporter([this](const std::string& m) { errors.push_back(m); });
    app = std::make_unique<TMarquillApplication>(
        db->Setting16(), platform::Utf8ToUtf16(db->Folder()), std::string());
    f1 = app->Form1.get();
    dm = app->DataModule1.get();
    for (platform::TDbTable* t : {&dm->T_伝票, &dm->T_明細, &dm->TM_取引先, &dm->TM_商品}) {
      checks.push_back(std::make_unique<test::PostVisibilityCheck>(*t, db->Setting16()));
    }
    f1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f1));
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
    other.SetConnectionString(db->Setting16());
    other.Open();
  }
  void TearDown() override {
    checks.clear();
    app.reset();
    SetErrorReporter(previousReporter);
  }

  static QWidget* Focused() {
    for (int i = 0; i < 100 && QApplication::focusWidget() == nullptr; ++i) QTest::qWait(10);
    return QApplication::focusWidget();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* to = Focused();
    ASSERT_NE(to, nullptr) << "no focus for key " << key;
    QTest::keyClick(to, key, modifiers);
    QApplication::processEvents();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      QWidget* to = Focused();
      ASSERT_NE(to, nullptr);
      QTest::keyClick(to, c);
    }
    QApplication::processEvents();
  }
  void ClickCell(TDBGrid* grid, int row, int column) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QApplication::processEvents();
  }
  void ClickHeader(TDBGrid* grid, int column) {
    QHeaderView* h = grid->horizontalHeader();
    QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  QString Cell(TDBGrid* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
  }
  // Runs `inModal` once a modal window is up (polling: it may come up deep
  // inside the event that opens it). One at a time.
  void OnModal(std::function<void(QWidget*)> inModal) {
    poll = std::make_unique<QTimer>();
    poll->setInterval(20);
    QObject::connect(poll.get(), &QTimer::timeout, [this, inModal] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      poll->stop();
      inModal(modal);
    });
    poll->start();
  }
  // Answers the next message box with the button of that name and keeps what it said.
  void AnswerBox(const char* button) {
    OnModal([this, button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr) << modal->metaObject()->className();
      QTextDocument doc;
      doc.setHtml(box->informativeText());
      dialogs.push_back(box->objectName().toStdString() + ": " + box->text().toStdString() + " " +
                        doc.toPlainText().toStdString());
      auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
      ASSERT_NE(b, nullptr) << button;
      QTest::mouseClick(b, Qt::LeftButton);
    });
  }

  // Slip 1's line `row` as the grid shows it: its key, and its quantity.
  std::string LineId(int row) { return Cell(f1->DBGrid2, row, 1).toStdString(); }
  std::string Stored(const std::string& lineId) {
    auto rows = other.SelectRows(u"SELECT 数量 FROM T_明細 WHERE 伝票明細ID = " +
                                 platform::Utf8ToUtf16(lineId));
    return rows.empty() ? "no line" : platform::Utf16ToUtf8(rows[0][0].AsString());
  }
  // Clicks the slip's row.
  void ToSlip(const char* number) {
    for (int r = 0; r < f1->DBGrid1->model()->rowCount(); ++r) {
      if (Cell(f1->DBGrid1, r, 0) == QLatin1String(number)) {
        ClickCell(f1->DBGrid1, r, 0);
        ASSERT_EQ(platform::Utf16ToUtf8(dm->T_伝票伝票番号->AsString()), number);
        return;
      }
    }
    FAIL() << "slip " << number << " is not listed";
  }
  // Clicks 数量 of a line, types as a keyboard does and presses Enter (which
  // moves on to the next line and so posts, or begins a new one at the end).
  void TypeQuantity(int row, const std::string& text) {
    // The window manager's part: a dialog that closed hands the activation back.
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
    ClickCell(f1->DBGrid2, row, 4);
    Type(text);
    Key(Qt::Key_Return);
    if (dm->T_明細.State() == TDataSetState::dsInsert && !dm->T_明細.Modified()) {
      QTest::mouseClick(f1->DBNavigator2->Button(nbCancel), Qt::LeftButton);
      QApplication::processEvents();
    }
  }

  // Every window of the application opened and closed as a clerk does.
  void OpenEveryWindow(int round) {
    // The customer master; the first time a customer is added with + and typing.
    OnModal([this, round](QWidget* modal) {
      ASSERT_EQ(modal, app->Form3.get());
      if (round == 0) {
        QTest::mouseClick(app->Form3->DBNavigator1->Button(nbInsert), Qt::LeftButton);
        QApplication::processEvents();
        // + put the focus into the new row's first field (the name).
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(app->Form3->DBGrid1->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("Session Customer"));
        QTest::keyClick(editor, Qt::Key_Tab);  // on to the postal code
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234567"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        // 閉じる asks about the typed customer: 保存 posts it.
        QTimer::singleShot(0, [] {
          QMessageBox* box = nullptr;
          for (int i = 0; box == nullptr && i < 200; ++i) {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) QTest::qWait(10);
          }
          ASSERT_NE(box, nullptr) << "閉じる did not ask about the typed customer";
          QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Save")), Qt::LeftButton);
        });
      }
      QTest::mouseClick(app->Form3->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(f1->Button1, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(app->Form3->isVisible());
    OnModal([this](QWidget* modal) {
      ASSERT_EQ(modal, app->Form4.get());
      ClickCell(app->Form4->DBGrid1, 1, 2);
      QTest::mouseClick(app->Form4->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(f1->Button2, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(app->Form4->isVisible());
    // 請求書… and from there 自社情報.
    QTest::mouseClick(f1->B_Invoice, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(f1->InvoicePanel(), nullptr);
    EXPECT_TRUE(f1->InvoiceWindow()->isVisible());
    OnModal([](QWidget* modal) {
      auto* issuer = dynamic_cast<TIssuerWindow*>(modal);
      ASSERT_NE(issuer, nullptr);
      QTest::mouseClick(issuer->CloseButton, Qt::LeftButton);
    });
    QTest::mouseClick(f1->InvoicePanel()->IssuerButton, Qt::LeftButton);
    QApplication::processEvents();
    f1->InvoiceWindow()->close();
    // The layout designer (Ctrl+L), opened and closed.
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
    QTest::keyClick(f1, Qt::Key_L, Qt::ControlModifier);
    QApplication::processEvents();
    TDesignerWindow* designer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<TDesignerWindow*>(w); d != nullptr && d->isVisible()) designer = d;
    }
    ASSERT_NE(designer, nullptr) << "Ctrl+L opened no designer";
    designer->close();
    QApplication::processEvents();
    // Ctrl+G to slip 1.
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
    OnModal([](QWidget* modal) {
      QTest::keyClicks(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : modal,
                       QStringLiteral("1"));
      QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : modal,
                      Qt::Key_Return);
    });
    QTest::keyClick(f1, Qt::Key_G, Qt::ControlModifier);
    QApplication::processEvents();
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
    EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  }
  void SortFilterAndExport() {
    ClickHeader(f1->DBGrid1, 2);  // by customer name
    ClickHeader(f1->DBGrid1, 0);  // back to the slip numbers
    for (const char* typed : {"R6.4.1-2024/4/5", "2024/4/1", ""}) {
      QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
      QTest::keyClick(f1->SlipFilter, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(f1->SlipFilter, Qt::Key_Delete);
      QTest::keyClicks(f1->SlipFilter, QString::fromLatin1(typed));
      QTest::keyClick(f1->SlipFilter, Qt::Key_Return);
      QApplication::processEvents();
    }
    EXPECT_EQ(f1->DBGrid1->model()->rowCount(), dm->T_伝票.RecordCount());
    ToSlip("1");
    QTest::mouseClick(f1->B_MakePDF, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(f1->LastExportFile())) << f1->LastExportFile();
    exports.push_back(f1->LastExportFile());
  }

  std::unique_ptr<test::TestDatabase> db;
  std::vector<std::string> errors, dialogs, exports;
  TErrorReporter previousReporter;
  std::unique_ptr<TMarquillApplication> app;
  std::vector<std::unique_ptr<test::PostVisibilityCheck>> checks;
  TForm1* f1 = nullptr;
  TDataModule1* dm = nullptr;
  platform::TDbConnection other;
  std::unique_ptr<QTimer> poll;
};

TEST_P(LongSessionTest, EveryValueShownAsStoredIsStoredAndEveryRefusalIsReported) {
  test::Watchdog watchdog(std::chrono::seconds(240), "the long session");
  Peer peer(db->Setting(), db->Folder());
  ASSERT_EQ(peer.Read(), "ready");
  std::map<std::string, std::string> expected;  // line key -> quantity
  int refusals = 0, conflicts = 0;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    OpenEveryWindow(round);
    SortFilterAndExport();
    ASSERT_EQ(static_cast<int>(errors.size()), refusals) << errors.back();

    // An edit of this clerk's own: stored where others see it.
    ToSlip("1");
    const int mine = (round * 5) % 20;
    const std::string mineId = LineId(mine);
    const std::string value = std::to_string(100 + round);
    TypeQuantity(mine, value);
    ASSERT_EQ(static_cast<int>(errors.size()), refusals) << errors.back();
    EXPECT_EQ(Stored(mineId), value);
    expected[mineId] = value;

    // The other process changes a line this one shows, then this clerk
    // types into that line: the conflict is reported with both values, and
    // the answer decides (上書き: mine; 再読み込み: theirs).
    const int theirs = mine + 1;
    const std::string theirsId = LineId(theirs);
    const std::string theirValue = std::to_string(200 + round);
    ASSERT_EQ(peer.Ask("set 1 " + std::to_string(theirs) + " " + theirValue), "saved");
    EXPECT_EQ(Stored(theirsId), theirValue);
    const bool overwrite = round % 2 == 0;
    const std::string myValue = std::to_string(300 + round);
    const std::size_t dialogsBefore = dialogs.size();
    AnswerBox(overwrite ? "Overwrite" : "Reload");
    TypeQuantity(theirs, myValue);
    poll->stop();
    ASSERT_EQ(dialogs.size(), dialogsBefore + 1) << "the conflict was not reported";
    ++conflicts;
    EXPECT_NE(dialogs.back().find("ConflictDialog"), std::string::npos) << dialogs.back();
    EXPECT_NE(dialogs.back().find(myValue), std::string::npos) << dialogs.back();
    EXPECT_NE(dialogs.back().find(theirValue), std::string::npos) << dialogs.back();
    expected[theirsId] = overwrite ? myValue : theirValue;
    if (dm->T_明細.State() != TDataSetState::dsBrowse) {
      QTest::mouseClick(f1->DBNavigator2->Button(nbPost), Qt::LeftButton);
      QApplication::processEvents();
    }
    EXPECT_EQ(Stored(theirsId), expected[theirsId]);
    EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);

    // Refused values: said at once, the stored value untouched.
    const std::size_t errorsBefore = errors.size();
    const std::string refusedId = LineId(mine + 2);
    const std::string before = Stored(refusedId);
    TypeQuantity(mine + 2, round % 2 == 0 ? "abc" : "0");
    ++refusals;
    ASSERT_EQ(errors.size(), errorsBefore + 1) << "a refused value was not reported";
    EXPECT_NE(errors.back().find("数量"), std::string::npos) << errors.back();
    QTest::mouseClick(f1->DBNavigator2->Button(nbCancel), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Stored(refusedId), before);
    EXPECT_EQ(f1->PendingLine->text(), QString());
  }
  // The other process exports a slip of its own and closes: this one's exports stay.
  const std::string peerExport = peer.Ask("export");
  ASSERT_EQ(peerExport.rfind("exported ", 0), 0u) << peerExport;
  EXPECT_EQ(peer.Ask("quit"), "bye");
  EXPECT_TRUE(peer.Finished());
  for (const std::string& file : exports) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(peerExport.substr(9))) << "the peer's own export stays after it closed";

  // Every value the screen shows as stored is in the database.
  f1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
  QTest::keyClick(f1->DBGrid1, Qt::Key_F5);
  QApplication::processEvents();
  int linesCompared = 0;
  for (int slip = 0; slip < f1->DBGrid1->model()->rowCount(); ++slip) {
    ClickCell(f1->DBGrid1, slip, 0);
    const std::string number = Cell(f1->DBGrid1, slip, 0).toStdString();
    // Read as the application's fields read them (a price is kept scaled on SQLite).
    platform::TDbQuery q(u"stored");
    q.SetConnection(&other);
    q.SetSQL(u"SELECT 伝票明細ID, 価格, 数量 FROM T_明細 WHERE 伝票番号 = " +
             platform::Utf8ToUtf16(number) + u" ORDER BY 伝票明細ID");
    TField& id = q.AddField(u"伝票明細ID", platform::TFieldType::ftInteger);
    TField& price = q.AddField(u"価格", platform::TFieldType::ftBCD, 4);
    price.SetPrecision(19);
    TField& quantity = q.AddField(u"数量", platform::TFieldType::ftInteger);
    q.Open();
    ASSERT_EQ(q.RecordCount(), f1->DBGrid2->model()->rowCount()) << number;
    for (int r = 0; r < f1->DBGrid2->model()->rowCount(); ++r) {
      EXPECT_EQ(LineId(r), platform::Utf16ToUtf8(id.TextAt(r)));
      EXPECT_EQ(Cell(f1->DBGrid2, r, 3).remove(u',').toStdString(),
                platform::Utf16ToUtf8(price.TextAt(r)));
      EXPECT_EQ(Cell(f1->DBGrid2, r, 4).toStdString(), platform::Utf16ToUtf8(quantity.TextAt(r)))
          << "slip " << number << " line " << LineId(r);
      ++linesCompared;
    }
  }
  EXPECT_EQ(linesCompared, 38);
  for (const auto& [line, quantity] : expected) EXPECT_EQ(Stored(line), quantity) << line;
  auto customer =
      other.SelectRows(u"SELECT 取引先郵便番号 FROM TM_取引先 WHERE 取引先名 = 'Session Customer'");
  ASSERT_EQ(customer.size(), 1u);
  EXPECT_EQ(customer[0][0].AsString(), u"123-4567");  // normalised when posted
  // Every post was seen by another connection; nothing else was said.
  int posts = 0;
  for (const auto& check : checks) {
    posts += check->Checked();
    for (const std::string& problem : check->Problems()) ADD_FAILURE() << problem;
  }
  // Each round's own edit, each overwrite, the new customer.
  EXPECT_EQ(posts, kRounds + kRounds / 2 + 1);
  EXPECT_EQ(static_cast<int>(errors.size()), refusals) << errors.back();
  EXPECT_EQ(static_cast<int>(dialogs.size()), conflicts);
  EXPECT_EQ(f1->PendingLine->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, LongSessionTest,
                         testing::Values(test::DbKind::kSQLite, test::DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::app
