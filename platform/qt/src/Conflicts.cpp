// The choice offered when a save meets another user's change, and the refresh key.
#include "marquill/qt/Conflicts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "marquill/qt/ErrorReport.h"

namespace marquill::app {

using platform::EDatabaseConflict;
using platform::TDbDataSet;
using platform::TWriteCheck;

// A modal box turns the conflict into one of three outcomes on the data set that the conflict
// carries. Reload abandons the pending change and re-reads, Overwrite repeats the write with a
// different check, and Cancel leaves the data set untouched. An exception from the chosen call
// goes on to the caller, while the refresh action hands its callback to Guarded because Qt's event
// loop invokes it.
void ResolveConflict(const EDatabaseConflict& conflict) {
  TDbDataSet& dataSet = conflict.DataSet();
  bool deleted = conflict.Kind() == EDatabaseConflict::TKind::ckDeleted;
  bool posting = conflict.Write() == EDatabaseConflict::TWrite::cwPost;
  // A modal dialog comes first so that the box opens over it; with no active window either, the
  // box has no parent.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  QString::fromStdString(conflict.what()), QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("ConflictDialog"));
  box.setInformativeText(
      deleted ? QStringLiteral("Reload shows the records as they are now; your change is dropped.")
      : posting
          ? QStringLiteral("Reload shows their change and drops yours; Overwrite saves yours "
                           "over theirs.")
          : QStringLiteral("Reload shows their change; Overwrite deletes the record anyway."));
  QPushButton* reload = box.addButton(QStringLiteral("Reload"), QMessageBox::DestructiveRole);
  reload->setObjectName(QStringLiteral("Reload"));
  // Stays null for a deleted record, so the test after exec() must allow for that.
  QPushButton* overwrite = nullptr;
  if (!deleted) {
    overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::AcceptRole);
    overwrite->setObjectName(QStringLiteral("Overwrite"));
  }
  QPushButton* keep = box.addButton(QMessageBox::Cancel);
  keep->setObjectName(QStringLiteral("Cancel"));
  // Enter and Esc both land on Cancel, so a reflex key press neither drops nor overwrites
  // anything.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  if (box.clickedButton() == reload) {
    // The pending change ends before the re-read, so Refresh does not start on a record still
    // being edited.
    dataSet.Cancel();
    dataSet.Refresh();
  } else if (overwrite != nullptr && box.clickedButton() == overwrite) {
    if (posting) {
      dataSet.Post(TWriteCheck::wcKeyOnly);
    } else {
      dataSet.Delete(TWriteCheck::wcKeyOnly);
    }
  }
}

void AddRefreshAction(QWidget* window, std::function<void()> refresh) {
  auto* action = new QAction(QStringLiteral("Refresh"), window);
  action->setObjectName(QStringLiteral("RefreshAction"));
  action->setShortcut(QKeySequence(Qt::Key_F5));
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, window,
                   [refresh = std::move(refresh)] { Guarded(refresh); });
  // Being the window's child only settles ownership; the shortcut works once the action is added
  // to the widget.
  window->addAction(action);
}

}  // namespace marquill::app
