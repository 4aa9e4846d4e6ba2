// Values held by fields and parameters: exact money, a null-aware variant and
// the fixed text forms every export shows.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "marquill/platform/DateTime.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

// A value that cannot be converted to the requested type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Money and fixed-point decimals with four places: a signed 64-bit count of
// ten-thousandths, so 120.5 is 1205000 and sums and integer products stay
// exact. The range is -922337203685477.5808 .. 922337203685477.5807.
class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromRaw(std::int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  // Whole units; raises EConvertError outside the range.
  static Currency FromInteger(std::int64_t units);
  // Parses "[+|-]digits[.digits]" with at most four decimal places (blanks
  // around it are ignored). On failure returns nothing and, when asked, the
  // reason in English.
  static std::optional<Currency> Parse(std::u16string_view text, std::string* reason = nullptr);
  // Rounds to four places; nothing when the value is not finite or out of range.
  static std::optional<Currency> FromDouble(double value);
  // The amount a floating-point number stands for exactly: one that is the
  // nearest double to a decimal of at most four places (1.5, 0.1, 1234.5678)
  // and in range. Nothing for any other (1e-5, 0.1 + 0.2, infinities).
  static std::optional<Currency> FromExactDouble(double value);

  constexpr std::int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }
  // Plain decimal: no grouping, no trailing zeros, no decimal point for whole
  // values ("120.5", "100", "-0.25").
  std::u16string ToString() const;
  std::string ToAscii() const;

  // Exact arithmetic; raises EConvertError on overflow.
  Currency operator+(Currency other) const;
  Currency operator-(Currency other) const;
  Currency operator*(std::int64_t factor) const;

  friend constexpr bool operator==(Currency, Currency) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }

 private:
  std::int64_t raw_ = 0;
};

// Text forms of dates: "yyyy/MM/dd", followed by a blank and "HH:mm:ss" only
// when the time is not midnight.
std::u16string FormatDateTimeText(TDateTime value);
// Accepts "yyyy/MM/dd" or "yyyy-MM-dd", optionally followed by a blank (or
// "T") and "HH:mm" or "HH:mm:ss". Nothing for anything else or an impossible
// date such as 2023/02/29.
std::optional<TDateTime> ParseDateTimeText(std::u16string_view text);
// Drops the milliseconds: the databases keep whole seconds.
TDateTime TruncateToSeconds(TDateTime value);

// A null-aware value. Dates are kept as TDateTime under their own kind.
class TVariant {
 public:
  enum class Kind { kNull, kBoolean, kInteger, kFloat, kCurrency, kDateTime, kString };

  TVariant() = default;
  TVariant(std::nullptr_t) {}
  TVariant(bool value) : value_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
           !std::same_as<T, char32_t> && !std::same_as<T, char8_t> && !std::same_as<T, wchar_t>)
      TVariant(T value)
      : value_(static_cast<std::int64_t>(value)) {}
  TVariant(double value) : value_(value) {}
  TVariant(Currency value) : value_(value) {}
  TVariant(std::u16string value) : value_(std::move(value)) {}
  TVariant(std::u16string_view value) : value_(std::u16string(value)) {}
  TVariant(const char16_t* value) : value_(std::u16string(value)) {}
  static TVariant FromDateTime(TDateTime value);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  // Typed reads; raise EConvertError when the value has another kind that
  // does not convert exactly (null raises too).
  bool AsBoolean() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  // The text form: integers in decimal, money as Currency::ToString, dates
  // as FormatDateTimeText, null as the empty text.
  std::u16string AsString() const;

  friend bool operator==(const TVariant& a, const TVariant& b);
  // Orders comparable values (numbers with numbers, texts with texts, dates
  // with dates); nothing when either is null or the kinds do not compare.
  static std::optional<int> Compare(const TVariant& a, const TVariant& b);

 private:
  struct DateTimeBox {
    TDateTime value;
    friend bool operator==(const DateTimeBox&, const DateTimeBox&) = default;
  };
  std::variant<std::monostate, bool, std::int64_t, double, Currency, DateTimeBox, std::u16string>
      value_;
};

}  // namespace marquill::platform
