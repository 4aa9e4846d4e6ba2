// Ours: TIssuerWindow: editing the seller's row of TM_自社.
#include "IssuerWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMessageBox>
#include <QVBoxLayout>

#include "BillingQueries.h"
#include "Invoice.h"
#include "SellerQueries.h"
#include "marquill/data/QtText.h"
#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::FromQString;

namespace {

// Edits the seller's row together with its bank account and seal. Reload fills the widgets from
// two reads and keeps a snapshot of them in stored_; HasChanges compares a fresh snapshot with it,
// and reject asks the user only when the two differ. Save checks the fields from the postal code
// to the registration number, stops at the first one it refuses, and only then writes. The two
// combo boxes are filled from the arrays below and read back by index, so the order of an array
// and of its box must stay the same.
constexpr const char16_t* kRoundings[] = {u"切り捨て", u"四捨五入", u"切り上げ"};
// 口座種別 as TM_自社 allows it; the first, none.
constexpr const char16_t* kAccountTypes[] = {u"", u"普通", u"当座", u"貯蓄"};

// Full-width digits as an input method gives them, made plain.
QString PlainDigits(const QString& text) {
  QString out;
  for (QChar c : text.trimmed()) {
    // A digit is mapped by its distance from the full-width zero: ３ is 3 places after ０, so it
    // becomes 3 places after the plain 0.
    if (c.unicode() >= u'０' && c.unicode() <= u'９') c = QChar(u'0' + (c.unicode() - u'０'));
    // Hyphens and spaces are dropped, so "123-4567" becomes "1234567". Other characters are kept,
    // which lets Save see them and refuse the number.
    if (c != QLatin1Char('-') && c != QLatin1Char(' ')) out += c;
  }
  return out;
}

// Why the seal file cannot go onto an invoice, or empty. The summary invoice reads PNG and
// BMP pictures, told apart by their first bytes as it does.
QString SealProblem(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return Q(u"ファイルを開けません");
  // A file shorter than 8 bytes gives a shorter array, which cannot equal the PNG signature.
  const QByteArray head = f.read(8);
  const bool png = head == QByteArray("\x89PNG\r\n\x1a\n", 8);
  const bool bmp = head.startsWith("BM");
  if (!png && !bmp) return Q(u"PNGかBMPの画像ではありません");
  // The right first bytes do not prove that the picture can be decoded, so it is read once in full
  // here.
  if (QImageReader(file).read().isNull()) return Q(u"画像として読めません");
  return {};
}

}  // namespace

// Builds the widgets, connects them and ends by loading the stored values, so a new window starts
// with no changes.
TIssuerWindow::TIssuerWindow(TDataModule1& dataModule, QWidget* parent)
    : QDialog(parent), dataModule_(&dataModule) {
  setObjectName(QStringLiteral("IssuerWindow"));
  setWindowTitle(Q(u"自社情報（請求書の発行者）"));
  auto* form = new QFormLayout;
  auto line = [&](const char16_t* label, int length, const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // The limit counts characters as typed: 8 holds a postal code with its hyphen ("123-4567"), 14
    // holds the T and its 13 digits.
    edit->setMaxLength(length);
    form->addRow(Q(label), edit);
    return edit;
  };
  NameEdit = line(u"自社名", 50, "NameEdit");
  NumberEdit = line(u"登録番号", 14, "NumberEdit");
  NumberEdit->setPlaceholderText(QStringLiteral("T1234567890123"));
  PostalCodeEdit = line(u"郵便番号", 8, "PostalCodeEdit");
  AddressEdit = line(u"住所", 100, "AddressEdit");
  PhoneEdit = line(u"電話番号", 20, "PhoneEdit");
  RoundingBox = new QComboBox(this);
  RoundingBox->setObjectName(QStringLiteral("RoundingBox"));
  for (const char16_t* r : kRoundings) RoundingBox->addItem(Q(r));
  form->addRow(Q(u"消費税の端数処理"), RoundingBox);
  BankEdit = line(u"振込銀行", 30, "BankEdit");
  BankEdit->setPlaceholderText(Q(u"みずほ銀行"));
  BranchEdit = line(u"振込支店", 30, "BranchEdit");
  AccountTypeBox = new QComboBox(this);
  AccountTypeBox->setObjectName(QStringLiteral("AccountTypeBox"));
  for (const char16_t* t : kAccountTypes) AccountTypeBox->addItem(Q(t));
  form->addRow(Q(u"口座種別"), AccountTypeBox);
  AccountNumberEdit = line(u"口座番号", 10, "AccountNumberEdit");
  AccountNumberEdit->setPlaceholderText(QStringLiteral("1234567"));
  AccountHolderEdit = line(u"口座名義", 50, "AccountHolderEdit");
  SealEdit = new QLineEdit(this);
  SealEdit->setObjectName(QStringLiteral("SealEdit"));
  // The path comes from the stored row or from ChooseSeal, not from typing; SealClearButton
  // empties it.
  SealEdit->setReadOnly(true);
  SealEdit->setPlaceholderText(Q(u"なし"));
  SealButton = new QPushButton(Q(u"選択…"), this);
  SealButton->setObjectName(QStringLiteral("SealButton"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
  // then press this one instead of 保存.
  SealButton->setAutoDefault(false);
  SealClearButton = new QPushButton(Q(u"なし"), this);
  SealClearButton->setObjectName(QStringLiteral("SealClearButton"));
  SealClearButton->setAutoDefault(false);
  SealPreview = new QLabel(this);
  SealPreview->setObjectName(QStringLiteral("SealPreview"));
  SealPreview->setFixedSize(72, 72);
  SealPreview->setAlignment(Qt::AlignCenter);
  SealPreview->setFrameShape(QFrame::StyledPanel);
  auto* seal = new QHBoxLayout;
  seal->addWidget(SealEdit, 1);
  seal->addWidget(SealButton);
  seal->addWidget(SealClearButton);
  seal->addWidget(SealPreview);
  form->addRow(Q(u"印影"), seal);
  connect(SealButton, &QPushButton::clicked, this, [this] { ChooseSeal(); });
  connect(SealClearButton, &QPushButton::clicked, this, [this] {
    SealEdit->clear();
    ShowSeal();
  });
  SaveButton = new QPushButton(Q(u"保存"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  SaveButton->setDefault(true);
  CloseButton = new QPushButton(Q(u"閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    // Save can throw as well as return false, for example on the postal code, so it runs inside
    // Guarded. accept() does not pass through reject(), so no question about changes follows a
    // good save.
    Guarded([this] {
      if (Save()) accept();
    });
  });
  // reject is virtual, so this connection reaches the override that asks about unsaved changes.
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, sizeHint().height());
  // Has to come last, since it writes into the widgets created above.
  Reload();
}

void TIssuerWindow::Reload() {
  const std::optional<seller_queries::TSellerRow> row =
      seller_queries::ReadSeller(dataModule_->Connection());
  NameEdit->setText(row ? Q(row->name) : QString());
  NumberEdit->setText(row ? Q(row->registrationNumber) : QString());
  PostalCodeEdit->setText(row ? Q(row->postalCode) : QString());
  AddressEdit->setText(row ? Q(row->address) : QString());
  PhoneEdit->setText(row ? Q(row->phone) : QString());
  // The first choice stands when there is no row yet or when its text matches none of kRoundings.
  RoundingBox->setCurrentIndex(0);
  if (row) {
    for (int i = 0; i < 3; ++i) {
      if (row->rounding == kRoundings[i]) RoundingBox->setCurrentIndex(i);
    }
  }
  const TBillingIssuer bank = ReadIssuerBank(dataModule_->Connection());
  BankEdit->setText(Q(bank.bank));
  BranchEdit->setText(Q(bank.branch));
  // As with the rounding, an account type that matches no entry leaves the first, empty choice.
  AccountTypeBox->setCurrentIndex(0);
  for (int i = 0; i < 4; ++i) {
    if (bank.accountType == kAccountTypes[i]) AccountTypeBox->setCurrentIndex(i);
  }
  AccountNumberEdit->setText(Q(bank.accountNumber));
  AccountHolderEdit->setText(Q(bank.accountHolder));
  SealEdit->setText(Q(bank.seal));
  ShowSeal();
  // Taken from the widgets and not from the row, so that whatever the widgets did to a text
  // (cutting it to its maximum length, say) does not count as a change by the user.
  stored_ = Values();
}

QStringList TIssuerWindow::Values() const {
  QStringList v;
  // The order matters only in that both snapshots use it. Trimming keeps spaces added at the ends
  // of a text from counting as a change.
  for (const QLineEdit* e : {NameEdit, NumberEdit, PostalCodeEdit, AddressEdit, PhoneEdit, BankEdit,
                             BranchEdit, AccountNumberEdit, AccountHolderEdit, SealEdit}) {
    v << e->text().trimmed();
  }
  v << QString::number(RoundingBox->currentIndex());
  v << QString::number(AccountTypeBox->currentIndex());
  return v;
}

void TIssuerWindow::ShowSeal() {
  const QString file = SealEdit->text();
  // Cleared first, so that the picture or the tooltip of an earlier file does not stay behind on
  // the early returns.
  SealPreview->setPixmap({});
  SealPreview->setToolTip({});
  if (file.isEmpty()) {
    SealPreview->setText(Q(u"印影なし"));
    return;
  }
  // Checked again at each showing, because a stored path may point to a file that has since been
  // moved or replaced.
  const QString problem = SealProblem(file);
  if (!problem.isEmpty()) {
    SealPreview->setText(Q(u"表示できません"));
    SealPreview->setToolTip(problem);
    return;
  }
  SealPreview->setText({});
  // The 72 x 72 label less 4 leaves a box of 68 x 68; with the proportions kept, a picture of 200
  // x 100 is shown as 68 x 34.
  SealPreview->setPixmap(QPixmap::fromImage(QImageReader(file).read())
                             .scaled(SealPreview->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation));
}

void TIssuerWindow::ChooseSeal() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, Q(u"印影の画像"), QFileInfo(SealEdit->text()).absolutePath(),
      Q(u"画像 (*.png *.bmp);;すべてのファイル (*)"), nullptr, QFileDialog::DontUseNativeDialog);
  // The dialog gives an empty string when the user cancels; the present seal then stays.
  if (chosen.isEmpty()) return;
  // The filter also offers all files, so the choice is checked before it reaches the field.
  const QString problem = SealProblem(chosen);
  if (!problem.isEmpty()) {
    Refuse(SealButton, Q(u"印影にはPNGかBMPの画像ファイルを選んでください（") + problem +
                           QStringLiteral("：") + chosen + QStringLiteral("）"));
    return;
  }
  // Stored as an absolute path, so that finding the file later does not depend on the working
  // directory.
  SealEdit->setText(QFileInfo(chosen).absoluteFilePath());
  ShowSeal();
}

// The result is false in all cases, so that Save can show the message, move the focus and leave in
// one return statement.
bool TIssuerWindow::Refuse(QWidget* field, const QString& message) {
  QMessageBox::warning(this, windowTitle(), message);
  field->setFocus();
  return false;
}

bool TIssuerWindow::HasChanges() const {
  return Values() != stored_;
}

void TIssuerWindow::reject() {
  if (HasChanges()) {
    switch (AskAboutPending(
        this, 1, Q(u"保存：自社情報を書き込んでから閉じます。破棄：入力を捨てて閉じます。"))) {
      case TPendingAnswer::paCancel:
        return;
      case TPendingAnswer::paSave: {
        // Stays false both when Save refuses and when it throws inside Guarded; only a finished
        // save closes the window.
        bool saved = false;
        Guarded([&] { saved = Save(); });
        if (saved) accept();
        return;  // refused: the window stays with the text as typed
      }
      case TPendingAnswer::paDiscard:
        // Leaves the switch and goes on to the plain close below, without writing.
        break;
    }
  }
  QDialog::reject();
}

void TIssuerWindow::closeEvent(QCloseEvent* event) {
  // The event is refused first and the decision left to reject(), so the title bar asks the same
  // question as 閉じる, and an answer of cancel keeps the window open.
  event->ignore();
  reject();
}

// Nothing reaches the database before the SaveSeller call near the end, so a refusal on the way
// leaves the stored row as it was.
bool TIssuerWindow::Save() {
  // The postal code in one form (full-width digits as an input method gives them).
  if (auto postal = NormalisedPostalCode(FromQString(PostalCodeEdit->text())); !postal) {
    PostalCodeEdit->setFocus();
    PostalCodeEdit->selectAll();
    // This check throws where the later ones return false, so a caller has to be ready for both.
    throw EPostalCodeError(u"郵便番号", FromQString(PostalCodeEdit->text()));
  } else {
    // Put back into the field, from which the entry is filled further down; the user also sees the
    // form that is saved.
    PostalCodeEdit->setText(Q(*postal));
  }
  TBillingIssuer bank;
  bank.bank = FromQString(BankEdit->text().trimmed());
  bank.branch = FromQString(BranchEdit->text().trimmed());
  bank.accountType = kAccountTypes[AccountTypeBox->currentIndex()];
  bank.accountNumber = FromQString(PlainDigits(AccountNumberEdit->text()));
  bank.accountHolder = FromQString(AccountHolderEdit->text().trimmed());
  bank.seal = FromQString(SealEdit->text().trimmed());
  // An empty number passes this loop; whether one is needed depends on the bank and is decided
  // below.
  for (char16_t c : bank.accountNumber) {
    if (c < u'0' || c > u'9') {
      return Refuse(AccountNumberEdit,
                    Q(u"口座番号は数字だけで入力してください（普通・当座預金は7桁）。"));
    }
  }
  // The invoice prints the account after its bank's name: without one the rest would be
  // kept but never printed.
  if (bank.bank.empty() && (!bank.branch.empty() || !bank.accountType.empty() ||
                            !bank.accountNumber.empty() || !bank.accountHolder.empty())) {
    return Refuse(BankEdit, Q(u"振込先を請求書に印刷するには振込銀行を入力してください。"));
  }
  // Together with the check above, this leaves two accepted states: the five account fields all
  // empty, or all filled.
  if (!bank.bank.empty() && (bank.branch.empty() || bank.accountNumber.empty() ||
                             bank.accountHolder.empty() || bank.accountType.empty())) {
    // The first empty field in the order of the form gets the focus. The casts give the branches
    // of the conditional one common type.
    QWidget* missing = bank.branch.empty()          ? static_cast<QWidget*>(BranchEdit)
                       : bank.accountType.empty()   ? static_cast<QWidget*>(AccountTypeBox)
                       : bank.accountNumber.empty() ? static_cast<QWidget*>(AccountNumberEdit)
                                                    : static_cast<QWidget*>(AccountHolderEdit);
    return Refuse(missing,
                  Q(u"振込先は振込銀行・振込支店・口座種別・口座番号・口座名義をすべて入力して"
                    u"ください（お客様が振り込めるように）。"));
  }
  // An empty seal is allowed. A chosen one is checked again, since the file may have gone since it
  // was picked or loaded.
  if (!bank.seal.empty()) {
    const QString problem = SealProblem(Q(bank.seal));
    if (!problem.isEmpty()) {
      return Refuse(SealButton, Q(u"印影の画像を使えません（") + problem + QStringLiteral("：") +
                                    Q(bank.seal) +
                                    Q(u"）。PNGかBMPの画像を選び直すか「なし」にしてください。"));
    }
  }
  const std::u16string number = FromQString(NumberEdit->text().trimmed());
  // Recorded with the row: an invoice is issued with a number whose check digit is not a
  // corporate number's only once the user has said it is right.
  bool confirmed = false;
  // A blank number is accepted and skips the check. Otherwise an error refuses the save, while a
  // warning only asks the user.
  if (!number.empty()) {
    const TRegistrationCheck check = CheckRegistrationNumber(number);
    if (!check.error.empty()) {
      QMessageBox::warning(
          this, windowTitle(),
          Q(u"登録番号は「T」と13桁の数字で入力してください（例 T1234567890123）。"));
      NumberEdit->setFocus();
      return false;
    }
    if (!check.warning.empty()) {
      QMessageBox box(QMessageBox::Question, windowTitle(),
                      Q(u"登録番号の先頭の数字が法人番号の検査用数字と合いません。"
                        u"個人事業者の番号などでこのままでよければ「はい」を押してください。"),
                      QMessageBox::Yes | QMessageBox::No, this);
      // With No as the default, pressing Enter without reading does not confirm the number.
      box.setDefaultButton(QMessageBox::No);
      if (box.exec() != QMessageBox::Yes) {
        NumberEdit->setFocus();
        return false;
      }
      // Set only after a warning was answered with Yes; a number that passes without a warning is
      // saved with false.
      confirmed = true;
    }
  }
  // A blank field becomes "no value" instead of an empty string.
  auto text = [](QLineEdit* e) -> std::optional<std::u16string> {
    const QString t = e->text().trimmed();
    if (t.isEmpty()) return std::nullopt;
    return FromQString(t);
  };
  seller_queries::TSellerEntry entry;
  entry.name = text(NameEdit);
  if (!number.empty()) entry.registrationNumber = number;
  entry.postalCode = text(PostalCodeEdit);
  entry.address = text(AddressEdit);
  entry.phone = text(PhoneEdit);
  entry.rounding = std::u16string(kRoundings[RoundingBox->currentIndex()]);
  entry.confirmed = confirmed;
  // The bank part is written by the callback on the connection SaveSeller hands it. It refers to
  // the local `bank`, so it must run before Save returns.
  seller_queries::SaveSeller(dataModule_->Connection(), entry,
                             [&bank](platform::TDbConnection& c) { WriteIssuerBank(c, bank); });
  // Reached only when the write did not throw; after a failure the window still counts as changed.
  stored_ = Values();
  return true;
}

}  // namespace marquill::app
