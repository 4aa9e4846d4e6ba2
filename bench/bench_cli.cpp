// The command line as a user waits for it, whole processes in turn: start-up (--version)
// against the least a process costs (/bin/true), one slip from a large database against
// start-up, and the all-slips export in the modern profile and the invoice layout against
// the default one; with the system calls that grow and shrink the heap counted by strace.
// With a PostgreSQL server, the all-slips export of the same slips from it against the
// one from SQLite.
//
//   bench_cli [--repeat R] [--slips N] [--all-slips M] [--marquill PATH] [--keep DIR]
//             [--pg postgresql://USER@HOST:PORT/DB]
//
// The server is taken from --pg, else MARQUILL_BENCH_PG or MARQUILL_TEST_PG; its slips
// go into a schema of their own (bench_slips --make-dbs), dropped at the end.
// The databases (N slips for the one-slip export, default 1,000,000; M for the all-slips
// exports, default 10,000) are made by bench_slips --make-db and kept in DIR (default the
// temporary folder) for the next run. Each row's runs alternate with its reference's, run
// by run, and the table gives the median time and the ratio to the reference as the least,
// the median and the greatest of the paired ratios.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;
using marquill::bench::Median;
using marquill::bench::PairRatios;
using marquill::bench::RunProcess;

namespace {

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::vector<double> seconds;
  long peakKb = 0;
};

std::string SlipDatabase(const fs::path& keep, int slips) {
  const fs::path db = keep / ("bench_cli_" + std::to_string(slips) + ".db");
  std::string out;
  if (!fs::exists(db)) {
    std::fprintf(stderr, "making %s (%d slips)...\n", db.c_str(), slips);
    RunProcess({BENCH_SLIPS_PROGRAM, "--make-db", db.string(), std::to_string(slips)}, out, true);
  }
  // The invoice layout prints the seller, which an invoice cannot go without.
  RunProcess({"/usr/bin/env", "sqlite3", db.string(),
              "INSERT OR IGNORE INTO TM_自社 (ID, 自社名, 登録番号, 郵便番号, 住所, 電話番号) "
              "VALUES (1, '株式会社見本商事', 'T9234567890123', '100-0001', "
              "'東京都千代田区千代田1-1', '03-0000-0000')"},
             out, true);
  return db.string();
}

// Runs the rows in turn `repeat` times (after one run of each that is not counted: the
// files the first run reads come from the disk).
void RunInTurn(std::vector<Row>& rows, int repeat) {
  for (int round = -1; round < repeat; ++round) {
    for (Row& row : rows) {
      std::string out;
      const marquill::bench::RunResult r = RunProcess(row.args, out, true);
      if (round < 0) continue;
      row.seconds.push_back(r.seconds);
      row.peakKb = std::max(row.peakKb, r.peakKb);
    }
  }
}

void PrintRows(const char* title, const std::vector<Row>& rows,
               const std::vector<std::pair<std::size_t, std::size_t>>& against) {
  std::printf("\n%s\n\n", title);
  std::printf("| what | median ms | peak MB | against | ratio min / median / max |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const auto& [row, reference] : against) {
    const Row& r = rows[row];
    std::printf("| %s | %.2f | %.1f |", r.name.c_str(), Median(r.seconds) * 1e3, r.peakKb / 1024.0);
    if (row == reference) {
      std::printf(" | |\n");
      continue;
    }
    const auto ratio = PairRatios(r.seconds, rows[reference].seconds);
    std::printf(" %s | %.2f / %.2f / %.2f |\n", rows[reference].name.c_str(), ratio.min,
                ratio.median, ratio.max);
  }
}

// The calls of brk, mmap and munmap one run makes, from strace -c -f (not timed).
void PrintHeapCalls(const std::vector<Row>& rows, const fs::path& keep) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return;
  std::printf("\n| what | brk | mmap | munmap |\n|---|---|---|---|\n");
  for (const Row& row : rows) {
    const fs::path report = keep / "bench_cli_strace.txt";
    std::vector<std::string> args{"/usr/bin/env", "strace",        "-f", "-c",
                                  "-o",           report.string(), "-e", "trace=brk,mmap,munmap"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    std::string out;
    RunProcess(args, out, true);
    long brk = 0, mmap = 0, munmap = 0;
    std::FILE* f = std::fopen(report.c_str(), "r");
    char line[512];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
      double pct, secs;
      long usecs, calls;
      char name[64];
      // "% time seconds usecs/call calls [errors] syscall"
      if (std::sscanf(line, "%lf %lf %ld %ld %63s", &pct, &secs, &usecs, &calls, name) == 5 ||
          std::sscanf(line, "%lf %lf %ld %ld %*d %63s", &pct, &secs, &usecs, &calls, name) == 5) {
        if (std::strcmp(name, "brk") == 0) brk = calls;
        if (std::strcmp(name, "mmap") == 0) mmap = calls;
        if (std::strcmp(name, "munmap") == 0) munmap = calls;
      }
    }
    if (f != nullptr) std::fclose(f);
    std::printf("| %s | %ld | %ld | %ld |\n", row.name.c_str(), brk, mmap, munmap);
  }
}

// The M slips on the server, in a schema of bench_slips' making; its setting.
std::string PgSlipDatabase(const std::string& marquill, const std::string& server,
                           const fs::path& keep, int slips) {
  const fs::path dir = keep / ("bench_cli_pg_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string made;
  RunProcess(
      {BENCH_SLIPS_PROGRAM, "--make-dbs", marquill, std::to_string(slips), dir.string(), server},
      made, false);
  fs::remove_all(dir);
  // The second line: the SQLite file is made there too, and not used.
  const std::size_t first = made.find('\n');
  const std::size_t second = first == std::string::npos ? first : made.find('\n', first + 1);
  if (second == std::string::npos) throw std::runtime_error("the PostgreSQL slips were not made");
  return made.substr(first + 1, second - first - 1);
}

void DropPgSchema(const std::string& server, const std::string& setting) {
  const std::size_t at = setting.find("?schema=");
  if (at == std::string::npos) return;
  std::string out;
  RunProcess({"/usr/bin/env", "psql", "-q", "-d", server, "-c",
              "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " +
                  setting.substr(at + 8) + " CASCADE"},
             out, false);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int repeat = 11;
    int slips = 1000000;
    int allSlips = 10000;
    std::string marquill = MARQUILL_PROGRAM;
    fs::path keep = fs::temp_directory_path();
    std::string pg;
    for (const char* variable : {"MARQUILL_BENCH_PG", "MARQUILL_TEST_PG"}) {
      if (pg.empty() && std::getenv(variable) != nullptr) pg = std::getenv(variable);
    }
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--repeat" && i + 1 < argc) {
        repeat = std::max(1, std::atoi(argv[++i]));
      } else if (a == "--slips" && i + 1 < argc) {
        slips = std::max(2, std::atoi(argv[++i]));
      } else if (a == "--all-slips" && i + 1 < argc) {
        allSlips = std::max(1, std::atoi(argv[++i]));
      } else if (a == "--marquill" && i + 1 < argc) {
        marquill = argv[++i];
      } else if (a == "--keep" && i + 1 < argc) {
        keep = argv[++i];
      } else if (a == "--pg" && i + 1 < argc) {
        pg = argv[++i];
      } else {
        std::fprintf(stderr,
                     "usage: bench_cli [--repeat R] [--slips N] [--all-slips M] [--marquill PATH] "
                     "[--keep DIR] [--pg URL]\n");
        return 2;
      }
    }
    fs::create_directories(keep);
    const std::string big = SlipDatabase(keep, slips);
    const std::string out = (keep / ("bench_cli_" + std::to_string(getpid()) + ".pdf")).string();
    const std::string slip = std::to_string(slips / 2);
    std::vector<Row> start = {
        {"/bin/true", {"/bin/true"}, {}, 0},
        {"marquill --version", {marquill, "--version"}, {}, 0},
        {"export --slip " + slip + " of " + std::to_string(slips),
         {marquill, "--database", big, "export", "--slip", slip, "--output", out},
         {},
         0},
        {"export --slip " + slip + " --layout invoice",
         {marquill, "--database", big, "export", "--slip", slip, "--layout", "invoice", "--output",
          out},
         {},
         0},
    };
    RunInTurn(start, repeat);
    PrintRows("Start-up and one slip", start, {{0, 0}, {1, 0}, {2, 1}, {3, 1}});

    const std::string db = SlipDatabase(keep, allSlips);
    const std::string n = std::to_string(allSlips);
    std::vector<Row> all = {
        {"export --all (" + n + ")",
         {marquill, "--database", db, "export", "--all", "--output", out},
         {},
         0},
        {"export --all --embed-fonts",
         {marquill, "--database", db, "export", "--all", "--embed-fonts", "--output", out},
         {},
         0},
        {"export --all --layout invoice",
         {marquill, "--database", db, "export", "--all", "--layout", "invoice", "--output", out},
         {},
         0},
    };
    RunInTurn(all, repeat);
    PrintRows("The profiles and layouts of the all-slips export", all, {{0, 0}, {1, 0}, {2, 0}});
    PrintHeapCalls(all, keep);

    if (!pg.empty()) {
      const std::string pgDb = PgSlipDatabase(marquill, pg, keep, allSlips);
      std::vector<Row> engines = {
          {"export --all (" + n + ", SQLite)",
           {marquill, "--database", db, "export", "--all", "--output", out},
           {},
           0},
          {"export --all (PostgreSQL)",
           {marquill, "--database", pgDb, "export", "--all", "--output", out},
           {},
           0},
      };
      RunInTurn(engines, repeat);
      PrintRows("The all-slips export from either engine", engines, {{0, 0}, {1, 0}});
      DropPgSchema(pg, pgDb);
    }
    fs::remove(out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_cli: %s\n", e.what());
    return 1;
  }
}
