// What the harnesses share: a saved document must pass the structural check,
// and a failure stops the run with the problems printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/PdfStructure.h"

namespace marquill::fuzz {

inline void RequireSoundPdf(std::string_view file) {
  const auto problems = test::CheckPdfStructure(file);
  if (problems.empty()) return;
  for (const auto& p : problems) std::fprintf(stderr, "unsound PDF: %s\n", p.c_str());
  std::abort();
}

}  // namespace marquill::fuzz
