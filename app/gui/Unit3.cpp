// The slip system's unit Unit3, TForm3: the customer master window.
#include "Unit3.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "CustomerBillingWindow.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

// Sets up the shared master window for customers and adds a button for the selected customer's
// billing terms. The constructor hands the base window its tables, geometry and callbacks. The
// callbacks and `dataModule_` refer to the caller's data module, so it must outlive the form. A
// click posts pending edits, checks that a customer is selected, then runs the billing window.
TForm3::TForm3(TDataModule1& m)
    : TMasterWindow(m, TMasterParts{
                           "Form3",
                           u"取引先マスタ",
                           QSize(695, 223),
                           QRect(8, 8, 679, 129),
                           QRect(480, 135, 200, 25),
                           QRect(612, 174, 75, 25),
                           false,
                           &m.TM_取引先,
                           &m.DS_TM_取引先,
                           &m.T_伝票,
                           EInUseError::TWhat::customer,
                           [&m] { return m.SlipsOfCurrentCustomer(); },
                           [&m] { return m.CurrentCustomerName(); },
                           QT_TRANSLATE_NOOP("Marquill", "Delete the customer \"%1\"?"),
                           [&m] { m.DeleteCustomer(); },
                       }),
      dataModule_(&m) {
  // In the free corner left of the close button, keeping to it as the window grows.
  BillingButton = new QPushButton(Q(u"請求条件…"), this);
  BillingButton->setObjectName(QStringLiteral("BillingButton"));
  BillingButton->setGeometry(8, 174, 100, 25);
  // Qt makes push buttons in a dialog auto-default, so Enter could otherwise press this one.
  BillingButton->setAutoDefault(false);
  BillingButton->setToolTip(Q(u"選択している取引先の締め日・支払条件・期首残高"));
  connect(BillingButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { BillingButtonClick(); }); });
  Anchor(BillingButton, TAnchors::TShare{0, 0, 1, 0});
}

void TForm3::BillingButtonClick() {
  // When posting does not succeed, the click ends here and no billing window opens.
  if (!PostPending()) return;
  TDataModule1& m = *dataModule_;
  // An empty table is tested first; a null ID also counts as no customer chosen.
  if (m.TM_取引先.IsEmpty() || m.TM_取引先取引先ID->IsNull()) {
    QMessageBox::information(this, Q(u"請求条件"),
                             Q(u"先に取引先を登録し、一覧で選んでください。"));
    return;
  }
  TCustomerBillingWindow window(m, m.TM_取引先取引先ID->AsInteger(), this);
  window.exec();
}

}  // namespace marquill::app
