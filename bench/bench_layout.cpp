// Loading and freeing layout files of many components: the time per
// component should stay the same from a thousand components to a hundred
// thousand (a name lookup or a child list that scanned its siblings made it
// grow with the count).
#include <benchmark/benchmark.h>

#include <string>

#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"

using namespace marquill;

namespace {

// A page with one panel holding `count` labels, as layout text.
std::string ManyLabels(int count) {
  report::RegisterReportClasses();
  platform::TForm form;
  form.SetName(u"Form");
  auto& page = form.Create<report::TPRPage>();
  page.SetName(u"Page");
  page.SetParent(&form);
  auto& panel = form.Create<report::TPRLayoutPanel>();
  panel.SetName(u"Panel");
  panel.SetParent(&page);
  for (int i = 0; i < count; ++i) {
    auto& label = form.Create<report::TPRLabel>();
    label.SetName(u"Label" + platform::AsciiToUtf16(std::to_string(i)));
    label.SetParent(&panel);
    label.SetBounds(i % 500, i % 800, 50, 12);
    label.SetCaption(u"ラベル");
  }
  return platform::SaveLayoutToString(form);
}

void BM_ParseLayoutLabels(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = ManyLabels(count);
  for (auto _ : state) {
    std::unique_ptr<platform::TComponent> root = platform::ParseLayout(text);
    benchmark::DoNotOptimize(root.get());
    root.reset();  // freeing the tree is part of the cost
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel("items = labels, loaded and freed");
}
BENCHMARK(BM_ParseLayoutLabels)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
