// Ours: what a qualified invoice (適格請求書) computes: the totals and the consumption tax per rate
// of one slip, the check of a registration number, and the names the archive keeps issued invoices
// under.
//
// Prices are without tax. Per slip and per rate, 対象額 is the sum of the line amounts
// (exact, as stored); 消費税 is 対象額 x rate / 100 rounded to whole yen once, by the
// seller's 端数処理; 合計 is the sum of both over the rates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marquill::app {

// How the tax of each rate is rounded to whole yen. A negative amount (a credit) rounds
// to the mirror image of its positive amount.
enum class TTaxRounding { trDown, trHalfUp, trUp };

// '切り捨て', '四捨五入', '切り上げ'; empty for another text.
std::optional<TTaxRounding> TaxRoundingFromText(std::u16string_view text);

// One line: its amount (価格 x 数量) in ten-thousandths of a yen, and its rate in percent.
struct TInvoiceLine {
  std::int64_t amount = 0;
  int rate = 10;
};

struct TRateTotal {
  std::int64_t base = 0;  // 対象額, ten-thousandths
  std::int64_t tax = 0;   // 消費税, ten-thousandths (whole yen)
};

struct TInvoiceTotals {
  std::map<int, TRateTotal> byRate;  // rates that have lines
  std::int64_t total = 0;            // 合計, ten-thousandths
  TRateTotal Of(int rate) const;
};

// Refuses (EInvoiceError) amounts whose sum leaves the money range.
TInvoiceTotals ComputeInvoiceTotals(const std::vector<TInvoiceLine>& lines, TTaxRounding rounding);

// The amount due in whole yen: 合計 rounded once, by the seller's 端数処理 (a 対象額 may
// carry a fraction of a yen; nobody can pay one).
std::int64_t AmountDue(const TInvoiceTotals& totals, TTaxRounding rounding);
// The figures an invoice states, computed in this one place for every form it is written
// in (the printed page, the JP PINT data, the ledger's row), so that they cannot disagree.
struct TInvoiceFigures {
  TInvoiceTotals totals;
  std::int64_t due = 0;  // whole yen (AmountDue)
  TTaxRounding rounding = TTaxRounding::trDown;
};
TInvoiceFigures ComputeInvoiceFigures(const std::vector<TInvoiceLine>& lines,
                                      TTaxRounding rounding);

// '切り捨て', '四捨五入', '切り上げ'.
std::u16string_view TaxRoundingText(TTaxRounding rounding);

// What is wrong with a registration number: an error ('T' and 13 digits are needed), a
// warning (the first digit is not the check digit of the other twelve, as corporate
// numbers have it; a sole proprietor's number need not follow it), or nothing.
struct TRegistrationCheck {
  std::string error;
  std::string warning;
};
TRegistrationCheck CheckRegistrationNumber(std::u16string_view number);

// Ten-thousandths of a yen as the invoice shows them: thousands separators, a fraction
// as stored without trailing zeros ("1,234,567", "180.5").
std::u16string FormatYen(std::int64_t tenThousandths);

// The name an issued invoice is archived under, so that it can be found by date, customer,
// amount and slip: "2024-04-05_株式会社サンプル商事_12,345円_No12.pdf". Characters that file
// systems refuse or treat specially (/ \ : * ? " < > | and control characters) become "_",
// and the customer's part is shortened so that the name fits in 255 bytes.
// The longest start of `text` whose UTF-8 form has at most `bytes` bytes, cut between
// characters (never inside a surrogate pair), in one pass over the text.
std::u16string_view FitToUtf8Bytes(std::u16string_view text, std::size_t bytes);

std::string ArchiveFileName(std::u16string_view date, std::u16string_view customer,
                            std::int64_t total, std::int64_t slipNumber);

}  // namespace marquill::app
