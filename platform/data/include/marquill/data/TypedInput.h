// Text as people type it into a field, read into the plain forms the value
// parsers take. A Japanese input method gives full-width digits, signs and
// separators ("１，２００", "－３") and dates are written in the imperial eras
// ("R6.5.1", "令和6年4月5日") as often as in the Western calendar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "marquill/platform/DateTime.h"

namespace marquill::platform {

// Full-width ASCII forms (U+FF01..U+FF5E) as ASCII, the ideographic space as
// a blank, and the one-character era squares (㍻, ㋿, ...) as their names.
// Everything else is kept as it is.
std::u16string NarrowTypedText(std::u16string_view text);

// A typed number as "[-]digits[.digits]": blanks around it dropped, the
// minus forms an input method gives (－, −, ー) read as '-', and thousands
// separators dropped where they stand every three digits of the whole part
// ("1,200", "１，２００"; "12,00" is not a number). Nothing when the text is
// not a number of that shape; the digits are not range-checked here.
std::optional<std::u16string> PlainNumberText(std::u16string_view text);

// A typed date, optionally followed by a time "H:mm" or "H:mm:ss":
// 2024/4/5, 2024-04-05, 2024.4.5, 2024年4月5日, and in the eras from Shōwa on
// R6.5.1, H31/4/30, 令和6年4月5日, 令和元年5月1日 (full-width forms too).
// An era date outside its era (H31.5.1 is R1.5.1) or an impossible day
// gives nothing.
std::optional<TDateTime> ParseTypedDate(std::u16string_view text);

// For a typed date of the right shape whose day its month does not have
// (2024年2月30日, R6.4.31): that month and day, so that the message can say
// which day does not exist. Nothing for any other text.
std::optional<std::pair<int, int>> MissingTypedDay(std::u16string_view text);

}  // namespace marquill::platform
