// Helpers shared by the tests: output folders and the real PDF tools.
#include "support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// Gives tests scratch folders, shell commands, child processes and views of the kernel's state.
// Run is the base for HaveTool, which reads only the exit code. Spawn returns without waiting, so
// its caller can poll IsWritingInto with the returned id while the child works. Thread and
// open-file checks parse /proc, and SmallDisk mounts a tmpfs, so this code depends on Linux.
extern char** environ;

namespace marquill::test {

namespace {

// Each test process keeps the application's settings (QSettings, under
// XDG_CONFIG_HOME) in a folder of its own, made before main and removed at
// exit: tests running at the same time must not see each other's choices,
// and no test may write the settings of the user who runs it.
struct TOwnSettings {
  TOwnSettings()
      : dir(std::filesystem::path(MARQUILL_TEST_OUTPUT_DIR) /
            ("settings-" + std::to_string(::getpid()))) {
    // The error code keeps a failure here from throwing: an exception before main would end the
    // program.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~TOwnSettings() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};
const TOwnSettings ownSettings;

}  // namespace

std::string OutputDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(MARQUILL_TEST_OUTPUT_DIR) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

CommandResult Run(const std::string& commandLine) {
  CommandResult result;
  // The redirection comes last, so HaveTool's line becomes "... >/dev/null 2>&1" and both streams
  // are discarded.
  std::string full = commandLine + " 2>&1";
  std::FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  // A shell ended by a signal has no exit status and gives -1, the same value as when popen fails.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveTool(const std::string& program) {
  return Run("command -v " + program + " >/dev/null").exitCode == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Quote(const std::string& path) {
  std::string q = "'";
  for (char c : path) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::vector<pid_t> OtherThreads() {
  std::vector<pid_t> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t thread = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    if (thread != ::gettid()) threads.push_back(thread);
  }
  return threads;
}

bool ThreadBlocks(pid_t thread, int signal) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal numbers start at 1 and mask bits at 0: SIGTERM, 15, is bit 14, mask 0x4000.
    return ((mask >> (signal - 1)) & 1) != 0;
  }
  return false;
}

SmallDisk::SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
  const std::string options = std::string("size=") + size;
  mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Detaching succeeds even while files on the mount are still open; a failed mount leaves nothing
  // to undo.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  // The argument array needs writable char pointers. They point into this copy, which must stay
  // unchanged until posix_spawn returns.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Runs after the open above, so standard error shares the log's descriptor and file offset.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0].c_str(), &files, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(error, 0) << args[0];
  return error == 0 ? pid : -1;
}

bool IsWritingInto(pid_t pid, const std::string& dir) {
  namespace fs = std::filesystem;
  // The process may exit or close a descriptor during the scan; error codes turn that into an
  // ended loop or a skipped entry instead of an exception.
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    // The added slash keeps /tmp/a from matching /tmp/ab/file.
    if (linkError || target.rfind(dir + "/", 0) != 0) continue;
    if (target.find("(deleted)") != std::string::npos ||
        target.find("/.marquill-") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace marquill::test
