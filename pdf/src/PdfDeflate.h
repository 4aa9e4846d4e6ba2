// FlateDecode (zlib) compression of stream bytes.
#pragma once

#include <memory>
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

// A stream's compression on the compression threads (two, started when first asked for),
// so that the pages' content is compressed while the next pages are laid out. `bytes`
// must stay as they are until the job is done. At most a few jobs wait at a time: the one
// that would make more waits for room, so that the memory of the pages held for it stays
// that of a few pages.
class TDeflateJob;
std::shared_ptr<TDeflateJob> StartDeflate(std::string_view bytes);
bool DeflateDone(const TDeflateJob& job);
// Waits for the job; its bytes, the same as DeflateBytes', valid while the job lives.
std::string_view WaitForDeflate(TDeflateJob& job);

}  // namespace marquill::pdf
