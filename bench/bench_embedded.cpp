// The modern profile (embedded IPA Gothic subset, compressed streams) against
// libharu writing the same slip pages from the same TrueType font embedded,
// compressed, and against a memcpy floor (the report layer's bytes copied into
// one buffer and written with one call). Paired, alternating runs in this
// process; medians and their ratios.
//   bench_embedded [--pages N[,N...]] [--repeat R]
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "HaruEmbeddedSlips.h"
#include "SlipData.h"
#include "SlipReport.h"
#include "U_RPT.h"

using namespace marquill;
namespace fs = std::filesystem;

namespace {

// Times two PDF writers on the same in-memory slips and sets both against a bare copy and write of
// the finished file. For each page count the slips and the layout are prepared first; the writers
// then take turns, and the first report file is read back as the input of the floor. Only the
// calls wrapped in the timing helper are measured, and each table row comes from the medians of
// those times.
constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

using Clock = std::chrono::steady_clock;

// Takes its argument by value because sorting reorders it. The list must not be empty; an even
// count averages the middle two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Uses a steady clock, so a change of the system time during a run can't distort the result.
template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Allocation, copy, open, write and close all fall inside the caller's timing; reading the source
// file does not, as the bytes arrive already in memory.
void MemcpyFloor(const std::string& bytes, const std::string& path) {
  std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(buffer.get(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {100, 1000};
  int repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      // atoi yields 0 for text that is no number; the lower bound of 1 guarantees that Median gets
      // at least one time.
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      sizes.clear();
      // atoi stops at the comma and the loop below steps past it: "100,1000" gives 100, then 1000.
      // An empty argument leaves no sizes, and only the table's heading is printed.
      for (const char* p = argv[++i]; *p != '\0';) {
        sizes.push_back(std::max(1, std::atoi(p)));
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else {
      std::fprintf(stderr, "usage: bench_embedded [--pages N[,N...]] [--repeat R]\n");
      return 2;
    }
  }
  try {
    const fs::path dir =
        fs::temp_directory_path() / ("marquill-embedded-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::printf(
        "Slip pages with an embedded TrueType font (IPA Gothic), streams compressed: the report\n"
        "layer in the modern profile, libharu 2.3 (HPDF_LoadTTFontFromFile with embedding, UTF-8,\n"
        "HPDF_COMP_ALL), and a memcpy floor (the report layer's file copied into one buffer and\n"
        "written at once). Median of %d paired, alternating runs; x = libharu's time / this "
        "one's.\n\n",
        repeat);
    std::printf("| %-26s | %6s | %9s | %9s | %9s | %10s |\n", "writer", "pages", "seconds",
                "pages/s", "file KB", "x libharu");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(12, '-').c_str());
    for (int pages : sizes) {
      std::vector<bench::SlipPage> data;
      for (int n = 0; n < pages; ++n) data.push_back(bench::MakeSlipPage(n));
      // One layout serves all repeats of this size, so building it is not part of the measured
      // time.
      std::unique_ptr<app::TF_RPT> layout = app::TF_RPT::CreateBuiltIn();
      layout->PReport1->SetOutputProfile(pdf::opModern);
      const std::string ours = (dir / "modern.pdf").string();
      const std::string haru = (dir / "haru.pdf").string();
      const std::string floor = (dir / "floor.pdf").string();
      std::vector<double> tOurs, tHaru, tFloor;
      long long bOurs = 0, bHaru = 0;
      std::string bytes;
      for (int r = 0; r < repeat; ++r) {
        // Alternating order, so that neither writer always runs on a warm cache.
        auto runOurs = [&] {
          tOurs.push_back(Seconds([&] { bOurs = bench::PrintSlipPages(*layout, data, ours); }));
        };
        auto runHaru = [&] {
          tHaru.push_back(
              Seconds([&] { bHaru = bench::WriteHaruEmbeddedSlips(data, kIpaGothic, haru); }));
        };
        if (r % 2 == 0) {
          runOurs();
          runHaru();
        } else {
          runHaru();
          runOurs();
        }
        // Read once, after the first round has written the file; later rounds copy the same bytes,
        // which keeps disk reads out of the floor's time.
        if (bytes.empty()) {
          std::ifstream in(ours, std::ios::binary);
          bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        tFloor.push_back(Seconds([&] { MemcpyFloor(bytes, floor); }));
      }
      // Numerator of the last column: if libharu takes 2 s and another writer 0.5 s, that row
      // shows 4.00, while libharu's own row shows 1.00.
      const double haruSeconds = Median(tHaru);
      auto row = [&](const char* name, double seconds, long long fileBytes) {
        std::printf("| %-26s | %6d | %9.4f | %9.0f | %9.1f | %10.2f |\n", name, pages, seconds,
                    pages / seconds, static_cast<double>(fileBytes) / 1024, haruSeconds / seconds);
      };
      row("libharu, embedded TTF", haruSeconds, bHaru);
      row("report layer, modern", Median(tOurs), bOurs);
      row("memcpy floor", Median(tFloor), static_cast<long long>(bytes.size()));
    }
    fs::remove_all(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_embedded: %s\n", e.what());
    return 1;
  }
  return 0;
}
