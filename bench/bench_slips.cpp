// Slip pages through the report layer against the same pages written with
// libharu, the all-slips export of the command line, and a memcpy floor;
// one table.
//
//   bench_slips [--repeat R] [--sizes N,N...] [--marquill PATH] [--pg URL]
//   bench_slips --make-db FILE [SLIPS]   only writes the database of (3)
//
// For each N (default 1,000, 10,000 and 100,000): (1) N pages of the
// application's slip layout (TF_RPT), ten filled rows of Japanese text each,
// printed from data in memory; (2) the same pages with libharu; (3)
// `marquill --database DB export --all` over a generated SQLite database of
// N one-page slips (made with `marquill init` and the sqlite3 shell), timed
// from the start of the process to its end; (4) the floor: the bytes of
// (3)'s file copied from one buffer to another and written with one write,
// and the same followed by fsync (the export makes its file durable before it
// replaces the old one, which the plain floor does not). With a server (--pg
// URL, a postgresql:// URL without a schema; else MARQUILL_BENCH_PG or
// MARQUILL_TEST_PG) (3) runs on PostgreSQL too, over the same slips loaded
// by psql into a schema of their own that is dropped after.
//
// Every measurement runs in a fresh process of its own (this program started
// again with --child), so that the peak resident set of one run is not
// mixed with another's; the parent reads it with wait4. The four take turns
// R times (default 5); the table gives median times, paired ratios (the
// median of the ratios run by run) and the largest peak.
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
#include "Processes.h"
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

using bench::Median;
using bench::RunProcess;
using bench::RunResult;

// One run: the time measured inside the child (writers) or of the whole
// process (the CLI export), the file size and the process's peak.
struct Sample {
  double seconds = 0;
  long long bytes = 0;
  long peakKb = 0;
};

// One run of a writer in a child process of its own; the file is left for
// the caller.
Sample RunWriter(const std::string& self, const std::string& writer, int pages,
                 const std::string& path, const std::string& source = {}) {
  std::string out;
  std::vector<std::string> args{self, "--child", writer, std::to_string(pages), path};
  if (!source.empty()) args.push_back(source);
  RunResult r = RunProcess(args, out, false);
  Sample sample;
  if (std::sscanf(out.c_str(), "%lf %lld", &sample.seconds, &sample.bytes) != 2) {
    throw std::runtime_error("no result from the " + writer + " run");
  }
  sample.peakKb = r.peakKb;
  return sample;
}

// The all-slips export through the command line, timed as a whole process.
Sample RunExport(const std::string& marquill, const std::string& db, const std::string& path) {
  std::string out;
  RunResult r =
      RunProcess({marquill, "--database", db, "export", "--all", "--output", path}, out, false);
  return {r.seconds, static_cast<long long>(fs::file_size(path)), r.peakKb};
}

struct Series {
  std::string name;
  std::vector<Sample> runs;
  double MedianSeconds() const {
    std::vector<double> t;
    for (const Sample& s : runs) t.push_back(s.seconds);
    return Median(t);
  }
  long PeakKb() const {
    long peak = 0;
    for (const Sample& s : runs) peak = std::max(peak, s.peakKb);
    return peak;
  }
};

// The median over the runs of a.seconds / b.seconds, run by run.
// a's time over b's, run by run: the least, the median and the greatest of the ratios.
std::string PairedRatio(const Series& a, const Series& b) {
  std::vector<double> as, bs;
  for (std::size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i) {
    as.push_back(a.runs[i].seconds);
    bs.push_back(b.runs[i].seconds);
  }
  const bench::PairedRatios r = bench::PairRatios(as, bs);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", r.min, r.median, r.max);
  return text;
}

void PrintSeries(int pages, const Series& row, const Series& haru, const Series* floor) {
  const double seconds = row.MedianSeconds();
  std::printf("| %7d | %-29s | %8.3f | %9.0f | %8.1f | %8.1f |", pages, row.name.c_str(), seconds,
              pages / seconds, row.runs.back().bytes / 1e6, row.PeakKb() / 1024.0);
  if (&row == &haru) {
    std::printf(" %20s | %9s |", "1", "1");
  } else {
    std::printf(" %20s | %9.2f |", PairedRatio(haru, row).c_str(),
                static_cast<double>(row.PeakKb()) / static_cast<double>(haru.PeakKb()));
  }
  if (floor != nullptr) {
    std::printf(" %20s |\n", PairedRatio(row, *floor).c_str());
  } else {
    std::printf(" %20s |\n", "");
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

// The statements that fill a slip database made by `marquill init`, one
// slip per SlipPage in one transaction. Customers and products are the
// distinct ones of the pages; every slip has its ten lines. Money goes in
// as the engine keeps it: SQLite in whole ten-thousandths, PostgreSQL as a
// decimal number.
std::string SlipSql(int slips, bool moneyInTenThousandths) {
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
      lines += "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (" +
               std::to_string(n + 1) + ", " + std::to_string(product->second) + ", " +
               platform::Utf16ToUtf8(r.price) + (moneyInTenThousandths ? "0000, " : ", ") +
               platform::Utf16ToUtf8(r.count) + ");\n";
    }
  }
  sql += lines;
  sql += "COMMIT;\n";
  return sql;
}

std::string WriteScript(const fs::path& path, const std::string& sql) {
  const std::string script = path.string();
  std::FILE* f = std::fopen(script.c_str(), "wb");
  if (f == nullptr || std::fwrite(sql.data(), 1, sql.size(), f) != sql.size()) {
    throw std::runtime_error("cannot write " + script);
  }
  std::fclose(f);
  return script;
}

// A SQLite file of N slips: the tables made by `marquill init`, filled by
// the sqlite3 shell.
std::string MakeSlipDatabase(const std::string& marquill, int slips, const fs::path& dir) {
  const std::string db = (dir / "slips.db").string();
  std::string out;
  RunProcess({marquill, "--database", db, "init"}, out, true);
  const std::string script = WriteScript(dir / "slips.sql", SlipSql(slips, true));
  RunProcess({"/usr/bin/env", "sqlite3", db, ".read " + script}, out, false);
  return db;
}

// The same slips in a schema of their own on a PostgreSQL server (`server`
// is a postgresql:// URL without a schema), filled by psql; returns the
// setting the export is given. DropPgSchema removes it again.
std::string PgSchemaName(int slips) {
  return "marquill_bench_" + std::to_string(slips) + "_" + std::to_string(getpid());
}

std::string MakePgSlipDatabase(const std::string& marquill, const std::string& server, int slips,
                               const fs::path& dir) {
  const std::string schema = PgSchemaName(slips);
  const std::string setting = server + "?schema=" + schema;
  std::string out;
  RunProcess({marquill, "--database", setting, "init"}, out, true);
  const std::string script = WriteScript(
      dir / "slips-pg.sql", "SET search_path TO " + schema + ";\n" + SlipSql(slips, false));
  RunProcess({"/usr/bin/env", "psql", "-q", "-v", "ON_ERROR_STOP=1", "-d", server, "-f", script},
             out, false);
  // Fresh statistics, as a server that has run for a while has them.
  RunProcess({"/usr/bin/env", "psql", "-q", "-d", server, "-c",
              "SET search_path TO " + schema + "; ANALYZE;"},
             out, false);
  return setting;
}

// Named by the setting: the schema is made by a process of its own, whose pid names it.
void DropPgSchema(const std::string& server, const std::string& setting) {
  const std::size_t at = setting.find("?schema=");
  if (at == std::string::npos) return;
  std::string out;
  RunProcess({"/usr/bin/env", "psql", "-q", "-d", server, "-c",
              "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " +
                  setting.substr(at + 8) + " CASCADE"},
             out, false);
}

void PrintRule() {
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(9, '-').c_str(),
              std::string(31, '-').c_str(), std::string(10, '-').c_str(),
              std::string(11, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(22, '-').c_str(),
              std::string(11, '-').c_str(), std::string(22, '-').c_str());
}

int RunParent(const std::string& self, int repeat, const std::string& marquill,
              const std::vector<int>& sizes, const std::string& pgServer) {
  const fs::path dir = fs::temp_directory_path() / ("marquill-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf(
      "Slip pages of the application's layout (ten filled rows, Japanese text, Gothic), %d\n"
      "alternating runs per size, each in a process of its own. Writers: from data in memory to a\n"
      "closed file (libharu with HPDF_SetPagesConfiguration); the CLI export: the whole process\n"
      "`marquill export --all` over a SQLite database of N one-page slips holding the same pages\n"
      "(and over the same slips on PostgreSQL with a server); the memcpy floor: the CLI's file\n"
      "copied from one buffer to another and written with one write, and the same followed by\n"
      "fsync, as the export makes its file durable before it replaces the old one. seconds:\n"
      "median; peak: largest resident set. libharu x: libharu's time over this one's, run by run,\n"
      "least / median / greatest; memory x: peak over libharu's; floor x: time over the floor's,\n"
      "run by run, least / median / greatest.\n"
      "\n",
      repeat);
  std::printf("| %7s | %-29s | %8s | %9s | %8s | %8s | %20s | %9s | %20s |\n", "pages", "writer",
              "seconds", "pages/s", "file MB", "peak MB", "libharu x", "memory x", "floor x");
  PrintRule();
  for (int pages : sizes) {
    const fs::path sizeDir = dir / std::to_string(pages);
    fs::create_directories(sizeDir);
    // Made by a process of its own: the statements of 100,000 slips would
    // leave this one's heap large, and every run below starts as a fork of
    // it, whose resident set the kernel counts into the run's peak.
    std::string made;
    std::vector<std::string> maker{self, "--make-dbs", marquill, std::to_string(pages),
                                   sizeDir.string()};
    if (!pgServer.empty()) maker.push_back(pgServer);
    RunProcess(maker, made, false);
    std::vector<std::string> settings;
    for (std::size_t at = 0, end; (end = made.find('\n', at)) != std::string::npos; at = end + 1) {
      settings.push_back(made.substr(at, end - at));
    }
    if (settings.size() != (pgServer.empty() ? 1U : 2U)) {
      throw std::runtime_error("the databases of " + std::to_string(pages) +
                               " slips were not made");
    }
    const std::string db = settings[0];
    const std::string pgDb = pgServer.empty() ? std::string() : settings[1];
    Series haru{"libharu (HaruSlips)", {}};
    Series report{"report layer (TF_RPT)", {}};
    Series cli{"CLI export --all (SQLite)", {}};
    Series pgCli{"CLI export --all (PostgreSQL)", {}};
    Series floor{"memcpy floor", {}};
    Series durable{"memcpy floor + fsync", {}};
    const std::string pdf = (sizeDir / "out.pdf").string();
    const std::string exported = (sizeDir / "export.pdf").string();
    for (int i = 0; i < repeat; ++i) {
      haru.runs.push_back(RunWriter(self, "haru", pages, pdf));
      fs::remove(pdf);
      report.runs.push_back(RunWriter(self, "report", pages, pdf));
      fs::remove(pdf);
      if (!pgDb.empty()) {
        pgCli.runs.push_back(RunExport(marquill, pgDb, exported));
        fs::remove(exported);
      }
      cli.runs.push_back(RunExport(marquill, db, exported));
      floor.runs.push_back(RunWriter(self, "memcpy", pages, pdf, exported));
      fs::remove(pdf);
      durable.runs.push_back(RunWriter(self, "memcpy-fsync", pages, pdf, exported));
      fs::remove(pdf);
      fs::remove(exported);
    }
    PrintSeries(pages, haru, haru, nullptr);
    PrintSeries(pages, report, haru, nullptr);
    PrintSeries(pages, cli, haru, &floor);
    if (!pgDb.empty()) {
      PrintSeries(pages, pgCli, haru, &floor);
      // Both engines print the same slips: a file of another size means the
      // two databases (or their reading) differ, and the row means nothing.
      if (pgCli.runs.back().bytes != cli.runs.back().bytes) {
        std::printf("| (the PostgreSQL export's file has %lld bytes, the SQLite one's %lld) |\n",
                    pgCli.runs.back().bytes, cli.runs.back().bytes);
      }
    }
    PrintSeries(pages, floor, haru, nullptr);
    PrintSeries(pages, durable, haru, &floor);
    std::fflush(stdout);
    if (!pgDb.empty()) DropPgSchema(pgServer, pgDb);
    fs::remove_all(sizeDir);
  }
  std::printf(
      "\nText measuring (TextWidth, slip texts): %.2f ns per code unit in Gothic, %.2f in "
      "PGothic, %.2f in Arial.\n",
      MeasureTextNs(u"Gothic"), MeasureTextNs(u"PGothic"), MeasureTextNs(u"Arial"));
  fs::remove_all(dir);
  return 0;
}

// The floor: the bytes of `source` read into memory first, then copied into
// a second buffer and written to `path` with one write, as the least any
// writer of that file must do.
int RunFloor(const std::string& source, const std::string& path, bool durable) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + source);
  const auto size = static_cast<std::size_t>(fs::file_size(source));
  std::unique_ptr<char[]> bytes(new char[size]);
  if (std::fread(bytes.get(), 1, size, in) != size) throw std::runtime_error("short read");
  std::fclose(in);
  const auto start = Clock::now();
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), bytes.get(), size);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(copy.get(), 1, size, out) != size ||
      (durable && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) || std::fclose(out) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  std::printf("%.6f %zu\n", SecondsSince(start), size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
      return RunFloor(argv[5], argv[4], std::strcmp(argv[2], "memcpy-fsync") == 0);
    }
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
      return RunChild(argv[2], std::atoi(argv[3]), argv[4]);
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--make-dbs") == 0) {
      // The parent's databases for one size: their settings, a line each.
      const int slips = std::atoi(argv[3]);
      std::printf("%s\n", MakeSlipDatabase(argv[2], slips, argv[4]).c_str());
      if (argc == 6)
        std::printf("%s\n", MakePgSlipDatabase(argv[2], argv[5], slips, argv[4]).c_str());
      return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-db") == 0) {
      // The benchmark's database on its own, to try the export by hand.
      const fs::path target = fs::absolute(argv[2]);
      const fs::path dir = fs::temp_directory_path() / ("marquill-db-" + std::to_string(getpid()));
      fs::create_directories(dir);
      const int slips = argc == 4 ? std::atoi(argv[3]) : 10000;
      const std::string db = MakeSlipDatabase(MARQUILL_PROGRAM, slips, dir);
      fs::copy_file(db, target, fs::copy_options::overwrite_existing);
      fs::remove_all(dir);
      std::printf("%s\n", target.string().c_str());
      return 0;
    }
    int repeat = 5;
    std::string marquill = MARQUILL_PROGRAM;
    std::vector<int> sizes{1000, 10000, 100000};
    std::string pgServer;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
        repeat = std::max(1, std::atoi(argv[++i]));
      } else if (std::strcmp(argv[i], "--marquill") == 0 && i + 1 < argc) {
        marquill = argv[++i];
      } else if (std::strcmp(argv[i], "--pg") == 0 && i + 1 < argc) {
        pgServer = argv[++i];
      } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
        sizes.clear();
        for (const char* p = argv[++i]; *p != 0;) {
          sizes.push_back(std::atoi(p));
          while (*p != 0 && *p != ',') ++p;
          if (*p == ',') ++p;
        }
      } else {
        std::fprintf(stderr,
                     "usage: bench_slips [--repeat R] [--sizes N,N...] [--marquill PATH] "
                     "[--pg postgresql://USER@HOST:PORT/DB] | --make-db FILE [SLIPS]\n");
        return 2;
      }
    }
    // As bench_db: the server `bash setup.sh bench` starts is taken when
    // none is named.
    for (const char* name : {"MARQUILL_BENCH_PG", "MARQUILL_TEST_PG"}) {
      const char* value = std::getenv(name);
      if (pgServer.empty() && value != nullptr) pgServer = value;
    }
    return RunParent(fs::read_symlink("/proc/self/exe").string(), repeat, marquill, sizes,
                     pgServer);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_slips: %s\n", e.what());
    return 1;
  }
}
