// Inside the PDF library only: the dictionary keys it writes, kept once.
#pragma once

#include <string>
#include <string_view>

namespace marquill::pdf {

// The one copy of `key` when it is a key this library writes, else null.
const std::u16string* KnownDictionaryKey(std::u16string_view key);

}  // namespace marquill::pdf
