// Inside the data sets' units only: the small helpers they share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/data/DataSet.h"
#include "marquill/data/Value.h"
#include "marquill/platform/Text.h"

namespace marquill::platform::internal {

// A text in single quotes, for messages.
inline std::string Quoted(std::u16string_view text) {
  std::string quoted = "'";
  quoted += EscapeForMessage(text);
  quoted += "'";
  return quoted;
}

// The number of code points (a surrogate pair counts once), as field sizes count.
inline std::size_t CodePoints(std::u16string_view text) {
  std::size_t n = 0;
  for (char16_t c : text) {
    if (c < 0xDC00 || c > 0xDFFF) ++n;  // a low surrogate completes its pair
  }
  return n;
}

// The values of no record.
inline const std::vector<TVariant>& NoValues() {
  static const std::vector<TVariant> empty;
  return empty;
}

}  // namespace marquill::platform::internal

namespace marquill::platform {

// Called by the data sets' units when their data, position or state changes.
template <typename F>
void TDataSource::Notify(F&& call) {
  if (entries_.empty()) return;
  // A copy: observers may subscribe or unsubscribe while being called.
  auto entries = entries_;
  for (auto& e : entries) {
    if (e->alive) call(e->observer);
  }
}

}  // namespace marquill::platform
