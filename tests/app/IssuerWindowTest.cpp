// Tests of the seller's window (自社情報) with real key and mouse events on the offscreen
// platform: the row is saved, a malformed registration number is refused with the text
// kept, and one whose check digit is not a corporate number's is saved only once accepted;
// and of the main window's invoice strip (totals per rate, the export layout setting).
#include <gtest/gtest.h>

#include <QApplication>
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
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::QtTestApplication);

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
    QTest::keyClicks(edit, text);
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
