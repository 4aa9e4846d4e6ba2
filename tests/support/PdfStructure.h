// A structural check of the PDF files this system writes: every
// cross-reference offset points at its "N 0 obj", each stream's /Length is
// its byte count, text objects and graphics states balance in every content
// stream (whose hex strings hold whole bytes), and the trailer's /Size
// matches the table. Standard C++ only, so
// the fuzz harnesses use it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marquill::test {

// The problems found, one line each; empty for a sound file.
std::vector<std::string> CheckPdfStructure(std::string_view file);

// Balance of BT/ET and q/Q in one content stream; empty when sound.
std::vector<std::string> CheckContentStream(std::string_view content);

}  // namespace marquill::test
