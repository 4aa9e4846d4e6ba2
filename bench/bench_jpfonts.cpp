// GetCharWidth per code unit of slip-like Japanese text in a fixed-pitch and
// a proportional face, beside the in-order scans of the range rows and the
// width items that the lookups replace.
#include <benchmark/benchmark.h>

#include <string>

#include "PdfJpCMap.h"
#include "marquill/pdf/PdfJpFonts.h"
#include "support/JpFontReference.h"

namespace marquill::pdf {
namespace {

// Kana, kanji, full- and half-width forms, ASCII and digits, as on a slip.
const std::u16string kText =
    u"株式会社マーキル　御中　伝票番号 No.000123 ２０２４年４月１日 ｶﾌﾞｼｷｶﾞｲｼｬ "
    u"商品コード ABC-1234 単価 \\12,800 数量 15 金額 \\192,000 （税込）";

template <class Face>
std::unique_ptr<TPdfJpFont> MakeFace(TPdfXref& xref) {
  return TPdfJpFont::Create<Face>(xref, u"bench");
}

template <class Face>
void BM_GetCharWidth(benchmark::State& state) {
  TPdfXref xref;
  auto font = MakeFace<Face>(xref);
  const int n = static_cast<int>(kText.size());
  for (auto _ : state) {
    std::int32_t total = 0;
    for (int pos = 1; pos <= n; ++pos) total += font->GetCharWidth(kText, pos);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <class Face>
void BM_InOrderScan(benchmark::State& state) {
  TPdfXref xref;
  auto font = MakeFace<Face>(xref);
  const bool fixed = std::is_base_of_v<TPdfJpFixedFont, Face>;
  const auto rows = fixed ? CIDRangesFixed : CIDRangesProportional;
  const int n = static_cast<int>(kText.size());
  for (auto _ : state) {
    std::int32_t total = 0;
    for (int pos = 1; pos <= n; ++pos) total += reference::CharWidth(rows, *font, kText, pos);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_GetCharWidth<TPdfGothic>)->Name("GetCharWidth/Gothic");
BENCHMARK(BM_InOrderScan<TPdfGothic>)->Name("InOrderScan/Gothic");
BENCHMARK(BM_GetCharWidth<TPdfPGothic>)->Name("GetCharWidth/PGothic");
BENCHMARK(BM_InOrderScan<TPdfPGothic>)->Name("InOrderScan/PGothic");

}  // namespace
}  // namespace marquill::pdf
