// Speed of the document and canvas: measuring, placing a label's text and
// writing a whole document.
#include <benchmark/benchmark.h>

#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Stream.h"

using namespace marquill::pdf;

namespace {

// Measures the PDF layer from small to large: the width of a string, the placing of one label, the
// building of a thousand pages and the saving of such a document. The first, second and last of
// these prepare their document before the timed loop, while the building benchmark creates it
// inside. The two page benchmarks share one routine for the page content, so their times can be
// set side by side.
const std::u16string kLabel = u"Invoice 2009-0815 – Café “Zürich” €1,234.50";

void BM_TextWidthPerCodeUnit(benchmark::State& state) {
  TPdfDoc doc;
  // Text is measured here without adding a page first.
  doc.NewMeasuringDocument();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(u"Times-Roman", 11);
  canvas.Attribute().SetCharSpace(0.5f);
  canvas.Attribute().SetWordSpace(1);
  std::u16string text;
  while (text.size() < 1000) text += kLabel;
  for (auto _ : state) benchmark::DoNotOptimize(canvas.TextWidth(text));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetLabel("items = code units");
}
BENCHMARK(BM_TextWidthPerCodeUnit);

void BM_LabelTextRect(benchmark::State& state) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& canvas = doc.Canvas();
  canvas.SetFont(u"Arial", 10);
  const TPdfRect rect = MakePdfRect(50, 700, 250, 686);
  std::int64_t n = 0;
  for (auto _ : state) {
    // The last argument flips with the parity of `n`, so both settings get an equal share of the
    // time.
    canvas.TextRect(rect, kLabel, taCenter, (n & 1) != 0);
    // Keep the content stream small: a page holds a few hundred labels.
    if (++n % 512 == 0) canvas.Contents()->Bytes().Clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelTextRect);

// A slip-like page: a header, ten rows of five labels, some rules.
void FillPage(TPdfCanvas& canvas, int page) {
  canvas.SetFont(u"Arial-Bold", 16);
  canvas.TextRect(MakePdfRect(50, 800, 546, 780), u"Sales slip", taCenter, false);
  canvas.SetFont(u"Arial", 10);
  for (int row = 0; row < 10; ++row) {
    // Rows step down by 20 points: row 0 has its top at 740, row 9 at 560 with its rule at 542.
    const float top = 740 - row * 20.0f;
    canvas.MoveTo(50, top - 18);
    canvas.LineTo(546, top - 18);
    canvas.Stroke();
    for (int col = 0; col < 5; ++col) {
      // Five columns of 99.2 make 496, so the last one ends at 546, level with the rules and the
      // heading.
      const float left = 50 + col * 99.2f;
      canvas.TextRect(MakePdfRect(left, top, left + 99.2f, top - 18),
                      col == 0 ? u"Item " + std::u16string(1, u'0' + row) : kLabel.substr(0, 12),
                      col >= 3 ? taRightJustify : taLeftJustify, col == 1);
    }
  }
  (void)page;
}

void BM_SaveToStream1000Pages(benchmark::State& state) {
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  for (int page = 0; page < 1000; ++page) {
    doc.AddPage();
    FillPage(doc.Canvas(), page);
    TPdfOutlineEntry& entry = doc.OutlineRoot().AddChild();
    entry.SetTitle(u"Slip");
    TPdfDestination& dest = doc.CreateDestination();
    dest.SetDestinationType(dtFit);
    entry.SetDest(&dest);
  }
  marquill::platform::TMemoryStream out;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Emptied before each save; otherwise Size() would not stand for the bytes of one document.
    out.SetSize(0);
    doc.SaveToStream(out);
    bytes += out.Size();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveToStream1000Pages)->Unit(benchmark::kMillisecond);

// Building the same 1,000 pages, for comparison with the saving.
void BM_Build1000Pages(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so freeing the document counts towards the time as well.
    TPdfDoc doc;
    doc.NewDocument();
    for (int page = 0; page < 1000; ++page) {
      doc.AddPage();
      FillPage(doc.Canvas(), page);
    }
    benchmark::DoNotOptimize(doc.ObjectMgr()->EntryCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetLabel("items = pages");
}
BENCHMARK(BM_Build1000Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
