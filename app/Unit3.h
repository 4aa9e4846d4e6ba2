// The customer master window: a grid and a navigator on the customer table,
// shown modally from the main window and closed through its own button.
#pragma once

#include <QDialog>
#include <QPushButton>

#include "Unit2.h"
#include "marquill/qt/DBControls.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

class TForm3 : public QDialog {
 public:
  explicit TForm3(TDataModule1& dataModule);
  ~TForm3() override;

  // Posts a pending customer (then re-reads the slips, whose customer
  // lookup shows the change) and closes the window.
  void Button1Click();
  // The navigator's delete button: refused while a slip uses the customer,
  // otherwise asked (naming it) and done.
  void DeleteClick();

  TDBGrid* DBGrid1;
  TDBNavigator* DBNavigator1;
  QPushButton* Button1;

 protected:
  // No title-bar buttons: Escape and the window manager do not close it.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TDataModule1* dataModule_;
  TAnchors anchors_{QSize(695, 223)};
};

}  // namespace marquill::app
