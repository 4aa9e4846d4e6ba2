// Tests of the seller's window (自社情報) with real key and mouse events on the offscreen
// platform: the row is saved, a malformed registration number is refused with the text
// kept, and one whose check digit is not a corporate number's is saved only once accepted;
// the bank account and the seal image (chosen in the file dialog, previewed) saved and
// read back, and an account or seal that cannot be used refused saying what is wanted;
// and of the main window's invoice strip (totals per rate, the export layout setting).
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "DemoData.h"
#include "InvoicePanel.h"
#include "IssuerWindow.h"
#include "QtTestApplication.h"
#include "Unit2.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/Forms.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::QtTestApplication);

// ASCII as keys, the rest as an input method's committed text (as Japanese is typed).
void TypeInto(QWidget* to, const QString& text) {
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
  if (ascii) {
    QTest::keyClicks(to, text);
    return;
  }
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(to, &commit);
}

// Answers the next message box with `key` once it shows, and tells its text.
void AnswerNextMessageBox(Qt::Key key, QString* text) {
  QTimer::singleShot(0, [key, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      AnswerNextMessageBox(key, text);
      return;
    }
    if (text != nullptr) *text = box->text();
    QTest::keyClick(box, key);
  });
}

class IssuerWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("IssuerWindow_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    dm = std::make_unique<TDataModule1>(platform::Utf8ToUtf16(dir + "/issuer.db"));
    window = std::make_unique<TIssuerWindow>(*dm);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Types into a field as a user does: click it, select what is there, type.
  void Type(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    TypeInto(edit, text);
  }
  std::vector<std::u16string> Row() {
    auto rows = dm->ADOConnection1.SelectRows(
        u"SELECT 自社名, 登録番号, 郵便番号, 住所, 電話番号, 端数処理 FROM TM_自社");
    std::vector<std::u16string> out;
    if (rows.size() == 1) {
      for (const auto& v : rows[0]) out.push_back(v.IsNull() ? u"" : v.AsString());
    }
    return out;
  }
  std::string dir;
  std::unique_ptr<TDataModule1> dm;
  std::unique_ptr<TIssuerWindow> window;
};

TEST_F(IssuerWindowTest, SavesTheSellerTypedIn) {
  Type(window->NameEdit, QStringLiteral("Sample Trading"));
  Type(window->NumberEdit, QStringLiteral("T9234567890123"));
  Type(window->PhoneEdit, QStringLiteral("03-1234-5678"));
  QTest::keyClick(window->RoundingBox, Qt::Key_Down);  // 四捨五入
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  EXPECT_EQ(Row(), (std::vector<std::u16string>{u"Sample Trading", u"T9234567890123", u"", u"",
                                                u"03-1234-5678", u"四捨五入"}));
  EXPECT_FALSE(window->isVisible());
  // Saving again changes the one row.
  window->show();
  window->Reload();
  EXPECT_EQ(window->NameEdit->text(), QStringLiteral("Sample Trading"));
  Type(window->NameEdit, QStringLiteral("Renamed"));
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  EXPECT_EQ(Row().at(0), u"Renamed");
}

TEST_F(IssuerWindowTest, AMalformedNumberIsRefusedAndTheTextKept) {
  Type(window->NameEdit, QStringLiteral("Sample"));
  Type(window->NumberEdit, QStringLiteral("T12345"));
  QString message;
  AnswerNextMessageBox(Qt::Key_Return, &message);
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  EXPECT_TRUE(message.contains(QStringLiteral("13"))) << message.toStdString();
  EXPECT_TRUE(Row().empty());
  EXPECT_EQ(window->NumberEdit->text(), QStringLiteral("T12345"));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(IssuerWindowTest, AnUnusualCheckDigitIsSavedOnlyWhenAccepted) {
  Type(window->NameEdit, QStringLiteral("Sole proprietor"));
  Type(window->NumberEdit, QStringLiteral("T1234567890123"));
  // Enter takes the safe default: not saved.
  AnswerNextMessageBox(Qt::Key_Return, nullptr);
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  EXPECT_TRUE(Row().empty());
  // Yes saves it.
  AnswerNextMessageBox(Qt::Key_Y, nullptr);
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  ASSERT_FALSE(Row().empty());
  EXPECT_EQ(Row().at(1), u"T1234567890123");
}

// Chooses `file` in the next file dialog by typing its name in its folder and pressing
// Enter.
void ChooseInNextFileDialog(const QString& file) {
  QTimer::singleShot(0, [file] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      ChooseInNextFileDialog(file);
      return;
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    const QFileInfo info(file);
    dialog->setDirectory(info.absolutePath());
    name->setFocus();
    QTest::keyClicks(name, info.fileName());
    // The completer's list, open under the name, would take the Enter.
    if (name->completer() != nullptr) name->completer()->popup()->hide();
    QTest::keyClick(name, Qt::Key_Return);
  });
}

std::string WriteSeal(const std::string& dir) {
  QImage seal(40, 40, QImage::Format_RGB32);
  seal.fill(Qt::red);
  const std::string file = dir + "/seal.png";
  EXPECT_TRUE(seal.save(QString::fromStdString(file), "PNG"));
  return file;
}

std::vector<std::u16string> BankRow(TDataModule1& dm) {
  auto rows = dm.ADOConnection1.SelectRows(
      u"SELECT 振込銀行, 振込支店, 口座種別, 口座番号, 口座名義, 印影 FROM TM_自社");
  std::vector<std::u16string> out;
  if (rows.size() == 1) {
    for (const auto& v : rows[0]) out.push_back(v.IsNull() ? u"" : v.AsString());
  }
  return out;
}

TEST_F(IssuerWindowTest, SavesTheBankAccountAndTheSealChosenAndShowsItsPreview) {
  const std::string seal = WriteSeal(dir);
  Type(window->NameEdit, QStringLiteral("Sample Trading"));
  Type(window->NumberEdit, QStringLiteral("T9234567890123"));
  Type(window->BankEdit, Q(u"みずほ銀行"));
  Type(window->BranchEdit, Q(u"渋谷支店"));
  QTest::keyClick(window->AccountTypeBox, Qt::Key_Down);  // 普通
  Type(window->AccountNumberEdit, Q(u"１２３４５６７"));  // as an input method gives it
  Type(window->AccountHolderEdit, Q(u"サンプルトレーディング（カ"));
  EXPECT_TRUE(window->SealPreview->pixmap().isNull());
  ChooseInNextFileDialog(QString::fromStdString(seal));
  QTest::mouseClick(window->SealButton, Qt::LeftButton);
  EXPECT_EQ(window->SealEdit->text().toStdString(), seal);
  ASSERT_FALSE(window->SealPreview->pixmap().isNull());
  EXPECT_EQ(window->SealPreview->pixmap().toImage().pixelColor(30, 30), QColor(Qt::red));
  QTest::mouseClick(window->SaveButton, Qt::LeftButton);
  EXPECT_EQ(BankRow(*dm), (std::vector<std::u16string>{u"みずほ銀行", u"渋谷支店", u"普通",
                                                       u"1234567", u"サンプルトレーディング（カ",
                                                       platform::Utf8ToUtf16(seal)}));
  // Read back into a window of its own, and the seal removed again.
  TIssuerWindow again(*dm);
  again.show();
  EXPECT_EQ(again.AccountTypeBox->currentText(), Q(u"普通"));
  EXPECT_EQ(again.AccountHolderEdit->text(), Q(u"サンプルトレーディング（カ"));
  EXPECT_FALSE(again.SealPreview->pixmap().isNull());
  QTest::mouseClick(again.SealClearButton, Qt::LeftButton);
  EXPECT_TRUE(again.SealPreview->pixmap().isNull());
  QTest::mouseClick(again.SaveButton, Qt::LeftButton);
  EXPECT_EQ(BankRow(*dm).at(5), u"");
  EXPECT_EQ(BankRow(*dm).at(3), u"1234567");
}

TEST_F(IssuerWindowTest, AnAccountOrSealThatCannotBeUsedIsRefusedSayingWhatIsWanted) {
  const std::string seal = WriteSeal(dir);
  const std::string notAnImage = dir + "/seal.txt";
  test::WriteFile(notAnImage, "not a picture");
  struct Case {
    const char* name;
    const char16_t *bank, *branch, *number, *holder;
    int type;            // 口座種別's index
    std::string choose;  // chosen in the file dialog, or empty
    bool removeSeal;     // the chosen file is gone before saving
    const char16_t* message;
  };
  const Case cases[] = {
      {"letters in the number", u"みずほ銀行", u"渋谷支店", u"12a4567", u"サンプル", 1, "", false,
       u"口座番号は数字だけ"},
      {"an account without a bank", u"", u"渋谷支店", u"1234567", u"サンプル", 1, "", false,
       u"振込銀行を入力"},
      {"a bank without the holder", u"みずほ銀行", u"渋谷支店", u"1234567", u"", 1, "", false,
       u"口座名義をすべて入力"},
      {"a seal that is not a picture", u"", u"", u"", u"", 0, notAnImage, false, u"PNGかBMP"},
      {"a seal gone before saving", u"", u"", u"", u"", 0, seal, true, u"選び直すか"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->Reload();
    window->show();
    Type(window->NameEdit, QStringLiteral("Sample"));
    Type(window->NumberEdit, QStringLiteral("T9234567890123"));
    Type(window->BankEdit, Q(c.bank));
    Type(window->BranchEdit, Q(c.branch));
    window->AccountTypeBox->setFocus();
    QTest::keyClick(window->AccountTypeBox, Qt::Key_Home);
    for (int i = 0; i < c.type; ++i) QTest::keyClick(window->AccountTypeBox, Qt::Key_Down);
    Type(window->AccountNumberEdit, Q(c.number));
    Type(window->AccountHolderEdit, Q(c.holder));
    QString message;
    if (!c.choose.empty()) {
      ChooseInNextFileDialog(QString::fromStdString(c.choose));
      if (!c.removeSeal) AnswerNextMessageBox(Qt::Key_Return, &message);
      QTest::mouseClick(window->SealButton, Qt::LeftButton);
      if (c.removeSeal) std::filesystem::remove(c.choose);
    }
    if (message.isEmpty()) {
      AnswerNextMessageBox(Qt::Key_Return, &message);
      QTest::mouseClick(window->SaveButton, Qt::LeftButton);
    }
    EXPECT_TRUE(message.contains(Q(c.message))) << message.toStdString();
    EXPECT_TRUE(Row().empty()) << "nothing is saved";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->AccountNumberEdit->text(), Q(c.number));
    if (c.removeSeal) WriteSeal(dir);
  }
}

}  // namespace
}  // namespace marquill::app

namespace marquill::app {
namespace {

// The main window's invoice strip follows the selected slip and its lines.
TEST(InvoicePanel, ShowsTheSelectedSlipsTotalsAsItsLinesChange) {
  const std::string dir = test::OutputDir("InvoicePanel");
  std::filesystem::remove(dir + "/panel.db");
  TDataModule1 dm(platform::Utf8ToUtf16(dir + "/panel.db"));
  FillDemoData(dm);
  FillInvoiceDemoData(dm);
  TInvoicePanel panel(dm);
  dm.T_伝票.Last();  // slip 7: cookies 1,080 x 1 and green tea 128 x 7, both 8%
  QApplication::processEvents();
  EXPECT_EQ(panel.Totals().Of(8).base, 1976 * 10000);
  EXPECT_EQ(panel.Totals().Of(8).tax, 158 * 10000);  // 158.08, cut
  EXPECT_TRUE(panel.TotalsLabel->text().contains(QStringLiteral("2,134")))
      << panel.TotalsLabel->text().toStdString();
  // A line of the ballpoint pen (10%) added to the slip.
  dm.T_明細.Append();
  dm.T_明細商品ID->SetValue(platform::TVariant(1));
  dm.T_明細.Post();
  EXPECT_EQ(panel.Totals().Of(10).base, 120 * 10000);
  EXPECT_EQ(panel.Totals().total, (1976 + 158 + 120 + 12) * 10000);
  // The layout choice is kept as a setting.
  panel.LayoutBox->setCurrentIndex(1);
  EXPECT_TRUE(panel.InvoiceLayoutChosen());
  TInvoicePanel again(dm);
  EXPECT_TRUE(again.InvoiceLayoutChosen());
  again.LayoutBox->setCurrentIndex(0);
}

}  // namespace
}  // namespace marquill::app
