// Numbers and dates as Japanese users type them.
#include <gtest/gtest.h>

#include "marquill/data/TypedInput.h"
#include "marquill/data/Value.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {
namespace {

std::string Date(std::u16string_view typed) {
  auto d = ParseTypedDate(typed);
  return d ? Utf16ToUtf8(FormatDateTimeText(*d)) : "refused";
}

TEST(TypedInputTest, DatesInTheUsualFormsAndTheEras) {
  struct Case {
    const char16_t* typed;
    const char* date;  // as shown, or "refused"
  };
  const Case cases[] = {
      {u"2024/4/5", "2024/04/05"},
      {u"2024-04-05", "2024/04/05"},
      {u"2024.4.5", "2024/04/05"},
      {u"2024年4月5日", "2024/04/05"},
      {u"２０２４／４／５", "2024/04/05"},
      {u"2024/4/5 14:30", "2024/04/05 14:30:00"},
      {u"R6.5.1", "2024/05/01"},
      {u"r6/5/1", "2024/05/01"},
      {u"Ｒ６．５．１", "2024/05/01"},
      {u"令和6年4月5日", "2024/04/05"},
      {u"令和６年４月５日", "2024/04/05"},
      {u"㋿6年4月5日", "2024/04/05"},
      {u"令和元年5月1日", "2019/05/01"},
      {u"R1.5.1", "2019/05/01"},
      {u"H31.4.30", "2019/04/30"},
      {u"平成31年4月30日", "2019/04/30"},
      {u"㍻1.1.8", "1989/01/08"},
      {u"S64.1.7", "1989/01/07"},
      {u"昭和1年12月25日", "1926/12/25"},
      {u"R6.5.1 9:05", "2024/05/01 09:05:00"},
      // A day outside its era, or one that does not exist.
      {u"H31.5.1", "refused"},
      {u"S64.1.8", "refused"},
      {u"R1.4.30", "refused"},
      {u"R6.2.30", "refused"},
      {u"2023/2/29", "refused"},
      {u"R6.13.1", "refused"},
      // Before Shōwa, or not a date at all.
      {u"T15.1.1", "refused"},
      {u"24/4/5", "refused"},
      {u"2024/4/5/", "refused"},
      {u"2024年4/5", "refused"},
      {u"R.5.1", "refused"},
      {u"明日", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Date(c.typed), c.date) << Utf16ToUtf8(c.typed);
}

TEST(TypedInputTest, NumbersWithFullWidthDigitsSignsAndSeparators) {
  struct Case {
    const char16_t* typed;
    const char* plain;  // nullptr: not a number
  };
  const Case cases[] = {
      {u"５", "5"},
      {u"１２０", "120"},
      {u"－３", "-3"},
      {u"−３", "-3"},
      {u"ー３", "-3"},
      {u"＋７", "7"},
      {u"１，２００", "1200"},
      {u"1,234,567.5", "1234567.5"},
      {u"１２０．５", "120.5"},
      {u"\u3000４２\u3000", "42"},
      {u"12,00", nullptr},
      {u"1,2345", nullptr},
      {u",100", nullptr},
      {u"1.000,5", nullptr},
      {u"１２ａ", nullptr},
      {u"－", nullptr},
      {u"５²", nullptr},
  };
  for (const auto& c : cases) {
    auto plain = PlainNumberText(c.typed);
    if (c.plain == nullptr) {
      EXPECT_FALSE(plain.has_value()) << Utf16ToUtf8(c.typed);
    } else {
      ASSERT_TRUE(plain.has_value()) << Utf16ToUtf8(c.typed);
      EXPECT_EQ(Utf16ToUtf8(*plain), c.plain);
    }
  }
}

TEST(TypedInputTest, StoredFormsStayStrict) {
  // What the databases hold is read by the strict parsers, never as typed.
  EXPECT_FALSE(Currency::Parse(u"１２０").has_value());
  EXPECT_FALSE(ParseDateTimeText(u"R6.5.1").has_value());
}

}  // namespace
}  // namespace marquill::platform
