// Ours: the window's printing: a preview of the pages as they will print (rendered from the very
// PDF that is then sent, by poppler's pdftoppm), the system print dialog (printer, copies, page
// range, the printer's own options such as its tray), pre-printed forms, and the day's slips
// printed one job each with progress, cancel and a summary, and so are a closing date's summary
// invoices (締め請求書, as drafts marked 見本: issuing one stays a deliberate step of its own).
#pragma once

#include <QDialog>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Printing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QVBoxLayout;

namespace marquill::app {

class TDataModule1;

// Renders page images of `pdf` at `dpi` with pdftoppm into `folder`, in page order.
// EPrintError when pdftoppm is missing or fails.
std::vector<QImage> RenderPdfPages(const std::filesystem::path& pdf,
                                   const std::filesystem::path& folder, int dpi);

// The CUPS options the print dialog chose that a job should carry (a tray, duplex),
// as name and value, from the printer Qt's dialog filled.
std::vector<std::pair<std::string, std::string>> DialogJobOptions(QPrinter& printer);

class TPrintWindow : public QDialog {
 public:
  // The preview of slip `slip` (or of the invoice) as it prints.
  TPrintWindow(TDataModule1& dataModule, std::u16string slip, bool invoice,
               QWidget* parent = nullptr);
  ~TPrintWindow() override;

  static constexpr int kPreviewDpi = 72;

  // The preview's page images, as shown.
  const std::vector<QImage>& PreviewPages() const { return pages_; }
  // The PDF the preview shows and printing sends.
  const std::filesystem::path& Document() const { return document_; }
  // The last job printed from this window.
  const TPrintJobResult& LastJob() const { return lastJob_; }
  const TBatchSummary& LastBatch() const { return lastBatch_; }

 private:
  void Rebuild();
  void PrintClicked();
  void PrintDayClicked();
  void PrintClosingClicked();
  // Prints `items` (slips, or closes for a pkBill request) one job each, with a progress
  // dialog that can cancel the rest, then shows the summary.
  void RunBatch(const std::vector<std::u16string>& items, const TPrintRequest& request,
                const QString& what);

  TDataModule1* dm_;
  std::u16string slip_;
  bool invoice_;
  std::unique_ptr<TPrintScratch> scratch_;
  std::filesystem::path document_;
  std::vector<QImage> pages_;
  TPrintJobResult lastJob_;
  TBatchSummary lastBatch_;
  QCheckBox* form_;
  QComboBox* closings_;
  QVBoxLayout* pageBox_;
  QLabel* status_;
};

}  // namespace marquill::app
