// Ours: what an export needs of a layout it prints, checked when the layout is loaded, so that a
// layout the export cannot print is refused with its place named instead of printing pages without
// their lines (or pages without end).
#pragma once

#include <string>

#include "marquill/platform/Controls.h"
#include "marquill/report/PReport.h"

namespace marquill::app {

// The report page `control` prints on: up through the report panels holding it to a page;
// null when something else (or nothing) comes first, as then nothing prints it. `stopAt`,
// met on the way, is returned instead.
const platform::TControl* PrintedBy(const platform::TControl& control,
                                    const platform::TControl* stopAt = nullptr);

// Each raises ELayoutError naming `fileName`, the component and "Parent" when the layout
// does not hold it where the export needs it:
// the grid panel whose cells take the detail lines, printed by the page the export prints;
void RequireGridOnPage(const std::string& fileName, const report::TPRGridPanel& grid,
                       const report::TPRPage& page);
// a label filled from one detail line, inside the grid's cells;
void RequireInCells(const std::string& fileName, const platform::TControl& label,
                    const report::TPRGridPanel& grid);
// a label filled for every page, printed by the page.
void RequireOnPage(const std::string& fileName, const platform::TControl& label,
                   const report::TPRPage& page);

}  // namespace marquill::app
