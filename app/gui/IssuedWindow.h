// The window of issued documents (発行済みの書類): the ledger searched as `marquill issued`
// searches it (transaction dates, amounts due, a part of the recipient), an issued document
// opened in the viewer from a copy of its stored bytes, and reprinted into a file the user
// names, byte for byte the file that was issued.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "IssuedLedger.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace marquill::app {

class TDataModule1;

class TIssuedWindow : public QDialog {
 public:
  // `open` hands a written copy to the viewer (the main window's, which honours the
  // viewer setting); a reprint's file dialog starts in `folder` (the exports' folder).
  // Searches everything at once.
  TIssuedWindow(TDataModule1& dataModule, std::function<void(const std::string&)> open,
                const QString& folder, QWidget* parent = nullptr);

  // Runs the search the fields ask for; false (the reason in the status line) when a field
  // is not a date or an amount.
  bool Search();
  // The documents found, in the table's order.
  const std::vector<TIssuedDocument>& Found() const { return found_; }
  // The copy the last "open" wrote, and the file the last reprint wrote.
  const std::filesystem::path& LastOpened() const { return lastOpened_; }
  const std::filesystem::path& LastReprinted() const { return lastReprinted_; }

  QLineEdit* FromEdit;
  QLineEdit* ToEdit;
  QLineEdit* MinEdit;
  QLineEdit* MaxEdit;
  QLineEdit* CustomerEdit;
  QPushButton* SearchButton;
  QTableWidget* Results;
  QPushButton* OpenButton;
  QPushButton* ReprintButton;
  QPushButton* CloseButton;
  QLabel* Status;

 private:
  // The selected document with its bytes, checked; throws when none is selected.
  TIssuedDocument Selected();
  void OpenClicked();
  void ReprintClicked();

  TDataModule1* dm_;
  std::function<void(const std::string&)> open_;
  std::vector<TIssuedDocument> found_;
  std::filesystem::path lastOpened_, lastReprinted_;
  QString reprintFolder_;
};

}  // namespace marquill::app
