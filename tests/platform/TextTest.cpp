// Tests of the text conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marquill/platform/Text.h"

namespace marquill::platform {
namespace {

TEST(Ansi, KeepsLatin1AndReplacesWiderUnits) {
  // U+00E9 and U+00FF fit in one byte and keep their value. The euro sign becomes a question mark
  // too, although code page 1252 has a place for it.
  EXPECT_EQ(ToAnsi(u"A\u00E9\u00FF\u20AC\u3042"), std::string("A\xE9\xFF??"));
  EXPECT_EQ(ToAnsi(u""), "");
}

TEST(Utf, RoundTripsAndReplacesBrokenInput) {
  // One character for each UTF-8 length, from one byte to four; the last is a surrogate pair in
  // UTF-16.
  std::u16string text = u"a\u00E9\u3042\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone high surrogate
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // truncated sequence
  // Each of the two bytes gets its own replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(Utf, StrictConversionRefusesWhatWouldBeReplaced) {
  std::u16string out = u"old";
  EXPECT_TRUE(StrictUtf8ToUtf16("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"a\u00E9\u3042\U0001F600");
  // In order: a stray continuation byte, a sequence cut short, an overlong form, an encoded
  // surrogate and a value above U+10FFFF.
  for (const char* bad : {"a\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    // Filled again for each case, so that the check for empty proves the failed call cleared it,
    // including the valid "a" before a bad byte.
    out = u"old";
    EXPECT_FALSE(StrictUtf8ToUtf16(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

TEST(EscapeForMessage, DataCanNeitherSteerTheTerminalNorCutTheMessage) {
  struct Case {
    const char* what;
    std::string text, shown;
  };
  using namespace std::string_literals;
  // The literal is split after \x07 because the following b would be read as another hex digit.
  // The s suffix keeps the text behind the NUL, which a plain literal would lose.
  for (const Case& c : std::vector<Case>{
           {"plain and Japanese texts stay", "伝票 No. 12 \\x", "伝票 No. 12 \\x"},
           {"escape sequences",
            "a\x1B[2J\x1B]0;title\x07"
            "b",
            "a\\x1B[2J\\x1B]0;title\\x07b"},
           {"a NUL inside", "before\0after"s, "before\\x00after"},
           {"line ends and tabs", "one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
           {"DEL and C1 controls", "\x7F\u0085\u009B", "\\x7F\\u{0085}\\u{009B}"},
           {"bidirectional overrides", "abc\u202Edef\u2066", "abc\\u{202E}def\\u{2066}"},
           {"bytes that are not UTF-8", "db\xFF.db \xC3( \xED\xA0\x80",
            "db\\xFF.db \\xC3( \\xED\\xA0\\x80"},
           {"a sequence cut short at the end", "x\xE3\x81", "x\\xE3\\x81"},
       }) {
    EXPECT_EQ(EscapeForMessage(c.text), c.shown) << c.what;
  }
  // With true, line ends and tabs stay as they are, but the escape character is still shown as
  // text.
  EXPECT_EQ(EscapeForMessage("line one\n\tline two\x1B", true), "line one\n\tline two\\x1B");
  // A lone surrogate becomes U+FFFD, not an escape.
  EXPECT_EQ(EscapeForMessage(std::u16string(u"x\u001B\xD800y")), "x\\x1B\uFFFDy");
}

}  // namespace
}  // namespace marquill::platform
