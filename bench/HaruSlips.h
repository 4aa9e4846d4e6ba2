// The slip pages written with libharu, as the peer the report layer is
// measured against.
#pragma once

#include <string>
#include <vector>

#include "SlipData.h"

namespace marquill::bench {

// Writes `pages` slip pages to `path`; returns the file size in bytes.
long long WriteHaruSlips(int pages, const std::string& path);
// The same for pages already in memory.
long long WriteHaruSlips(const std::vector<SlipPage>& pages, const std::string& path);

}  // namespace marquill::bench
