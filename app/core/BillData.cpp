// The summary invoice of a close as JP PINT data, from the close's own figures.
#include <ctime>

#include "BillExport.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Utf8ToUtf16;

// Copies the issuer, customer, lines and stored figures of one close into a TEInvoice and returns
// its written form. An empty issuedDate makes it a draft.
std::string TBillExport::EInvoiceBytes(const TBillingIssuer& issuer, const Bill& bill,
                                       std::int64_t number,
                                       const std::u16string& issuedDate) const {
  const TClosing& k = bill.closing;
  TEInvoice inv;
  inv.draft = issuedDate.empty();
  inv.number = Utf8ToUtf16(std::to_string(number));
  if (inv.draft) {
    // A draft has no date of issue; the data says the day it was written.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // A date such as "2024-05-31" takes ten characters and the terminator, so it fits.
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    inv.issueDate = Utf8ToUtf16(day);
  } else {
    inv.issueDate = issuedDate;
  }
  inv.deliveryDate = k.date;
  inv.dueDate = k.due;
  // Without an account number the invoice carries no payee at all, even if a bank is named.
  if (!issuer.accountNumber.empty()) {
    inv.payee = TEInvoicePayee{issuer.bank, issuer.branch, issuer.accountType, issuer.accountNumber,
                               issuer.accountHolder};
  }
  if (!k.due.empty()) inv.paymentTerms = k.date + u"締め、" + k.due + u"までにお支払いください";
  inv.seller = {issuer.name,       issuer.registrationNumber,
                issuer.postalCode, issuer.address,
                issuer.phone,      SellerEndpointOf(issuer.registrationNumber)};
  // The customer's own name is preferred; the name kept with the close is used when that is empty.
  inv.buyer = {bill.customer.name.empty() ? k.customerName : bill.customer.name,
               u"",
               bill.customer.postalCode,
               bill.customer.address,
               u"",
               buyerEndpoint_};
  std::map<int, bool> rates;
  for (const Bill::Row& row : bill.rows) {
    // Subtotal rows belong to the printed bill and would count their amounts twice as lines.
    if (row.subtotal) continue;
    const TBillLine& l = row.line;
    // Keeps the earliest line date. The comparison is by text, so it relies on dates written year
    // first with fixed widths.
    if (inv.periodStart.empty() || l.date < inv.periodStart) inv.periodStart = l.date;
    inv.lines.push_back({l.productNumber, l.productName, l.price, l.quantity, l.amount, l.rate,
                         l.date, u"伝票" + Utf8ToUtf16(std::to_string(l.slip))});
    rates[l.rate] = true;
  }
  // A bill without lines gets a period that starts on the closing date.
  if (inv.periodStart.empty()) inv.periodStart = k.date;
  // The close's figures, as the printed bill shows them: never computed again here.
  const TCloseFigures& f = k.figures;
  TInvoiceFigures& figures = inv.figures;
  figures.rounding = issuer.rounding;
  // A rate is listed only if some line uses it: with lines at 10 alone, byRate has no entry for 8.
  if (rates.count(10)) figures.totals.byRate[10] = {f.base10, f.tax10};
  if (rates.count(8)) figures.totals.byRate[8] = {f.base8, f.tax8};
  // Covers this close's purchases and tax only. The earlier balance, the payments and the amount
  // carried over go into the note below as text, so they do not change the amount due here.
  figures.totals.total = f.Purchases() + f.Tax();
  figures.due = AmountDue(figures.totals, issuer.rounding);
  inv.extraNote = u"前回御請求額 " + FormatYen(f.previous) + u"円・御入金額 " +
                  FormatYen(f.payments) + u"円・差引繰越額 " + FormatYen(f.carried) +
                  u"円（この請求書の金額に含まず。今回御請求額 " + FormatYen(f.billed) + u"円）";
  return WriteJpPintInvoice(inv);
}

}  // namespace marquill::app
