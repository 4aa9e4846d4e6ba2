// Tests of a customer's billing terms (請求条件) with real key and mouse events on the
// offscreen platform: opened from the customer master for the customer clicked in the
// grid, typed in, saved and read back from the database; and input that is refused with a
// message saying what is wanted, the text kept and nothing written.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "CustomerBillingWindow.h"
#include "QtTestApplication.h"
#include "Unit2.h"
#include "Unit3.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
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

// Runs `work` on the modal window of type W once it shows.
template <typename W>
void OnNextModal(std::function<void(W*)> work) {
  QTimer::singleShot(0, [work] {
    auto* window = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      OnNextModal<W>(work);
      return;
    }
    work(window);
  });
}

// Types into a field as a user does: click it, select what is there, type.
void Type(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Delete);
  } else {
    TypeInto(edit, text);
  }
}

class CustomerBillingWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string dir =
        test::OutputDir(std::string("CustomerBilling_") +
                        testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove(dir + "/customers.db");
    dm = std::make_unique<TDataModule1>(platform::Utf8ToUtf16(dir + "/customers.db"));
    a = test::AddCustomer(dm->ADOConnection1, u"株式会社山田商事", 20, u"翌月末払い");
    b = test::AddCustomer(dm->ADOConnection1, u"有限会社鈴木食品", std::nullopt, u"");
    dm->RefreshAll();
  }
  TBillingCustomer Stored(std::int64_t id) { return *ReadBillingCustomer(dm->ADOConnection1, id); }
  std::unique_ptr<TDataModule1> dm;
  std::int64_t a = 0, b = 0;
};

TEST_F(CustomerBillingWindowTest, TheMasterWindowOpensTheClickedCustomersTermsAndSavesThem) {
  TForm3 form(*dm);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The second customer, clicked in the grid.
  const QModelIndex second = form.DBGrid1->model()->index(1, 1);
  QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                    form.DBGrid1->visualRect(second).center());
  ASSERT_EQ(dm->TM_取引先取引先ID->AsInteger(), b);
  QString shownFor;
  OnNextModal<TCustomerBillingWindow>([&](TCustomerBillingWindow* w) {
    shownFor = w->CustomerLabel->text();
    // Full-width digits as an input method types them, 月末 for the month's end.
    Type(w->ClosingDayEdit, Q(u"月末"));
    EXPECT_EQ(w->ClosingDayEdit->text(), Q(u"月末"));
    Type(w->TermsEdit, Q(u"翌月10日払い"));
    Type(w->OpeningBalanceEdit, Q(u"１２０,０００"));
    Type(w->OpeningDateEdit, QStringLiteral("2024/03/31"));
    QTest::mouseClick(w->SaveButton, Qt::LeftButton);
  });
  QTest::mouseClick(form.BillingButton, Qt::LeftButton);
  EXPECT_TRUE(shownFor.contains(Q(u"有限会社鈴木食品"))) << shownFor.toStdString();
  TBillingCustomer k = Stored(b);
  EXPECT_EQ(k.closingDay, std::optional<int>(kMonthEnd));
  EXPECT_EQ(k.terms, u"翌月10日払い");
  EXPECT_EQ(k.openingBalance, 120000 * 10000);
  EXPECT_EQ(k.openingDate, u"2024-03-31");
  // The first customer kept its own.
  EXPECT_EQ(Stored(a).closingDay, std::optional<int>(20));

  // Opened again it shows what was saved; an emptied 締め日 is "invoiced per slip" (NULL)
  // and an emptied balance zero.
  OnNextModal<TCustomerBillingWindow>([&](TCustomerBillingWindow* w) {
    EXPECT_EQ(w->ClosingDayEdit->text(), QStringLiteral("99"));
    EXPECT_EQ(w->OpeningBalanceEdit->text(), QStringLiteral("120,000"));
    Type(w->ClosingDayEdit, QString());
    Type(w->OpeningBalanceEdit, QString());
    QTest::mouseClick(w->SaveButton, Qt::LeftButton);
  });
  QTest::mouseClick(form.BillingButton, Qt::LeftButton);
  k = Stored(b);
  EXPECT_EQ(k.closingDay, std::nullopt);
  EXPECT_EQ(k.openingBalance, 0);
  EXPECT_EQ(k.terms, u"翌月10日払い");
}

TEST_F(CustomerBillingWindowTest, InputNotOfTheWantedFormIsRefusedSayingWhatIsWanted) {
  struct Case {
    const char* name;
    const char16_t *day, *terms, *balance, *date;
    const char16_t* message;  // a part of the message shown
    int field;                // the field the cursor goes back to: 0 day .. 3 date
  };
  const Case cases[] = {
      {"day 29", u"29", u"", u"", u"", u"1〜28", 0},
      {"day in kanji numerals", u"二十", u"", u"", u"", u"月末締めは99", 0},
      {"terms not of the form", u"20", u"来月払い", u"", u"", u"翌月10日払い", 1},
      {"a fraction of a yen", u"20", u"", u"12.5", u"2024-03-31", u"円単位", 2},
      {"balance without its date", u"20", u"", u"5,000", u"", u"期首残高日を入力", 3},
      {"no such date", u"20", u"", u"", u"2024-02-30", u"2024-03-31", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomerBillingWindow w(*dm, a);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QLineEdit* fields[] = {w.ClosingDayEdit, w.TermsEdit, w.OpeningBalanceEdit, w.OpeningDateEdit};
    const char16_t* typed[] = {c.day, c.terms, c.balance, c.date};
    for (int i = 0; i < 4; ++i) Type(fields[i], Q(typed[i]));
    QString message;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
      message = box->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    EXPECT_TRUE(message.contains(Q(c.message))) << message.toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(fields[c.field]->text(), Q(typed[c.field]));
    EXPECT_EQ(w.focusWidget(), fields[c.field]);
    // Nothing written.
    const TBillingCustomer k = Stored(a);
    EXPECT_EQ(k.closingDay, std::optional<int>(20));
    EXPECT_EQ(k.terms, u"翌月末払い");
    EXPECT_EQ(k.openingBalance, 0);
    // Closing now asks about the typed text; 破棄 leaves without writing.
    OnNextModal<QMessageBox>([](QMessageBox* box) {
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
          QTest::mouseClick(button, Qt::LeftButton);
          return;
        }
      }
      ADD_FAILURE() << "no discard button";
      QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(w.CloseButton, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Stored(a).terms, u"翌月末払い");
  }
}

}  // namespace
}  // namespace marquill::app
