// The slip system's unit Unit4 (TForm4, the product master): a grid and a navigator on the product
// table, shown modally from the main window and closed through its own button.
#pragma once

#include "MasterWindow.h"
#include "Unit2.h"

namespace marquill::app {

// Button1 closes the window, asking first whether to post typed changes to a product (then
// the detail lines, whose product lookups show the change, are re-read) or drop them; the
// navigator's delete is refused while a slip uses the product.
class TForm4 : public TMasterWindow {
 public:
  explicit TForm4(TDataModule1& dataModule);
};

}  // namespace marquill::app
