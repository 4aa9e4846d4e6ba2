// Two clerks on one database, the first through the windows (real events on
// the offscreen platform), the second through a connection of its own: the
// save that meets the other's change asks whether to reload or overwrite,
// and F5 shows what the other saved without losing the place.
#include "GuiTestFixture.h"
#include "QtTestApplication.h"

namespace marquill::app {
namespace {

using platform::TVariant;

class QtEnvironment : public test::QtTestApplication {
 public:
  void SetUp() override {
    setenv("MARQUILL_NO_VIEWER", "1", 1);
    QtTestApplication::SetUp();
  }
};
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// The windows' fixture on the demo database (slip 1 has 23 lines), and a
// second clerk's connection to the same database.
class ConflictGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    other.SetConnectionString(platform::Utf8ToUtf16(dir + "/demo.db"));
    other.Open();
  }
  // Types into a cell as a user does: a double click opens the editor.
  void TypeInto(TDBGrid* grid, int row, int column, const QString& text) {
    auto* editor = qobject_cast<QLineEdit*>(DoubleClickCell(grid, row, column));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // The price of slip 1's first line as stored.
  std::string StoredPrice() {
    auto rows =
        other.SelectRows(u"SELECT 価格 FROM T_明細 WHERE 伝票番号 = 1 ORDER BY 伝票明細ID LIMIT 1");
    return std::to_string(rows[0][0].AsInteger());
  }
  // Edits slip 1's first price to `mine` after the other clerk stored
  // 99.0000, then presses Post; `decide` runs in the dialog that comes up.
  void ConflictingSave(const QString& mine, std::function<void(QMessageBox*)> decide) {
    TDBGrid* lines = f1->DBGrid2;
    ClickCell(f1->DBGrid1, 0, 0);
    ASSERT_EQ(lines->model()->rowCount(), 23);
    other.ExecSQL(
        u"UPDATE T_明細 SET 価格 = 990000 WHERE 伝票明細ID = (SELECT min(伝票明細ID) FROM "
        u"T_明細 WHERE 伝票番号 = 1)");
    TypeInto(lines, 0, 3, mine);
    ASSERT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
    bool asked = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      for (int i = 0; modal == nullptr && i < 200; ++i) {
        QTest::qWait(10);
        modal = QApplication::activeModalWidget();
      }
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      asked = true;
      EXPECT_EQ(box->objectName(), "ConflictDialog");
      // The data layer's words are kept as the details; the message is Japanese.
      EXPECT_TRUE(box->toolTip().contains("changed by another user since you opened it"))
          << box->toolTip().toStdString();
      EXPECT_FALSE(box->text().contains("changed by another user")) << box->text().toStdString();
      // Until decided, the clerk's value stays in the grid, unsaved.
      EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
      EXPECT_EQ(Cell(lines, 0, 3), mine);
      decide(box);
    });
    QTest::mouseClick(f1->DBNavigator2->Button(nbPost), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(asked);
  }
  static void Press(QMessageBox* box, const char* button) {
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  platform::TDbConnection other;
};

TEST_F(ConflictGuiTest, ReloadShowsTheOtherClerksValue) {
  ConflictingSave("123", [](QMessageBox* box) { Press(box, "Reload"); });
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 3), "99");
  EXPECT_EQ(StoredPrice(), "990000");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ConflictGuiTest, OverwriteSavesTheClerksValueOverTheOthers) {
  ConflictingSave("123", [](QMessageBox* box) { Press(box, "Overwrite"); });
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 3), "123");
  EXPECT_EQ(StoredPrice(), "1230000");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ConflictGuiTest, CancelKeepsTheEditToDecideLater) {
  ConflictingSave("123", [this](QMessageBox* box) {
    // Kept for a look at the dialog as the clerk sees it.
    box->grab().save(QString::fromStdString(dir + "/conflict.png"));
    Press(box, "Cancel");
  });
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 3), "123");
  EXPECT_EQ(StoredPrice(), "990000");
}

TEST_F(ConflictGuiTest, F5ShowsWhatOthersSavedAndKeepsThePlace) {
  TDBGrid* slips = f1->DBGrid1;
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(slips, 1, 0);  // slip 2, 10 lines
  ClickCell(lines, 4, 3);
  ASSERT_EQ(dm->T_明細.RecNo(), 5);
  std::u16string line = dm->T_明細伝票明細ID->AsString();
  other.ExecSQL(u"INSERT INTO T_伝票 (年月日, 取引先ID) VALUES ('2024-06-01 00:00:00', 1)");
  other.ExecSQL(u"UPDATE T_明細 SET 数量 = 4242 WHERE 伝票明細ID = " + line);
  other.ExecSQL(u"UPDATE TM_取引先 SET 取引先名 = 'Refreshed' WHERE 取引先ID = 1");
  ASSERT_EQ(slips->model()->rowCount(), 5);
  // The key goes to the widget with the focus, as a user's does.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  QApplication::processEvents();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(slips->model()->rowCount(), 6);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(dm->T_明細.RecNo(), 5);
  EXPECT_EQ(dm->T_明細伝票明細ID->AsString(), line);
  EXPECT_EQ(Cell(lines, 4, 4), "4242");
  EXPECT_EQ(Cell(slips, 5, 2), "Refreshed");
}

}  // namespace
}  // namespace marquill::app
