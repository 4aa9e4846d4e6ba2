// Whole-process runs for the benchmarks: a program started, waited for and measured (its
// wall time from fork to exit, its peak resident set), and the statistics of paired runs.
#pragma once

#include <string>
#include <vector>

namespace marquill::bench {

struct RunResult {
  double seconds = 0;
  long peakKb = 0;
};

// Runs `args` (args[0] a path) as a child process; its standard output is returned in
// `out`, its standard error dropped when `quiet`. Raises std::runtime_error when it fails.
RunResult RunProcess(const std::vector<std::string>& args, std::string& out, bool quiet);

double Median(std::vector<double> values);

// The ratios a[i] / b[i] of runs taken in turn: the least, the median and the greatest.
struct PairedRatios {
  double min = 0, median = 0, max = 0;
};
PairedRatios PairRatios(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace marquill::bench
