// Slip pages printed through the application's slip layout, for the benchmarks.
#include "SlipReport.h"

#include <filesystem>

namespace marquill::bench {

using namespace report;

// Prints a run of slips by refilling one layout: header captions are set before each Print, and
// the grid panel's handler sets the row captions through `data`, which must therefore point at the
// current page before Print is called.
long long PrintSlipPages(app::TF_RPT& f, const std::vector<SlipPage>& pages,
                         const std::string& path) {
  const SlipPage* data = nullptr;
  f.PRGridPanel1->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t row,
                                         platform::TRect) {
    const SlipRow& r = data->rows[static_cast<std::size_t>(row)];
    f.PRL_ItemNo->SetCaption(r.itemNo);
    f.PRL_ItemName->SetCaption(r.itemName);
    f.PRL_ItemPrice->SetCaption(r.price);
    f.PRL_ItemCount->SetCaption(r.count);
    f.PRL_Price->SetCaption(r.amount);
  };
  f.PReport1->SetFileName(path);
  // One page a slip: the pages are written once, into their place.
  f.PReport1->SetExpectedPageCount(static_cast<std::int32_t>(pages.size()));
  f.PReport1->BeginDoc();
  for (const SlipPage& page : pages) {
    data = &page;
    f.PRL_No->SetCaption(page.slipNo);
    f.PRL_Comp_Nm->SetCaption(page.company);
    f.PRL_Comp_Add->SetCaption(page.address);
    f.PRL_Date->SetCaption(page.date);
    f.PRL_Page->SetCaption(page.pageNo);
    f.PReport1->Print(*f.PRPage1);
  }
  f.PReport1->EndDoc();
  // The handler captures this function's locals by reference, so it is detached before returning;
  // a later print of the same layout would otherwise call into a dead stack frame.
  f.PRGridPanel1->BeforePrintChild = nullptr;
  return static_cast<long long>(std::filesystem::file_size(path));
}

}  // namespace marquill::bench
