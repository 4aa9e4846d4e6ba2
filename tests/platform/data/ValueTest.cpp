// Tests of field values: money, variants and their texts.
#include <gtest/gtest.h>

#include "marquill/data/Value.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {
namespace {

std::string Text(const TVariant& v) {
  return Utf16ToUtf8(v.AsString());
}

TEST(CurrencyTest, ParsesAndFormatsPlainDecimals) {
  struct Case {
    const char16_t* in;
    std::int64_t raw;
    const char* out;
  };
  const Case cases[] = {
      {u"120.5", 1205000, "120.5"},
      {u"100", 1000000, "100"},
      {u"100.0000", 1000000, "100"},
      {u"-0.25", -2500, "-0.25"},
      {u"0.0001", 1, "0.0001"},
      {u" +7 ", 70000, "7"},
      {u".5", 5000, "0.5"},
      {u"1.50000", 15000, "1.5"},
      {u"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
      {u"-922337203685477.5808", INT64_MIN, "-922337203685477.5808"},
  };
  for (const auto& c : cases) {
    auto v = Currency::Parse(c.in);
    ASSERT_TRUE(v.has_value()) << Utf16ToUtf8(c.in);
    EXPECT_EQ(v->Raw(), c.raw) << Utf16ToUtf8(c.in);
    EXPECT_EQ(v->ToAscii(), c.out);
  }
}

TEST(CurrencyTest, RejectsWhatIsNotExact) {
  struct Case {
    const char16_t* in;
    const char* reason;
  };
  const Case cases[] = {
      {u"1.23456", "more than four decimal places"},
      {u"abc", "not a valid number"},
      {u"1e3", "not a valid number"},
      {u"1,000", "not a valid number"},
      {u"", "empty"},
      {u"-", "not a valid number"},
      {u"922337203685477.5808", "out of range"},
      {u"99999999999999999999", "out of range"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(Currency::Parse(c.in, &reason).has_value()) << Utf16ToUtf8(c.in);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << Utf16ToUtf8(c.in) << ": " << reason;
  }
}

TEST(CurrencyTest, ArithmeticIsExactAndChecked) {
  EXPECT_EQ((*Currency::Parse(u"0.1") * 3).ToAscii(), "0.3");
  EXPECT_EQ((*Currency::Parse(u"0.1") + *Currency::Parse(u"0.2")).ToAscii(), "0.3");
  EXPECT_EQ(Currency::FromDouble(0.1)->Raw(), 1000);
  EXPECT_FALSE(Currency::FromDouble(1e300).has_value());
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) * 2, EConvertError);
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), EConvertError);
  EXPECT_THROW(Currency::FromInteger(INT64_MAX / 1000), EConvertError);
}

TEST(DateTextTest, ShowsTheTimeOnlyWhenNotMidnight) {
  DateTimeParts p;
  p.year = 2024;
  p.month = 4;
  p.day = 5;
  EXPECT_EQ(Utf16ToUtf8(FormatDateTimeText(EncodeDateTime(p))), "2024/04/05");
  p.hour = 14;
  p.minute = 30;
  p.second = 7;
  EXPECT_EQ(Utf16ToUtf8(FormatDateTimeText(EncodeDateTime(p))), "2024/04/05 14:30:07");
  p.year = 1850;  // before the day count's epoch
  EXPECT_EQ(Utf16ToUtf8(FormatDateTimeText(EncodeDateTime(p))), "1850/04/05 14:30:07");
}

TEST(DateTextTest, ParsesOnlyRealDates) {
  for (const char16_t* good : {u"2024/02/29", u"2024-02-29", u"2024/2/9 7:05",
                               u"2024/02/29 23:59:59", u"2024-02-29T10:00:00"}) {
    EXPECT_TRUE(ParseDateTimeText(good).has_value()) << Utf16ToUtf8(good);
  }
  for (const char16_t* bad :
       {u"2023/02/29", u"2024/13/01", u"2024/04/31", u"2024/04/01 24:00", u"20240401",
        u"2024/04/01 10", u"yesterday", u"2024/04/01 10:00:00x"}) {
    EXPECT_FALSE(ParseDateTimeText(bad).has_value()) << Utf16ToUtf8(bad);
  }
  EXPECT_EQ(Utf16ToUtf8(FormatDateTimeText(*ParseDateTimeText(u"2024/2/9 7:05"))),
            "2024/02/09 07:05:00");
}

TEST(VariantTest, TextFormsAndComparisons) {
  EXPECT_EQ(Text(TVariant()), "");
  EXPECT_EQ(Text(TVariant(42)), "42");
  EXPECT_EQ(Text(TVariant(Currency::FromRaw(1205000))), "120.5");
  EXPECT_EQ(Text(TVariant(u"伝票")), "伝票");
  EXPECT_EQ(TVariant(5), TVariant(Currency::FromInteger(5)));
  EXPECT_FALSE(TVariant() == TVariant(0));
  EXPECT_EQ(TVariant::Compare(TVariant(2), TVariant(Currency::FromRaw(25000))), -1);
  EXPECT_FALSE(TVariant::Compare(TVariant(), TVariant(1)).has_value());
  EXPECT_FALSE(TVariant::Compare(TVariant(u"1"), TVariant(1)).has_value());
  EXPECT_THROW(TVariant(Currency::FromRaw(15000)).AsInteger(), EConvertError);
  EXPECT_EQ(TVariant(u" -12 ").AsInteger(), -12);
}

}  // namespace
}  // namespace marquill::platform
