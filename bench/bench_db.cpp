// Opening the slip query and running the detail query for every slip of a
// generated 10,000-slip, 100,000-line database, on SQLite and PostgreSQL.
// PostgreSQL runs when MARQUILL_BENCH_PG (or MARQUILL_TEST_PG) names a server.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Unit2.h"
#include "marquill/platform/Text.h"

using namespace marquill;
using platform::TVariant;

namespace {

// Times a master-detail read: all slips are walked in order, and for each one its lines, with one
// field turned into text per line. Both benchmarks share one routine that differs only in the
// connection setting; it opens the database, fills it if it holds no slips, and only then starts
// the timed loop. File and schema names come from the process id, so the cleanup at the end of
// main can work them out again without shared state.
constexpr int kSlips = 10000;
constexpr int kLinesPerSlip = 10;
constexpr int kProducts = 100;
constexpr int kCustomers = 100;
constexpr int kBatch = 100;

// Fills the module's empty database with generated rows, in one transaction.
void Generate(app::TDataModule1& m) {
  auto& c = m.ADOConnection1;
  c.BeginTrans();
  // Sends `count` rows as multi-row INSERTs of at most kBatch rows. `value(i, k)` gives column k
  // of zero-based row i and must follow the column order of `head`. The 100,000 lines take 1,000
  // statements of 400 parameters.
  auto batch = [&](const std::u16string& head, const std::u16string& row, int count, int columns,
                   auto value) {
    for (int start = 0; start < count; start += kBatch) {
      int n = std::min(kBatch, count - start);
      std::u16string sql = head;
      std::vector<TVariant> params;
      for (int i = 0; i < n; ++i) {
        sql += (i ? u", " : u" ") + row;
        for (int k = 0; k < columns; ++k) params.push_back(value(start + i, k));
      }
      c.ExecSQL(sql, params);
    }
  };
  batch(u"INSERT INTO TM_取引先 (取引先名, 取引先郵便番号, 取引先住所) VALUES", u"(?, ?, ?)",
        kCustomers, 3, [](int i, int k) -> TVariant {
          std::u16string n = platform::AsciiToUtf16(std::to_string(i + 1));
          return k == 0 ? u"取引先" + n : k == 1 ? std::u16string(u"100-0001") : u"東京都" + n;
        });
  batch(u"INSERT INTO TM_商品 (商品番号, 商品名, 標準価格) VALUES", u"(?, ?, ?)", kProducts, 3,
        [](int i, int k) -> TVariant {
          std::u16string n = platform::AsciiToUtf16(std::to_string(i + 1));
          return k == 0   ? u"P-" + n
                 : k == 1 ? u"商品" + n
                          : TVariant(platform::Currency::FromRaw(1000 * (i + 1) + 5));
        });
  batch(u"INSERT INTO T_伝票 (年月日, 取引先ID) VALUES", u"(?, ?)", kSlips, 2,
        [](int i, int k) -> TVariant {
          // One slip in seven gets customer 0, outside the 1 to 100 that the others use: i = 7
          // gives 0, i = 8 gives 9.
          if (k == 1) return TVariant(i % 7 == 0 ? 0 : 1 + i % kCustomers);
          platform::DateTimeParts p;
          p.year = 2024;
          p.month = 1 + i % 12;
          // Days stop at 28 so that the date exists in whichever month it is paired with.
          p.day = 1 + i % 28;
          return TVariant::FromDateTime(platform::EncodeDateTime(p));
        });
  batch(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES", u"(?, ?, ?, ?)",
        kSlips * kLinesPerSlip, 4, [](int i, int k) -> TVariant {
          switch (k) {
            case 0:
              // Ten consecutive lines share a slip: i = 0 to 9 give slip 1, i = 99,999 gives slip
              // 10,000. This counts on the slips inserted above being numbered from 1.
              return TVariant(1 + i / kLinesPerSlip);
            case 1:
              return TVariant(1 + i % kProducts);
            case 2:
              return TVariant(platform::Currency::FromRaw(1205 * (1 + i % 50)));
            default:
              return TVariant(1 + i % 9);
          }
        });
  c.CommitTrans();
}

// Setup stays outside the timed loop, and a failure there marks the benchmark as skipped instead
// of ending the program. Rows are generated only when the slip table is empty, so a second call
// with the same setting reuses them.
void RunExport(benchmark::State& state, const std::u16string& setting) {
  std::unique_ptr<app::TDataModule1> m;
  try {
    m = std::make_unique<app::TDataModule1>(setting);
    if (m->T_伝票.IsEmpty()) Generate(*m);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::int64_t slips = 0, lines = 0;
  for (auto _ : state) {
    m->ADOQ_Slip.Open();
    // The detail query is opened once per iteration, not once per slip: the loop relies on it
    // following the slip query's current row, with First starting over on the new slip's lines.
    m->ADOQ_Slip_Detail.Open();
    while (!m->ADOQ_Slip.Eof()) {
      for (m->ADOQ_Slip_Detail.First(); !m->ADOQ_Slip_Detail.Eof(); m->ADOQ_Slip_Detail.Next()) {
        benchmark::DoNotOptimize(m->ADOQ_Slip_Detail価格数量->AsString());
        ++lines;
      }
      ++slips;
      m->ADOQ_Slip.Next();
    }
    m->ADOQ_Slip_Detail.Close();
    m->ADOQ_Slip.Close();
  }
  // The totals run over all iterations and kAvgIterations divides them again: 30,000 slips after
  // three iterations are shown as 10,000.
  state.counters["slips"] =
      benchmark::Counter(static_cast<double>(slips), benchmark::Counter::kAvgIterations);
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}

std::filesystem::path SqliteFile() {
  return std::filesystem::temp_directory_path() /
         ("marquill_bench_" + std::to_string(getpid()) + ".db");
}

std::string PgServer() {
  for (const char* name : {"MARQUILL_BENCH_PG", "MARQUILL_TEST_PG"}) {
    // A variable set to an empty string counts as unset, so the next name is tried.
    if (const char* v = std::getenv(name); v != nullptr && *v) return v;
  }
  return {};
}

std::string PgSchema() {
  return "bench_db_" + std::to_string(getpid());
}

void BM_SlipExportQueries_SQLite(benchmark::State& state) {
  RunExport(state, platform::Utf8ToUtf16(SqliteFile().string()));
}

void BM_SlipExportQueries_PostgreSQL(benchmark::State& state) {
  std::string server = PgServer();
  if (server.empty()) {
    state.SkipWithError("set MARQUILL_BENCH_PG or MARQUILL_TEST_PG to a postgresql:// URL");
    for (auto _ : state) {
    }
    return;
  }
  // The URL may already carry parameters, so the schema is joined with `&` after an existing `?`.
  server += server.find('?') == std::string::npos ? "?" : "&";
  server += "schema=";
  server += PgSchema();
  RunExport(state, platform::Utf8ToUtf16(server));
}

BENCHMARK(BM_SlipExportQueries_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlipExportQueries_PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3);

void CleanUp() {
  std::error_code ec;
  // SQLite can leave write-ahead log and shared-memory files beside the database; the error_code
  // overload keeps a failed removal from throwing.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(SqliteFile().string() + suffix, ec);
  }
  std::string server = PgServer();
  if (server.empty()) return;
  try {
    platform::TDbConnection c;
    c.SetConnectionString(platform::Utf8ToUtf16(server));
    c.Open();
    c.ExecSQL(platform::Utf8ToUtf16("DROP SCHEMA IF EXISTS " + PgSchema() + " CASCADE"));
  } catch (const std::exception&) {
    // Left behind only if the server went away meanwhile.
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs last, when the data modules of the benchmarks have been destroyed and no longer hold the
  // database open.
  CleanUp();
  return 0;
}
