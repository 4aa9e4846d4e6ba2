// Ours: the billing cycle's arithmetic: closing days, due dates from the payment terms, and the
// figures of one close (締め請求). No database here; BillingQueries reads and writes them.
//
// Amounts are ten-thousandths of a yen, as the database keeps money.
//   previous  前回御請求額: the previous close's amount billed (or the opening balance)
//   payments  御入金額: the payments of the period (bank fees deducted included)
//   carried   差引繰越額 = previous - payments (negative: a credit carried forward)
//   per rate  対象額 = the sum of the period's lines at that rate; 消費税 = 対象額 x rate /
//             100 rounded to whole yen once per rate by the seller's 端数処理
//   billed    今回御請求額 = carried + Σ対象額 + Σ消費税
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Invoice.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::app {

// A billing request that cannot be done (a second close of a date, an undo of an issued
// close, a payment inside a closed period, ...); the message says why and what to do.
class EBillingError : public platform::Exception {
 public:
  using Exception::Exception;
};

// 締め日 as TM_取引先 stores it: 1..28 the day of the month, 99 the month's end.
constexpr int kMonthEnd = 99;
bool IsValidClosingDay(int day);

using TDay = std::chrono::year_month_day;

// "YYYY-MM-DD" (a real date) or nothing.
std::optional<TDay> ParseDay(std::string_view text);
std::optional<TDay> ParseDay(std::u16string_view text);
std::u16string DayText(TDay day);
TDay LastDayOfMonth(TDay day);

// Whether a customer whose 締め日 is `closingDay` closes on `day`.
bool ClosesOn(int closingDay, TDay day);

// The due date of a close under the payment terms 支払条件: "当月末払い", "翌月末払い",
// "翌々月末払い", "翌月10日払い" and the like (当月/翌月/翌々月, then 末 or a day 1..28, then
// 払い). Empty terms are 翌月末払い, the most common terms. Nothing for terms not of that form.
std::optional<TDay> DueDate(TDay closing, std::u16string_view terms);
bool IsValidPaymentTerms(std::u16string_view terms);

// The payment methods of 入金.区分. A bank fee the customer deducted (振込手数料) is its own
// line: it settles that much of the balance like a payment.
const std::vector<std::u16string>& PaymentMethods();
bool IsPaymentMethod(std::u16string_view method);

struct TCloseFigures {
  std::int64_t previous = 0, payments = 0, carried = 0;
  std::int64_t base10 = 0, tax10 = 0, base8 = 0, tax8 = 0;
  std::int64_t billed = 0;
  std::int64_t Purchases() const { return base10 + base8; }
  std::int64_t Tax() const { return tax10 + tax8; }
};

// The figures of a close from the previous amount billed, the payments of the period and
// the period's lines. Raises EBillingError when a sum leaves the money range.
TCloseFigures ComputeClose(std::int64_t previous, const std::vector<std::int64_t>& payments,
                           const std::vector<TInvoiceLine>& lines, TTaxRounding rounding);

}  // namespace marquill::app
