// Text conversions at the edges of the system. Text is UTF-16 inside.
#pragma once

#include "marquill/platform/Export.h"

#include <string>
#include <string_view>

namespace marquill::platform {

// The single-byte ("ANSI") form used for PDF output: each code unit up to
// 0xFF becomes the byte of the same value (ISO 8859-1), any other "?".
MARQUILL_API std::string ToAnsi(std::u16string_view text);
// Appends the ANSI form of `text` to `out`.
MARQUILL_API void AppendAnsi(std::u16string_view text, std::string& out);

// Lossless conversions between UTF-16 and UTF-8. A lone surrogate becomes
// U+FFFD in UTF-8; malformed UTF-8 bytes become U+FFFD in UTF-16.
MARQUILL_API std::string Utf16ToUtf8(std::u16string_view text);
MARQUILL_API std::u16string Utf8ToUtf16(std::string_view text);
// The same for well-formed UTF-8 only: false (and `out` empty) at the first
// malformed sequence, so that a caller can hand such bytes to another decoder.
MARQUILL_API bool StrictUtf8ToUtf16(std::string_view text, std::u16string& out);

// `text` (UTF-8, possibly malformed) made safe to show in a message or on a
// terminal: control characters (C0, DEL, C1), the bidirectional overrides
// and isolates, and bytes that are not well-formed UTF-8 become visible
// escapes ("\\n", "\\x1B", "\\xFF", "\\u{202E}"), so that data can neither
// steer the terminal nor cut the message (a NUL would). Backslashes stay as
// they are: the escapes are for reading, not for decoding back. With
// `keepLineBreaks`, line feeds and tabs stay as they are (for a message that
// is already made of lines).
MARQUILL_API std::string EscapeForMessage(std::string_view text, bool keepLineBreaks = false);
// The same for UTF-16 text, as UTF-8.
MARQUILL_API std::string EscapeForMessage(std::u16string_view text);

// ASCII-only widening, for literals and numbers built as std::string.
MARQUILL_API std::u16string AsciiToUtf16(std::string_view ascii);

}  // namespace marquill::platform
