// The content of one generated slip page, shared by the benchmarks so that
// every writer is measured on the same texts.
#pragma once

#include <array>
#include <string>

namespace marquill::bench {

struct SlipRow {
  std::u16string itemNo, itemName, price, count, amount;
};

struct SlipPage {
  std::u16string slipNo, company, address, date, pageNo;
  std::array<SlipRow, 10> rows;
};

// A deterministic page: Japanese names, ten filled rows.
SlipPage MakeSlipPage(int index);

}  // namespace marquill::bench
