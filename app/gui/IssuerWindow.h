// Ours: the seller's window (自社情報): the one row of TM_自社 that every invoice prints - name,
// registration number (T and 13 digits), address, phone and how the tax is rounded.
// The summary invoices also print its bank account (振込先: bank, branch, account type,
// number, holder) and its seal (印影), an image file chosen here and shown as a preview.
// Reached from the main window; saved in one transaction, refused with a message that keeps
// the user's text when the registration number is not T and 13 digits (or the account or
// the seal is not usable), and saved only after the user accepts when its check digit is
// not a corporate number's.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Unit2.h"

namespace marquill::app {

class TIssuerWindow : public QDialog {
 public:
  explicit TIssuerWindow(TDataModule1& dataModule, QWidget* parent = nullptr);

  // Reads the row (empty fields when there is none yet).
  void Reload();
  // Checks and writes the row; false when it was refused or the user declined.
  bool Save();
  // Whether a field differs from what was read or saved last.
  bool HasChanges() const;

  QLineEdit* NameEdit;
  QLineEdit* NumberEdit;
  QLineEdit* PostalCodeEdit;
  QLineEdit* AddressEdit;
  QLineEdit* PhoneEdit;
  QComboBox* RoundingBox;
  QLineEdit* BankEdit;
  QLineEdit* BranchEdit;
  QComboBox* AccountTypeBox;
  QLineEdit* AccountNumberEdit;
  QLineEdit* AccountHolderEdit;
  // The seal image's file (chosen with SealButton, removed with SealClearButton) and its
  // preview.
  QLineEdit* SealEdit;
  QPushButton* SealButton;
  QPushButton* SealClearButton;
  QLabel* SealPreview;
  QPushButton* SaveButton;
  QPushButton* CloseButton;

 protected:
  // Closing with changes (閉じる, Esc, the title bar) asks to save, discard or stay.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The fields as read or saved last.
  QStringList Values() const;
  // Shows the seal file's picture, or says why there is none.
  void ShowSeal();
  void ChooseSeal();
  bool Refuse(QWidget* field, const QString& message);
  QStringList stored_;
  TDataModule1* dataModule_;
};

}  // namespace marquill::app
