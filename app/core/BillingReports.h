// Ours: the billing cycle's reports as rows: the customer ledger (得意先元帳) and the monthly sales
// summary (売上集計表). The same rows are printed through a layout (ListReport) and shown in the
// application's windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BillingQueries.h"

namespace marquill::app {

// One line of the ledger: a slip (its amount before tax), a payment, or a close (the tax of
// its period, computed once per rate); the balance after it.
struct TLedgerEntry {
  enum class TKind { lkSlip, lkPayment, lkClosing };
  TKind kind = TKind::lkSlip;
  std::u16string date;      // YYYY-MM-DD
  std::int64_t number = 0;  // 伝票番号, 入金ID or 請求ID
  std::u16string text;      // 摘要
  std::int64_t sales = 0, tax = 0, payment = 0, balance = 0;
};

struct TLedger {
  TBillingCustomer customer;
  std::u16string from, to;
  std::int64_t opening = 0;  // the balance carried into the period (前期繰越)
  std::vector<TLedgerEntry> entries;
  std::int64_t closing = 0;  // the balance at the period's end
  std::int64_t sales = 0, tax = 0, payments = 0;
};

// The ledger of `customer` from `from` to `to` (YYYY-MM-DD, both included). It starts at the
// customer's opening balance and counts the slips after its date, the payments and the
// closes' tax; the balance after a close is that close's amount billed. EBillingError for an
// unknown customer.
TLedger BuildLedger(platform::TDbConnection& c, std::int64_t customer, const std::u16string& from,
                    const std::u16string& to);

// The sales of a month (YYYY-MM) per customer and per product, before tax, with the totals
// per rate and their tax rounded once per rate by the seller's 端数処理.
struct TSalesRow {
  bool product = false;  // a product's row; else a customer's
  std::u16string code, name;
  std::int64_t quantity = 0, base10 = 0, base8 = 0;
};
struct TSalesSummary {
  std::u16string month;
  std::vector<TSalesRow> rows;  // the customers, then the products
  std::int64_t base10 = 0, tax10 = 0, base8 = 0, tax8 = 0;
};
// EBillingError when `month` is not YYYY-MM.
TSalesSummary BuildSalesSummary(platform::TDbConnection& c, const std::u16string& month);

// Both as the eight columns the list layouts print, and the lines under them.
struct TListReport {
  std::u16string title, subtitle;
  std::vector<std::array<std::u16string, 8>> rows;
  std::u16string summary1, summary2;
};
TListReport LedgerReport(const TLedger& ledger);
TListReport SalesReport(const TSalesSummary& summary);

}  // namespace marquill::app
