// Inside the report library only: what the summaries of a report's form add up while
// its pages print.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "marquill/report/PReport.h"

namespace marquill::report {

struct TPRSummaryState {
  // What one summary adds: the values of the labels named `source`, by the caption of the
  // label named `groupBy` in the same row (one key, "", without it).
  struct TWatch {
    std::u16string source;
    std::u16string groupBy;
    bool operator<(const TWatch& other) const {
      return std::tie(source, groupBy) < std::tie(other.source, other.groupBy);
    }
  };
  std::vector<TWatch> specs;
  // The row being printed: label name and caption, for the names the specs watch.
  std::vector<std::pair<std::u16string, std::u16string>> row;
  // Sums in ten-thousandths by watch index and key, since the document and since the group
  // began.
  std::map<std::pair<std::size_t, std::u16string>, std::int64_t> document;
  std::map<std::pair<std::size_t, std::u16string>, std::int64_t> group;

  bool Watches(std::u16string_view name) const {
    for (const TWatch& s : specs) {
      if (s.source == name || (!s.groupBy.empty() && s.groupBy == name)) return true;
    }
    return false;
  }
  std::size_t IndexOf(const std::u16string& source, const std::u16string& groupBy) const {
    for (std::size_t i = 0; i < specs.size(); ++i) {
      if (specs[i].source == source && specs[i].groupBy == groupBy) return i;
    }
    return specs.size();
  }
};

}  // namespace marquill::report
