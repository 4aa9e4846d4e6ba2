// Layout file text before it is a tree: read from a file, within the limits of what a
// layout may hold, checked and parsed as JSON. Shared by the reader in Streaming.cpp.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "marquill/platform/Streaming.h"

namespace marquill::platform::internal {

using Json = nlohmann::ordered_json;

// What a layout may hold, far beyond what is drawn by hand or by the designer, so that a file
// made to exhaust memory is refused before it does: a text (a caption, say) of at most
// kMaxLayoutTextBytes bytes, and at most kMaxLayoutComponents components (100000 labels,
// the most the benchmarks load, take some 30 MB).
constexpr std::size_t kMaxLayoutTextBytes = std::size_t{64} << 10;
constexpr std::size_t kMaxLayoutComponents = 250000;

// Finds a JSON string longer than kMaxLayoutTextBytes as the text goes by, a piece at a
// time, so that a file is refused as soon as such a string has been read past its limit,
// not once the whole file (and the parser's copy of the string) is in memory. It keeps
// the last key and the last "name" it saw, to say where the string is.
class TLongTextCheck {
 public:
  explicit TLongTextCheck(const std::string& file) : FFile(file) {}

  void Feed(std::string_view piece) {
    for (const char c : piece) {
      if (!FInString) {
        if (c == '"') {
          FInString = true;
          FLength = 0;
          FShort.clear();
        } else if (c == ':') {
          FKey = FLast;
          FIsValue = true;
        } else if (c == ',' || c == '{' || c == '[' || c == '}' || c == ']') {
          FIsValue = false;
        }
        continue;
      }
      if (FEscaped) {
        FEscaped = false;
      } else if (c == '\\') {
        FEscaped = true;
      } else if (c == '"') {
        FInString = false;
        FLast = FShort;
        if (FIsValue && FKey == "name") FName = FShort;
        continue;
      }
      if (++FLength > kMaxLayoutTextBytes) {
        throw ELayoutError(FFile, FName, FIsValue ? FKey : "",
                           "a text longer than " + std::to_string(kMaxLayoutTextBytes) +
                               " bytes; a layout's texts (captions, names) are at most that long");
      }
      if (FShort.size() < 256) FShort.push_back(c);
    }
  }

 private:
  const std::string& FFile;
  bool FInString = false;
  bool FEscaped = false;
  bool FIsValue = false;
  std::size_t FLength = 0;
  std::string FShort;  // the string being read, up to 256 bytes
  std::string FLast;   // the last string read
  std::string FKey;    // the key of the value being read
  std::string FName;   // the last component name read
};

// Parses JSON, refusing a key given twice in one object, a text longer than
// kMaxLayoutTextBytes and more than kMaxLayoutComponents components (ELayoutError).
Json ParseLayoutJson(std::string_view text, const std::string& file);

// The text of a layout file, each piece fed to `longText` as it is read. Raises
// EFileError for a file that is not a regular one or is too large, ELayoutError from
// `longText`.
std::string ReadLayoutFile(const std::string& fileName, TLongTextCheck& longText);

}  // namespace marquill::platform::internal
