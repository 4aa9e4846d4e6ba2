// Where the running program lives.
#pragma once

#include "marquill/platform/Export.h"

#include <string>

namespace marquill::platform {

// The folder of the running executable with a trailing separator, UTF-16.
MARQUILL_API std::u16string ExecutableDir();

}  // namespace marquill::platform
