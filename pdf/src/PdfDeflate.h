// FlateDecode (zlib) compression of stream bytes.
#pragma once

#include <string>
#include <string_view>

namespace marquill::pdf {

// The zlib stream (RFC 1950) of `bytes` at zlib's default level; the same
// input always gives the same output.
std::string DeflateBytes(std::string_view bytes);

// The same bytes as DeflateBytes, made by the calling thread's one deflate state into
// the thread's one output buffer, both kept from stream to stream: a document of many
// compressed streams neither sets up zlib nor grows and returns heap once per stream.
// The view is valid until the thread's next call.
std::string_view DeflateReused(std::string_view bytes);

}  // namespace marquill::pdf
