// Ours: invoice arithmetic: totals and tax per rate, registration numbers, archive names.
#include "Invoice.h"

#include <string>

#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

namespace {

constexpr std::int64_t kYen = 10000;  // ten-thousandths

// Whole yen of `value` (ten-thousandths, not negative) by the rounding.
std::int64_t RoundYen(std::int64_t value, TTaxRounding rounding) {
  const std::int64_t whole = value / kYen;
  const std::int64_t rest = value % kYen;
  switch (rounding) {
    case TTaxRounding::trDown:
      return whole;
    case TTaxRounding::trHalfUp:
      return whole + (rest * 2 >= kYen ? 1 : 0);
    case TTaxRounding::trUp:
      return whole + (rest > 0 ? 1 : 0);
  }
  return whole;
}

}  // namespace

std::optional<TTaxRounding> TaxRoundingFromText(std::u16string_view text) {
  if (text == u"切り捨て") return TTaxRounding::trDown;
  if (text == u"四捨五入") return TTaxRounding::trHalfUp;
  if (text == u"切り上げ") return TTaxRounding::trUp;
  return std::nullopt;
}

TRateTotal TInvoiceTotals::Of(int rate) const {
  auto it = byRate.find(rate);
  return it == byRate.end() ? TRateTotal{} : it->second;
}

TInvoiceTotals ComputeInvoiceTotals(const std::vector<TInvoiceLine>& lines, TTaxRounding rounding) {
  TInvoiceTotals totals;
  auto fail = [] {
    throw platform::EDatabaseError("The slip's amounts are beyond the range of money");
  };
  for (const TInvoiceLine& line : lines) {
    std::int64_t& base = totals.byRate[line.rate].base;
    if (__builtin_add_overflow(base, line.amount, &base)) fail();
  }
  for (auto& [rate, t] : totals.byRate) {
    // base x rate / 100 in ten-thousandths, exactly: base x rate has no fraction finer than
    // a ten-thousandth once divided by 100 only after the rounding to yen is decided.
    __int128 exact = static_cast<__int128>(t.base) * rate;  // hundredths of ten-thousandths
    const bool negative = exact < 0;
    if (negative) exact = -exact;
    const __int128 tenThousandths = exact / 100;
    const bool remainder = exact % 100 != 0;
    // A remainder below a ten-thousandth still counts for rounding up.
    std::int64_t yen = RoundYen(static_cast<std::int64_t>(tenThousandths), rounding);
    if (rounding == TTaxRounding::trUp && remainder && tenThousandths % kYen == 0) ++yen;
    t.tax = (negative ? -yen : yen) * kYen;
    if (__builtin_add_overflow(totals.total, t.base, &totals.total) ||
        __builtin_add_overflow(totals.total, t.tax, &totals.total)) {
      fail();
    }
  }
  return totals;
}

std::int64_t AmountDue(const TInvoiceTotals& totals, TTaxRounding rounding) {
  const bool negative = totals.total < 0;
  const std::int64_t yen = RoundYen(negative ? -totals.total : totals.total, rounding);
  return negative ? -yen : yen;
}

TInvoiceFigures ComputeInvoiceFigures(const std::vector<TInvoiceLine>& lines,
                                      TTaxRounding rounding) {
  TInvoiceFigures figures;
  figures.totals = ComputeInvoiceTotals(lines, rounding);
  figures.due = AmountDue(figures.totals, rounding);
  figures.rounding = rounding;
  return figures;
}

std::u16string_view TaxRoundingText(TTaxRounding rounding) {
  switch (rounding) {
    case TTaxRounding::trDown:
      return u"切り捨て";
    case TTaxRounding::trHalfUp:
      return u"四捨五入";
    case TTaxRounding::trUp:
      return u"切り上げ";
  }
  return u"切り捨て";
}

TRegistrationCheck CheckRegistrationNumber(std::u16string_view number) {
  TRegistrationCheck check;
  bool digits = number.size() == 14 && number[0] == u'T';
  for (std::size_t i = 1; digits && i < number.size(); ++i) {
    digits = number[i] >= u'0' && number[i] <= u'9';
  }
  if (!digits) {
    check.error = "登録番号は T と13桁の数字です (a registration number is T and 13 digits)";
    return check;
  }
  // The corporate number's check digit: 9 - (sum of P(n) x Q(n)) mod 9 over the twelve
  // digits, n counted from the last, Q(n) 1 for odd n and 2 for even n.
  int sum = 0;
  for (int n = 1; n <= 12; ++n) {
    const int digit = number[14 - n] - u'0';
    sum += digit * (n % 2 == 1 ? 1 : 2);
  }
  const int expected = 9 - sum % 9;
  if (number[1] - u'0' != expected) {
    check.warning = "登録番号の検査用数字が法人番号の規則と合いません (the check digit " +
                    std::to_string(number[1] - u'0') + " is not " + std::to_string(expected) +
                    " as a corporate number's would be)";
  }
  return check;
}

std::u16string FormatYen(std::int64_t tenThousandths) {
  return report::FormatSummaryAmount(tenThousandths);
}

std::u16string_view FitToUtf8Bytes(std::u16string_view text, std::size_t bytes) {
  // One pass, each unit counted once: a long name costs its length, not its
  // length squared. Lone surrogates count as the three bytes of U+FFFD.
  std::size_t used = 0, i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    std::size_t units = 1, size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      units = 2;
      size = 4;
    }
    if (used + size > bytes) break;
    used += size;
    i += units;
  }
  return text.substr(0, i);
}

std::string ArchiveFileName(std::u16string_view date, std::u16string_view customer,
                            std::int64_t total, std::int64_t slipNumber) {
  auto safe = [](std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
      const bool bad = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' ||
                       c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|' ||
                       (c >= 0xD800 && c <= 0xDFFF);
      out.push_back(bad ? u'_' : c);
    }
    // No name starts with a dot or ends with a blank or a dot.
    while (!out.empty() && (out.back() == u' ' || out.back() == u'.')) out.pop_back();
    return out;
  };
  // The date sorts and reads as 2024-04-05 whichever separator it was shown with.
  std::u16string day(date.substr(0, 10));
  for (char16_t& c : day) {
    if (c == u'/' || c == u'.') c = u'-';
  }
  day = safe(day);
  std::u16string who = safe(customer);
  if (who.empty()) who = u"取引先なし";
  const std::u16string tail = u"_" + FormatYen(total) + u"円_No" +
                              platform::Utf8ToUtf16(std::to_string(slipNumber)) + u".pdf";
  const std::size_t fixed = platform::Utf16ToUtf8(day + u"_" + tail).size();
  who = std::u16string(FitToUtf8Bytes(who, fixed < 255 ? 255 - fixed : 0));
  std::string name = platform::Utf16ToUtf8(day + u"_" + who + tail);
  if (!name.empty() && name[0] == '.') name[0] = '_';
  return name;
}

}  // namespace marquill::app
