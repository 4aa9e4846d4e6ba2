// Helpers shared by the tests: output folders and the real PDF tools.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace marquill::test {

// A fresh folder under the build tree's test output, named after the test.
std::string OutputDir(const std::string& name);

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line and captures what it prints.
CommandResult Run(const std::string& commandLine);

// True when the program is on PATH. Under CI a missing tool is a failure,
// elsewhere the calling test is skipped.
bool HaveTool(const std::string& program);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Quotes a path for the shell.
std::string Quote(const std::string& path);

// The threads of this process other than the calling one, and whether a
// thread blocks a signal (from /proc/self/task).
std::vector<pid_t> OtherThreads();
bool ThreadBlocks(pid_t thread, int signal);

// Starts `argv` (argv[0] the program's path) as a process of its own with
// standard output and error into the file `log`; returns its id.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log);
// Whether process `pid` holds open a file being made in `dir` (an unnamed
// O_TMPFILE shows as "(deleted)", a named temporary by its ".marquill-"
// prefix): it is writing its document there.
bool IsWritingInto(pid_t pid, const std::string& dir);

// A small tmpfs of its own over a folder, for a disk that fills up; mounting
// needs root, so a test checks Mounted and skips without it.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir, const char* size = "1m");
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace marquill::test

// Skips the test (or fails it under CI) when a tool is missing.
#define MARQUILL_REQUIRE_TOOL(program)                                           \
  do {                                                                           \
    if (!::marquill::test::HaveTool(program)) {                                  \
      if (std::getenv("CI") != nullptr) FAIL() << "missing tool: " << (program); \
      GTEST_SKIP() << "missing tool: " << (program);                             \
    }                                                                            \
  } while (0)
