#include <gtest/gtest.h>

#include "platform/Text.h"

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

}  // namespace
}  // namespace marquill::platform
