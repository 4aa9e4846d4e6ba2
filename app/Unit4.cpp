// TForm4: the product master window.
#include "Unit4.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;

// The window flags leave a title bar without buttons, so the window is closed through Button1. The
// data module is kept by address and used by the handlers, so it must outlive the window.
TForm4::TForm4(TDataModule1& dataModule)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dataModule_(&dataModule) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("Form4"));
  setFont(UiFont());
  resize(554, 291);
  setMinimumSize(554, 291);
  setSizeGripEnabled(true);

  Button1 = new QPushButton(Q(u"閉じる"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(471, 230, 75, 25);
  // Otherwise Enter pressed elsewhere in the dialog could trigger this button and close the
  // window.
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

  DBGrid1 = new TDBGrid(this, AllFieldColumns(dataModule.TM_商品));
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 8, 538, 185);
  DBGrid1->SetDataSource(&dataModule.DS_TM_商品);

  DBNavigator1 = new TDBNavigator(
      this, {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  DBNavigator1->setGeometry(354, 191, 192, 25);
  DBNavigator1->SetDataSource(&dataModule.DS_TM_商品);
  DBNavigator1->OnDelete = [this] { DeleteClick(); };
  AddRefreshAction(this, [&dataModule] { dataModule.RefreshAll(); });

  setTabOrder(Button1, DBGrid1);
  setTabOrder(DBGrid1, DBNavigator1);
  // The grid takes what the window gains; the buttons keep to the corner.
  anchors_.Add(DBGrid1, TAnchors::TShare{0, 1, 0, 1});
  anchors_.Add(DBNavigator1, TAnchors::TShare{1, 0, 1, 0});
  anchors_.Add(Button1, TAnchors::TShare{1, 0, 1, 0});
}

TForm4::~TForm4() = default;

// The anchored widgets are placed from the new window size on each resize.
void TForm4::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Apply(size());
}

// The grid's editor is committed first, because its text may not have reached the record yet; only
// then does the state tell whether there is something to post. If Post throws, done() is not
// reached and the window stays open. The lines are read again because they look up the product's
// name and price.
void TForm4::Button1Click() {
  if (!DBGrid1->CommitEdit()) return;  // the refused value is being corrected
  TDataSetState state = dataModule_->TM_商品.State();
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
    dataModule_->TM_商品.Post();
    dataModule_->T_明細.Refresh();
  }
  done(QDialog::Accepted);
}

// An unposted product is dropped without a question. A stored one is refused with EInUseError
// while slips use it, and only an unused one is asked about and deleted.
void TForm4::DeleteClick() {
  TDataModule1& m = *dataModule_;
  if (m.TM_商品.IsEmpty()) return;
  if (m.TM_商品.State() == TDataSetState::dsInsert) {
    m.DeleteProduct();  // a new record not yet posted is dropped
    return;
  }
  if (int slips = m.SlipsOfCurrentProduct(); slips > 0) {
    throw EInUseError(EInUseError::TWhat::product, m.TM_商品商品名->AsString(), slips);
  }
  QString question = QCoreApplication::translate("Marquill", "Delete the product \"%1\"?")
                         .arg(Q(m.TM_商品商品名->AsString()));
  if (AskToDelete(this, question)) m.DeleteProduct();
}

// The event is refused in every case, and Button1Click decides whether the window closes. Its
// done() hides the dialog without sending another close event, so this does not repeat.
void TForm4::closeEvent(QCloseEvent* event) {
  event->ignore();
  Guarded([this] { Button1Click(); });
}

}  // namespace marquill::app
