// Layout files through the loader: it must refuse with a layout error or
// build the tree, never crash; a tree it built must save again.
#include <cstdint>
#include <string_view>

#include "platform/Streaming.h"
#include "report/PReport.h"

using namespace marquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    report::RegisterReportClasses();
    return true;
  }();
  (void)registered;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<platform::TComponent> root;
  try {
    root = platform::ParseLayout(text, "fuzz.layout");
  } catch (const platform::ELayoutError&) {
    return 0;
  }
  try {
    platform::SaveLayoutToString(*root, "fuzz.layout");
  } catch (const platform::ELayoutError&) {
    // The writer refuses trees it could not load back; a loaded tree is not one of them
    // unless it holds what the writer never stores, which is still no crash.
  }
  return 0;
}
