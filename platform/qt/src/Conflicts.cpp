// The choice offered when a save meets another user's change, and the refresh key.
#include "marquill/qt/Conflicts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "marquill/data/SqlText.h"
#include "marquill/qt/DBControls.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::EDatabaseConflict;
using platform::TDbDataSet;
using platform::TWriteCheck;

namespace {

// "field: mine / theirs" for each field the user changed or the other user
// changed, the stored values read again by the record's key. Empty when
// the record is gone or cannot be read.
QString ValueTable(TDbDataSet& dataSet, bool deleted) {
  // The cast is there for the table name, which TDbDataSet is not asked for here. Any other kind
  // of dataset, or one without a connection, gives an empty string, and the dialog then opens
  // without a table of values.
  auto* table = dynamic_cast<platform::TDbTable*>(&dataSet);
  if (table == nullptr || dataSet.Connection() == nullptr) return {};
  std::vector<platform::TField*> data, keys;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    platform::TField& f = dataSet.Fields(i);
    // Lookup and other non-data fields are left out of the SELECT. What remains keeps its order,
    // so data[i] and column i of the row read back belong together.
    if (f.FieldKind() != platform::TFieldKind::fkData) continue;
    // Names are pasted into the SQL text, since only values can be bound as parameters. One name
    // that is not a plain identifier gives up the whole table.
    if (!platform::IsPlainIdentifier(f.FieldName())) return {};
    data.push_back(&f);
    if (f.InKey()) keys.push_back(&f);
  }
  // Without a key field the WHERE clause would have no condition to pick out this record.
  if (keys.empty() || !platform::IsPlainIdentifier(table->TableName())) return {};
  std::vector<std::vector<platform::TVariant>> stored;
  // For a deleted record nothing is read and `stored` stays empty, which later fills the other
  // user's column with the "deleted" text. A query that finds no row ends the same way.
  if (!deleted) {
    // For a table T with fields ID and NAME and the key ID, this builds "SELECT ID, NAME FROM T
    // WHERE ID = ?", with the key's value as the one parameter.
    std::u16string sql = u"SELECT ";
    for (std::size_t i = 0; i < data.size(); ++i) {
      sql += (i ? u", " : u"") + data[i]->FieldName();
    }
    sql += u" FROM " + table->TableName() + u" WHERE ";
    std::vector<platform::TVariant> params;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      sql += (i ? u" AND " : u"") + keys[i]->FieldName() + u" = ?";
      params.push_back(keys[i]->Value());
    }
    try {
      stored = dataSet.Connection()->SelectRows(sql, params);
    } catch (const std::exception&) {
      // The values are only an aid to the decision: when they cannot be read, the choice is still
      // offered without them.
      return {};
    }
  }
  QString rows;
  for (std::size_t i = 0; i < data.size(); ++i) {
    platform::TField* f = data[i];
    QString mine = Q(f->AsString());
    QString theirs =
        stored.empty() ? QStringLiteral("（削除されています）") : Q(stored[0][i].AsString());
    if (!stored.empty()) {
      // The stored value in the field's own form (money in its units).
      try {
        platform::TVariant v = stored[0][i];
        // SQLite keeps money and decimals as ten-thousandths.
        const bool fixedPoint = f->DataType() == platform::TFieldType::ftBCD || f->IsCurrency();
        if (fixedPoint && dataSet.Connection()->Engine() == platform::TDbEngine::deSQLite &&
            !v.IsNull()) {
          // A stored 12500 becomes 1.25 here; without this step the user would see the raw
          // integer.
          v = platform::TVariant(platform::Currency::FromRaw(v.AsInteger()));
        }
        // Both sides must pass through the same field's formatting, because they are compared as
        // text below. If the conversion raises, `theirs` keeps the plain text set above.
        theirs = Q(f->Convert(v).AsString());
      } catch (const std::exception&) {
      }
    }
    // Only what differs; the record's key is named above the table.
    if (mine == theirs) continue;
    // The box shows this as rich text, so markup characters in a value must be escaped. The
    // three-argument arg() fills all places at once, so a "%1" inside a value is left as it is.
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                .arg(Q(f->DisplayLabel()).toHtmlEscaped(), mine.toHtmlEscaped(),
                     theirs.toHtmlEscaped());
  }
  QString key;
  for (platform::TField* f : keys) {
    key += (key.isEmpty() ? QString() : QStringLiteral("、")) + Q(f->DisplayLabel()) +
           QLatin1Char(' ') + Q(f->AsString());
  }
  // The key text is escaped here, but `rows` is not, since its cells were escaped one by one and
  // its tags must survive.
  return QStringLiteral(
             "%1<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>項目</th>"
             "<th>自分の値</th><th>相手の値</th></tr>%2</table>")
      .arg(QStringLiteral("（%1）").arg(key).toHtmlEscaped(), rows);
}

}  // namespace

// Builds the question from the kind of conflict and the write that met it, waits for the answer,
// then acts on the dataset. Exceptions from Cancel, Refresh, Post or Delete are not caught here,
// so the caller must be ready for them, including another conflict.
void ResolveConflict(const EDatabaseConflict& conflict) {
  TDbDataSet& dataSet = conflict.DataSet();
  bool deleted = conflict.Kind() == EDatabaseConflict::TKind::ckDeleted;
  bool posting = conflict.Write() == EDatabaseConflict::TWrite::cwPost;
  // An open modal dialog comes first as parent, so that the question appears above it and not
  // behind it.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  const QString what =
      deleted ? QStringLiteral("このレコードは、開いた後でほかの利用者が削除しました。")
              : QStringLiteral("このレコードは、開いた後でほかの利用者が変更しました。");
  QMessageBox box(QMessageBox::Warning, QStringLiteral("ほかの利用者の変更"), what,
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("ConflictDialog"));
  // The data layer's own words (table and key) for whoever looks into it,
  // out of the clerk's way.
  box.setToolTip(QString::fromStdString(conflict.what()));
  // A delete carries no edited values to compare, so the table is made only for a post.
  const QString values = posting ? ValueTable(dataSet, deleted) : QString();
  const QString advice =
      deleted ? QStringLiteral("再読み込み：いまの内容を表示します（自分の変更は捨てます）。")
      : posting
          ? QStringLiteral(
                "再読み込み：相手の値を表示し、自分の変更は捨てます。<br>"
                "上書き：自分の値で相手の変更を上書きします。<br>"
                "キャンセル：自分の変更を未保存のまま残し、あとで決めます。")
          : QStringLiteral("再読み込み：相手の変更を表示します。上書き：それでも削除します。");
  box.setInformativeText(QStringLiteral("<p>%1</p>%2").arg(values, advice));
  QPushButton* reload = box.addButton(QStringLiteral("再読み込み"), QMessageBox::DestructiveRole);
  reload->setObjectName(QStringLiteral("Reload"));
  QPushButton* overwrite = nullptr;
  // `overwrite` stays null for a deleted record, which is why it is tested again after the box
  // closes.
  if (!deleted) {
    overwrite = box.addButton(QStringLiteral("上書き"), QMessageBox::AcceptRole);
    overwrite->setObjectName(QStringLiteral("Overwrite"));
  }
  QPushButton* keep = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("Cancel"));
  // Enter and Esc both land on Cancel, so neither change is lost by a stray key.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  if (box.clickedButton() == reload) {
    // Dropping an edit whose post met the change reads the data again by itself.
    dataSet.Cancel();
    // A delete that met the change has no such edit to drop, so the re-read is asked for here.
    if (!posting) dataSet.Refresh();
  } else if (overwrite != nullptr && box.clickedButton() == overwrite) {
    if (posting) {
      // The same write is repeated with wcKeyOnly, so that the other user's changed values no
      // longer stop it.
      dataSet.Post(TWriteCheck::wcKeyOnly);
    } else {
      dataSet.Delete(TWriteCheck::wcKeyOnly);
    }
  }
}

TPendingAnswer AskAboutPending(QWidget* parent, int count, const QString& what) {
  QMessageBox box(QMessageBox::Warning,
                  parent != nullptr ? parent->windowTitle() : QApplication::applicationName(),
                  QStringLiteral("未保存の変更が %1 件あります。保存しますか？").arg(count),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("PendingQuestion"));
  box.setInformativeText(what);
  QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
  save->setObjectName(QStringLiteral("Save"));
  QPushButton* discard = box.addButton(QStringLiteral("破棄"), QMessageBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("Discard"));
  QPushButton* keep = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("Cancel"));
  // Enter saves, while Esc keeps the window open; discarding takes a deliberate choice.
  box.setDefaultButton(save);
  box.setEscapeButton(keep);
  box.exec();
  if (box.clickedButton() == save) return TPendingAnswer::paSave;
  if (box.clickedButton() == discard) return TPendingAnswer::paDiscard;
  // Whatever is not clearly Save or Discard counts as Cancel, so closing the box loses nothing.
  return TPendingAnswer::paCancel;
}

// The action is a child of `window`, which is also the connection's context, so the captured
// pointer is not used after the window is gone.
void AddRefreshAction(QWidget* window, std::function<void()> refresh) {
  auto* action = new QAction(QStringLiteral("Refresh"), window);
  action->setObjectName(QStringLiteral("RefreshAction"));
  action->setShortcut(QKeySequence(Qt::Key_F5));
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, window, [window, refresh = std::move(refresh)] {
    // A cell still being typed in is written first, as every other action
    // does: re-reading would otherwise drop its text without a word.
    for (QTableView* view : window->findChildren<QTableView*>()) {
      // TDBGrid declares no Q_OBJECT, so findChildren looks for QTableView and the cast picks out
      // the grids. One refused value stops the refresh, leaving that editor open with its text.
      if (auto* grid = dynamic_cast<TDBGrid*>(view); grid != nullptr && !grid->CommitEdit()) return;
    }
    Guarded(refresh);
  });
  // The shortcut works only once the action is added to a widget; being the window's child is not
  // enough.
  window->addAction(action);
}

}  // namespace marquill::app
