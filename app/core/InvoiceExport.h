// Ours: the invoice exports (適格請求書): one slip, or every slip with lines, printed through the
// invoice layout (Invoice.layout beside the program, or the same file built in) with the seller
// from TM_自社, the buyer, the lines with ※ on reduced-rate ones, and on each slip's last page the
// amounts and tax per rate and the total. A slip longer than a page goes on with the header
// repeated, its pages numbered "N / M" per slip.
//
// With an archive folder, every invoice exported is also kept there as a file of its own,
// named by date, customer, total and slip number (ArchiveFileName), never deleted by the
// program.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "EInvoice.h"
#include "Invoice.h"
#include "IssuedLedger.h"
#include "SlipExport.h"
#include "Unit2.h"
#include "marquill/pdf/PdfSign.h"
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
  // Which layout this is, for the ledger: the file's path, or the built-in name, and the
  // SHA-256 of its bytes.
  std::string LayoutName;
  std::u16string LayoutSha256;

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
  // The user confirmed a registration number whose check digit is not a corporate
  // number's (TM_自社.登録番号確認).
  bool confirmed = false;
  // The seller's bank account (TM_自社's 振込先), for the invoice's data; not printed.
  TEInvoicePayee payee;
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

  // Whether the all-slips export leaves out a slip whose values (or a line's)
  // cannot be read and goes on with the others, as TSlipExport's.
  void SetSkipUnreadableSlips(bool on) { skipUnreadable_ = on; }
  const std::vector<std::string>& SkippedSlips() const { return skipped_; }

  // Issues the invoice of the slip: numbered and recorded in the ledger (TIssuedLedger)
  // with the snapshot it was printed from and its bytes, kept in `archive` when one is
  // given (a new file, never replacing one), then written to `fileName`. Refused, with
  // nothing written: a slip without a customer or lines, a registration number whose check
  // digit the user has not confirmed (EIssueRefused), a slip issued already with the same
  // content (EAlreadyIssued). A slip whose content changed since its last issue becomes a
  // corrected invoice naming the 発行番号 it replaces.
  TIssuedDocument IssueSlip(const std::u16string& slipNumber, const std::string& fileName,
                            const std::optional<std::filesystem::path>& archive = std::nullopt);

  // What the last export printed but would be refused at issue (a slip without a customer,
  // an unconfirmed registration number), one sentence each.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // The characters of the last export that no font draws, one sentence each naming the
  // slip and the character (Unprintable.h).
  const std::vector<std::string>& Unprintable() const { return unprintable_; }

  // How the files are written (the database refused as a target, read-only targets).
  // The layout's pictures are added to what the output must not replace.
  void SetOutputOptions(platform::TOutputOptions options);
  // Whether the all-slips export reads a SQLite file's rows ahead on threads
  // of their own (as TSlipExport::SetReadAhead).
  void SetReadAhead(bool on) { readAhead_ = on; }

  // With a file, ExportSlip and IssueSlip also write the invoice as JP PINT XML there, from
  // the figures the PDF prints, the buyer's electronic address being `buyer`; an invoice
  // the rules would refuse (EEInvoiceRefused) is refused before anything is written.
  void SetEInvoice(std::optional<std::filesystem::path> file, std::optional<TEndpoint> buyer) {
    einvoice_ = std::move(file);
    buyerEndpoint_ = std::move(buyer);
  }

  // Where the buyers' electronic addresses come from when SetEInvoice gave none: by
  // customer (取引先ID); nothing for a customer without one.
  void SetBuyerEndpoints(std::function<std::optional<TEndpoint>(std::int64_t customerId)> lookup) {
    buyerEndpoints_ = std::move(lookup);
  }

  // The sRGB profile PDF/A files are written with (Ghostscript's, else colord's);
  // EFileError naming the packages when neither is installed.
  static pdf::TPdfAOptions PdfAOptions();

  // With a key, every invoice document ExportSlip and IssueSlip write (the output, the
  // archive's copy, the bytes the ledger keeps) is signed with it.
  void SetSigningKey(std::shared_ptr<const pdf::TPdfSigningKey> key) {
    signingKey_ = std::move(key);
  }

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
  void Warn(const TIssuer& issuer, const Slip& slip);
  void WriteArchive(const TIssuer& issuer, const Slip& slip, const std::filesystem::path& folder);
  // Every slip's archive copy; a failure's message lists what was written and what was not.
  void WriteArchives(const TIssuer& issuer, const std::vector<Slip>& slips,
                     const std::filesystem::path& folder);
  static void PrepareArchiveFolder(const std::filesystem::path& folder);
  // The figures of the slip's invoice, as every form of it states them.
  static TInvoiceFigures Figures(const TIssuer& issuer, const Slip& slip);
  // The slip's invoice as JP PINT XML, numbered `number` (a draft: the slip's number).
  std::string EInvoiceBytes(const TIssuer& issuer, const Slip& slip) const;
  // Into a PDF/A document being made: the JP PINT data, as its associated file.
  void AttachEInvoice();
  // The bytes of the slip's invoice alone, as a file of its own.
  std::string Render(const TIssuer& issuer, const Slip& slip, const std::filesystem::path& scratch);

  TDataModule1* dm_;
  TF_Invoice* layout_;
  std::vector<std::filesystem::path> archived_;
  std::vector<std::string> warnings_;
  std::vector<std::string> unprintable_;
  bool skipUnreadable_ = false;
  std::vector<std::string> skipped_;
  // What the page says of its issue: a draft (見本) unless a number is set.
  struct Marks {
    std::int64_t number = 0;
    std::u16string issuedDate;
    std::optional<std::int64_t> replaces;
  } marks_;
  platform::TOutputOptions options_;
  std::filesystem::path mainOutput_;  // the document the export wrote, beside its archive
  bool readAhead_ = false;
  std::optional<std::filesystem::path> einvoice_;
  std::optional<TEndpoint> buyerEndpoint_;
  std::shared_ptr<const pdf::TPdfSigningKey> signingKey_;
  std::string attachedXml_;
  std::function<std::optional<TEndpoint>(std::int64_t)>
      buyerEndpoints_;  // the data the documents being made carry
};

}  // namespace marquill::app
