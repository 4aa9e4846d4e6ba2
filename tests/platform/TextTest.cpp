// Tests of the text conversions.
#include <gtest/gtest.h>

#include "marquill/platform/Text.h"

namespace marquill::platform {
namespace {

TEST(Ansi, KeepsLatin1AndReplacesWiderUnits) {
  EXPECT_EQ(ToAnsi(u"A\u00E9\u00FF\u20AC\u3042"), std::string("A\xE9\xFF??"));
  EXPECT_EQ(ToAnsi(u""), "");
}

TEST(Utf, RoundTripsAndReplacesBrokenInput) {
  std::u16string text = u"a\u00E9\u3042\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone high surrogate
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(Utf, StrictConversionRefusesWhatWouldBeReplaced) {
  std::u16string out = u"old";
  EXPECT_TRUE(StrictUtf8ToUtf16("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"a\u00E9\u3042\U0001F600");
  for (const char* bad : {"a\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    out = u"old";
    EXPECT_FALSE(StrictUtf8ToUtf16(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace marquill::platform
