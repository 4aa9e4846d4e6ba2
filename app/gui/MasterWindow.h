// Ours: what the two master windows (the customer master TForm3, the product master TForm4) share:
// a grid and a navigator on one master table, a close button that asks before it posts or drops
// typed changes, the refresh key, deleting a record no slip uses, and growing with the window.
// Each window is this class with its own TMasterParts.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <functional>

#include "Unit2.h"
#include "marquill/qt/DBControls.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

// One master window's own parts.
struct TMasterParts {
  const char* objectName;  // "Form3", "Form4"
  std::u16string title;    // what the title bar reads
  QSize size;              // the first size, and the smallest
  QRect grid, navigator, closeButton;
  bool closeButtonFirst;  // the tab order starts at the close button
  platform::TDbTable* table;
  platform::TDataSource* source;
  // Re-read after a record is posted, so the slips' lookups show the change.
  platform::TDbDataSet* showsChanges;
  // Delete: how many slips use the current record, its name, the question (to translate
  // in context "Marquill", with %1 for the name) and the deletion itself.
  EInUseError::TWhat what;
  std::function<int()> slipsUsingCurrent;
  std::function<std::u16string()> currentName;
  const char* deleteQuestion;
  std::function<void()> deleteCurrent;
};

class TMasterWindow : public QDialog {
 public:
  TMasterWindow(TDataModule1& dataModule, TMasterParts parts);
  ~TMasterWindow() override;

  // Closes the window ("閉じる"). A record holding typed changes asks first:
  // 保存 posts it (then re-reads what shows it), 破棄 drops it, キャンセル
  // keeps the window; a refused value or a failed post keeps it open.
  void Button1Click();
  // Saves the row being typed and closes the window without asking; a refused value keeps
  // it open.
  void SaveAndClose();
  // The navigator's delete button: refused while a slip uses the record, otherwise asked
  // (naming it, No the default answer) and done.
  void DeleteClick();

  TDBGrid* DBGrid1;
  TDBNavigator* DBNavigator1;
  QPushButton* Button1;

 protected:
  // No title-bar buttons: Escape and the window manager do not close it.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A window's own control, placed after construction, follows the window as `share` says.
  void Anchor(QWidget* control, TAnchors::TShare share) { anchors_.Add(control, share); }
  // Posts a pending record (then re-reads what shows it); false while a refused value is
  // being corrected.
  bool PostPending();

 private:
  TDataModule1* dataModule_;
  TMasterParts parts_;
  TAnchors anchors_;
};

}  // namespace marquill::app
