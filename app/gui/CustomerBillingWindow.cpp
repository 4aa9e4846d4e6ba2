// TCustomerBillingWindow: editing one customer's 締め日, 支払条件 and opening balance.
#include "CustomerBillingWindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "BillingCycle.h"
#include "marquill/data/Value.h"
#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

namespace {

// What was typed, trimmed, with full-width digits, signs and slashes (as a Japanese input
// method gives them) made plain and thousands separators dropped where `number` says.
std::u16string Plain(const QLineEdit* edit, bool number) {
  std::u16string out;
  // Full-width characters are mapped before the comma test, so "１２０，０００" loses its comma too and
  // comes out as 120000 when `number` is set.
  for (char16_t c : edit->text().trimmed().toStdU16String()) {
    if (c >= u'０' && c <= u'９') c = static_cast<char16_t>(u'0' + (c - u'０'));
    // The long-vowel mark ー is taken as a minus as well, because a Japanese input method easily
    // gives it for the hyphen key.
    if (c == u'－' || c == u'ー' || c == u'−') c = u'-';
    if (c == u'／') c = u'/';
    if (c == u'，') c = u',';
    if (number && c == u',') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Builds the widgets and ends with Reload, so the constructor throws when the customer does not
// exist. The data module is kept by pointer and has to outlive the window.
TCustomerBillingWindow::TCustomerBillingWindow(TDataModule1& dataModule, std::int64_t customer,
                                               QWidget* parent)
    : QDialog(parent), dataModule_(&dataModule), customer_(customer) {
  setObjectName(QStringLiteral("CustomerBillingWindow"));
  setWindowTitle(Q(u"請求条件"));
  CustomerLabel = new QLabel(this);
  CustomerLabel->setObjectName(QStringLiteral("CustomerLabel"));
  auto* form = new QFormLayout;
  // Adds one labelled row. The hint shows what an empty field may hold, and the length limit
  // counts characters as typed, before Plain shortens them.
  auto line = [&](const char16_t* label, int length, const char* name, const char16_t* hint) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(length);
    edit->setPlaceholderText(Q(hint));
    form->addRow(Q(label), edit);
    return edit;
  };
  ClosingDayEdit = line(u"締め日", 4, "ClosingDayEdit", u"20、月末は99、空欄は伝票ごとに請求");
  TermsEdit = line(u"支払条件", 20, "TermsEdit", u"翌月末払い");
  OpeningBalanceEdit = line(u"期首残高（円）", 20, "OpeningBalanceEdit", u"0");
  OpeningBalanceEdit->setAlignment(Qt::AlignRight);
  OpeningDateEdit = line(u"期首残高日", 10, "OpeningDateEdit", u"2024-03-31");
  SaveButton = new QPushButton(Q(u"保存"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  SaveButton->setDefault(true);
  CloseButton = new QPushButton(Q(u"閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  // A QDialog makes its push buttons auto-default; without this a focused Close would take the
  // Enter key from Save.
  CloseButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CustomerLabel);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // Save throws when the write fails, and an exception must not pass from a slot into Qt's event
  // loop, hence Guarded. A refused field returns false and leaves the window open.
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (Save()) accept();
    });
  });
  // reject is virtual, so this reaches the override below and its question about unsaved input.
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  resize(440, sizeHint().height());
  Reload();
}

void TCustomerBillingWindow::Reload() {
  // Checked before any field is touched: a missing customer throws and leaves the window's text as
  // it was.
  const auto k = ReadBillingCustomer(dataModule_->Connection(), customer_);
  if (!k) {
    throw EBillingError("取引先 " + std::to_string(customer_) + " はありません (no customer " +
                        std::to_string(customer_) + ")");
  }
  CustomerLabel->setText(Q(u"取引先 ") + QString::number(k->id) + QStringLiteral("　") +
                         Q(k->name));
  ClosingDayEdit->setText(k->closingDay ? QString::number(*k->closingDay) : QString());
  TermsEdit->setText(Q(k->terms));
  // A balance of zero is shown as an empty field, and Save reads an empty field as no balance.
  OpeningBalanceEdit->setText(k->openingBalance == 0 ? QString() : Q(FormatYen(k->openingBalance)));
  OpeningDateEdit->setText(Q(k->openingDate));
  // The snapshot is taken from the fields, not from the record, so that the separators FormatYen
  // adds do not count as a change.
  stored_ = Values();
}

QStringList TCustomerBillingWindow::Values() const {
  QStringList v;
  for (const QLineEdit* e : {ClosingDayEdit, TermsEdit, OpeningBalanceEdit, OpeningDateEdit}) {
    v << e->text().trimmed();
  }
  return v;
}

// Compares text, not meaning: 1000 typed over 1,000 counts as a change, while spaces around it do
// not.
bool TCustomerBillingWindow::HasChanges() const {
  return Values() != stored_;
}

// The result is false so that Save can show the message and leave in one statement.
bool TCustomerBillingWindow::Refuse(QLineEdit* field, const char16_t* message) {
  QMessageBox::warning(this, windowTitle(), Q(message));
  field->setFocus();
  field->selectAll();
  return false;
}

// Fields are checked from top to bottom and the first bad one ends the save. The transaction
// starts after the last check, so a refusal leaves the database untouched.
bool TCustomerBillingWindow::Save() {
  TBillingCustomer k;
  k.id = customer_;
  std::u16string day = Plain(ClosingDayEdit, true);
  // The length test keeps a lone 日 from becoming an empty text, which would mean a customer
  // invoiced per slip; it is refused below instead.
  if (day.size() > 1 && day.back() == u'日') day.pop_back();  // "20日"

  if (day == u"月末" || day == u"末" || day == u"99") {
    k.closingDay = kMonthEnd;
  } else if (!day.empty()) {
    int value = 0;
    // At most two digits are accepted, so the sum cannot overflow: "20" gives 2, then 20.
    bool digits = day.size() <= 2;
    for (char16_t c : day) {
      digits = digits && c >= u'0' && c <= u'9';
      if (digits) value = value * 10 + (c - u'0');
    }
    if (!digits || !IsValidClosingDay(value)) {
      return Refuse(ClosingDayEdit,
                    u"締め日は1〜28の日付で入力してください。月末締めは99（または「月末」）、"
                    u"伝票ごとに請求する取引先は空欄にします。");
    }
    k.closingDay = value;
  }
  // The terms are trimmed but not put through Plain; IsValidPaymentTerms sees them as typed.
  k.terms = TermsEdit->text().trimmed().toStdU16String();
  if (!k.terms.empty() && !IsValidPaymentTerms(k.terms)) {
    return Refuse(TermsEdit,
                  u"支払条件は「翌月末払い」「当月末払い」「翌々月末払い」「翌月10日払い」の"
                  u"ように、当月・翌月・翌々月と、末または1〜28日を入力してください。"
                  u"空欄は翌月末払いです。");
  }
  const std::u16string balance = Plain(OpeningBalanceEdit, true);
  if (!balance.empty()) {
    const auto money = platform::Currency::Parse(balance);
    // Raw counts in steps of 1/kScale yen, so a remainder means a fraction of a yen. The raw value
    // is also what the record holds.
    if (!money || money->Raw() % platform::Currency::kScale != 0) {
      return Refuse(OpeningBalanceEdit,
                    u"期首残高は円単位の金額で入力してください（例 120,000。"
                    u"前受けなどお預かりの残高はマイナス）。");
    }
    k.openingBalance = money->Raw();
  }
  std::u16string date = Plain(OpeningDateEdit, false);
  // With Plain before it, "２０２４／０３／３１" arrives at ParseDay as 2024-03-31.
  for (char16_t& c : date) {
    if (c == u'/') c = u'-';
  }
  if (!date.empty()) {
    const auto parsed = ParseDay(date);
    if (!parsed) {
      return Refuse(OpeningDateEdit,
                    u"期首残高日は年-月-日の日付で入力してください（例 2024-03-31）。");
    }
    date = DayText(*parsed);
  } else if (k.openingBalance != 0) {
    // A balance needs its date, but a date without a balance is accepted.
    return Refuse(OpeningDateEdit,
                  u"期首残高があるときは期首残高日を入力してください。"
                  u"その日までの取引が期首残高に含まれ、翌日からの伝票と入金が請求されます。");
  }
  k.openingDate = date;
  platform::TDbConnection& c = dataModule_->Connection();
  c.BeginTrans();
  try {
    WriteCustomerBilling(c, k);
    c.CommitTrans();
  } catch (...) {
    // The transaction may already have ended when CommitTrans throws, so it is rolled back only if
    // still open. The error goes on to the caller.
    if (c.InTransaction()) c.RollbackTrans();
    throw;
  }
  // Shows the values as stored and renews the snapshot, after which HasChanges is false.
  Reload();
  return true;
}

// The Close button, Escape and the title bar's close all come through here, so the question is
// asked in one place.
void TCustomerBillingWindow::reject() {
  if (HasChanges()) {
    switch (AskAboutPending(
        this, 1, Q(u"保存：請求条件を書き込んでから閉じます。破棄：入力を捨てて閉じます。"))) {
      case TPendingAnswer::paCancel:
        return;
      case TPendingAnswer::paSave: {
        bool saved = false;
        // `saved` stays false for a refused field as well as for a failed write; in both cases the
        // window stays open with the input.
        Guarded([&] { saved = Save(); });
        if (saved) accept();
        return;
      }
      case TPendingAnswer::paDiscard:
        break;
    }
  }
  QDialog::reject();
}

void TCustomerBillingWindow::closeEvent(QCloseEvent* event) {
  // The event itself closes nothing; reject decides, and hides the dialog if it is to go.
  event->ignore();
  reject();
}

}  // namespace marquill::app
