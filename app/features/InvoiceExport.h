// The invoice exports (適格請求書): one slip, or every slip with lines, printed through the
// invoice layout (Invoice.layout beside the program, or the same file built in) with the
// seller from TM_自社, the buyer, the lines with ※ on reduced-rate ones, and on each slip's
// last page the amounts and tax per rate and the total. A slip longer than a page goes on
// with the header repeated, its pages numbered "N / M" per slip.
//
// With an archive folder, every invoice exported is also kept there as a file of its own,
// named by date, customer, total and slip number (ArchiveFileName), never deleted by the
// program.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Unit2.h"
#include "features/Invoice.h"
#include "features/SlipExport.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Controls.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

// The invoice layout: a form that is never shown, like the slip layout's.
class TF_Invoice : public platform::TForm {
 public:
  TF_Invoice();
  std::string ClassName() const override { return "TF_Invoice"; }

  // The layout built into the program (the bytes of Invoice.layout as built).
  static std::unique_ptr<TF_Invoice> CreateBuiltIn();
  // The layout of `fileName`; the built-in one when the file does not exist. A file that
  // exists but cannot be used is handed to `onError` and the built-in layout is used.
  static std::unique_ptr<TF_Invoice> Load(
      const std::string& fileName, const std::function<void(const std::exception&)>& onError);
  // Invoice.layout in the executable's folder.
  static std::string DefaultLayoutFile();

  report::TPReport* PReport1 = nullptr;
  report::TPRPage* PRPage1 = nullptr;
  report::TPRGridPanel* PRGridPanel1 = nullptr;
  report::TPRImage* PRI_Logo = nullptr;
  report::TPRLabel *PRL_Buyer = nullptr, *PRL_Date = nullptr, *PRL_No = nullptr;
  report::TPRLabel *PRL_Issuer = nullptr, *PRL_RegNo = nullptr, *PRL_IssuerPhone = nullptr;
  report::TPRWrapLabel* PRL_IssuerAddress = nullptr;
  report::TPRLabel *PRL_ItemNo = nullptr, *PRL_ItemName = nullptr, *PRL_ItemPrice = nullptr,
                   *PRL_ItemCount = nullptr, *PRL_ItemRate = nullptr, *PRL_Price = nullptr;
  report::TPRLabel *PRL_Note = nullptr, *PRL_Base10 = nullptr, *PRL_Tax10 = nullptr,
                   *PRL_Base8 = nullptr, *PRL_Tax8 = nullptr, *PRL_TotalCaption = nullptr,
                   *PRL_Total = nullptr;

 private:
  // Finds the components the export fills and checks that it can print them where
  // they are: ELayoutError naming `fileName` and the component otherwise.
  void BindComponents(const std::string& fileName);
};

// Registers TF_Invoice and the report components for layout files (idempotent).
void RegisterInvoiceLayoutClasses();

// The seller's data, as TM_自社 holds it.
struct TIssuer {
  std::u16string name, registrationNumber, postalCode, address, phone;
  TTaxRounding rounding = TTaxRounding::trDown;
};

class TInvoiceExport {
 public:
  TInvoiceExport(TDataModule1& dataModule, TF_Invoice& layout);

  // Exports the slip whose 伝票番号 has this text form to `fileName`, and into `archive`
  // when one is given. ESlipNotFound, ENoDetailLines and EDatabaseError say what failed.
  void ExportSlip(const std::u16string& slipNumber, const std::string& fileName,
                  const std::optional<std::filesystem::path>& archive = std::nullopt);
  // Exports every slip with lines, by 伝票番号, into `fileName` (one bookmark per slip),
  // and each of them into `archive` when one is given.
  void ExportAllSlips(const std::string& fileName,
                      const std::optional<std::filesystem::path>& archive = std::nullopt,
                      const TExportProgress& progress = {});

  // How the files are written (the database refused as a target, read-only targets).
  void SetOutputOptions(platform::TOutputOptions options) { options_ = std::move(options); }
  // Whether the all-slips export reads a SQLite file's rows ahead on threads
  // of their own (as TSlipExport::SetReadAhead).
  void SetReadAhead(bool on) { readAhead_ = on; }

  // The archive files written by the last export.
  const std::vector<std::filesystem::path>& ArchivedFiles() const { return archived_; }

 private:
  struct Slip;
  struct SlipFields;
  struct LineFields;
  TIssuer ReadIssuer();
  std::vector<Slip> ReadSlips(const std::optional<std::u16string>& number);
  void ReadLines(Slip& slip);
  void PrintSlip(const TIssuer& issuer, const Slip& slip, bool bookmark);
  void WriteArchive(const TIssuer& issuer, const Slip& slip, const std::filesystem::path& folder);
  // Every slip's archive copy; a failure's message lists what was written and what was not.
  void WriteArchives(const TIssuer& issuer, const std::vector<Slip>& slips,
                     const std::filesystem::path& folder);
  static void PrepareArchiveFolder(const std::filesystem::path& folder);

  TDataModule1* dm_;
  TF_Invoice* layout_;
  std::vector<std::filesystem::path> archived_;
  platform::TOutputOptions options_;
  std::filesystem::path mainOutput_;  // the document the export wrote, beside its archive
  bool readAhead_ = false;
};

}  // namespace marquill::app
