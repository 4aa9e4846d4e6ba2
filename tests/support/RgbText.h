// Colours as "(r,g,b)" text for test messages.
#pragma once

#include <string>

#include "marquill/platform/Bitmap.h"

namespace marquill::test {

// Appends piece by piece: GCC 12 at -O2/-O3 reports a false -Wrestrict
// overlap inside `"(" + std::to_string(...)` (operator+ of a literal and a
// temporary string inserts at the front), so the text is never built that way.
inline void AppendRgb(std::string& out, platform::TRgb c) {
  out.push_back('(');
  out.append(std::to_string(c.Red));
  out.push_back(',');
  out.append(std::to_string(c.Green));
  out.push_back(',');
  out.append(std::to_string(c.Blue));
  out.push_back(')');
}

}  // namespace marquill::test
