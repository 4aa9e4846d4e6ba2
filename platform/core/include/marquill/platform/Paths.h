// Where the running program lives.
#pragma once

#include <string>

namespace marquill::platform {

// The folder of the running executable with a trailing separator, UTF-16.
std::u16string ExecutableDir();

}  // namespace marquill::platform
