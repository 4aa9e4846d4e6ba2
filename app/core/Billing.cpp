// Ours: the billing cycle's arithmetic: closing days, due dates and the figures of a close.
#include "Billing.h"

#include <cstdio>

#include "marquill/platform/Text.h"

namespace marquill::app {

using namespace std::chrono;

// Works out the dates and amounts of a billing close without touching storage: it parses and
// prints days, tells whether a closing day falls on a date, turns payment terms into a due date
// and sums up a close. ParseTerms is the one reader of terms, so IsValidPaymentTerms accepts just
// what DueDate can resolve. Malformed text comes back as nullopt, while amounts that overflow
// raise EBillingError.
bool IsValidClosingDay(int day) {
  return (day >= 1 && day <= 28) || day == kMonthEnd;
}

std::optional<TDay> ParseDay(std::string_view text) {
  // The length test comes first so that positions 4 and 7 exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = 0; i < lengths[p]; ++i) {
      const char c = text[starts[p] + i];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const TDay day{year(parts[0]), month(static_cast<unsigned>(parts[1])),
                 std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Digits in the right places do not make a date: 2023-02-29 parses to three numbers but fails
  // ok().
  if (!day.ok() || parts[0] < 1900) return std::nullopt;
  return day;
}

std::optional<TDay> ParseDay(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    // Without this test the cast would cut U+0130 to 0x30 and take it for the digit 0.
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  return ParseDay(std::string_view(ascii));
}

std::u16string DayText(TDay day) {
  char buf[16];
  // Zero padding makes text order equal date order, which BillingCycle relies on when it compares
  // days as strings.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return platform::Utf8ToUtf16(buf);
}

TDay LastDayOfMonth(TDay day) {
  const year_month_day_last last{day.year(), month_day_last{day.month()}};
  return TDay{last};
}

bool ClosesOn(int closingDay, TDay day) {
  // The month's end moves: it is 2023-02-28, but 2024-02-29 in a leap year.
  if (closingDay == kMonthEnd) return day == LastDayOfMonth(day);
  return static_cast<int>(static_cast<unsigned>(day.day())) == closingDay;
}

namespace {

struct TTerms {
  int months = 1;
  int day = 0;  // 0: the month's end
};

std::optional<TTerms> ParseTerms(std::u16string_view terms) {
  TTerms t;
  if (terms.empty()) return t;
  std::u16string_view rest = terms;
  if (rest.starts_with(u"当月")) {
    t.months = 0;
    rest.remove_prefix(2);
  } else if (rest.starts_with(u"翌々月")) {
    t.months = 2;
    rest.remove_prefix(3);
  } else if (rest.starts_with(u"翌月")) {
    t.months = 1;
    rest.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  if (rest.starts_with(u"末")) {
    rest.remove_prefix(1);
  } else {
    int day = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9' && digits < 2) {
      day = day * 10 + (rest[digits] - u'0');
      ++digits;
    }
    // The limit of 28 keeps the day real in each month. For 翌月10日払い, digits is 2 and day is 10,
    // and three characters are then removed to leave 払い.
    if (digits == 0 || day < 1 || day > 28 || !rest.substr(digits).starts_with(u"日")) {
      return std::nullopt;
    }
    rest.remove_prefix(digits + 1);
    t.day = day;
  }
  if (rest != u"払い" && rest != u"払") return std::nullopt;
  return t;
}

}  // namespace

bool IsValidPaymentTerms(std::u16string_view terms) {
  return ParseTerms(terms).has_value();
}

std::optional<TDay> DueDate(TDay closing, std::u16string_view terms) {
  const std::optional<TTerms> t = ParseTerms(terms);
  if (!t) return std::nullopt;
  // Adding months to a year_month leaves the day out, so 2024-01-31 with 翌月末払い becomes 2024-02 and
  // then 2024-02-29; December rolls over into the next year.
  const year_month ym = year_month{closing.year(), closing.month()} + months{t->months};
  if (t->day == 0) return TDay{year_month_day_last{ym.year(), month_day_last{ym.month()}}};
  return TDay{ym.year(), ym.month(), day(static_cast<unsigned>(t->day))};
}

const std::vector<std::u16string>& PaymentMethods() {
  static const std::vector<std::u16string> methods = {u"振込", u"現金",   u"手形",
                                                      u"相殺", u"その他", u"振込手数料"};
  return methods;
}

bool IsPaymentMethod(std::u16string_view method) {
  for (const auto& m : PaymentMethods()) {
    if (m == method) return true;
  }
  return false;
}

TCloseFigures ComputeClose(std::int64_t previous, const std::vector<std::int64_t>& payments,
                           const std::vector<TInvoiceLine>& lines, TTaxRounding rounding) {
  auto fail = [] { throw EBillingError("the close's amounts are beyond the range of money"); };
  TCloseFigures f;
  f.previous = previous;
  for (std::int64_t p : payments) {
    if (__builtin_add_overflow(f.payments, p, &f.payments)) fail();
  }
  // With 100,000 yen previous and 60,000 paid, 40,000 is carried; a 10% base of 30,000 with 3,000
  // tax then bills 73,000.
  if (__builtin_sub_overflow(f.previous, f.payments, &f.carried)) fail();
  TInvoiceTotals totals;
  try {
    totals = ComputeInvoiceTotals(lines, rounding);
  } catch (const platform::Exception&) {
    // A failure in the invoice sums is reported with the same EBillingError as an overflow here.
    fail();
  }
  f.base10 = totals.Of(10).base;
  f.tax10 = totals.Of(10).tax;
  f.base8 = totals.Of(8).base;
  f.tax8 = totals.Of(8).tax;
  if (__builtin_add_overflow(f.carried, totals.total, &f.billed)) fail();
  return f;
}

}  // namespace marquill::app
