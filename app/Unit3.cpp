// TForm3: the customer master window.
#include "Unit3.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;

TForm3::TForm3(TDataModule1& dataModule)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dataModule_(&dataModule) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Form3"));
  setFont(UiFont());
  resize(695, 223);
  setMinimumSize(695, 223);
  setSizeGripEnabled(true);

  DBGrid1 = new TDBGrid(this, AllFieldColumns(dataModule.TM_取引先));
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 8, 679, 129);
  DBGrid1->SetDataSource(&dataModule.DS_TM_取引先);

  DBNavigator1 = new TDBNavigator(
      this, {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  DBNavigator1->setGeometry(480, 135, 200, 25);
  DBNavigator1->SetDataSource(&dataModule.DS_TM_取引先);
  DBNavigator1->OnDelete = [this] { DeleteClick(); };
  AddRefreshAction(this, [&dataModule] { dataModule.RefreshAll(); });

  Button1 = new QPushButton(Q(u"閉じる"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(612, 174, 75, 25);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

  setTabOrder(DBGrid1, DBNavigator1);
  setTabOrder(DBNavigator1, Button1);
  // The grid takes what the window gains; the buttons keep to the corner.
  anchors_.Add(DBGrid1, TAnchors::TShare{0, 1, 0, 1});
  anchors_.Add(DBNavigator1, TAnchors::TShare{1, 0, 1, 0});
  anchors_.Add(Button1, TAnchors::TShare{1, 0, 1, 0});
}

TForm3::~TForm3() = default;

void TForm3::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Apply(size());
}

void TForm3::Button1Click() {
  if (!DBGrid1->CommitEdit()) return;  // the refused value is being corrected
  TDataSetState state = dataModule_->TM_取引先.State();
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
    dataModule_->TM_取引先.Post();
    dataModule_->T_伝票.Refresh();
  }
  done(QDialog::Accepted);
}

void TForm3::DeleteClick() {
  TDataModule1& m = *dataModule_;
  if (m.TM_取引先.IsEmpty()) return;
  if (m.TM_取引先.State() == TDataSetState::dsInsert) {
    m.DeleteCustomer();  // a new record not yet posted is dropped
    return;
  }
  if (int slips = m.SlipsOfCurrentCustomer(); slips > 0) {
    throw EInUseError(EInUseError::TWhat::customer, m.TM_取引先取引先名->AsString(), slips);
  }
  QString question = QCoreApplication::translate("Marquill", "Delete the customer \"%1\"?")
                         .arg(Q(m.TM_取引先取引先名->AsString()));
  if (AskToDelete(this, question)) m.DeleteCustomer();
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Only the window's own button closes it (done() hides without a close
  // event); a close asked for from outside goes through that button.
  event->ignore();
  Guarded([this] { Button1Click(); });
}

}  // namespace marquill::app
