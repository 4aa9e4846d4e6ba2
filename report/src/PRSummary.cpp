// Page numbering and summaries: the counters the report keeps per document and page
// group, the labels summaries watch, and TPRSummary.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "PRSummaryState.h"
#include "PReportInternal.h"
#include "marquill/report/PReportItems.h"

namespace marquill::report {

TPRCanvas::TPRCanvas() = default;
TPRCanvas::~TPRCanvas() = default;

void TPReport::StartPageNumbering() {
  TPRCanvas& canvas = *FCanvas;
  ++canvas.FDocumentSerial;
  canvas.FDocumentPage = 0;
  canvas.FGroupPage = 0;
  canvas.FGroupPages = 0;
  // The summaries of this report's form, found once per document: labels note what they
  // print only when there is one.
  canvas.FSums.reset();
  const platform::TComponent* form = Owner();
  if (form == nullptr) return;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    const auto* summary = dynamic_cast<const TPRSummary*>(&form->Components(i));
    if (summary == nullptr || summary->Source().empty()) continue;
    if (canvas.FSums == nullptr) canvas.FSums = std::make_unique<TPRSummaryState>();
    TPRSummaryState::TWatch watch{summary->Source(), summary->GroupBy()};
    auto& specs = canvas.FSums->specs;
    if (std::find_if(specs.begin(), specs.end(), [&](const TPRSummaryState::TWatch& s) {
          return s.source == watch.source && s.groupBy == watch.groupBy;
        }) == specs.end()) {
      specs.push_back(std::move(watch));
    }
  }
}

void TPReport::CountPage() {
  ++FCanvas->FDocumentPage;
  ++FCanvas->FGroupPage;
}

void TPReport::BeginPageGroup(std::int32_t pages) {
  FCanvas->FGroupPage = 0;
  FCanvas->FGroupPages = std::max<std::int32_t>(pages, 0);
  if (FCanvas->FSums != nullptr) FCanvas->FSums->group.clear();
}

namespace internal {

void NoteSummaryLabel(TPRCanvas& canvas, const TPRLabel& label, std::u16string_view caption) {
  TPRSummaryState& sums = *canvas.FSums;
  if (!sums.Watches(label.Name())) return;
  sums.row.emplace_back(label.Name(), std::u16string(caption));
}

void FinishSummaryRow(TPRCanvas& canvas) {
  TPRSummaryState& sums = *canvas.FSums;
  if (sums.row.empty()) return;
  auto captionOf = [&](const std::u16string& name) -> const std::u16string* {
    for (const auto& [n, c] : sums.row) {
      if (n == name) return &c;
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < sums.specs.size(); ++i) {
    const TPRSummaryState::TWatch& watch = sums.specs[i];
    const std::u16string* value = captionOf(watch.source);
    if (value == nullptr) continue;
    std::optional<std::int64_t> amount = ParseSummaryAmount(*value);
    if (!amount) continue;
    std::u16string key;
    if (!watch.groupBy.empty()) {
      const std::u16string* k = captionOf(watch.groupBy);
      if (k != nullptr) key = *k;
    }
    for (auto* table : {&sums.document, &sums.group}) {
      std::int64_t& sum = (*table)[{i, key}];
      // A sum beyond the range stays at its last value; the texts summed are amounts of
      // one document, far from it.
      std::int64_t next = 0;
      if (!__builtin_add_overflow(sum, *amount, &next)) sum = next;
    }
  }
  sums.row.clear();
}

}  // namespace internal

std::optional<std::int64_t> ParseSummaryAmount(std::u16string_view text) {
  // Digits with optional thousands separators, one decimal point and a sign; anything
  // before the first sign or digit (a currency mark) and after the number (a unit) is
  // passed over.
  std::size_t i = 0;
  while (i < text.size() && text[i] != u'-' && text[i] != u'+' && text[i] != u'−' &&
         (text[i] < u'0' || text[i] > u'9')) {
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'−' || text[i] == u'+') {
    negative = text[i] != u'+';
    ++i;
  }
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
  std::int64_t whole = 0;
  bool digits = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      if (whole > kLimit) return std::nullopt;
      whole = whole * 10 + (c - u'0');
      digits = true;
    } else if (c == u',' && digits) {
      continue;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  std::int64_t fraction = 0;
  int places = 0;
  if (i < text.size() && text[i] == u'.') {
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      if (places == 4) {
        if (text[i] != u'0') return std::nullopt;  // finer than ten-thousandths
        continue;
      }
      fraction = fraction * 10 + (text[i] - u'0');
      ++places;
    }
  }
  for (; places < 4; ++places) fraction *= 10;
  std::int64_t value = 0;
  if (__builtin_mul_overflow(whole, 10000, &value) ||
      __builtin_add_overflow(value, fraction, &value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::u16string FormatSummaryAmount(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // Unsigned, so that the most negative value has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                     : static_cast<std::uint64_t>(tenThousandths);
  std::uint64_t whole = magnitude / 10000;
  std::uint64_t fraction = magnitude % 10000;
  std::string digits = std::to_string(whole);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[k]);
  }
  if (fraction != 0) {
    std::string f = std::to_string(fraction + 10000).substr(1);
    while (!f.empty() && f.back() == '0') f.pop_back();
    grouped += "." + f;
  }
  std::u16string out = negative ? u"-" : u"";
  for (char c : grouped) out.push_back(static_cast<char16_t>(c));
  return out;
}

void TPRSummary::Print(TPRCanvas& canvas, TRect rect) {
  std::int64_t sum = 0;
  if (canvas.FSums != nullptr) {
    // The rows printed before this label on this panel are finished first.
    FinishSummaryRow(canvas);
    const std::size_t watched = canvas.FSums->IndexOf(FSource, FGroupBy);
    const auto& table = FReset == srGroup ? canvas.FSums->group : canvas.FSums->document;
    if (auto it = table.find({watched, FGroupBy.empty() ? std::u16string() : FKey});
        it != table.end()) {
      sum = it->second;
    }
  }
  // Printed as a label would print it, without changing the caption the layout holds.
  PrepareCanvas(*canvas.PdfCanvas());
  canvas.TextRect(rect, FPrefix + FormatSummaryAmount(sum) + FSuffix, Alignment(), false);
  PrintLink(canvas, rect);
}

}  // namespace marquill::report
