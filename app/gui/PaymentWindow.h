// Ours: the payments window (入金): a clerk enters payments received by keyboard, as slip lines
// are entered - customer, date, amount, method, memo, Enter moving on and Enter on the
// last field saving, then back to the amount for the next one. The customer's open
// balance, and what it will be after the amount being typed, show as the clerk types.
// Payments go through AddPayment: one inside a closed period is refused naming the close.
// Below, the customer's payments: the one selected can be corrected (修正: its values go
// into the fields, and saving rewrites it) or deleted (削除, asked first), both refused
// naming the close when a close holds it. The window writes no SQL of its own.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "Unit2.h"

namespace marquill::app {

class TPaymentWindow : public QDialog {
 public:
  explicit TPaymentWindow(TDataModule1& dataModule, QWidget* parent = nullptr);

  // Reads the customers and the chosen customer's payments and balance again.
  void Reload();
  // Records the payment typed (or, while one is being corrected, rewrites it); false
  // (with the reason shown) when it was refused.
  bool Save();
  // The selected payment into the fields for correcting it; refused naming its close.
  bool EditSelected();
  // Leaves the correction, the fields cleared for a new payment.
  void EndEdit();
  // Deletes the selected payment once the user says yes; refused naming its close.
  bool DeleteSelected();
  // The balance line for the customer and the amount as typed.
  void UpdateBalance();

  QComboBox* CustomerBox;
  QLineEdit* DateEdit;
  QLineEdit* AmountEdit;
  QComboBox* MethodBox;
  QLineEdit* MemoEdit;
  QLabel* BalanceLabel;
  QPushButton* SaveButton;
  QTableWidget* PaymentsTable;
  QPushButton* EditButton;
  QPushButton* DeleteButton;
  QPushButton* CancelEditButton;
  // The payment being corrected, when one is.
  std::optional<std::int64_t> Editing() const { return editing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::int64_t> CurrentCustomer() const;
  std::optional<std::int64_t> SelectedPayment() const;
  TDataModule1* dataModule_;
  std::optional<std::int64_t> editing_;
};

// The customer ledger (得意先元帳) and the sales summary (売上集計表) on screen: the same
// rows as the printed reports, for a customer and period or for a month.
class TBillingReportWindow : public QDialog {
 public:
  explicit TBillingReportWindow(TDataModule1& dataModule, QWidget* parent = nullptr);

  // Shows the ledger of the customer chosen for the period typed, or the month's sales.
  void ShowLedger();
  void ShowSales();

  QComboBox* CustomerBox;
  QLineEdit* FromEdit;
  QLineEdit* ToEdit;
  QLineEdit* MonthEdit;
  QPushButton* LedgerButton;
  QPushButton* SalesButton;
  QLabel* TitleLabel;
  QLabel* SummaryLabel;
  QTableWidget* Table;

 private:
  TDataModule1* dataModule_;
};

}  // namespace marquill::app
