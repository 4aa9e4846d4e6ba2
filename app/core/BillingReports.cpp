// Ours: the customer ledger and the sales summary, built from the billing queries.
#include "BillingReports.h"

#include <algorithm>
#include <map>

#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// The digits alone, without grouping, for ids and quantities; money goes through Yen.
std::u16string Number(std::int64_t n) {
  return platform::Utf8ToUtf16(std::to_string(n));
}
std::u16string Yen(std::int64_t v) {
  return FormatYen(v);
}

}  // namespace

// Builds one list of slips, closes and payments, sorts it, then runs a single balance through it
// from the customer's opening balance. Entries before `from` are not listed but still move the
// balance, which is how the amount brought forward is found.
TLedger BuildLedger(platform::TDbConnection& c, std::int64_t customer, const std::u16string& from,
                    const std::u16string& to) {
  auto k = ReadBillingCustomer(c, customer);
  if (!k) {
    throw EBillingError("取引先 " + std::to_string(customer) + " はありません (no customer " +
                        std::to_string(customer) + ")");
  }
  // Comparing the two as text is enough once both have parsed, as YYYY-MM-DD sorts in date order.
  if (!ParseDay(from) || !ParseDay(to) || from > to) {
    throw EBillingError(
        "the ledger's period needs two dates YYYY-MM-DD, the first not after "
        "the second");
  }
  TLedger ledger;
  ledger.customer = *k;
  ledger.from = from;
  ledger.to = to;
  // Every entry from the opening balance's date to the period's end, in date order: on one
  // day the slips, then the payments, then the close.
  std::vector<TLedgerEntry> all;
  std::map<std::int64_t, std::size_t> slipAt;
  auto addSlips = [&](const std::vector<TBillLine>& lines) {
    for (const TBillLine& l : lines) {
      // Days up to and including the opening balance's date are left out, because that balance
      // already contains them; counting them would add them twice.
      if (l.date > to || (!k->openingDate.empty() && l.date <= k->openingDate)) continue;
      auto it = slipAt.find(l.slip);
      if (it == slipAt.end()) {
        TLedgerEntry e;
        e.kind = TLedgerEntry::TKind::lkSlip;
        e.date = l.date;
        e.number = l.slip;
        e.text = u"売上　伝票　" + Number(l.slip);
        // Keeps the position and not a pointer, since `all` may move its entries as it grows.
        // Later lines of the slip find it here and add to the same entry: lines of 3,000 and 2,000
        // yen become one sale of 5,000.
        slipAt[l.slip] = all.size();
        all.push_back(e);
        it = slipAt.find(l.slip);
      }
      all[it->second].sales += l.amount;
    }
  };
  std::vector<TClosing> closings = ReadClosings(c, customer);
  for (const TClosing& closing : closings) {
    if (closing.date > to) continue;
    addSlips(ClosingLines(c, closing.id));
    TLedgerEntry e;
    e.kind = TLedgerEntry::TKind::lkClosing;
    e.date = closing.date;
    e.number = closing.id;
    e.text = u"締め　請求 No." + Number(closing.id) + u"　消費税";
    // Tax enters the ledger only with a close. A slip's entry carries its amount alone, so slips
    // not yet closed raise the balance without their tax, unlike in OpenBalance.
    e.tax = closing.figures.Tax();
    all.push_back(e);
  }
  // Slips not tied to a close come from here. OpenLines leaves out the tied ones, so no slip is
  // added by both calls.
  addSlips(OpenLines(c, customer, k->openingDate, to));
  for (const TPayment& p : ReadPayments(c, customer, {}, to)) {
    if (!k->openingDate.empty() && p.date <= k->openingDate) continue;
    TLedgerEntry e;
    e.kind = TLedgerEntry::TKind::lkPayment;
    e.date = p.date;
    e.number = p.id;
    e.text = u"入金　" + p.method + (p.memo.empty() ? u"" : u"　" + p.memo);
    e.payment = p.amount;
    all.push_back(e);
  }
  // The order within a day follows the numeric values of TKind, so rearranging that enum changes
  // the running balances shown for the day.
  std::stable_sort(all.begin(), all.end(), [](const TLedgerEntry& a, const TLedgerEntry& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.kind != b.kind) return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    return a.number < b.number;
  });
  std::int64_t balance = k->openingBalance;
  bool opened = false;
  for (TLedgerEntry& e : all) {
    // The first entry on or after `from` fixes the amount brought forward, before that entry is
    // added. From 100,000 yen, an earlier sale of 30,000 and payment of 50,000 give an opening of
    // 80,000. The period's totals then satisfy opening + sales + tax - payments = closing.
    if (!opened && e.date >= from) {
      ledger.opening = balance;
      opened = true;
    }
    balance += e.sales + e.tax - e.payment;
    e.balance = balance;
    if (e.date >= from) {
      ledger.sales += e.sales;
      ledger.tax += e.tax;
      ledger.payments += e.payment;
      ledger.entries.push_back(e);
    }
  }
  // With no entry in the period, the opening was never fixed in the loop; it then equals the
  // closing balance.
  if (!opened) ledger.opening = balance;
  ledger.closing = balance;
  return ledger;
}

// Reads the month's lines once and adds each to two rows, its customer's and its product's. For
// 2024-02 the days run from 2024-02-01 to 2024-02-29.
TSalesSummary BuildSalesSummary(platform::TDbConnection& c, const std::u16string& month) {
  const std::optional<TDay> first = ParseDay(month + u"-01");
  if (month.size() != 7 || !first) {
    throw EBillingError("the month is YYYY-MM, not '" + platform::Utf16ToUtf8(month) + "'");
  }
  TSalesSummary s;
  s.month = month;
  std::map<std::int64_t, TSalesRow> customers;
  std::map<std::u16string, TSalesRow> products;
  std::vector<TInvoiceLine> lines;
  for (const TBillLine& l : LinesBetween(c, DayText(*first), DayText(LastDayOfMonth(*first)))) {
    TSalesRow& k = customers[l.customer];
    k.code = Number(l.customer);
    k.name = l.customerName;
    // The rate is part of the key, so a product sold at both 8% and 10% gets two rows. The
    // separator keeps number and rate apart. Lines without a product gather under an empty number.
    TSalesRow& p = products[l.productNumber + u"\x1f" + Number(l.rate)];
    p.product = true;
    p.code = l.productNumber;
    p.name = l.productName;
    p.quantity += l.quantity;
    // Any rate other than 8 goes to the 10% column.
    for (TSalesRow* row : {&k, &p}) (l.rate == 8 ? row->base8 : row->base10) += l.amount;
    lines.push_back({l.amount, l.rate});
  }
  // Customers come first, by id, then products by their number as text, where '10' stands before
  // '2'.
  for (auto& [id, row] : customers) s.rows.push_back(row);
  for (auto& [code, row] : products) s.rows.push_back(row);
  TTaxRounding rounding = TTaxRounding::trDown;
  // A missing seller does not stop the summary; tax is then rounded down.
  try {
    rounding = ReadBillingIssuer(c).rounding;
  } catch (const EBillingError&) {
  }
  // Tax is worked out from all the month's lines in one call, so it can differ by rounding from
  // the sum of the taxes on the customers' closes.
  const TInvoiceTotals totals = ComputeInvoiceTotals(lines, rounding);
  s.base10 = totals.Of(10).base;
  s.tax10 = totals.Of(10).tax;
  s.base8 = totals.Of(8).base;
  s.tax8 = totals.Of(8).tax;
  return s;
}

namespace {

std::u16string Slashed(std::u16string day) {
  for (char16_t& ch : day) {
    if (ch == u'-') ch = u'/';
  }
  return day;
}

// Leaves a zero blank, so that a ledger row shows only the column it moves. Balances use Yen
// directly, as a balance of 0 has to be seen.
std::u16string Amount(std::int64_t v) {
  return v == 0 ? std::u16string() : Yen(v);
}

}  // namespace

TListReport LedgerReport(const TLedger& l) {
  TListReport r;
  r.title = u"得意先元帳";
  r.subtitle = Number(l.customer.id) + u"　" + l.customer.name + u"　" + Slashed(l.from) + u"〜" +
               Slashed(l.to);
  // Eight cells in a fixed order: day, kind, number, text, sales, tax, payment, balance. The rows
  // in the loop below must keep to it.
  r.rows.push_back({Slashed(l.from), u"", u"", u"前期繰越", u"", u"", u"", Yen(l.opening)});
  for (const TLedgerEntry& e : l.entries) {
    const char16_t* kind = e.kind == TLedgerEntry::TKind::lkSlip      ? u"売上"
                           : e.kind == TLedgerEntry::TKind::lkPayment ? u"入金"
                                                                      : u"締め";
    r.rows.push_back({Slashed(e.date), kind, Number(e.number), e.text, Amount(e.sales),
                      Amount(e.tax), Amount(e.payment), Yen(e.balance)});
  }
  r.summary1 = u"売上　" + Yen(l.sales) + u"円　消費税　" + Yen(l.tax) + u"円　入金　" +
               Yen(l.payments) + u"円";
  r.summary2 = u"期末残高　" + Yen(l.closing) + u"円";
  return r;
}

TListReport SalesReport(const TSalesSummary& s) {
  TListReport r;
  r.title = u"売上集計表";
  r.subtitle = s.month.substr(0, 4) + u"年" + s.month.substr(5, 2) + u"月";
  for (const TSalesRow& row : s.rows) {
    // Each sale is in a customer row and again in a product row, so adding up the last column
    // gives twice the month's sales. The summary lines use the month's own totals instead.
    r.rows.push_back({row.product ? u"商品" : u"得意先", row.code, row.name, u"",
                      row.product ? Number(row.quantity) : u"", Amount(row.base10),
                      Amount(row.base8), Yen(row.base10 + row.base8)});
  }
  r.summary1 = u"10%対象（税抜）" + Yen(s.base10) + u"円　消費税　" + Yen(s.tax10) + u"円";
  r.summary2 = u"8%対象（税抜）" + Yen(s.base8) + u"円　消費税　" + Yen(s.tax8) + u"円";
  return r;
}

}  // namespace marquill::app
