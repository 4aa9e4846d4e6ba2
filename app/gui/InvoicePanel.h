// Ours: the main window's strip for invoices: the selected slip's amounts and tax per rate (updated
// as its lines change), which layout the two export buttons print with (slip or invoice, kept as
// the setting export/layout), the archive folder invoices are kept in (setting
// export/archiveFolder, empty for none), and the button that opens the seller's window.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "Invoice.h"
#include "InvoiceExport.h"
#include "Unit2.h"

namespace marquill::app {

// The settings of the invoice export's digital forms. export/pdfa writes PDF/A-3b (with
// the fonts embedded, as PDF/A needs): set on `report`, and returned. export/einvoice writes
// the invoice of a slip as JP PINT XML beside its PDF `fileName` (and inside it, with
// PDF/A); the buyer's Peppol ID is kept per customer as einvoice/buyer/<取引先ID> =
// SCHEME:ID until customers carry one.
bool ApplyDigitalInvoiceSettings(report::TPReport& report);
void ApplyDigitalInvoiceSettings(TInvoiceExport& exporter, const std::string& fileName);

class TInvoicePanel : public QWidget {
 public:
  TInvoicePanel(TDataModule1& dataModule, QWidget* parent = nullptr);
  ~TInvoicePanel() override;

  // Whether the exports print invoices (the choice is saved as it changes).
  bool InvoiceLayoutChosen() const;
  // The archive folder for invoices, when one is set.
  std::optional<std::filesystem::path> ArchiveFolder() const;

  // Reads the current slip's lines again and shows their totals.
  void UpdateTotals();
  // The totals shown, for the slip the slip table is on.
  const TInvoiceTotals& Totals() const { return totals_; }

  QLabel* TotalsLabel;
  QComboBox* LayoutBox;
  QPushButton* IssuerButton;
  // Open the payments window and the on-screen ledger and sales summary.
  QPushButton* PaymentButton;
  QPushButton* LedgerButton;
  // Chooses (or, cancelled, clears) the archive folder.
  QPushButton* ArchiveButton;

 private:
  TDataModule1* dataModule_;
  TInvoiceTotals totals_;
  // What the panel listens to, to be let go with it unless the source went first.
  struct TSubscription {
    platform::TDataSource* source;
    platform::TDataSource::Token token;
    bool attached;
  };
  std::vector<TSubscription> subscriptions_;
};

}  // namespace marquill::app
