// Field values: exact money, the null-aware variant and their fixed text forms.
#include "marquill/data/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

// Raises EConvertError when the scaled amount does not fit, from 922337203685478 units upwards and
// likewise below zero.
Currency Currency::FromInteger(std::int64_t units) {
  std::int64_t raw;
  if (__builtin_mul_overflow(units, kScale, &raw)) {
    throw EConvertError("Value " + std::to_string(units) + " is out of range for money");
  }
  return FromRaw(raw);
}

// Surrounding blanks and one leading sign are accepted, thousands separators are not. `reason` may
// be null and is written only on failure, worded to follow the name of a field or value.
std::optional<Currency> Currency::Parse(std::u16string_view text, std::string* reason) {
  auto fail = [&](const char* why) -> std::optional<Currency> {
    if (reason != nullptr) *reason = why;
    return std::nullopt;
  };
  text = Trim(text);
  if (text.empty()) return fail("is empty");
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    ++i;
  }
  // Accumulate as a negative number so that the most negative value parses.
  std::int64_t acc = 0;
  int intDigits = 0, fracDigits = 0;
  bool overflow = false;
  // An overflow is only noted, and reading goes on, so that text which is also malformed is
  // reported as malformed rather than as out of range.
  auto push = [&](char16_t c) {
    if (__builtin_mul_overflow(acc, 10, &acc) || __builtin_sub_overflow(acc, c - u'0', &acc)) {
      overflow = true;
    }
  };
  for (; i < text.size() && IsDigit(text[i]); ++i, ++intDigits) push(text[i]);
  if (i < text.size() && text[i] == u'.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++fracDigits) {
      // The count keeps rising past four while the digits are dropped, so "1.23450" passes and
      // "1.23456" does not.
      if (fracDigits >= 4) {
        if (text[i] != u'0') return fail("has more than four decimal places");
        continue;  // trailing zeros beyond the fourth place are harmless
      }
      push(text[i]);
    }
  }
  if (i != text.size() || intDigits + fracDigits == 0) return fail("is not a valid number");
  // Pads to four places: "12.5" has left -125 with one decimal, and three more factors of ten make
  // it -125000.
  for (int k = std::min(fracDigits, 4); k < 4; ++k) {
    if (__builtin_mul_overflow(acc, 10, &acc)) overflow = true;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so "-922337203685477.5808" parses while the
    // same text without the sign is out of range.
    if (acc == std::numeric_limits<std::int64_t>::min()) {
      overflow = true;
    } else {
      acc = -acc;
    }
  }
  if (overflow) return fail("is out of range for money");
  return FromRaw(acc);
}

// Rounds to the nearest ten-thousandth, halves away from zero: 1.23456 becomes 1.2346. Use
// FromExactDouble where a loss must be noticed. NaN and infinities give nothing.
std::optional<Currency> Currency::FromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double scaled = std::round(value * kScale);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) return std::nullopt;
  return FromRaw(static_cast<std::int64_t>(scaled));
}

std::optional<Currency> Currency::FromExactDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (std::trunc(value) == value) {
    // Whole amounts are exact up to the end of the range.
    if (value >= 922337203685477.0 + 1 || value <= -922337203685477.0 - 1) return std::nullopt;
    return FromRaw(static_cast<std::int64_t>(value) * kScale);
  }
  // Below 2^53 ten-thousandths every count is a double, and the correctly
  // rounded quotient is the double a decimal text of that amount reads as.
  const double scaled = std::round(value * kScale);
  if (std::fabs(scaled) >= 9007199254740992.0) return std::nullopt;
  // Dividing back must give the same double. One third scales to 3333, which divides back to
  // 0.3333, so it is refused.
  if (scaled / kScale != value) return std::nullopt;
  return FromRaw(static_cast<std::int64_t>(scaled));
}

namespace {

// The plain decimal form of ten-thousandths into `buf`; returns the length.
std::size_t FormatMoney(std::int64_t raw, char (&buf)[32]) {
  // Work on the magnitude as unsigned so that the most negative value works.
  std::uint64_t magnitude =
      raw < 0 ? ~static_cast<std::uint64_t>(raw) + 1 : static_cast<std::uint64_t>(raw);
  char* p = buf;
  if (raw < 0) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, magnitude / Currency::kScale).ptr;
  // Digits come out from the thousands place down and stop once nothing remains, which drops
  // trailing zeros but keeps leading ones. A raw 500 gives "0", a point, then 0 and 5: "0.05".
  auto frac = static_cast<unsigned>(magnitude % Currency::kScale);
  if (frac != 0) {
    *p++ = '.';
    for (unsigned unit = 1000; frac != 0; unit /= 10) {
      *p++ = static_cast<char>('0' + frac / unit);
      frac %= unit;
    }
  }
  return static_cast<std::size_t>(p - buf);
}

}  // namespace

std::string Currency::ToAscii() const {
  char buf[32];
  // The buffer is not zero-terminated, so the returned length has to bound the string.
  return std::string(buf, FormatMoney(raw_, buf));
}

std::u16string Currency::ToString() const {
  char buf[32];
  return std::u16string(buf, buf + FormatMoney(raw_, buf));
}

// Arithmetic raises EConvertError on overflow instead of wrapping to a wrong amount.
Currency Currency::operator+(Currency other) const {
  std::int64_t r;
  if (__builtin_add_overflow(raw_, other.raw_, &r)) throw EConvertError("Money overflow in +");
  return FromRaw(r);
}

Currency Currency::operator-(Currency other) const {
  std::int64_t r;
  if (__builtin_sub_overflow(raw_, other.raw_, &r)) throw EConvertError("Money overflow in -");
  return FromRaw(r);
}

// The factor is a whole number, so the product is exact and needs no rounding.
Currency Currency::operator*(std::int64_t factor) const {
  std::int64_t r;
  if (__builtin_mul_overflow(raw_, factor, &r)) throw EConvertError("Money overflow in *");
  return FromRaw(r);
}

// A time of midnight is left out, and ParseDateTimeText reads the missing time back as midnight.
// Milliseconds are not written, so they do not survive the round trip.
std::u16string FormatDateTimeText(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buf[32];
  if (p.hour == 0 && p.minute == 0 && p.second == 0) {
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  }
  return AsciiToUtf16(buf);
}

// Takes year, month and day, optionally followed by hour and minute and then seconds. Month, day
// and hour may have one digit; minute and second need two. Text left over makes the whole parse
// fail.
std::optional<TDateTime> ParseDateTimeText(std::u16string_view text) {
  text = Trim(text);
  std::size_t i = 0;
  // Stops after `maxDigits`, leaving any further digit for the next check to trip over: in
  // "2024/5/123" the day reads as 12 and the 3 is refused as a separator.
  auto number = [&](int minDigits, int maxDigits, int& out) {
    int n = 0, v = 0;
    while (i < text.size() && IsDigit(text[i]) && n < maxDigits) {
      v = v * 10 + (text[i] - u'0');
      ++i;
      ++n;
    }
    out = v;
    return n >= minDigits;
  };
  DateTimeParts p;
  if (!number(4, 4, p.year) || i >= text.size()) return std::nullopt;
  char16_t sep = text[i];
  if (sep != u'/' && sep != u'-') return std::nullopt;
  ++i;
  // The second separator must repeat the first, so "2024/5-1" is refused.
  if (!number(1, 2, p.month) || i >= text.size() || text[i] != sep) return std::nullopt;
  ++i;
  if (!number(1, 2, p.day)) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != u' ' && text[i] != u'T') return std::nullopt;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'T')) ++i;
    if (!number(1, 2, p.hour) || i >= text.size() || text[i] != u':') return std::nullopt;
    ++i;
    if (!number(2, 2, p.minute)) return std::nullopt;
    if (i < text.size()) {
      if (text[i] != u':') return std::nullopt;
      ++i;
      if (!number(2, 2, p.second)) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
  }
  // This must come before the table lookup below, which uses the month as an index.
  if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1 || p.hour > 23 || p.minute > 59 ||
      p.second > 59) {
    return std::nullopt;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year by the 400 rule, 1900 is not.
  bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
  int maxDay = kDays[p.month - 1] + (p.month == 2 && leap ? 1 : 0);
  if (p.day > maxDay) return std::nullopt;
  return EncodeDateTime(p);
}

// Goes through the decoded parts, so the seconds are those DecodeDateTime reports. Needed before
// comparing with a value that has been through the text form.
TDateTime TruncateToSeconds(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  p.millisecond = 0;
  return EncodeDateTime(p);
}

// The box gives dates an alternative of their own in the variant, so kind() can tell a date from a
// plain number.
TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant v;
  v.value_ = DateTimeBox{value};
  return v;
}

namespace {
// AsString handles every kind without raising a conversion error, so building the message cannot
// lead back here.
[[noreturn]] void CannotConvert(const TVariant& v, const char* to) {
  throw EConvertError("Could not convert '" + Utf16ToUtf8(v.AsString()) + "' to " + to);
}
}  // namespace

// Only booleans and integers convert; text such as "True" raises, as does null.
bool TVariant::AsBoolean() const {
  switch (kind()) {
    case Kind::kBoolean:
      return std::get<bool>(value_);
    case Kind::kInteger:
      return std::get<std::int64_t>(value_) != 0;
    default:
      CannotConvert(*this, "a boolean");
  }
}

// Converts only where nothing is lost: money of 12.5 raises instead of giving 12. Null and dates
// raise too.
std::int64_t TVariant::AsInteger() const {
  switch (kind()) {
    case Kind::kBoolean:
      return std::get<bool>(value_) ? 1 : 0;
    case Kind::kInteger:
      return std::get<std::int64_t>(value_);
    case Kind::kCurrency: {
      Currency c = std::get<Currency>(value_);
      if (c.Raw() % Currency::kScale == 0) return c.Raw() / Currency::kScale;
      break;
    }
    case Kind::kFloat: {
      double d = std::get<double>(value_);
      // The limit lies just under 2^63, about 9.223e18, so the cast stays within the range of the
      // integer.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        return static_cast<std::int64_t>(d);
      }
      break;
    }
    case Kind::kString: {
      auto text = Trim(std::get<std::u16string>(value_));
      std::size_t i = (!text.empty() && (text[0] == u'-' || text[0] == u'+')) ? 1 : 0;
      if (i < text.size()) {
        std::int64_t acc = 0;
        bool ok = true;
        // Counts downwards as Currency::Parse does, so the lowest integer can be read. The first
        // character that is not a digit ends the loop and, like a lone sign, leads to the error
        // below.
        for (std::size_t k = i; k < text.size() && ok; ++k) {
          ok = IsDigit(text[k]) && !__builtin_mul_overflow(acc, 10, &acc) &&
               !__builtin_sub_overflow(acc, text[k] - u'0', &acc);
        }
        if (ok && text[0] != u'-') {
          ok = acc != std::numeric_limits<std::int64_t>::min();
          if (ok) acc = -acc;
        }
        if (ok) return acc;
      }
      break;
    }
    default:
      break;
  }
  CannotConvert(*this, "an integer");
}

// A date gives its underlying number. Integers beyond 2^53 may be rounded to the nearest double.
double TVariant::AsFloat() const {
  switch (kind()) {
    case Kind::kInteger:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case Kind::kFloat:
      return std::get<double>(value_);
    case Kind::kCurrency:
      return std::get<Currency>(value_).ToDouble();
    case Kind::kDateTime:
      return std::get<DateTimeBox>(value_).value;
    default:
      CannotConvert(*this, "a number");
  }
}

// A float is rounded to four places, whereas text with more than four significant places raises.
// An integer too large for money raises from FromInteger with its own message.
Currency TVariant::AsCurrency() const {
  switch (kind()) {
    case Kind::kInteger:
      return Currency::FromInteger(std::get<std::int64_t>(value_));
    case Kind::kCurrency:
      return std::get<Currency>(value_);
    case Kind::kFloat:
      if (auto c = Currency::FromDouble(std::get<double>(value_))) return *c;
      break;
    case Kind::kString:
      if (auto c = Currency::Parse(std::get<std::u16string>(value_))) return *c;
      break;
    default:
      break;
  }
  CannotConvert(*this, "money");
}

// Plain numbers are not taken as dates, although AsFloat turns a date into a number.
TDateTime TVariant::AsDateTime() const {
  switch (kind()) {
    case Kind::kDateTime:
      return std::get<DateTimeBox>(value_).value;
    case Kind::kString:
      if (auto d = ParseDateTimeText(std::get<std::u16string>(value_))) return *d;
      break;
    default:
      break;
  }
  CannotConvert(*this, "a date");
}

// Null and the empty string both give empty text, so use kind() to tell them apart.
std::u16string TVariant::AsString() const {
  switch (kind()) {
    case Kind::kNull:
      return {};
    case Kind::kBoolean:
      return std::get<bool>(value_) ? u"True" : u"False";
    case Kind::kInteger: {
      char buf[24];
      char* end = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(value_)).ptr;
      return std::u16string(buf, end);
    }
    case Kind::kFloat: {
      char buf[40];
      // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. The text may
      // therefore read back as a slightly different double.
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(value_));
      return AsciiToUtf16(buf);
    }
    case Kind::kCurrency:
      return std::get<Currency>(value_).ToString();
    case Kind::kDateTime:
      return FormatDateTimeText(std::get<DateTimeBox>(value_).value);
    case Kind::kString:
      return std::get<std::u16string>(value_);
  }
  return {};
}

// Two nulls are equal here, although Compare gives no order for them. Different kinds can be equal
// by value, as the integer 5 and money of 5.
bool operator==(const TVariant& a, const TVariant& b) {
  if (a.kind() == b.kind()) return a.value_ == b.value_;
  auto c = TVariant::Compare(a, b);
  return c && *c == 0;
}

// An empty result means the two have no order, which callers must keep apart from 0 for equal.
std::optional<int> TVariant::Compare(const TVariant& a, const TVariant& b) {
  using K = Kind;
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  K ka = a.kind(), kb = b.kind();
  if (ka == K::kNull || kb == K::kNull) return std::nullopt;
  if (ka == K::kString && kb == K::kString) {
    // Orders by UTF-16 code unit, with no regard to language or case.
    return sign(std::get<std::u16string>(a.value_), std::get<std::u16string>(b.value_));
  }
  if (ka == K::kDateTime && kb == K::kDateTime) {
    return sign(std::get<DateTimeBox>(a.value_).value, std::get<DateTimeBox>(b.value_).value);
  }
  auto numeric = [](K k) { return k == K::kInteger || k == K::kCurrency || k == K::kBoolean; };
  if (numeric(ka) && numeric(kb)) {
    if (ka == K::kCurrency || kb == K::kCurrency) {
      // Compare in ten-thousandths, wide enough for any integer.
      auto raw = [](const TVariant& v) -> __int128 {
        if (v.kind() == K::kCurrency) return std::get<Currency>(v.value_).Raw();
        // The product of a large integer and kScale would not fit 64 bits, so the widening has to
        // come before the multiplication.
        return static_cast<__int128>(v.AsInteger()) * Currency::kScale;
      };
      __int128 x = raw(a), y = raw(b);
      return sign(x, y);
    }
    // A boolean counts as 0 or 1 here, through AsInteger.
    return sign(a.AsInteger(), b.AsInteger());
  }
  bool floatA = ka == K::kFloat || numeric(ka), floatB = kb == K::kFloat || numeric(kb);
  if (floatA && floatB) return sign(a.AsFloat(), b.AsFloat());
  return std::nullopt;
}

}  // namespace marquill::platform
