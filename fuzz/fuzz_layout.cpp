// Arbitrary text as a layout file, with the report classes registered: the
// loader must accept it or refuse it with ELayoutError, never crash or throw
// anything else. A layout it accepts is printed (each report page into a
// document of its own, when small enough to print quickly), and the saved
// document must pass the structural check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "marquill/platform/Stream.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"

using namespace marquill;
using namespace marquill::report;

namespace {

void Collect(platform::TComponent& c, std::vector<TPRPage*>& pages, std::size_t& cells,
             std::size_t& count) {
  ++count;
  if (auto* page = dynamic_cast<TPRPage*>(&c)) pages.push_back(page);
  if (auto* grid = dynamic_cast<TPRGridPanel*>(&c)) {
    cells +=
        static_cast<std::size_t>(grid->ColCount()) * static_cast<std::size_t>(grid->RowCount());
  }
  for (int i = 0; i < c.ComponentCount(); ++i) Collect(c.Components(i), pages, cells, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterReportClasses(), true);
  (void)registered;
  std::unique_ptr<platform::TComponent> root;
  try {
    root = platform::ParseLayout(std::string_view(reinterpret_cast<const char*>(data), size),
                                 "fuzz.layout");
  } catch (const platform::ELayoutError&) {
    return 0;  // refused
  }
  std::vector<TPRPage*> pages;
  std::size_t cells = 0, count = 0;
  Collect(*root, pages, cells, count);
  if (pages.empty() || cells > 2000 || count > 2000) return 0;
  for (TPRPage* page : pages) {
    TPReport report;
    report.BeginDoc();
    try {
      report.Print(*page);
    } catch (const platform::Exception&) {
      // A setting the canvas refuses at print time (a spacing or size out
      // of range), or a page not set where a shape can find it.
    }
    platform::TMemoryStream file;
    report.Doc()->SaveToStream(file);
    report.Abort();
    fuzz::RequireSoundPdf(file.View());
  }
  return 0;
}
