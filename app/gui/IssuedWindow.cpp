// The window of issued documents: the ledger's search, open and reprint.
#include "IssuedWindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "Invoice.h"
#include "IssuedCommands.h"
#include "SlipExport.h"
#include "Unit2.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

namespace {

// What a Japanese input method may type (full-width digits, slashes, the yen sign, commas)
// made plain, as the command line's options are written.
std::string Plain(const QString& typed) {
  // Normalizing comes first, because it turns full-width digits, commas and the full-width yen
  // sign into the plain forms that the removals below look for: ￥１２，０００円 becomes 12000.
  QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
  text.remove(QLatin1Char(','));
  text.remove(QChar(u'円'));
  text.remove(QChar(u'¥'));
  return text.toStdString();
}

// Takes digits only, so a sign or a decimal point is refused. At 15 digits the largest value,
// 999999999999999, lies well inside 64 bits, so stoll cannot overflow.
std::optional<std::int64_t> Amount(const std::string& text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(text);
}

}  // namespace

// Builds the widgets, connects them and runs a first search with the fields empty. dataModule is
// kept by address and must outlive the window; open may be empty, and folder is where the first
// reprint dialog starts.
TIssuedWindow::TIssuedWindow(TDataModule1& dataModule, std::function<void(const std::string&)> open,
                             const QString& folder, QWidget* parent)
    : QDialog(parent), dm_(&dataModule), open_(std::move(open)), reprintFolder_(folder) {
  setObjectName(QStringLiteral("IssuedWindow"));
  setWindowTitle(Q(u"発行済みの書類"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  auto edit = [this](const char* name, std::u16string_view placeholder) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(Q(placeholder));
    e->setClearButtonEnabled(true);
    connect(e, &QLineEdit::returnPressed, this, [this] { Search(); });
    return e;
  };
  FromEdit = edit("FromEdit", u"2024/4/1");
  ToEdit = edit("ToEdit", u"2024/4/30");
  MinEdit = edit("MinEdit", u"下限なし");
  MaxEdit = edit("MaxEdit", u"上限なし");
  CustomerEdit = edit("CustomerEdit", u"宛先の一部");
  auto label = [this](std::u16string_view text, QWidget* buddy) {
    auto* l = new QLabel(Q(text), this);
    l->setBuddy(buddy);
    return l;
  };
  fields->addWidget(label(u"取引年月日(&D)", FromEdit), 0, 0);
  fields->addWidget(FromEdit, 0, 1);
  fields->addWidget(label(u"～", ToEdit), 0, 2);
  fields->addWidget(ToEdit, 0, 3);
  fields->addWidget(label(u"請求金額(&A)", MinEdit), 1, 0);
  fields->addWidget(MinEdit, 1, 1);
  fields->addWidget(label(u"～", MaxEdit), 1, 2);
  fields->addWidget(MaxEdit, 1, 3);
  fields->addWidget(label(u"宛先(&C)", CustomerEdit), 2, 0);
  fields->addWidget(CustomerEdit, 2, 1, 1, 3);
  SearchButton = new QPushButton(Q(u"検索(&S)"), this);
  SearchButton->setObjectName(QStringLiteral("SearchButton"));
  // In a dialog, Return presses an auto-default button. Return in a field already searches, so the
  // buttons of this window are taken out of that, or the key could press one of them as well.
  SearchButton->setAutoDefault(false);
  fields->addWidget(SearchButton, 2, 4);
  layout->addLayout(fields);

  // The seven columns must keep the order and number of the cells array in Search.
  Results = new QTableWidget(0, 7, this);
  Results->setObjectName(QStringLiteral("Results"));
  Results->setHorizontalHeaderLabels({Q(u"発行番号"), Q(u"発行日時"), Q(u"取引年月日"), Q(u"宛先"),
                                      Q(u"請求金額"), Q(u"訂正元"), Q(u"ファイル名")});
  // Whole single rows are selected, so Selected can take the row of the first selected item.
  // Sorting is left off, as row numbers must stay equal to indexes in found_.
  Results->setSelectionBehavior(QAbstractItemView::SelectRows);
  Results->setSelectionMode(QAbstractItemView::SingleSelection);
  Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Results->verticalHeader()->hide();
  Results->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Results, 1);

  auto* buttons = new QHBoxLayout;
  OpenButton = new QPushButton(Q(u"開く(&O)"), this);
  OpenButton->setObjectName(QStringLiteral("OpenButton"));
  OpenButton->setToolTip(Q(u"発行したときのPDFを一時ファイルに書き、ビューアで開きます"));
  ReprintButton = new QPushButton(Q(u"再出力(&R)…"), this);
  ReprintButton->setObjectName(QStringLiteral("ReprintButton"));
  ReprintButton->setToolTip(
      Q(u"発行したときとバイト単位で同じPDFを、選んだファイルに書き出します"));
  CloseButton = new QPushButton(Q(u"閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  for (QPushButton* b : {OpenButton, ReprintButton, CloseButton}) b->setAutoDefault(false);
  buttons->addWidget(OpenButton);
  buttons->addWidget(ReprintButton);
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Status->setWordWrap(true);
  layout->addWidget(Status);
  resize(760, 480);

  // Keeps a failure from leaving a Qt slot as an exception and shows it instead. The slots copy
  // this lambda, since it is a local of the constructor and they run after that has ended.
  const auto guarded = [this](auto&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      Status->setText(QString::fromUtf8(e.what()));
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  };
  connect(SearchButton, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { Search(); }); });
  connect(OpenButton, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { OpenClicked(); }); });
  connect(Results, &QTableWidget::cellDoubleClicked, this,
          [this, guarded] { guarded([this] { OpenClicked(); }); });
  connect(ReprintButton, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { ReprintClicked(); }); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  const auto selectionChanged = [this] {
    const bool one = !Results->selectedItems().isEmpty();
    OpenButton->setEnabled(one);
    ReprintButton->setEnabled(one);
  };
  connect(Results, &QTableWidget::itemSelectionChanged, this, selectionChanged);
  // The signal comes only on a change, so the buttons are disabled here once for the still empty
  // table.
  selectionChanged();
  // Runs last, as Search writes to the table and the status line; a database error is shown and
  // the window still opens.
  guarded([this] { Search(); });
}

// Returns false only for a field it cannot read, and then the earlier results stay. No matches, or
// no ledger table, still gives true; database errors leave as exceptions.
bool TIssuedWindow::Search() {
  TIssuedFilter filter;
  // An empty field means no limit: into stays unset and the result is true. For unreadable text
  // the message quotes it and the focus goes to the field.
  const auto date = [this](QLineEdit* edit, std::optional<std::u16string>& into) {
    const std::string text = Plain(edit->text());
    if (text.empty()) return true;
    into = IssuedSearchDate(text);
    if (into) return true;
    Status->setText(Q(u"日付は 2024/4/5 または 2024-04-05 の形で入力してください：") +
                    edit->text());
    edit->setFocus();
    return false;
  };
  const auto amount = [this](QLineEdit* edit, std::optional<std::int64_t>& into) {
    const std::string text = Plain(edit->text());
    if (text.empty()) return true;
    into = Amount(text);
    if (into) return true;
    Status->setText(Q(u"金額は円単位の整数で入力してください：") + edit->text());
    edit->setFocus();
    return false;
  };
  // Stops at the first bad field, so its message and focus are not overwritten by a later one.
  if (!date(FromEdit, filter.from) || !date(ToEdit, filter.to) || !amount(MinEdit, filter.min) ||
      !amount(MaxEdit, filter.max)) {
    return false;
  }
  // Not passed through Plain, which would strip commas and 円 and change full-width letters that a
  // name may contain.
  const QString customer = CustomerEdit->text().trimmed();
  if (!customer.isEmpty()) filter.customer = customer.toStdU16String();

  // The list and the table are emptied together before the query can throw or the missing table
  // ends the search, so no row is left pointing at an earlier result.
  found_.clear();
  Results->setRowCount(0);
  if (!dm_->Connection().TableExists(u"T_発行")) {
    Status->setText(Q(u"このデータベースにはまだ発行の記録がありません"));
    return true;
  }
  found_ = TIssuedLedger(dm_->Connection()).Search(filter);
  Results->setRowCount(static_cast<int>(found_.size()));
  for (int row = 0; row < static_cast<int>(found_.size()); ++row) {
    const TIssuedDocument& d = found_[static_cast<std::size_t>(row)];
    // The amount is multiplied by 10000 for FormatYen: a due of 1200 goes in as 12000000.
    const QString cells[] = {QString::number(d.number),
                             Q(d.issuedAt),
                             Q(d.transactionDate),
                             Q(d.recipient),
                             Q(FormatYen(d.due * 10000)) + Q(u"円"),
                             d.replaces ? QString::number(*d.replaces) : QString(),
                             Q(d.fileName)};
    for (int column = 0; column < 7; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (column == 0 || column == 4 || column == 5) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      }
      Results->setItem(row, column, item);
    }
  }
  Results->resizeColumnsToContents();
  Status->setText(Q(u"%1 件").arg(found_.size()));
  return true;
}

// Throws when no row is selected, which the guarded slots turn into a message. The entry in found_
// serves only for its number: the document is fetched again through the ledger, so its bytes are
// read at the time of the click.
TIssuedDocument TIssuedWindow::Selected() {
  const QList<QTableWidgetItem*> items = Results->selectedItems();
  const int row = items.isEmpty() ? -1 : items.front()->row();
  if (row < 0 || row >= static_cast<int>(found_.size())) {
    throw platform::EDatabaseError("書類が選択されていません。 (no issued document is selected)");
  }
  TIssuedLedger ledger(dm_->Connection());
  return ReprintableDocument(ledger, found_[static_cast<std::size_t>(row)].number);
}

void TIssuedWindow::OpenClicked() {
  const TIssuedDocument doc = Selected();
  // A copy for the viewer, never the archive's own file: a viewer that saves (annotations,
  // forms) must not touch what was issued. The folder stays for the viewer to read after
  // this window is closed; the copy is read-only.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/marquill-XXXXXX"));
  if (!folder.isValid()) {
    throw platform::EFileError("一時フォルダを作れません。 (no temporary folder: " +
                               folder.errorString().toStdString() + ")");
  }
  // Without this the destructor at the end of the function would delete the copy before the viewer
  // could read it.
  folder.setAutoRemove(false);
  const std::filesystem::path copy =
      std::filesystem::path(QFile::encodeName(folder.path()).toStdString()) /
      platform::Utf16ToUtf8(doc.fileName);
  platform::WriteFileAtomically(copy, doc.bytes, ExportOutputOptions(*dm_, false));
  // Done after the write. The call replaces the whole mode, leaving read for owner, group and
  // others and no write.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Set before open_ is called, so the path is known even when open_ throws or is empty.
  lastOpened_ = copy;
  Status->setText(Q(u"発行番号 %1 を開きました：").arg(doc.number) +
                  QDir::toNativeSeparators(QString::fromStdString(copy.native())));
  if (open_) open_(copy.native());
}

void TIssuedWindow::ReprintClicked() {
  // Fetched before the dialog, so a missing selection is reported before a file name is asked for.
  const TIssuedDocument doc = Selected();
  QFileDialog dialog(this, Q(u"発行番号 %1 の再出力").arg(doc.number));
  dialog.setObjectName(QStringLiteral("ReprintDialog"));
  // Qt's own dialog: the same on every desktop, and one the tests can type into.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Q(u"PDF (*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setDirectory(reprintFolder_.isEmpty() ? QDir::homePath() : reprintFolder_);
  dialog.selectFile(Q(doc.fileName));
  // Cancelling leaves the status line, the remembered folder and lastReprinted_ as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().front();
  reprintFolder_ = QFileInfo(chosen).absolutePath();
  const std::filesystem::path target(QFile::encodeName(chosen).toStdString());
  // Writes the bytes held since before the dialog. If this throws, lastReprinted_ keeps its
  // earlier value and the success text is not shown.
  platform::WriteFileAtomically(target, doc.bytes, ExportOutputOptions(*dm_, false));
  lastReprinted_ = target;
  QString text =
      Q(u"発行番号 %1 を書き出しました：").arg(doc.number) + QDir::toNativeSeparators(chosen);
  // A note without the marker is kept whole, as find then returns npos and substr runs to the end.
  for (const std::string& note : ReprintNotes(doc)) {
    // The window shows the Japanese sentence; the English one is for the command line.
    text += QLatin1Char('\n') + QString::fromStdString(note.substr(0, note.find(" (note:")));
  }
  Status->setText(text);
}

}  // namespace marquill::app
