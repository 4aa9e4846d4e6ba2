// Whole-process runs of the benchmarks: fork, exec, wait4, and paired ratios.
#include "Processes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace marquill::bench {

// Runs a program as a child process to measure its wall time and peak memory, and summarises
// paired measurements. The parent drains the child's output through a pipe until it ends, then
// reaps the child and reads its usage. Output is appended to `out`, which is not cleared first.
// Ratios are formed run by run before their median is taken.
RunResult RunProcess(const std::vector<std::string>& args, std::string& out, bool quiet) {
  using Clock = std::chrono::steady_clock;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    if (quiet) {
      std::FILE* null = std::fopen("/dev/null", "w");
      if (null != nullptr) dup2(fileno(null), STDERR_FILENO);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips flushing stdio buffers copied from the parent,
    // and 127 makes the parent throw.
    _exit(127);
  }
  // While the parent held this end open, read would never report end of file.
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, buffer + n);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  // Waiting comes after reading, since a child blocked on a full pipe could not exit.
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  RunResult r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + ")");
  }
  return r;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Four sorted values average those at indexes 1 and 2; three take index 1.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

PairedRatios PairRatios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  // Extra runs in the longer list are ignored.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  PairedRatios r;
  if (ratios.empty()) return r;
  r.min = *std::min_element(ratios.begin(), ratios.end());
  r.max = *std::max_element(ratios.begin(), ratios.end());
  r.median = Median(ratios);
  return r;
}

}  // namespace marquill::bench
