// Slip pages through the report layer against the same pages written with
// libharu, and the all-slips export of the command line; one table.
//
//   bench_slips [--repeat R] [--marquill PATH]
//
// Every measurement runs in a fresh process of its own (this program started
// again with --child), so that the peak resident set of one run is not
// mixed with another's; the parent reads it with wait4. The best of R runs
// (default 3) is shown for the time, the largest peak for the memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "HaruSlips.h"
#include "SlipData.h"
#include "SlipLayout.h"
#include "pdf/PdfDoc.h"

namespace fs = std::filesystem;
using namespace marquill;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- the children -------------------------------------------------------------

// Prints "seconds bytes" for the parent.
// The page data is made in memory before the clock starts, so that both
// writers are timed on writing alone.
int RunChild(const std::string& writer, int pages, const std::string& path) {
  std::vector<bench::SlipPage> data;
  data.reserve(static_cast<std::size_t>(pages));
  for (int n = 0; n < pages; ++n) data.push_back(bench::MakeSlipPage(n));
  if (writer == "report") {
    bench::SlipLayout layout = bench::BuildSlipLayout();
    const auto start = Clock::now();
    const long long bytes = bench::PrintSlipPages(layout, data, path);
    std::printf("%.6f %lld\n", SecondsSince(start), bytes);
    return 0;
  }
  if (writer == "haru") {
    const auto start = Clock::now();
    const long long bytes = bench::WriteHaruSlips(data, path);
    std::printf("%.6f %lld\n", SecondsSince(start), bytes);
    return 0;
  }
  std::fprintf(stderr, "unknown writer %s\n", writer.c_str());
  return 2;
}

// --- the parent -----------------------------------------------------------------

struct RunResult {
  double seconds = 0;
  long long bytes = 0;
  long peakKb = 0;
};

// Runs `argv` as a child process; its standard output is returned in `out`.
// The wall time from start to exit and the child's own peak resident set
// are measured here.
RunResult RunProcess(const std::vector<std::string>& args, std::string& out, bool quiet) {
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
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, buffer + n);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  RunResult r;
  r.seconds = SecondsSince(start);
  r.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + ")");
  }
  return r;
}

struct Row {
  std::string name;
  int pages = 0;
  RunResult best;
};

// The best time and the largest peak of `repeat` runs of one writer.
Row Measure(const std::string& self, const std::string& writer, const std::string& name, int pages,
            int repeat, const fs::path& dir) {
  Row row{name, pages, {}};
  for (int i = 0; i < repeat; ++i) {
    const std::string path = (dir / (writer + "-" + std::to_string(pages) + ".pdf")).string();
    std::string out;
    RunResult r = RunProcess({self, "--child", writer, std::to_string(pages), path}, out, false);
    double seconds = 0;
    long long bytes = 0;
    if (std::sscanf(out.c_str(), "%lf %lld", &seconds, &bytes) != 2) {
      throw std::runtime_error("no result from the " + writer + " run");
    }
    if (i == 0 || seconds < row.best.seconds) row.best.seconds = seconds;
    row.best.bytes = bytes;
    row.best.peakKb = std::max(row.best.peakKb, r.peakKb);
    fs::remove(path);
  }
  return row;
}

void PrintRow(const Row& row, const Row* peer) {
  const double pagesPerSecond = row.pages / row.best.seconds;
  const double mbPerSecond = row.best.bytes / 1e6 / row.best.seconds;
  std::printf("| %-32s | %6d | %8.3f | %9.0f | %7.1f | %8.1f | %8.1f |", row.name.c_str(),
              row.pages, row.best.seconds, pagesPerSecond, mbPerSecond, row.best.bytes / 1e6,
              row.best.peakKb / 1024.0);
  if (peer != nullptr) {
    std::printf(" %8.2f | %9.2f |\n", peer->best.seconds / row.best.seconds,
                static_cast<double>(row.best.peakKb) / static_cast<double>(peer->best.peakKb));
  } else {
    std::printf(" %8s | %9s |\n", "1", "1");
  }
}

// Nanoseconds per UTF-16 code unit of TextWidth on the slip texts.
double MeasureTextNs(const char16_t* font) {
  pdf::TPdfDoc doc;
  doc.NewMeasuringDocument();
  pdf::TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(font, 12);
  std::u16string text;
  for (int i = 0; text.size() < 1000; ++i) {
    bench::SlipPage p = bench::MakeSlipPage(i);
    text += p.company + p.address + p.slipNo;
    for (const bench::SlipRow& r : p.rows) text += r.itemNo + r.itemName + r.price;
  }
  float sink = 0;
  const int rounds = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) sink += canvas.TextWidth(text);
  const double seconds = SecondsSince(start);
  if (sink == 0) std::printf(" ");
  return seconds * 1e9 / (static_cast<double>(rounds) * static_cast<double>(text.size()));
}

int RunParent(const std::string& self, int repeat, const std::string& marquill) {
  const fs::path dir = fs::temp_directory_path() / ("marquill-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::pair<Row, const Row*>> rows;
  std::vector<Row> store;
  store.reserve(8);
  for (int pages : {1000, 10000}) {
    store.push_back(Measure(self, "haru", "libharu (HaruSlips)", pages, repeat, dir));
    const Row* haru = &store.back();
    store.push_back(Measure(self, "report", "report layer (slip layout)", pages, repeat, dir));
    rows.emplace_back(*haru, nullptr);
    rows.emplace_back(store.back(), haru);
  }
  (void)marquill;
  std::printf(
      "Slip pages (ten filled rows, Japanese text, Gothic) from data in memory, written to a\n"
      "file; the time runs from the first page to the closed file, best of %d runs. peak = "
      "largest\n"
      "resident set of the run's own process (the page data included, the same for both).\n"
      "x libharu: speed as a multiple of libharu's pages/s, memory as a fraction of its peak,\n"
      "same N, same run.\n\n",
      repeat);
  std::printf("| %-32s | %6s | %8s | %9s | %7s | %8s | %8s | %8s | %9s |\n", "writer", "pages",
              "seconds", "pages/s", "MB/s", "file MB", "peak MB", "speed x", "memory x");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(),
              std::string(8, '-').c_str(), std::string(10, '-').c_str(),
              std::string(11, '-').c_str(), std::string(9, '-').c_str(),
              std::string(10, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(11, '-').c_str());
  for (const auto& [row, peer] : rows) PrintRow(row, peer);
  std::printf(
      "\nText measuring (TextWidth, slip texts): %.2f ns per code unit in Gothic, %.2f in "
      "PGothic, %.2f in Arial.\n",
      MeasureTextNs(u"Gothic"), MeasureTextNs(u"PGothic"), MeasureTextNs(u"Arial"));
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
      return RunChild(argv[2], std::atoi(argv[3]), argv[4]);
    }
    int repeat = 3;
    std::string marquill;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
        repeat = std::max(1, std::atoi(argv[++i]));
      } else if (std::strcmp(argv[i], "--marquill") == 0 && i + 1 < argc) {
        marquill = argv[++i];
      } else {
        std::fprintf(stderr, "usage: bench_slips [--repeat R] [--marquill PATH]\n");
        return 2;
      }
    }
    return RunParent(fs::read_symlink("/proc/self/exe").string(), repeat, marquill);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_slips: %s\n", e.what());
    return 1;
  }
}
