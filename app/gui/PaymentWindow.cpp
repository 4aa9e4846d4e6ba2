// Ours: the payments window and the on-screen ledger and sales summary.
#include "PaymentWindow.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "BillingCycle.h"
#include "BillingReports.h"
#include "marquill/data/Value.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/DBControls.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

namespace {

// Takes the raw integer of platform::Currency, the same unit as TPayment::amount, and adds the
// unit for display. Fields that are parsed again use FormatYen alone, without the 円.
QString Yen(std::int64_t raw) {
  return Q(FormatYen(raw)) + Q(u"円");
}

// Spaces at both ends go, so a field holding only blanks counts as empty in the callers' checks.
std::u16string Text(const QLineEdit* edit) {
  return edit->text().trimmed().toStdU16String();
}

// Refills the box and keeps the choice by customer id rather than by row, since rows can shift
// when customers are added or removed.
void FillCustomers(QComboBox* box, platform::TDbConnection& c) {
  const QVariant chosen = box->currentData();
  box->clear();
  for (const TBillingCustomer& k : ReadBillingCustomers(c)) {
    // The id is both shown in the text and stored as the item's data. The data is what the windows
    // read back, so the text can change freely.
    box->addItem(QString::number(k.id) + QStringLiteral(" ") + Q(k.name),
                 QVariant::fromValue<qlonglong>(k.id));
  }
  // findData gives -1 when the earlier customer is gone or nothing was chosen. The box then stays
  // on the first item, which Qt makes current when it is added to an empty box.
  const int at = box->findData(chosen);
  if (at >= 0) box->setCurrentIndex(at);
}

// Replaces the whole content of a table. The number of columns comes from `heads`, so a row should
// have no more cells than there are headings; a shorter row leaves its last cells empty.
void FillTable(QTableWidget* table, const QStringList& heads,
               const std::vector<std::vector<QString>>& rows) {
  table->clear();
  // clear() drops the headings too, and setHorizontalHeaderLabels only labels columns that exist,
  // so the column count has to be set before the labels.
  table->setColumnCount(static_cast<int>(heads.size()));
  table->setHorizontalHeaderLabels(heads);
  table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int col = 0; col < static_cast<int>(rows[r].size()); ++col) {
      // The table takes ownership of the item and deletes it at the next clear().
      table->setItem(r, col, new QTableWidgetItem(rows[r][col]));
    }
  }
  table->resizeColumnsToContents();
}

}  // namespace

// The widgets are built and connected first and the database is read last, so that the handlers
// the first fill sets off find every widget in place.
TPaymentWindow::TPaymentWindow(TDataModule1& dataModule, QWidget* parent)
    : QDialog(parent), dataModule_(&dataModule) {
  setObjectName(QStringLiteral("PaymentWindow"));
  setWindowTitle(Q(u"入金"));
  CustomerBox = new QComboBox(this);
  CustomerBox->setObjectName(QStringLiteral("CustomerBox"));
  CustomerBox->setEditable(true);
  // Text typed into the box must not become an item of its own: it would carry no customer id.
  CustomerBox->setInsertPolicy(QComboBox::NoInsert);
  DateEdit = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), this);
  DateEdit->setObjectName(QStringLiteral("DateEdit"));
  AmountEdit = new QLineEdit(this);
  AmountEdit->setObjectName(QStringLiteral("AmountEdit"));
  AmountEdit->setAlignment(Qt::AlignRight);
  MethodBox = new QComboBox(this);
  MethodBox->setObjectName(QStringLiteral("MethodBox"));
  for (const auto& m : PaymentMethods()) MethodBox->addItem(Q(m));
  MemoEdit = new QLineEdit(this);
  MemoEdit->setObjectName(QStringLiteral("MemoEdit"));
  MemoEdit->setMaxLength(100);
  BalanceLabel = new QLabel(this);
  BalanceLabel->setObjectName(QStringLiteral("BalanceLabel"));
  SaveButton = new QPushButton(Q(u"登録"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  // Inside a dialog a push button is an auto-default one, which Enter can press. The buttons here
  // opt out so that Enter does not save or delete by accident.
  SaveButton->setAutoDefault(false);
  PaymentsTable = new QTableWidget(this);
  PaymentsTable->setObjectName(QStringLiteral("PaymentsTable"));
  PaymentsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PaymentsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, because SelectedPayment looks only at the current row.
  PaymentsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  EditButton = new QPushButton(Q(u"選択した入金を修正"), this);
  EditButton->setObjectName(QStringLiteral("EditButton"));
  EditButton->setAutoDefault(false);
  DeleteButton = new QPushButton(Q(u"選択した入金を削除"), this);
  DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
  DeleteButton->setAutoDefault(false);
  CancelEditButton = new QPushButton(Q(u"修正をやめる"), this);
  CancelEditButton->setObjectName(QStringLiteral("CancelEditButton"));
  CancelEditButton->setAutoDefault(false);
  CancelEditButton->hide();
  auto* form = new QFormLayout;
  form->addRow(Q(u"取引先"), CustomerBox);
  form->addRow(Q(u"入金日"), DateEdit);
  form->addRow(Q(u"金額"), AmountEdit);
  form->addRow(Q(u"区分"), MethodBox);
  form->addRow(Q(u"メモ"), MemoEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(BalanceLabel);
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(SaveButton, 1);
  saveRow->addWidget(CancelEditButton);
  layout->addLayout(saveRow);
  layout->addWidget(PaymentsTable, 1);
  auto* rowButtons = new QHBoxLayout;
  rowButtons->addStretch();
  rowButtons->addWidget(EditButton);
  rowButtons->addWidget(DeleteButton);
  layout->addLayout(rowButtons);
  // Enter moves on through the fields, as in the slip lines; on the memo it saves.
  for (QWidget* w :
       std::initializer_list<QWidget*>{CustomerBox, DateEdit, AmountEdit, MethodBox, MemoEdit}) {
    w->installEventFilter(this);
  }
  CustomerBox->lineEdit()->installEventFilter(this);
  connect(CustomerBox, &QComboBox::currentIndexChanged, this, [this] {
    Guarded([this] {
      if (editing_) EndEdit();  // a correction is of the customer's payment it began on
      Reload();
    });
  });
  // Save, EditSelected and DeleteSelected bring their own Guarded, and UpdateBalance catches its
  // own errors, so these connections call them directly.
  connect(AmountEdit, &QLineEdit::textChanged, this, [this] { UpdateBalance(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { Save(); });
  connect(EditButton, &QPushButton::clicked, this, [this] { EditSelected(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(CancelEditButton, &QPushButton::clicked, this, [this] { EndEdit(); });
  Guarded([this] {
    FillCustomers(CustomerBox, dataModule_->Connection());
    // Filling the empty box already reloads through currentIndexChanged. This call covers a list
    // without customers, where no signal comes and the label must still ask for one.
    Reload();
  });
  resize(520, 460);
}

// Empty when the box has no current item, because currentData() is then an invalid QVariant.
std::optional<std::int64_t> TPaymentWindow::CurrentCustomer() const {
  const QVariant id = CustomerBox->currentData();
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

// Rebuilds the list from the database for the chosen customer; without one the table keeps its
// headings and has no rows. The balance follows, since whatever changed the payments changed it
// too.
void TPaymentWindow::Reload() {
  const auto customer = CurrentCustomer();
  std::vector<std::vector<QString>> rows;
  if (customer) {
    for (const TPayment& p : ReadPayments(dataModule_->Connection(), *customer)) {
      // The id must stay in the first column as a plain number: SelectedPayment reads it back from
      // there. The last cell is empty for a payment without a closing.
      rows.push_back({QString::number(p.id), Q(p.date), Yen(p.amount), Q(p.method), Q(p.memo),
                      p.closing ? Q(u"請求 No.") + QString::number(*p.closing) : QString()});
    }
  }
  FillTable(PaymentsTable,
            {Q(u"入金ID"), Q(u"入金日"), Q(u"金額"), Q(u"区分"), Q(u"メモ"), Q(u"締め")}, rows);
  UpdateBalance();
}

// Shows the open balance and, while a readable amount is typed, what is left after it: with 10000
// yen open and "3,000" typed, the comma is dropped and 7000 is shown as the balance after payment.
void TPaymentWindow::UpdateBalance() {
  const auto customer = CurrentCustomer();
  if (!customer) {
    BalanceLabel->setText(Q(u"取引先を選んでください"));
    return;
  }
  // This runs at each change of the amount text, outside Guarded, so an error is shown in the
  // label instead of leaving the slot.
  try {
    const std::int64_t balance = OpenBalance(dataModule_->Connection(), *customer);
    QString text = Q(u"現在の残高　") + Yen(balance);
    std::u16string typed = Text(AmountEdit);
    std::erase(typed, u',');
    // The test for empty text keeps the second figure away from a blank field, whatever Parse
    // makes of an empty string.
    if (auto amount = platform::Currency::Parse(typed); amount && !typed.empty()) {
      text += Q(u"　→　入金後　") + Yen(balance - amount->Raw());
    }
    BalanceLabel->setText(text);
  } catch (const std::exception& e) {
    BalanceLabel->setText(QString::fromUtf8(e.what()));
  }
}

// Adds a new payment, or changes the one in editing_. The fields are cleared only after the
// database call returns, so when something is refused the typed values and a correction in
// progress stay for another try.
bool TPaymentWindow::Save() {
  return Guarded([this] {
    const auto customer = CurrentCustomer();
    if (!customer) throw EBillingError("取引先を選んでください (choose a customer)");
    TPayment p;
    p.customer = *customer;
    p.date = Text(DateEdit);
    // Brings the typed date to the form with hyphens: "2024/04/ 05" becomes "2024-04-05". Missing
    // zeros are not filled in.
    std::erase(p.date, u' ');
    for (char16_t& ch : p.date) {
      if (ch == u'/') ch = u'-';
    }
    std::u16string typed = Text(AmountEdit);
    std::erase(typed, u',');
    auto amount = platform::Currency::Parse(typed);
    if (!amount || typed.empty()) {
      // The focus goes back to the amount before the throw, so the user can correct it at once.
      AmountEdit->setFocus();
      throw EBillingError("金額を数字で入力してください (the amount is a number of yen)");
    }
    p.amount = amount->Raw();
    p.method = MethodBox->currentText().toStdU16String();
    p.memo = Text(MemoEdit);
    // The id and the customer belong together here, because choosing another customer ends the
    // correction. EndEdit comes after EditPayment so that a failed write leaves the correction
    // open.
    if (editing_) {
      p.id = *editing_;
      EditPayment(dataModule_->Connection(), p);
      EndEdit();
    } else {
      AddPayment(dataModule_->Connection(), p);
    }
    // Customer, date and method stay as they are, so several payments can be entered in a row by
    // typing just the amounts.
    AmountEdit->clear();
    MemoEdit->clear();
    Reload();
    AmountEdit->setFocus();
  });
}

// Empty when no row is current or the row has no id cell.
std::optional<std::int64_t> TPaymentWindow::SelectedPayment() const {
  const int row = PaymentsTable->currentRow();
  if (row < 0 || PaymentsTable->item(row, 0) == nullptr) return std::nullopt;
  return PaymentsTable->item(row, 0)->text().toLongLong();
}

bool TPaymentWindow::EditSelected() {
  return Guarded([this] {
    const auto id = SelectedPayment();
    if (!id)
      throw EBillingError("修正する入金を一覧で選んでください (choose a payment in the list)");
    // The payment is read anew by its id instead of from the cells, whose texts are made for
    // display: the amount there ends in 円.
    const TPayment p = PaymentToChange(dataModule_->Connection(), *id);
    // From here until EndEdit, Save changes this payment instead of adding one.
    editing_ = p.id;
    DateEdit->setText(Q(p.date));
    AmountEdit->setText(Q(FormatYen(p.amount)));
    // findText gives -1 for a method that is not in the list; the box then shows its first entry.
    MethodBox->setCurrentIndex(std::max(0, MethodBox->findText(Q(p.method))));
    MemoEdit->setText(Q(p.memo));
    SaveButton->setText(Q(u"入金 No.") + QString::number(p.id) + Q(u" の修正を保存"));
    CancelEditButton->show();
    AmountEdit->setFocus();
    AmountEdit->selectAll();
  });
}

// Returns the window to entering new payments, after a correction was saved or given up, its
// payment deleted or another customer chosen. It writes nothing to the database.
void TPaymentWindow::EndEdit() {
  editing_.reset();
  SaveButton->setText(Q(u"登録"));
  CancelEditButton->hide();
  AmountEdit->clear();
  MemoEdit->clear();
  // Clearing a field that is already empty sends no textChanged, so the balance is brought up to
  // date explicitly.
  UpdateBalance();
}

bool TPaymentWindow::DeleteSelected() {
  return Guarded([this] {
    const auto id = SelectedPayment();
    if (!id)
      throw EBillingError("削除する入金を一覧で選んでください (choose a payment in the list)");
    const TPayment p = PaymentToChange(dataModule_->Connection(), *id);
    const QString question = Q(u"入金 No.") + QString::number(p.id) + QStringLiteral("（") +
                             Q(p.date) + QStringLiteral("　") + Yen(p.amount) +
                             QStringLiteral("　") + Q(p.method) + Q(u"）を削除しますか？");
    // Declining leaves the payment, the list and a correction in progress untouched.
    if (!AskToDelete(this, question)) return;
    DeletePayment(dataModule_->Connection(), p.id);
    // A correction of the payment just deleted has to end, or the next Save would try to change a
    // record that is gone. An empty editing_ compares unequal to every id.
    if (editing_ == p.id) EndEdit();
    Reload();
  });
}

// Handles both the main and the keypad Enter. Returning true consumes the key, so neither the
// field nor the dialog acts on it again; other events take the usual way.
bool TPaymentWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == MemoEdit) {
        Save();
      } else {
        focusNextChild();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Both reports share one table and its two labels, each replacing the other. Only the customer
// list is read here; a report is built when its button is pressed.
TBillingReportWindow::TBillingReportWindow(TDataModule1& dataModule, QWidget* parent)
    : QDialog(parent), dataModule_(&dataModule) {
  setObjectName(QStringLiteral("BillingReportWindow"));
  setWindowTitle(Q(u"得意先元帳・売上集計表"));
  CustomerBox = new QComboBox(this);
  CustomerBox->setObjectName(QStringLiteral("CustomerBox"));
  const QDate today = QDate::currentDate();
  // The ledger starts out covering the current month so far: on 2024-05-17 the fields read
  // 2024-05-01 and 2024-05-17, and the month for the sales summary 2024-05.
  FromEdit = new QLineEdit(QDate(today.year(), today.month(), 1).toString(Qt::ISODate), this);
  FromEdit->setObjectName(QStringLiteral("FromEdit"));
  ToEdit = new QLineEdit(today.toString(Qt::ISODate), this);
  ToEdit->setObjectName(QStringLiteral("ToEdit"));
  MonthEdit = new QLineEdit(today.toString(QStringLiteral("yyyy-MM")), this);
  MonthEdit->setObjectName(QStringLiteral("MonthEdit"));
  LedgerButton = new QPushButton(Q(u"元帳"), this);
  LedgerButton->setObjectName(QStringLiteral("LedgerButton"));
  SalesButton = new QPushButton(Q(u"売上集計"), this);
  SalesButton->setObjectName(QStringLiteral("SalesButton"));
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  Table = new QTableWidget(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(CustomerBox, 1);
  row1->addWidget(FromEdit);
  row1->addWidget(new QLabel(Q(u"〜"), this));
  row1->addWidget(ToEdit);
  row1->addWidget(LedgerButton);
  auto* row2 = new QHBoxLayout;
  row2->addStretch(1);
  row2->addWidget(MonthEdit);
  row2->addWidget(SalesButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row1);
  layout->addLayout(row2);
  layout->addWidget(TitleLabel);
  layout->addWidget(Table, 1);
  layout->addWidget(SummaryLabel);
  // ShowLedger and ShowSales let their exceptions out, unlike the payment window's Save, so a
  // caller has to wrap them in Guarded as done here.
  connect(LedgerButton, &QPushButton::clicked, this, [this] { Guarded([this] { ShowLedger(); }); });
  connect(SalesButton, &QPushButton::clicked, this, [this] { Guarded([this] { ShowSales(); }); });
  Guarded([this] { FillCustomers(CustomerBox, dataModule_->Connection()); });
  resize(760, 520);
}

namespace {

// Puts a finished report on screen. `heads` must match the report's cells in number and order,
// because FillTable pairs them by position alone.
void Show(QLabel* title, QLabel* summary, QTableWidget* table, const QStringList& heads,
          const TListReport& r) {
  title->setText(Q(r.title) + QStringLiteral("　") + Q(r.subtitle));
  summary->setText(Q(r.summary1) + QStringLiteral("\n") + Q(r.summary2));
  std::vector<std::vector<QString>> rows;
  for (const auto& row : r.rows) {
    std::vector<QString> cells;
    for (const auto& cell : row) cells.push_back(Q(cell));
    rows.push_back(std::move(cells));
  }
  FillTable(table, heads, rows);
}

}  // namespace

// The ledger is built completely before Show touches the widgets, so an error leaves the previous
// report standing.
void TBillingReportWindow::ShowLedger() {
  const QVariant id = CustomerBox->currentData();
  if (!id.isValid()) throw EBillingError("取引先を選んでください (choose a customer)");
  const TLedger ledger =
      BuildLedger(dataModule_->Connection(), id.toLongLong(), Text(FromEdit), Text(ToEdit));
  Show(TitleLabel, SummaryLabel, Table,
       {Q(u"日付"), Q(u"区分"), Q(u"番号"), Q(u"摘要"), Q(u"売上"), Q(u"消費税"), Q(u"入金"),
        Q(u"残高")},
       LedgerReport(ledger));
}

// Depends on the month field alone; the customer and the ledger's dates play no part. The empty
// fourth heading holds its column's place, so that 数量 stands over the fifth.
void TBillingReportWindow::ShowSales() {
  Show(TitleLabel, SummaryLabel, Table,
       {Q(u"区分"), Q(u"コード"), Q(u"名称"), QString(), Q(u"数量"), Q(u"10%対象"), Q(u"8%対象"),
        Q(u"合計（税抜）")},
       SalesReport(BuildSalesSummary(dataModule_->Connection(), Text(MonthEdit))));
}

}  // namespace marquill::app
