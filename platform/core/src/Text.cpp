// Text conversions at the edges: UTF-8, UTF-16 and Latin-1.
#include "marquill/platform/Text.h"

namespace marquill::platform {

// Converts text between UTF-16, UTF-8 and Latin-1, and makes it printable for messages. AppendAnsi
// writes one byte for each UTF-16 code unit, with '?' for those above 0xFF, so a surrogate pair
// gives two. Utf8ToUtf16 and StrictUtf8ToUtf16 share AppendUtf8AsUtf16 and differ only in whether
// malformed input is replaced or refused. EscapeForMessage walks UTF-8 with DecodeOne and asks
// NeedsEscape about each code point; its UTF-16 form converts with Utf16ToUtf8 first.
void AppendAnsi(std::u16string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
}

std::string ToAnsi(std::u16string_view text) {
  std::string out;
  AppendAnsi(text, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form, so the replacement character
      // stands in for it.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // U+00E9, for example, becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// Appends the UTF-16 form of `text`. A malformed sequence (a stray or
// truncated byte, an overlong form, a surrogate, a value past U+10FFFF)
// becomes U+FFFD, or stops the conversion with false when `strict`.
bool AppendUtf8AsUtf16(std::string_view text, std::u16string& out, bool strict) {
  // No text needs more UTF-16 code units than it has UTF-8 bytes.
  const std::size_t at = out.size();
  out.resize(at + text.size());
  char16_t* const begin = out.data() + at;
  char16_t* dst = begin;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      *dst++ = b;
      ++p;
      continue;
    }
    // These are the values for a malformed sequence: one U+FFFD, and decoding resumes at the very
    // next byte.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (static_cast<std::size_t>(end - p) < len) {
        len = 1;
      } else {
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t v = b & (0x7F >> len);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          const unsigned char t = p[k];
          if ((t & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (t & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin, indexed by length, refuses overlong forms: C0 80 decodes to 0, which is below the
        // 0x80 that two bytes must reach.
        if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
        } else {
          len = 1;
        }
      }
    }
    // ASCII has already gone round the loop, so a length of 1 here means malformed input. A
    // genuine U+FFFD in the text has length 3 and passes. On failure the output gets back its
    // original length.
    if (len == 1 && strict) {
      out.resize(at);
      return false;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *dst++ = static_cast<char16_t>(cp);
    }
    p += len;
  }
  // Cuts off the room not used, since multi-byte sequences give fewer code units than bytes.
  out.resize(at + static_cast<std::size_t>(dst - begin));
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  AppendUtf8AsUtf16(text, out, false);
  return out;
}

// On failure `out` is left empty, not holding the part before the bad byte.
bool StrictUtf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  return AppendUtf8AsUtf16(text, out, true);
}

std::u16string AsciiToUtf16(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace marquill::platform

namespace marquill::platform {

namespace {

// The length of the well-formed UTF-8 sequence at `p` and its code point, or
// 0 for a malformed one.
std::size_t DecodeOne(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char b = *p;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is not read past it.
  if (static_cast<std::size_t>(end - p) < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // Refuses overlong forms, values beyond Unicode and surrogates, the same rules as
  // AppendUtf8AsUtf16 keeps.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// True for the control characters and for the bidirectional marks, embeddings, overrides and
// isolates, which are invisible but can change the order in which a message is displayed.
bool NeedsEscape(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

// Malformed bytes are shown one at a time, so a stray FF appears as \xFF. With keepLineBreaks,
// newlines and tabs pass through unchanged, while a carriage return is still escaped.
std::string EscapeForMessage(std::string_view text, bool keepLineBreaks) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    char32_t cp = 0;
    const std::size_t len = DecodeOne(p, end, cp);
    if (len == 0) {
      out += "\\x";
      out.push_back(hex[*p >> 4]);
      out.push_back(hex[*p & 0xF]);
      ++p;
      continue;
    }
    if (!NeedsEscape(cp) || (keepLineBreaks && (cp == '\n' || cp == '\t'))) {
      out.append(reinterpret_cast<const char*>(p), len);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x80) {
      out += "\\x";
      out.push_back(hex[cp >> 4]);
      out.push_back(hex[cp & 0xF]);
    } else {
      out += "\\u{";
      bool started = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (cp >> shift) & 0xF;
        if (digit == 0 && !started && shift > 12) continue;
        started = true;
        out.push_back(hex[digit]);
      }
      out += "}";
    }
    p += len;
  }
  return out;
}

// An unpaired surrogate reaches the escaping as U+FFFD, because the conversion to UTF-8 has
// already replaced it.
std::string EscapeForMessage(std::u16string_view text) {
  return EscapeForMessage(Utf16ToUtf8(text));
}

}  // namespace marquill::platform
