// Small helpers for the PDF tests: the bytes a value writes.
#pragma once

#include <string>

#include "pdf/PdfTypes.h"

namespace marquill::pdf::test {

inline std::string Written(const TPdfObject& value) {
  platform::TMemoryStream s;
  value.WriteTo(s);
  return std::string(s.View());
}

}  // namespace marquill::pdf::test
