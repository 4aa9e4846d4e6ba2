// Ours: the summary invoice (締め請求書) of a close, printed through Bill.layout (beside the
// program, or the same file built in): 請求書 with the closing date and the due date, the customer
// 御中, the seller with 登録番号, address, phone, bank account and seal, the balance box
// (前回御請求額 / 御入金額 / 差引繰越額 / 今回御買上額 / 消費税額 / 今回御請求額), the period's
// slips line by line with a subtotal per slip, its pages numbered N / M, and on its last page the
// amounts and tax per rate with ※ explained. It is the qualified invoice of the period: its tax was
// computed once per rate over the whole close.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BillingQueries.h"
#include "EInvoice.h"
#include "IssuedLedger.h"
#include "marquill/pdf/PdfSign.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Controls.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

class TF_Bill : public platform::TForm {
 public:
  TF_Bill();
  std::string ClassName() const override { return "TF_Bill"; }

  static std::unique_ptr<TF_Bill> CreateBuiltIn();
  // The layout of `fileName`; the built-in one when the file does not exist. A file that
  // exists but cannot be used is handed to `onError` and the built-in layout is used.
  static std::unique_ptr<TF_Bill> Load(const std::string& fileName,
                                       const std::function<void(const std::exception&)>& onError);
  // Bill.layout in the executable's folder.
  static std::string DefaultLayoutFile();

  // Where the layout came from and the SHA-256 of its text, as the ledger of issued
  // documents records them.
  std::string LayoutName;
  std::u16string LayoutSha256;

  report::TPReport* PReport1 = nullptr;
  report::TPRPage* PRPage1 = nullptr;
  report::TPRGridPanel* PRGridPanel1 = nullptr;
  report::TPRImage* PRI_Seal = nullptr;
  report::TPRWrapLabel *PRL_IssuerAddress = nullptr, *PRL_Bank = nullptr;
  report::TPRLabel *PRL_Buyer = nullptr, *PRL_BuyerAddress = nullptr, *PRL_ClosingDate = nullptr,
                   *PRL_DueDate = nullptr, *PRL_BillNo = nullptr;
  report::TPRLabel *PRL_Issuer = nullptr, *PRL_RegNo = nullptr, *PRL_IssuerPhone = nullptr;
  report::TPRLabel *PRL_Previous = nullptr, *PRL_Payments = nullptr, *PRL_Carried = nullptr,
                   *PRL_Purchases = nullptr, *PRL_Tax = nullptr, *PRL_Billed = nullptr;
  report::TPRLabel *PRL_LineDate = nullptr, *PRL_LineSlip = nullptr, *PRL_ItemNo = nullptr,
                   *PRL_ItemName = nullptr, *PRL_ItemCount = nullptr, *PRL_ItemPrice = nullptr,
                   *PRL_Price = nullptr, *PRL_ItemRate = nullptr;
  report::TPRLabel *PRL_Note = nullptr, *PRL_Rate10 = nullptr, *PRL_Rate8 = nullptr;

 private:
  void BindComponents(const std::string& fileName);
};

// Registers TF_Bill and the report components for layout files (idempotent).
void RegisterBillLayoutClasses();

// Whole yen with thousands separators ("12,345", "-583"); a fraction of a yen, which only
// prices entered with one can give, is shown as stored.
std::u16string BillYen(std::int64_t tenThousandths);

class TBillExport {
 public:
  TBillExport(platform::TDbConnection& connection, TF_Bill& layout);

  // The summary invoice of close `closing` (請求ID) into `fileName`, and into `archive`,
  // as a draft marked 見本 (IssueBill makes the issued one).
  void ExportBill(std::int64_t closing, const std::string& fileName,
                  const std::optional<std::filesystem::path>& archive = std::nullopt);
  // Every summary invoice of the closing date into one file, a bookmark per customer, and
  // each into `archive`. EBillingError when the date has no close.
  void ExportBillingDate(const std::u16string& date, const std::string& fileName,
                         const std::optional<std::filesystem::path>& archive = std::nullopt);

  // Issues the summary invoice of close `closing`: numbered (発行番号) and recorded in the
  // ledger of issued documents with its snapshot and bytes, the close marked issued (so it
  // can no longer be undone) in the same transaction, kept in `archive` as a new file, then
  // written to `fileName`. Refused without a recipient or with an unconfirmed registration
  // number (EIssueRefused), and for a close issued already unchanged (EAlreadyIssued).
  TIssuedDocument IssueBill(std::int64_t closing, const std::string& fileName,
                            const std::optional<std::filesystem::path>& archive = std::nullopt);

  void SetOutputOptions(platform::TOutputOptions options) { options_ = std::move(options); }
  // With a key, ExportBill and IssueBill sign the bill (PAdES B-B, marquill/pdf/PdfSign.h):
  // every copy written, the archive's and the ledger's, is the signed one.
  void SetSigningKey(std::shared_ptr<const pdf::TPdfSigningKey> key) {
    signingKey_ = std::move(key);
  }
  const std::vector<std::filesystem::path>& ArchivedFiles() const { return archived_; }
  // With a file, ExportBill and IssueBill also write the summary invoice as JP PINT XML
  // there (EInvoice.h): the period's lines, each with its date and slip, and the close's own
  // figures per rate; the balance carried from before is said in the note, as it is no
  // purchase of the period. Refused (EEInvoiceRefused) before anything is written. When the
  // layout's report writes PDF/A, the XML is embedded in the bill as its associated file.
  void SetEInvoice(std::optional<std::filesystem::path> file, std::optional<TEndpoint> buyer) {
    einvoice_ = std::move(file);
    buyerEndpoint_ = std::move(buyer);
  }

 private:
  // One close as printed: its customer and its rows (the lines, and a subtotal after each
  // slip's).
  struct Bill {
    TClosing closing;
    TBillingCustomer customer;
    struct Row {
      bool subtotal = false;
      TBillLine line;
      std::int64_t amount = 0;
    };
    std::vector<Row> rows;
  };
  Bill ReadBill(const TClosing& closing);
  // A draft (anything not issued) says so on its face: 見本 beside the title and the bill's
  // number, as the per-slip invoice's drafts do.
  void PrintBill(const TBillingIssuer& issuer, const Bill& bill, bool bookmark, bool draft);
  void Write(const TBillingIssuer& issuer, const std::vector<Bill>& bills,
             const std::string& fileName, bool outlines, bool draft);

  // The bill's bytes, signed when there is a key.
  std::string Render(const TBillingIssuer& issuer, const Bill& bill, bool draft);
  // The bill as JP PINT XML, numbered `number`: the 発行番号 issued on `issuedDate`
  // (YYYY-MM-DD), or with no date a draft numbered by its 請求ID.
  std::string EInvoiceBytes(const TBillingIssuer& issuer, const Bill& bill, std::int64_t number,
                            const std::u16string& issuedDate) const;
  std::optional<std::filesystem::path> einvoice_;
  std::optional<TEndpoint> buyerEndpoint_;
  // The data of the one bill being written, embedded by Write when the report writes
  // PDF/A; empty otherwise.
  std::string attachedXml_;
  std::shared_ptr<const pdf::TPdfSigningKey> signingKey_;

  platform::TDbConnection* connection_;
  TF_Bill* layout_;
  platform::TOutputOptions options_;
  std::vector<std::filesystem::path> archived_;
};

}  // namespace marquill::app
