// Ours: the checks of what an export needs of the layout it prints.
#include "LayoutChecks.h"

#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// Finds the page that prints a control and refuses a layout where that page is not the one an
// export needs. PrintedBy walks up the Parent chain and gives a page, the stopping control or
// null; the three Require functions compare that result by address, return silently on a match and
// otherwise raise an ELayoutError built with NameOf and Where.
std::string NameOf(const platform::TComponent& c) {
  return platform::Utf16ToUtf8(c.Name());
}

std::string Where(const platform::TControl* page) {
  if (page == nullptr) return "on no report page";
  return "on " + NameOf(*page);
}

}  // namespace

const platform::TControl* PrintedBy(const platform::TControl& control,
                                    const platform::TControl* stopAt) {
  for (const platform::TWinControl* p = control.Parent(); p != nullptr; p = p->Parent()) {
    // Tested before the types, so the control to stop at is returned even if it is neither a page
    // nor a report panel. The walk starts at the parent, so a control never counts as its own
    // holder.
    if (p == stopAt) return p;
    if (dynamic_cast<const report::TPRPage*>(p) != nullptr) return p;
    if (dynamic_cast<const report::TPRPanel*>(p) == nullptr) return nullptr;
  }
  return nullptr;
}

void RequireGridOnPage(const std::string& fileName, const report::TPRGridPanel& grid,
                       const report::TPRPage& page) {
  const platform::TControl* printedBy = PrintedBy(grid);
  if (printedBy == &page) return;
  throw platform::ELayoutError(fileName, NameOf(grid), "Parent",
                               "the grid panel is " + Where(printedBy) +
                                   ", but the exports print " + NameOf(page) +
                                   " and take each page's detail lines in the grid's cells");
}

void RequireInCells(const std::string& fileName, const platform::TControl& label,
                    const report::TPRGridPanel& grid) {
  const platform::TControl* cell = &grid.ChildPanel();
  const platform::TControl* reached = PrintedBy(label, cell);
  // Otherwise the result is a page, when the walk passed no cell panel, or null, when something
  // else broke the chain; the message tells these two apart.
  if (reached == cell) return;
  throw platform::ELayoutError(
      fileName, NameOf(label), "Parent",
      "the label shows one detail line, so it must lie in the cells of " + NameOf(grid) +
          "; it is " + (reached == nullptr ? Where(nullptr) : "outside them, " + Where(reached)));
}

void RequireOnPage(const std::string& fileName, const platform::TControl& label,
                   const report::TPRPage& page) {
  const platform::TControl* printedBy = PrintedBy(label);
  if (printedBy == &page) return;
  throw platform::ELayoutError(
      fileName, NameOf(label), "Parent",
      "the label is filled for every page of " + NameOf(page) + ", but it is " + Where(printedBy));
}

}  // namespace marquill::app
