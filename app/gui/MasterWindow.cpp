// Ours: TMasterWindow: the master windows' grid, navigator, close button, refresh and delete.
#include "MasterWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"

namespace marquill::app {

using platform::TDataSetState;

TMasterWindow::TMasterWindow(TDataModule1& dataModule, TMasterParts parts)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dataModule_(&dataModule),
      parts_(std::move(parts)),
      anchors_(parts_.size) {
  setObjectName(QString::fromLatin1(parts_.objectName));
  setWindowTitle(Q(parts_.title));
  setFont(UiFont());
  resize(parts_.size);
  setMinimumSize(parts_.size);
  setSizeGripEnabled(true);

  auto makeButton = [this] {
    Button1 = new QPushButton(Q(u"閉じる"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(parts_.closeButton);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  };
  if (parts_.closeButtonFirst) makeButton();

  DBGrid1 = new TDBGrid(this, AllFieldColumns(*parts_.table));
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(parts_.grid);
  DBGrid1->SetDataSource(parts_.source);

  DBNavigator1 = new TDBNavigator(
      this, {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  DBNavigator1->setGeometry(parts_.navigator);
  DBNavigator1->SetDataSource(parts_.source);
  DBNavigator1->OnDelete = [this] { DeleteClick(); };
  AddRefreshAction(this, [&dataModule] { dataModule.RefreshAll(); });

  if (!parts_.closeButtonFirst) makeButton();

  if (parts_.closeButtonFirst) {
    setTabOrder(Button1, DBGrid1);
    setTabOrder(DBGrid1, DBNavigator1);
  } else {
    setTabOrder(DBGrid1, DBNavigator1);
    setTabOrder(DBNavigator1, Button1);
  }
  // The grid takes what the window gains; the buttons keep to the corner.
  anchors_.Add(DBGrid1, TAnchors::TShare{0, 1, 0, 1});
  anchors_.Add(DBNavigator1, TAnchors::TShare{1, 0, 1, 0});
  anchors_.Add(Button1, TAnchors::TShare{1, 0, 1, 0});
}

TMasterWindow::~TMasterWindow() = default;

void TMasterWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Apply(size());
}

void TMasterWindow::Button1Click() {
  if (!DBGrid1->CommitEdit()) return;  // the refused value is being corrected
  // A record that holds what the user typed is not written, nor dropped,
  // without asking; one put in edit or insert with nothing typed is posted
  // as before.
  TDataSetState state = parts_.table->State();
  bool pending = (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) &&
                 parts_.table->Modified();
  if (pending) {
    switch (
        AskAboutPending(this, 1,
                        Q(u"保存：変更を書き込んでから閉じます。\n破棄：変更を捨てて閉じます。\n"
                          u"キャンセル：閉じずに戻ります。"))) {
      case TPendingAnswer::paCancel:
        return;
      case TPendingAnswer::paDiscard:
        parts_.table->Cancel();
        done(QDialog::Accepted);
        return;
      case TPendingAnswer::paSave:
        break;
    }
  }
  SaveAndClose();
}

bool TMasterWindow::PostPending() {
  if (!DBGrid1->CommitEdit()) return false;  // the refused value is being corrected
  TDataSetState state = parts_.table->State();
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
    parts_.table->Post();
    parts_.showsChanges->Refresh();
  }
  return true;
}

void TMasterWindow::SaveAndClose() {
  if (!PostPending()) return;
  done(QDialog::Accepted);
}

void TMasterWindow::DeleteClick() {
  if (parts_.table->IsEmpty()) return;
  if (parts_.table->State() == TDataSetState::dsInsert) {
    parts_.deleteCurrent();  // a new record not yet posted is dropped
    return;
  }
  if (int slips = parts_.slipsUsingCurrent(); slips > 0) {
    throw EInUseError(parts_.what, parts_.currentName(), slips);
  }
  QString question =
      QCoreApplication::translate("Marquill", parts_.deleteQuestion).arg(Q(parts_.currentName()));
  if (AskToDelete(this, question)) parts_.deleteCurrent();
}

void TMasterWindow::closeEvent(QCloseEvent* event) {
  // Only the window's own button closes it (done() hides without a close
  // event); a close asked for from outside (Alt+F4, the window manager)
  // asks as the button does.
  event->ignore();
  Guarded([this] { Button1Click(); });
}

}  // namespace marquill::app
