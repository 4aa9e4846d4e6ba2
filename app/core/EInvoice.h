// Invoices as data: a qualified invoice written as JP PINT 1.1.3 (the Japanese Peppol
// invoice, a UBL 2.1 Invoice), from the same figures the printed invoice shows.
//
// What the published rules require of the data is checked before anything is written, and
// an invoice that could not be valid is refused with the rule it breaks named (EEInvoice-
// Refused): a buyer or seller without a name, a registration number that is not T and 13
// digits, a rate other than 10 % or 8 %, a missing electronic address, a character XML
// cannot carry, amounts the totals cannot state. The figures are never recomputed here: the
// per-rate taxable and tax amounts and the amount due come from TInvoiceFigures, the one
// computation the PDF prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Invoice.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::app {

// An invoice that cannot be valid JP PINT; Rule() is the rule's id ("ibr-007",
// "aligned-ibr-jp-01"), also at the start of the message.
class EEInvoiceRefused : public platform::Exception {
 public:
  EEInvoiceRefused(std::string rule, const std::string& message)
      : Exception("JP PINT " + rule + ": " + message), rule_(std::move(rule)) {}
  const std::string& Rule() const { return rule_; }

 private:
  std::string rule_;
};

// A party's electronic address (Peppol participant): an EAS scheme ("0188", "0221") and
// the identifier in it.
struct TEndpoint {
  std::u16string scheme, id;
};

// "SCHEME:ID" as the command line takes it; EEInvoiceRefused (ibr-cl-25) for a scheme
// that is not in the EAS code list, ECommandLine-like text errors for the form.
TEndpoint ParseEndpoint(std::u16string_view text);

struct TEInvoiceParty {
  std::u16string name;                // ibt-027 / ibt-044
  std::u16string registrationNumber;  // ibt-031, the seller's T + 13 digits
  std::u16string postalCode, address, phone;
  std::optional<TEndpoint> endpoint;  // ibt-034 / ibt-049
};

struct TEInvoiceLine {
  std::u16string productNumber, name;
  std::int64_t price = 0;  // ten-thousandths of a yen, without tax
  std::int64_t quantity = 0;
  std::int64_t amount = 0;  // price x quantity, ten-thousandths
  int rate = 10;
  // In a summary invoice: the line's transaction date (YYYY-MM-DD) and the delivery (slip)
  // it was on.
  std::u16string date, document;
};

// ibg-16/ibg-17: the seller's bank account the buyer pays into (TM_自社's 振込先).
struct TEInvoicePayee {
  std::u16string bank, branch, accountType;  // said as ibt-082, the means' text
  std::u16string account;                    // ibt-084
  std::u16string holder;                     // ibt-085
};

struct TEInvoice {
  std::u16string number;        // ibt-001: the 発行番号, or the slip's number on a draft
  std::u16string issueDate;     // ibt-002, YYYY-MM-DD
  std::u16string deliveryDate;  // the transaction date, YYYY-MM-DD; a summary's last day
  std::u16string periodStart;   // a summary invoice's first day; empty for one transaction
  std::u16string extraNote;     // said in the note after the rest
  std::u16string dueDate;       // ibt-009, YYYY-MM-DD; empty when the invoice sets none
  std::optional<TEInvoicePayee> payee;     // a credit transfer (code 30) to this account
  std::u16string paymentTerms;             // ibt-020
  bool draft = false;                      // said in the note
  std::optional<std::u16string> replaces;  // ibt-025: the 発行番号 a corrected invoice replaces
  TEInvoiceParty seller, buyer;
  std::vector<TEInvoiceLine> lines;
  TInvoiceFigures figures;
};

// The seller's electronic address when none is given: its registration number under the
// scheme Peppol keeps for qualified invoice issuers (0221).
TEndpoint SellerEndpointOf(std::u16string_view registrationNumber);

// Checks `invoice` against the rules and writes it: the bytes of a UTF-8 XML document.
std::string WriteJpPintInvoice(const TEInvoice& invoice);

// "2024/04/05" (as slips print dates) as "2024-04-05".
std::u16string IsoDate(std::u16string_view slipDate);

}  // namespace marquill::app
