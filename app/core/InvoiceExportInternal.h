// Ours: what the invoice export's units share: the slip as read, and small file helpers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InvoiceExport.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::app {

constexpr int kReducedRate = 8;

struct TInvoiceExport::Slip {
  std::int64_t number = 0;
  std::u16string date;  // "2024/04/05"
  std::u16string customer, customerPostalCode, customerAddress;
  std::int64_t customerId = 0;  // 0: none
  struct Line {
    std::u16string productNumber, productName, price, quantity;
    int rate = 10;
    std::int64_t amount = 0;      // ten-thousandths
    std::int64_t priceValue = 0;  // ten-thousandths
    std::int64_t quantityValue = 0;
  };
  std::vector<Line> lines;
  TInvoiceTotals totals;

  // The totals of the lines read, before the seller's rounding is known.
  void TotalLines() {
    std::vector<TInvoiceLine> forTotals;
    for (const Line& l : lines) forTotals.push_back({l.amount, l.rate});
    totals = ComputeInvoiceTotals(forTotals, TTaxRounding::trDown);
  }
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw platform::EFileError("Cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A name for a file that is rendered and read back, in `folder`.
inline std::filesystem::path ScratchName(const std::filesystem::path& folder) {
  static int counter = 0;  // one thread renders
  return folder / (".marquill-render-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++counter) + ".pdf");
}

}  // namespace marquill::app
