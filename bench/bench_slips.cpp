// Slip pages through the report layer against the same pages written with
// libharu, and the all-slips export of the command line; one table.
//
//   bench_slips [--repeat R] [--marquill PATH]
//   bench_slips --make-db FILE     only writes the database of (3) to FILE
//
// (1) N pages of the application's slip layout (TF_RPT), ten filled rows of
// Japanese text each, printed from data in memory; (2) the same pages with
// libharu; (3) `marquill --database DB export --all` over a generated SQLite
// database of 10,000 one-page slips (made with `marquill init` and the
// sqlite3 shell), timed from the start of the process to its end.
//
// Every measurement runs in a fresh process of its own (this program started
// again with --child), so that the peak resident set of one run is not
// mixed with another's; the parent reads it with wait4. The best of R runs
// (default 5) is shown for the time, the largest peak for the memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "HaruSlips.h"
#include "SlipData.h"
#include "SlipReport.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"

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
    std::unique_ptr<app::TF_RPT> layout = app::TF_RPT::CreateBuiltIn();
    const auto start = Clock::now();
    const long long bytes = bench::PrintSlipPages(*layout, data, path);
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

// One run of a writer in a child process of its own.
void RunOnce(const std::string& self, const std::string& writer, int pages, const fs::path& dir,
             Row& row, bool first) {
  const std::string path = (dir / (writer + "-" + std::to_string(pages) + ".pdf")).string();
  std::string out;
  RunResult r = RunProcess({self, "--child", writer, std::to_string(pages), path}, out, false);
  double seconds = 0;
  long long bytes = 0;
  if (std::sscanf(out.c_str(), "%lf %lld", &seconds, &bytes) != 2) {
    throw std::runtime_error("no result from the " + writer + " run");
  }
  if (first || seconds < row.best.seconds) row.best.seconds = seconds;
  row.best.bytes = bytes;
  row.best.peakKb = std::max(row.best.peakKb, r.peakKb);
  fs::remove(path);
}

// The best time and the largest peak of `repeat` runs of each writer, the
// runs of the two taking turns so that both meet the machine in the same
// moods.
std::pair<Row, Row> MeasurePair(const std::string& self, int pages, int repeat,
                                const fs::path& dir) {
  Row haru{"libharu (HaruSlips)", pages, {}};
  Row report{"report layer (TF_RPT)", pages, {}};
  for (int i = 0; i < repeat; ++i) {
    RunOnce(self, "haru", pages, dir, haru, i == 0);
    RunOnce(self, "report", pages, dir, report, i == 0);
  }
  return {haru, report};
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

// A SQLite database of one slip per SlipPage: `marquill init` makes the
// tables, the sqlite3 shell fills them in one transaction. Customers and
// products are the distinct ones of the pages; every slip has its ten lines.
std::string MakeSlipDatabase(const std::string& marquill, int slips, const fs::path& dir) {
  const std::string db = (dir / "slips.db").string();
  std::string out;
  RunProcess({marquill, "--database", db, "init"}, out, true);
  std::map<std::pair<std::u16string, std::u16string>, int> customers, products;
  std::string sql = "BEGIN;\n";
  std::string lines;
  for (int n = 0; n < slips; ++n) {
    const bench::SlipPage p = bench::MakeSlipPage(n);
    const std::u16string address = p.address.substr(p.address.find(u'\u3000') + 1);
    auto [customer, newCustomer] =
        customers.emplace(std::make_pair(p.company, address), customers.size() + 1);
    if (newCustomer) {
      sql += "INSERT INTO TM_取引先 (取引先ID, 取引先名, 取引先郵便番号, 取引先住所) VALUES (" +
             std::to_string(customer->second) + ", '" + platform::Utf16ToUtf8(p.company) +
             "', '100-0001', '" + platform::Utf16ToUtf8(address) + "');\n";
    }
    // "2026/12/5" is stored as 2026-12-05 00:00:00.
    const int day = std::stoi(platform::Utf16ToUtf8(p.date.substr(p.date.rfind(u'/') + 1)));
    char date[32];
    std::snprintf(date, sizeof date, "2026-12-%02d 00:00:00", day);
    sql += "INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) VALUES (" + std::to_string(n + 1) +
           ", '" + date + "', " + std::to_string(customer->second) + ");\n";
    for (const bench::SlipRow& r : p.rows) {
      auto [product, newProduct] =
          products.emplace(std::make_pair(r.itemNo, r.itemName), products.size() + 1);
      if (newProduct) {
        sql += "INSERT INTO TM_商品 (商品ID, 商品番号, 商品名, 標準価格) VALUES (" +
               std::to_string(product->second) + ", '" + platform::Utf16ToUtf8(r.itemNo) + "', '" +
               platform::Utf16ToUtf8(r.itemName) + "', 0);\n";
      }
      // Money is stored in whole ten-thousandths.
      lines += "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (" +
               std::to_string(n + 1) + ", " + std::to_string(product->second) + ", " +
               platform::Utf16ToUtf8(r.price) + "0000, " + platform::Utf16ToUtf8(r.count) + ");\n";
    }
  }
  sql += lines;
  sql += "COMMIT;\n";
  const std::string script = (dir / "slips.sql").string();
  std::FILE* f = std::fopen(script.c_str(), "wb");
  if (f == nullptr || std::fwrite(sql.data(), 1, sql.size(), f) != sql.size()) {
    throw std::runtime_error("cannot write " + script);
  }
  std::fclose(f);
  RunProcess({"/usr/bin/env", "sqlite3", db, ".read " + script}, out, false);
  return db;
}

// The all-slips export through the command line, timed from the start of
// the process to its end.
Row MeasureExport(const std::string& marquill, const std::string& db, int slips, int repeat,
                  const fs::path& dir) {
  Row row{"CLI export --all (SQLite)", slips, {}};
  const std::string path = (dir / "export.pdf").string();
  for (int i = 0; i < repeat; ++i) {
    std::string out;
    RunResult r =
        RunProcess({marquill, "--database", db, "export", "--all", "--output", path}, out, false);
    if (i == 0 || r.seconds < row.best.seconds) row.best.seconds = r.seconds;
    row.best.bytes = static_cast<long long>(fs::file_size(path));
    row.best.peakKb = std::max(row.best.peakKb, r.peakKb);
    fs::remove(path);
  }
  return row;
}

void PrintRule() {
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(),
              std::string(8, '-').c_str(), std::string(10, '-').c_str(),
              std::string(11, '-').c_str(), std::string(9, '-').c_str(),
              std::string(10, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(11, '-').c_str());
}

int RunParent(const std::string& self, int repeat, const std::string& marquill) {
  const fs::path dir = fs::temp_directory_path() / ("marquill-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto [haru1k, report1k] = MeasurePair(self, 1000, repeat, dir);
  const auto [haru10k, report10k] = MeasurePair(self, 10000, repeat, dir);
  const std::string db = MakeSlipDatabase(marquill, 10000, dir);
  const Row exported = MeasureExport(marquill, db, 10000, repeat, dir);
  std::printf(
      "Slip pages of the application's layout (ten filled rows, Japanese text, Gothic). Writers:\n"
      "from data in memory to a closed file; the CLI export: the whole process over a SQLite\n"
      "database of 10,000 one-page slips holding the same pages. Best of %d runs; peak = largest\n"
      "resident set of the run's own process. speed x: pages/s as a multiple of libharu's for\n"
      "the same N; memory x: peak as a fraction of libharu's.\n\n",
      repeat);
  std::printf("| %-32s | %6s | %8s | %9s | %7s | %8s | %8s | %8s | %9s |\n", "writer", "pages",
              "seconds", "pages/s", "MB/s", "file MB", "peak MB", "speed x", "memory x");
  PrintRule();
  PrintRow(haru1k, nullptr);
  PrintRow(report1k, &haru1k);
  PrintRow(haru10k, nullptr);
  PrintRow(report10k, &haru10k);
  PrintRow(exported, &haru10k);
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
    if (argc == 3 && std::strcmp(argv[1], "--make-db") == 0) {
      // The benchmark's database on its own, to try the export by hand.
      const fs::path target = fs::absolute(argv[2]);
      const fs::path dir = fs::temp_directory_path() / ("marquill-db-" + std::to_string(getpid()));
      fs::create_directories(dir);
      const std::string db = MakeSlipDatabase(MARQUILL_PROGRAM, 10000, dir);
      fs::copy_file(db, target, fs::copy_options::overwrite_existing);
      fs::remove_all(dir);
      std::printf("%s\n", target.string().c_str());
      return 0;
    }
    int repeat = 5;
    std::string marquill = MARQUILL_PROGRAM;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
        repeat = std::max(1, std::atoi(argv[++i]));
      } else if (std::strcmp(argv[i], "--marquill") == 0 && i + 1 < argc) {
        marquill = argv[++i];
      } else {
        std::fprintf(stderr,
                     "usage: bench_slips [--repeat R] [--marquill PATH] | --make-db FILE\n");
        return 2;
      }
    }
    return RunParent(fs::read_symlink("/proc/self/exe").string(), repeat, marquill);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_slips: %s\n", e.what());
    return 1;
  }
}
