// Ours: TIssuerWindow: editing the seller's row of TM_自社.
#include "IssuerWindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "Invoice.h"
#include "SellerQueries.h"
#include "marquill/data/QtText.h"
#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::FromQString;

namespace {

constexpr const char16_t* kRoundings[] = {u"切り捨て", u"四捨五入", u"切り上げ"};

}  // namespace

TIssuerWindow::TIssuerWindow(TDataModule1& dataModule, QWidget* parent)
    : QDialog(parent), dataModule_(&dataModule) {
  setObjectName(QStringLiteral("IssuerWindow"));
  setWindowTitle(Q(u"自社情報（請求書の発行者）"));
  auto* form = new QFormLayout;
  auto line = [&](const char16_t* label, int length, const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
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
    Guarded([this] {
      if (Save()) accept();
    });
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, sizeHint().height());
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
  RoundingBox->setCurrentIndex(0);
  if (row) {
    for (int i = 0; i < 3; ++i) {
      if (row->rounding == kRoundings[i]) RoundingBox->setCurrentIndex(i);
    }
  }
  stored_ = Values();
}

QStringList TIssuerWindow::Values() const {
  QStringList v;
  for (const QLineEdit* e : {NameEdit, NumberEdit, PostalCodeEdit, AddressEdit, PhoneEdit}) {
    v << e->text().trimmed();
  }
  v << QString::number(RoundingBox->currentIndex());
  return v;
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
        bool saved = false;
        Guarded([&] { saved = Save(); });
        if (saved) accept();
        return;  // refused: the window stays with the text as typed
      }
      case TPendingAnswer::paDiscard:
        break;
    }
  }
  QDialog::reject();
}

void TIssuerWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

bool TIssuerWindow::Save() {
  // The postal code in one form (full-width digits as an input method gives them).
  if (auto postal = NormalisedPostalCode(FromQString(PostalCodeEdit->text())); !postal) {
    PostalCodeEdit->setFocus();
    PostalCodeEdit->selectAll();
    throw EPostalCodeError(u"郵便番号", FromQString(PostalCodeEdit->text()));
  } else {
    PostalCodeEdit->setText(Q(*postal));
  }
  const std::u16string number = FromQString(NumberEdit->text().trimmed());
  // Recorded with the row: an invoice is issued with a number whose check digit is not a
  // corporate number's only once the user has said it is right.
  bool confirmed = false;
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
      box.setDefaultButton(QMessageBox::No);
      if (box.exec() != QMessageBox::Yes) {
        NumberEdit->setFocus();
        return false;
      }
      confirmed = true;
    }
  }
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
  seller_queries::SaveSeller(dataModule_->Connection(), entry);
  stored_ = Values();
  return true;
}

}  // namespace marquill::app
