// The data navigator on Qt Widgets: its buttons, their keys and what they do to the data set.
#include "marquill/qt/DBControls.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QMessageBox>
#include <QResizeEvent>

#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;

bool AskToDelete(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("DeleteQuestion"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

namespace {

struct ButtonLook {
  const char16_t* glyph;
  const char* hint;
  // The action's keys, as grids know them: Ins inserts, Ctrl+Del deletes,
  // Esc cancels. F2 stays the grid's own key for opening a cell.
  QList<QKeySequence> keys;
};

ButtonLook LookOf(TNavigateBtn kind) {
  switch (kind) {
    case nbFirst:
      return {u"|◀",
              QT_TRANSLATE_NOOP("TDBNavigator", "First record"),
              {QKeySequence(Qt::CTRL | Qt::Key_Home)}};
    case nbPrior:
      return {u"◀",
              QT_TRANSLATE_NOOP("TDBNavigator", "Prior record"),
              {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}};
    case nbNext:
      return {u"▶",
              QT_TRANSLATE_NOOP("TDBNavigator", "Next record"),
              {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}};
    case nbLast:
      return {u"▶|",
              QT_TRANSLATE_NOOP("TDBNavigator", "Last record"),
              {QKeySequence(Qt::CTRL | Qt::Key_End)}};
    case nbInsert:
      return {
          u"+", QT_TRANSLATE_NOOP("TDBNavigator", "Insert record"), {QKeySequence(Qt::Key_Insert)}};
    case nbDelete:
      return {u"−",
              QT_TRANSLATE_NOOP("TDBNavigator", "Delete record"),
              {QKeySequence(Qt::CTRL | Qt::Key_Delete)}};
    case nbEdit:
      return {u"▲",
              QT_TRANSLATE_NOOP("TDBNavigator", "Edit record"),
              {QKeySequence(Qt::CTRL | Qt::Key_E)}};
    case nbPost:
      return {u"✓",
              QT_TRANSLATE_NOOP("TDBNavigator", "Post edit"),
              {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}};
    case nbCancel:
      return {
          u"✕", QT_TRANSLATE_NOOP("TDBNavigator", "Cancel edit"), {QKeySequence(Qt::Key_Escape)}};
    case nbRefresh:
      return {u"↻", QT_TRANSLATE_NOOP("TDBNavigator", "Refresh data"), {}};
  }
  return {u"?", "", {}};
}

const char* ButtonName(TNavigateBtn kind) {
  static const char* names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
  return names[kind];
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent, std::vector<TNavigateBtn> buttons)
    : QWidget(parent), kinds_(std::move(buttons)) {
  // The navigator is a stop of the tab chain that hands the focus on to its
  // buttons; a click on a button leaves the focus where it was (in a cell
  // being typed in, which the button's action then writes).
  setFocusPolicy(Qt::TabFocus);
  for (TNavigateBtn kind : kinds_) {
    auto* b = new QToolButton(this);
    ButtonLook look = LookOf(kind);
    b->setObjectName(QString::fromLatin1(ButtonName(kind)));
    b->setText(Q(look.glyph));
    QString hint = QCoreApplication::translate("TDBNavigator", look.hint);
    auto* action = new QAction(hint, this);
    action->setObjectName(QStringLiteral("Action_") + b->objectName());
    if (!look.keys.isEmpty()) {
      action->setShortcuts(look.keys);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      hint += QStringLiteral(" (%1)").arg(look.keys.front().toString(QKeySequence::NativeText));
      addAction(action);
    }
    QObject::connect(action, &QAction::triggered, this, [this, kind] { BtnClick(kind); });
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, this, [this, kind] {
      BtnClick(kind);
      // After + the clerk types into the new row: the focus goes into its
      // first field rather than staying on the button, where typing goes nowhere.
      if (kind == nbInsert) FocusNewRecord();
    });
    buttons_.push_back(b);
    actions_.push_back(action);
  }
  UpdateButtons();
}

QAction* TDBNavigator::Action(TNavigateBtn kind) const {
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return actions_[i];
  }
  return nullptr;
}

void TDBNavigator::ServeGrids() {
  if (source_ == nullptr) return;
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    auto* grid = dynamic_cast<TDBGrid*>(view);
    if (grid == nullptr || grid->DataSource() != source_) continue;
    for (QAction* a : actions_) {
      if (!a->shortcut().isEmpty()) grid->addAction(a);
    }
  }
}

void TDBNavigator::FocusNewRecord() {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  if (d == nullptr || d->State() != platform::TDataSetState::dsInsert) return;
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    auto* grid = dynamic_cast<TDBGrid*>(view);
    if (grid != nullptr && grid->DataSource() == source_ && grid->isVisible()) {
      grid->EditFirstField();
      return;
    }
  }
}

void TDBNavigator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ServeGrids();
  // The buttons come right after the navigator in the tab chain, wherever
  // the window's own order has put the navigator.
  QWidget* previous = this;
  for (QToolButton* b : buttons_) {
    setTabOrder(previous, b);
    previous = b;
  }
}

void TDBNavigator::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (event->reason() == Qt::BacktabFocusReason) {
    // Coming back from the first button: on to the control before.
    focusPreviousChild();

    return;
  }
  for (QToolButton* b : buttons_) {
    if (b->isEnabled()) {
      b->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  focusNextChild();
}

TDBNavigator::~TDBNavigator() {
  Detach();
}

void TDBNavigator::Detach() {
  if (source_ != nullptr && token_ != 0) source_->Unsubscribe(token_);
  token_ = 0;
}

void TDBNavigator::SetDataSource(TDataSource* source) {
  Detach();
  source_ = source;
  if (source_ != nullptr) {
    platform::TDataSourceObserver o;
    o.dataChanged = [this](TField*) { UpdateButtons(); };
    o.recordMoved = [this] { UpdateButtons(); };
    o.stateChanged = [this] { UpdateButtons(); };
    o.detached = [this] {
      token_ = 0;
      source_ = nullptr;
      UpdateButtons();
    };
    token_ = source_->Subscribe(std::move(o));
  }
  ServeGrids();
  UpdateButtons();
}

QToolButton* TDBNavigator::Button(TNavigateBtn kind) const {
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return buttons_[i];
  }
  return nullptr;
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  // The buttons share the width; the last takes what the division leaves.
  int w = width() / n;
  for (int i = 0; i < n; ++i) {
    int right = i + 1 == n ? width() : (i + 1) * w;
    buttons_[i]->setGeometry(i * w, 0, right - i * w, height());
  }
}

void TDBNavigator::UpdateButtons() {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  bool active = d != nullptr && d->Active();
  bool editing =
      active && (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert);
  bool canModify = active && d->CanModify();
  // From the position itself: a single record has nowhere to go, and the
  // first record reached by a click is as much at the start as one reached
  // by |◀.
  bool up = active && d->RecNo() > 1;
  bool down = active && d->RecNo() >= 1 && d->RecNo() < d->RecordCount();
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    bool on = false;
    switch (kinds_[i]) {
      case nbFirst:
      case nbPrior:
        on = up;
        break;
      case nbNext:
      case nbLast:
        on = down;
        break;
      case nbInsert:
        on = canModify;
        break;
      case nbDelete:
        on = canModify && !d->IsEmpty();
        break;
      case nbEdit:
        on = canModify && !editing;
        break;
      case nbPost:
      case nbCancel:
        on = canModify && editing;
        break;
      case nbRefresh:
        on = active;
        break;
    }
    buttons_[i]->setEnabled(on);
    actions_[i]->setEnabled(on);
  }
}

void TDBNavigator::BtnClick(TNavigateBtn kind) {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  if (d == nullptr) return;
  // A cell still being typed in belongs to the record the button acts on;
  // a value refused there stops the action. Cancelling drops it instead.
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    auto* grid = dynamic_cast<TDBGrid*>(view);
    if (grid == nullptr) continue;
    if (kind == nbCancel && grid->DataSource() == source_) {
      grid->DiscardEdit();
    } else if (!grid->CommitEdit()) {
      return;
    }
  }
  Guarded([&] {
    switch (kind) {
      case nbFirst:
        d->First();
        break;
      case nbPrior:
        d->Prior();
        break;
      case nbNext:
        d->Next();
        break;
      case nbLast:
        d->Last();
        break;
      case nbInsert:
        d->Insert();
        break;
      case nbDelete:
        if (OnDelete) {
          OnDelete();
        } else if (!ConfirmDelete || AskToDelete(window(), QCoreApplication::translate(
                                                               "TDBNavigator", "Delete record?"))) {
          d->Delete();
        }
        break;
      case nbEdit:
        d->Edit();
        break;
      case nbPost:
        d->Post();
        break;
      case nbCancel:
        d->Cancel();
        break;
      case nbRefresh:
        d->Refresh();
        break;
    }
  });
  UpdateButtons();
}

}  // namespace marquill::app
