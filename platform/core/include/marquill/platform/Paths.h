// Where the running program lives.
#pragma once

#include "marquill/platform/Export.h"

#include <filesystem>
#include <string>

namespace marquill::platform {

// The folder of the running executable with a trailing separator, UTF-16.
// Shown to people; a folder whose name is not UTF-8 loses bytes here, so
// code that opens files uses ExecutableFolder.
MARQUILL_API std::u16string ExecutableDir();
// The same folder as the system names it, byte for byte.
MARQUILL_API std::filesystem::path ExecutableFolder();

}  // namespace marquill::platform
