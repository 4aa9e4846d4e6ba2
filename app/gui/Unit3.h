// The slip system's unit Unit3 (TForm3, the customer master): a grid and a navigator on the
// customer table, shown modally from the main window and closed through its own button,
// and the customer's billing terms (請求条件) in a window of their own.
#pragma once

#include <QPushButton>

#include "MasterWindow.h"
#include "Unit2.h"

namespace marquill::app {

// Button1 closes the window, asking first whether to post typed changes to a customer (then
// the slips, whose customer lookup shows the change, are re-read) or drop them; the
// navigator's delete is refused while a slip uses the customer. BillingButton posts a pending
// customer and opens its 締め日, 支払条件 and opening balance.
class TForm3 : public TMasterWindow {
 public:
  explicit TForm3(TDataModule1& dataModule);

  void BillingButtonClick();

  QPushButton* BillingButton;

 private:
  TDataModule1* dataModule_;
};

}  // namespace marquill::app
