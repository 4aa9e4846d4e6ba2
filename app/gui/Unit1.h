// The slip system's unit Unit1 (TForm1, the main window): the slips and the detail lines of the
// selected slip, each in a grid with a navigator; buttons for the two master windows and for the
// two exports.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "InvoiceExport.h"
#include "InvoicePanel.h"
#include "Unit2.h"
#include "marquill/qt/DBControls.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

class TForm3;
class TForm4;
class TF_RPT;
class TSlipExport;

class TForm1 : public QWidget {
 public:
  // `exeDir` (with a trailing separator) stands in for the executable's folder,
  // where PDF_Files lies; empty means the real one. Runs FormCreate.
  explicit TForm1(std::u16string exeDir = {});
  // Runs FormDestroy.
  ~TForm1() override;

  // The windows and the data module created after this one, reached by name
  // from here on; binds the grids and navigators to the data module.
  void Link(TDataModule1& dataModule1, TForm3& form3, TForm4& form4, TF_RPT& fRpt);

  void FormCreate();
  void FormDestroy();
  void DBGrid1DrawColumnCell(TDBGrid& sender, const QRect& rect, int dataCol, const TColumn& column,
                             TGridDrawState state);
  // The form's handlers by their designer names; each calls the named action below.
  void DBGrid1Exit(TDBGrid& sender);  // SavePendingRow
  void DBGrid2Exit(TDBGrid& sender);  // SavePendingRow
  void Button1Click();                // OpenCustomers ("取引先マスタ編集")
  void Button2Click();                // OpenProducts ("商品マスタ編集")
  void B_MakePDFClick();
  void Button3Click();  // ExportAllSlipsToPdf ("全伝票をPDFに")
  // Leaving a grid saves the row being typed; a new row nobody typed into is dropped.
  void SavePendingRow(TDBGrid& grid);
  // Opens the customer master, or the product master, as a modal window.
  void OpenCustomers();
  void OpenProducts();
  // Exports every slip to one PDF file (in the invoice layout when it is chosen), with
  // progress and cancel, and shows it.
  void ExportAllSlipsToPdf();
  // Exports the selected slip to a file the user names.
  void B_SaveAsClick();
  // Shows only the slips the filter box asks for (see SlipFilterExpression).
  void ApplySlipFilter();
  // Asks for a slip number and moves there (Ctrl+G).
  void GoToSlip();
  // Moves to the slip; one hidden by the filter clears the filter first.
  // False when there is no such slip.
  bool GoToSlipNumber(const std::u16string& number);
  // DBNavigator1's delete button: asks, naming the slip and its lines, and
  // deletes them together.
  void DeleteSlipClick();
  // DBNavigator2's delete button: asks, naming the line's product and quantity.
  void DeleteLineClick();

  // The folder of the executable, with a trailing separator.
  const std::u16string& ExeDir() const { return FExeDir; }
  // A new export file name: PDF_Files beside the executable, eight upper-case
  // hexadecimal digits of a random number below 1000000000. Creates the
  // folder when it is missing.
  std::u16string MakeFileName();
  // The file the last export wrote (UTF-8 path), empty before one.
  const std::string& LastExportFile() const { return FLastExportFile; }

  // Whether an exported file is handed to the desktop's viewer: off when the
  // environment variable MARQUILL_NO_VIEWER is 1 or the setting
  // "export/openViewer" is false; SetOpenViewer overrides both.
  bool OpenViewer() const;
  void SetOpenViewer(bool open) { FOpenViewer = open ? 1 : 0; }

  TDBGrid* DBGrid1;
  TDBGrid* DBGrid2;
  TDBNavigator* DBNavigator1;
  TDBNavigator* DBNavigator2;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* B_MakePDF;
  QPushButton* Button3;
  // Added to the original window: a filter over the slips, "save as" for
  // the selected slip, and a status line saying where an export went.
  QLineEdit* SlipFilter;
  QPushButton* B_SaveAs;
  QLabel* StatusLine;
  // "未保存の変更 N 件" while a record holds values not yet written.
  QLabel* PendingLine;
  // How many slips are listed (and why none, when the filter cannot match),
  // and the selected slip's lines and total.
  QLabel* SlipInfoLine;
  void UpdateSlipInfo();
  // How many records hold values not yet written (a slip, a line, a customer, a product),
  // and cells whose typed value was refused.
  int PendingChangeCount() const;
  void UpdatePendingLine();
  // Added for qualified invoices: opens the invoice window (the selected slip's totals per
  // rate, the layout both export buttons print with, the seller).
  QPushButton* B_Invoice;
  // The invoice window, made on first use; it stays open beside the main window.
  QDialog* InvoiceWindow() { return FInvoiceWindow; }
  TInvoicePanel* InvoicePanel() { return FInvoicePanel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // With changes not yet written, asks to save, discard or stay (once, for every window).
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenFile(const std::string& fileName);
  // Says where the export went, and what it warned of (characters no font draws).
  void Exported(const std::string& fileName, const std::vector<std::string>& warnings);
  // Sets the exports' output profile from the setting "export/embedFonts".
  void ApplyExportProfile();
  void Connect(QPushButton* button, void (TForm1::*handler)());
  void B_InvoiceClick();
  // Whether the export buttons print invoices (the setting export/layout).
  bool InvoiceLayoutChosen() const;
  // Exports as an invoice the slip of `number`, or all slips when it is empty; its warnings.
  std::vector<std::string> ExportInvoice(const std::u16string& number, const std::string& fileName);

  std::u16string FExeDir;
  std::u16string FExeDirOverride;
  std::mt19937 FRandom;
  TDataModule1* DataModule1 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  TF_RPT* F_RPT = nullptr;
  std::unique_ptr<TSlipExport> FExport;
  std::string FLastExportFile;
  int FOpenViewer = -1;  // -1: from the environment and the settings
  TAnchors FAnchors{QSize(529, 503)};
  QTimer FFilterTimer;
  QString FFilterProblem;             // why the filter typed can match no slip
  QString FSaveAsDir;                 // where the last "save as" went, for this session
  QDialog* FInvoiceWindow = nullptr;  // owned by this window (Qt parent)
  TInvoicePanel* FInvoicePanel = nullptr;
  std::unique_ptr<TF_Invoice> FInvoiceLayout;
  struct TSubscription {
    platform::TDataSource* source;
    platform::TDataSource::Token token;
    bool attached;
  };
  std::vector<TSubscription> FSubscriptions;
  // The datasets of the data module that can hold a pending record, masters first.
  std::vector<platform::TDbDataSet*> EditableDataSets() const;
};

// The filter text for the slips from what was typed in the filter box:
// words separated by blanks, all of which must match. A number is a slip
// number; a date (2024/4/5, 2024-04-05) is that day; two dates joined by
// "-", "~" or "～" are a range (either end may be left out); any other word
// is part of a customer's name, matched against `customers`. Full-width
// digits count as digits. Empty when nothing was typed.
std::u16string SlipFilterExpression(const QString& typed, const TDbDataSet& customers);

// The filter of SlipFilterExpression and, when a word can match no slip
// (no customer has that name, a day its month lacks, a period that ends
// before it begins), why: the list is then empty for a reason the window
// tells.
struct TSlipFilter {
  std::u16string expression;
  QString problem;
};
TSlipFilter ReadSlipFilter(const QString& typed, const TDbDataSet& customers);

}  // namespace marquill::app
