// A customer's billing terms (請求条件), opened from the customer master for the customer
// the grid is on: 締め日 (1..28, 99 or 月末 for the month's end, empty for a customer
// invoiced per slip), 支払条件 (翌月末払い and the like) and the opening balance (期首残高)
// with the date it stands at. Each field is checked as a clerk would be told - what is
// wanted, in Japanese - and the text stays as typed when it is refused. Saved through
// WriteCustomerBilling: the window writes no SQL of its own.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdint>
#include <string>

#include "Unit2.h"

namespace marquill::app {

class TCustomerBillingWindow : public QDialog {
 public:
  TCustomerBillingWindow(TDataModule1& dataModule, std::int64_t customer,
                         QWidget* parent = nullptr);

  // Reads the customer's terms again.
  void Reload();
  // Checks and writes the terms; false (the reason shown, the text kept) when refused.
  bool Save();
  bool HasChanges() const;

  QLabel* CustomerLabel;
  QLineEdit* ClosingDayEdit;
  QLineEdit* TermsEdit;
  QLineEdit* OpeningBalanceEdit;
  QLineEdit* OpeningDateEdit;
  QPushButton* SaveButton;
  QPushButton* CloseButton;

 protected:
  // Closing with changes asks to save, discard or stay.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QStringList Values() const;
  // Tells the user what is wanted and puts the cursor into the field.
  bool Refuse(QLineEdit* field, const char16_t* message);
  TDataModule1* dataModule_;
  std::int64_t customer_;
  QStringList stored_;
};

}  // namespace marquill::app
