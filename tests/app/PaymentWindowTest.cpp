// Tests of the payments window and the on-screen ledger with real key and mouse events on
// the offscreen platform: the open balance follows the amount as it is typed, Enter moves
// through the fields and saves, a payment inside a closed period is refused naming the close
// and nothing is saved, and the ledger shows the balance the printed report has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "BillingCycle.h"
#include "PaymentWindow.h"
#include "QtTestApplication.h"
#include "Schema.h"
#include "Unit2.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/ErrorReport.h"
#include "support/BillingFixture.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

// The initializer runs during static initialization, so the environment is registered before any
// test starts. googletest takes ownership of the object, so nothing here may delete it; the
// pointer exists only to make the call happen.
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::QtTestApplication);

// Each test gets a fresh instance with its own database file and an empty error list. Refusals are
// collected as text instead of being shown, so a test can check both their number and their
// wording.
class PaymentWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the directory, which keeps the tests from sharing a
    // database file.
    const std::string dir =
        test::OutputDir(std::string("PaymentWindow_") +
                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A file left by an earlier run must go before the data module opens it, or old payments would
    // upset the exact counts below. Removing a file that does not exist is not an error.
    std::filesystem::remove(dir + "/billing.db");
    dm = std::make_unique<TDataModule1>(platform::Utf8ToUtf16(dir + "/billing.db"));
    fixture = test::FillThreeMonths(dm->ADOConnection1, u"切り捨て");
    // The lambda captures this fixture, so it must not stay installed after the fixture is
    // destroyed; TearDown puts the previous reporter back.
    previous = SetErrorReporter([this](const std::string& m) { errors.push_back(m); });
  }
  void TearDown() override { SetErrorReporter(previous); }
  // Counts the payments of all customers straight from the table, so it shows what was stored
  // whatever the window displays.
  std::int64_t Payments() {
    return dm->ADOConnection1.SelectRows(u"SELECT COUNT(*) FROM T_入金").at(0).at(0).AsInteger();
  }
  std::unique_ptr<TDataModule1> dm;
  test::BillingFixture fixture;
  std::vector<std::string> errors;
  TErrorReporter previous;
};

TEST_F(PaymentWindowTest, TheBalanceFollowsTheTypingAndEnterSavesThePayment) {
  TPaymentWindow window(*dm);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Customer A by keyboard: its number typed into the box.
  QTest::mouseClick(window.CustomerBox->lineEdit(), Qt::LeftButton);
  // Selecting the text first makes the typed number replace what the box holds.
  window.CustomerBox->lineEdit()->selectAll();
  QTest::keyClicks(window.CustomerBox->lineEdit(),
                   QString::number(fixture.a) + QStringLiteral(" "));
  QTest::keyClick(window.CustomerBox->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(window.CustomerBox->currentData().toLongLong(), fixture.a);
  // Opening 5,000 less 13,940 paid, plus 7,410 at 10% (741) and 2,020 at 8% (161).
  EXPECT_TRUE(window.BalanceLabel->text().contains(QStringLiteral("1,392円")))
      << window.BalanceLabel->text().toStdString();
  // Enter in the customer box has moved the focus. From here keys go to whichever widget has the
  // focus, so the typing itself depends on the order of the fields.
  EXPECT_EQ(QApplication::focusWidget(), window.DateEdit);
  window.DateEdit->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2024-07-01"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), window.AmountEdit);
  // The amount is only half typed here: "1,0" counts as 10, and 1,392 less 10 leaves 1,382.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1,0"));
  EXPECT_TRUE(window.BalanceLabel->text().contains(QStringLiteral("入金後　1,382円")))
      << window.BalanceLabel->text().toStdString();
  // The field now reads "1,000", so the balance drops to 1,392 - 1,000 = 392.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("00"));
  EXPECT_TRUE(window.BalanceLabel->text().contains(QStringLiteral("入金後　392円")))
      << window.BalanceLabel->text().toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), window.MethodBox);
  // The method is passed over untouched, so the saved row must carry the one the box already
  // showed.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), window.MemoEdit);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("for July"));
  // Counted directly before Enter in the memo, the last field, so that the one extra row can be
  // put down to that key press.
  const std::int64_t before = Payments();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Payments(), before + 1);
  const auto saved = ReadPayments(dm->ADOConnection1, fixture.a, u"2024-07-01");
  ASSERT_EQ(saved.size(), 1u);
  // Amounts are stored in ten-thousandths of a yen: 1,000 yen is 10,000,000.
  EXPECT_EQ(saved[0].amount, 1000 * 10000);
  EXPECT_EQ(saved[0].method, u"振込");
  EXPECT_EQ(saved[0].memo, u"for July");
  // Ready for the next one, the balance after it shown.
  EXPECT_EQ(QApplication::focusWidget(), window.AmountEdit);
  EXPECT_TRUE(window.AmountEdit->text().isEmpty());
  EXPECT_TRUE(window.BalanceLabel->text().contains(QStringLiteral("392円")));
  // Customer A's four payments from the fixture and the new one.
  EXPECT_EQ(window.PaymentsTable->rowCount(), 5);
  // For a person to look at.
  window.grab().save(QString::fromStdString(test::OutputDir("PaymentWindow") + "/window.png"));
}

TEST_F(PaymentWindowTest, APaymentInAClosedPeriodIsRefusedNamingTheClose) {
  const TClosing k =
      CloseBilling(dm->ADOConnection1, *ParseDay(std::string_view("2024-04-20"))).at(0);
  TPaymentWindow window(*dm);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The customer is found by the id kept as item data, so the test does not depend on the order of
  // the list.
  window.CustomerBox->setCurrentIndex(
      window.CustomerBox->findData(QVariant::fromValue<qlonglong>(fixture.a)));
  QTest::mouseClick(window.DateEdit, Qt::LeftButton);
  window.DateEdit->selectAll();
  // Typed with slashes, and before the close of 2024-04-20, so the date falls in the billed
  // period.
  QTest::keyClicks(window.DateEdit, QStringLiteral("2024/04/15"));
  QTest::mouseClick(window.AmountEdit, Qt::LeftButton);
  QTest::keyClicks(window.AmountEdit, QStringLiteral("500"));
  const std::int64_t before = Payments();
  QTest::mouseClick(window.SaveButton, Qt::LeftButton);
  // Fatal on purpose, because the next line reads errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("請求 No." + std::to_string(k.id)), std::string::npos) << errors[0];
  EXPECT_EQ(Payments(), before);
  EXPECT_EQ(window.AmountEdit->text(), QStringLiteral("500"));  // nothing typed is lost
}

TEST_F(PaymentWindowTest, TheClickedPaymentIsCorrectedOrDeletedAndAClosedOneIsRefused) {
  const TClosing k =
      CloseBilling(dm->ADOConnection1, *ParseDay(std::string_view("2024-04-20"))).at(0);
  TPaymentWindow window(*dm);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.CustomerBox->setCurrentIndex(
      window.CustomerBox->findData(QVariant::fromValue<qlonglong>(fixture.a)));
  const std::vector<TPayment> paid = ReadPayments(dm->ADOConnection1, fixture.a);
  ASSERT_EQ(paid.size(), 4u);  // 04-10 (closed), 05-15 and its bank fee, 06-10
  ASSERT_EQ(window.PaymentsTable->rowCount(), 4);
  // visualRect gives viewport coordinates, so the click goes to the viewport, not the table. The
  // assertion inside returns only from the lambda; the test itself carries on.
  auto clickRow = [&](int row) {
    QTableWidget* t = window.PaymentsTable;
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualRect(t->model()->index(row, 1)).center());
    ASSERT_EQ(t->currentRow(), row);
  };
  const std::string named = "請求 No." + std::to_string(k.id);
  // The April payment is billed: neither corrected nor deleted.
  clickRow(0);
  QTest::mouseClick(window.EditButton, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(named), std::string::npos) << errors[0];
  EXPECT_FALSE(window.Editing());
  QTest::mouseClick(window.DeleteButton, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find(named), std::string::npos) << errors[1];
  // Customer A's four payments and one of another customer.
  EXPECT_EQ(Payments(), 5);

  // June's payment corrected by keyboard: its values in the fields, Enter through them.
  clickRow(3);
  QTest::mouseClick(window.EditButton, Qt::LeftButton);
  // The row number also serves as the index into paid, which works only while the table lists
  // payments in the order ReadPayments returns them.
  ASSERT_EQ(window.Editing(), std::optional<std::int64_t>(paid[3].id));
  EXPECT_EQ(window.AmountEdit->text(), QStringLiteral("7,000"));
  EXPECT_EQ(window.DateEdit->text(), QStringLiteral("2024-06-10"));
  EXPECT_EQ(QApplication::focusWidget(), window.AmountEdit);
  // Nothing is selected here first: starting the edit must leave the old amount selected, or the
  // digits would be added to 7,000 instead of replacing it.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6500"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), window.MemoEdit);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("corrected"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(errors.size(), 2u) << errors.back();
  EXPECT_FALSE(window.Editing());
  // The count is unchanged because a correction rewrites the existing row.
  EXPECT_EQ(Payments(), 5);
  const auto corrected = ReadPayment(dm->ADOConnection1, paid[3].id);
  EXPECT_EQ(corrected->amount, 6500 * 10000);
  EXPECT_EQ(corrected->memo, u"corrected");
  // Enter passed over the method, so the correction must keep the old one.
  EXPECT_EQ(corrected->method, u"現金");

  // A correction that moves a payment into the closed period is refused, naming the close.
  clickRow(1);
  QTest::mouseClick(window.EditButton, Qt::LeftButton);
  QTest::mouseClick(window.DateEdit, Qt::LeftButton);
  window.DateEdit->selectAll();
  QTest::keyClicks(window.DateEdit, QStringLiteral("2024-04-15"));
  QTest::mouseClick(window.SaveButton, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[2].find(named), std::string::npos) << errors[2];
  EXPECT_EQ(ReadPayment(dm->ADOConnection1, paid[1].id)->date, u"2024-05-15");
  EXPECT_EQ(window.DateEdit->text(), QStringLiteral("2024-04-15"));  // kept as typed
  // Ends the refused correction, so the deletion below starts outside edit mode.
  QTest::mouseClick(window.CancelEditButton, Qt::LeftButton);
  EXPECT_FALSE(window.Editing());

  // The bank fee deleted, once the question is answered yes (No is the default).
  clickRow(2);
  // The question is modal and holds up the click that opens it, so the answer has to be queued
  // beforehand. Return presses the default No, and all five payments remain.
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    if (box != nullptr) QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(window.DeleteButton, Qt::LeftButton);
  EXPECT_EQ(Payments(), 5);
  clickRow(2);
  // Queues itself again until the message box is the active modal window. It captures itself by
  // reference, so the variable must outlive the pending timers; it does, as they run while the
  // click below is waiting.
  std::function<void()> answerYes = [&answerYes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(0, answerYes);
      return;
    }
    box->button(QMessageBox::Yes)->click();
  };
  QTimer::singleShot(0, answerYes);
  QTest::mouseClick(window.DeleteButton, Qt::LeftButton);
  // Five less the deleted fee; the table shows three rows because it lists customer A alone.
  EXPECT_EQ(Payments(), 4);
  EXPECT_FALSE(ReadPayment(dm->ADOConnection1, paid[2].id));
  EXPECT_EQ(window.PaymentsTable->rowCount(), 3);
}

TEST_F(PaymentWindowTest, TheLedgerOnScreenEndsAtThePrintedBalance) {
  // Closed in date order, one month after another, before the window opens.
  for (const char* date : {"2024-04-20", "2024-05-20", "2024-06-20"}) {
    CloseBilling(dm->ADOConnection1, *ParseDay(std::string_view(date)));
  }
  TBillingReportWindow window(*dm);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.CustomerBox->setCurrentIndex(
      window.CustomerBox->findData(QVariant::fromValue<qlonglong>(fixture.a)));
  // The range runs past the last close of 2024-06-20, so a payment made after that bill would also
  // change the closing balance.
  for (auto [edit, text] :
       {std::pair{window.FromEdit, "2024-04-01"}, std::pair{window.ToEdit, "2024-06-24"}}) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
  }
  QTest::mouseClick(window.LedgerButton, Qt::LeftButton);
  EXPECT_TRUE(errors.empty());
  // June's bill of 1,061, nothing paid after it.
  EXPECT_TRUE(window.SummaryLabel->text().contains(QStringLiteral("期末残高　1,061円")))
      << window.SummaryLabel->text().toStdString();
  // Stops the test before item(0, 3) is dereferenced on an empty table. Row 0 carries the balance
  // brought forward.
  ASSERT_GT(window.Table->rowCount(), 3);
  EXPECT_EQ(window.Table->item(0, 3)->text(), QStringLiteral("前期繰越"));
  QTest::mouseClick(window.MonthEdit, Qt::LeftButton);
  window.MonthEdit->selectAll();
  QTest::keyClicks(window.MonthEdit, QStringLiteral("2024-05"));
  // Both reports write to the same summary label, so the ledger's text has to be checked before
  // this click.
  QTest::mouseClick(window.SalesButton, Qt::LeftButton);
  EXPECT_TRUE(window.SummaryLabel->text().contains(QStringLiteral("8%対象（税抜）1,005円")))
      << window.SummaryLabel->text().toStdString();
}

}  // namespace
}  // namespace marquill::app
