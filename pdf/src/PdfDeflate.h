// FlateDecode (zlib) compression of stream bytes.
#pragma once

#include <string>
#include <string_view>

namespace marquill::pdf {

// The zlib stream (RFC 1950) of `bytes` at zlib's default level; the same
// input always gives the same output.
std::string DeflateBytes(std::string_view bytes);

}  // namespace marquill::pdf
