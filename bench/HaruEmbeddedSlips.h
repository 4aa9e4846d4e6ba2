// The slip pages written with libharu from an embedded TrueType font
// (HPDF_LoadTTFontFromFile with embedding, UTF-8 text, compression on): the
// peer of the modern profile.
#pragma once

#include <string>
#include <vector>

#include "SlipData.h"

namespace marquill::bench {

// Writes one page per SlipPage to `path` in the TrueType font `fontFile`;
// returns the file size in bytes.
long long WriteHaruEmbeddedSlips(const std::vector<SlipPage>& pages, const std::string& fontFile,
                                 const std::string& path);

}  // namespace marquill::bench
