// The folder of the running program.
#include "marquill/platform/Paths.h"

#include <filesystem>
#include <system_error>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

// Finds the folder of the running program by reading the /proc/self/exe link, and raises
// EFileError when that fails. ExecutableDir turns the result into UTF-16 ending in exactly one
// added or existing slash, ready for a file name.
std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EFileError("Cannot find the executable's folder: " + ec.message());
  return exe.parent_path();
}

std::u16string ExecutableDir() {
  std::string dir = ExecutableFolder().string();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return Utf8ToUtf16(dir);
}

}  // namespace marquill::platform
