// Slip pages printed through the application's slip layout (TF_RPT): the
// header labels per page, the five item labels per row from the grid
// panel's BeforePrintChild, as the exports fill them from the database.
#pragma once

#include <string>
#include <vector>

#include "SlipData.h"
#include "U_RPT.h"

namespace marquill::bench {

// Prints one page per SlipPage (ten filled rows each) into `path`; returns
// the file size in bytes.
long long PrintSlipPages(app::TF_RPT& layout, const std::vector<SlipPage>& pages,
                         const std::string& path);

}  // namespace marquill::bench
