// A report from a layout file, filled from data: delivery_note.layout holds
// the page (a header, a grid of 20 rows, a footer) and the report driver;
// the program finds the labels by name and gives them each record's text
// as the grid prints its rows, one bookmark per page.
//
//   delivery_note LAYOUT OUTPUT.pdf
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"

using namespace marquill;
using namespace marquill::report;

namespace {

struct Delivery {
  std::string item;  // UTF-8
  int quantity;
  long amount;  // yen
};

// The data: in a real program rows of a database query or a file.
std::vector<Delivery> Deliveries() {
  const char* items[] = {"ノートB5", "ボールペン（黒）", "消しゴム", "定規30cm", "ホッチキス針"};
  std::vector<Delivery> rows;
  for (int i = 0; i < 47; ++i) {
    const int quantity = 1 + (i * 5) % 9;
    rows.push_back({items[i % 5], quantity, quantity * (150L + 40 * (i % 5))});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LAYOUT OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    // The report classes must be known before a layout naming them is read.
    RegisterReportClasses();
    std::unique_ptr<platform::TForm> form = platform::LoadLayoutAs<platform::TForm>(argv[1]);
    auto& report = platform::FindComponentAs<TPReport>(*form, u"Report");
    auto& page = platform::FindComponentAs<TPRPage>(*form, u"Page");
    auto& rows = platform::FindComponentAs<TPRGridPanel>(*form, u"Rows");
    auto& item = platform::FindComponentAs<TPRLabel>(*form, u"Item");
    auto& quantity = platform::FindComponentAs<TPRLabel>(*form, u"Quantity");
    auto& amount = platform::FindComponentAs<TPRLabel>(*form, u"Amount");
    auto& pageNo = platform::FindComponentAs<TPRLabel>(*form, u"PageNo");
    platform::FindComponentAs<TPRLabel>(*form, u"Customer").SetCaption("山田商店様");
    platform::FindComponentAs<TPRLabel>(*form, u"Number").SetCaption("No. D-2026-0117");

    const std::vector<Delivery> data = Deliveries();
    const int perPage = rows.RowCount();
    const int pageCount = static_cast<int>((data.size() + perPage - 1) / perPage);
    std::size_t next = 0;
    // Each cell of the grid shows the next record; cells after the last are empty.
    rows.BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t, TRect) {
      const bool any = next < data.size();
      item.SetCaption(any ? data[next].item : "");
      quantity.SetCaption(any ? std::to_string(data[next].quantity) : "");
      amount.SetCaption(any ? std::to_string(data[next].amount) : "");
      ++next;
    };

    report.SetFileName(argv[2]);
    report.BeginDoc();
    for (int p = 1; p <= pageCount; ++p) {
      pageNo.SetCaption("Page " + std::to_string(p) + " of " + std::to_string(pageCount));
      report.Print(page);
      TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
      entry.SetTitle("Page " + std::to_string(p));
      entry.SetDest(&report.CreateDestination());
    }
    report.EndDoc();  // the file appears whole, or not at all
  } catch (const std::exception& e) {
    std::fprintf(stderr, "delivery_note: %s\n", e.what());
    return 1;
  }
  return 0;
}
