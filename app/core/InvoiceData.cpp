// The invoice's figures, computed once for every form it is written in, and the invoice
// as JP PINT data.
#include <ctime>
#include <filesystem>

#include "InvoiceExport.h"
#include "InvoiceExportInternal.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Utf8ToUtf16;

// Only amount and rate go into the sums; the price and quantity texts play no part. With one line
// of 1,055 yen at 8 percent the tax is 84.4 yen, so trDown gives 84 and trUp 85. PrintSlip and
// EInvoiceBytes both come here.
TInvoiceFigures TInvoiceExport::Figures(const TIssuer& issuer, const Slip& slip) {
  std::vector<TInvoiceLine> lines;
  lines.reserve(slip.lines.size());
  for (const auto& l : slip.lines) lines.push_back({l.amount, l.rate});
  return ComputeInvoiceFigures(lines, issuer.rounding);
}

// Returns the options of the first profile that exists, in the order listed, and throws when
// neither is installed.
pdf::TPdfAOptions TInvoiceExport::PdfAOptions() {
  // Version 2 profiles first: every PDF/A reader takes them.
  for (const char* path :
       {"/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/colord/sRGB.icc"}) {
    // With an error code a path that cannot be examined counts as absent, so the loop moves on to
    // the next one instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return pdf::PdfAOptionsFromIccFile(path);
  }
  throw platform::EFileError(
      "PDF/A needs an sRGB ICC profile: install the Debian package libgs-common (or "
      "colord-data)");
}

// Has to run between BeginDoc and EndDoc, because it attaches to the document the report has open.
// It does nothing unless the report is PDF/A, the XML is set and an e-invoice path was given.
void TInvoiceExport::AttachEInvoice() {
  report::TPReport& report = *layout_->PReport1;
  if (!report.PdfA() || attachedXml_.empty() || !einvoice_) return;
  pdf::TPdfAttachment file;
  file.FileName = platform::Utf8ToUtf16(einvoice_->filename().string());
  // Copied, not moved: the archive copy is rendered after the main document and attaches the same
  // bytes again.
  file.Bytes = attachedXml_;
  file.MimeType = "text/xml";
  file.Relationship = "Alternative";
  file.Description = u"JP PINT 1.1.3 (UBL 2.1) invoice data";
  report.Doc()->AttachFile(std::move(file));
}

std::string TInvoiceExport::EInvoiceBytes(const TIssuer& issuer, const Slip& slip) const {
  TEInvoice inv;
  const bool draft = marks_.number == 0;
  inv.draft = draft;
  // A draft has no issue number, so its data carries the slip number instead.
  inv.number = Utf8ToUtf16(std::to_string(draft ? slip.number : marks_.number));
  if (draft) {
    // A draft has no date of issue; the data says the day it was written.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    inv.issueDate = Utf8ToUtf16(day);
  } else {
    inv.issueDate = IsoDate(marks_.issuedDate);
  }
  if (marks_.replaces) inv.replaces = Utf8ToUtf16(std::to_string(*marks_.replaces));
  inv.deliveryDate = IsoDate(slip.date);
  inv.seller = {issuer.name,       issuer.registrationNumber,
                issuer.postalCode, issuer.address,
                issuer.phone,      SellerEndpointOf(issuer.registrationNumber)};
  inv.buyer = {slip.customer,        u"", slip.customerPostalCode,
               slip.customerAddress, u"", buyerEndpoint_};
  // An endpoint given by the caller wins. The lookup by customer runs only without one, and not
  // for ID 0, which SlipFields::Read gives a slip with no customer ID.
  if (!inv.buyer.endpoint && buyerEndpoints_ && slip.customerId != 0) {
    inv.buyer.endpoint = buyerEndpoints_(slip.customerId);
  }
  for (const Slip::Line& l : slip.lines) {
    inv.lines.push_back({l.productNumber, l.productName, l.priceValue, l.quantityValue, l.amount,
                         l.rate, u"", u""});
  }
  if (!issuer.payee.account.empty()) inv.payee = issuer.payee;
  inv.figures = Figures(issuer, slip);
  return WriteJpPintInvoice(inv);
}

}  // namespace marquill::app
