// The slip layout (an A4 page: header, ten item rows, page number) built
// from the report components, and the pages of SlipData printed through it.
// The application's own layout form takes its place once it is available;
// the components, their order and their settings are the same.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SlipData.h"

#include "platform/Controls.h"
#include "report/PReport.h"

namespace marquill::bench {

struct SlipLayout {
  std::unique_ptr<platform::TForm> form;
  report::TPReport* PReport1 = nullptr;
  report::TPRPage* PRPage1 = nullptr;
  report::TPRGridPanel* PRGridPanel1 = nullptr;
  report::TPRLabel* PRL_No = nullptr;
  report::TPRLabel* PRL_Comp_Nm = nullptr;
  report::TPRLabel* PRL_Comp_Add = nullptr;
  report::TPRLabel* PRL_Date = nullptr;
  report::TPRLabel* PRL_Page = nullptr;
  report::TPRLabel* PRL_ItemNo = nullptr;
  report::TPRLabel* PRL_ItemName = nullptr;
  report::TPRLabel* PRL_ItemPrice = nullptr;
  report::TPRLabel* PRL_ItemCount = nullptr;
  report::TPRLabel* PRL_Price = nullptr;
};

SlipLayout BuildSlipLayout();

// Prints the pages (ten filled rows each) through the layout into `path`;
// returns the file size in bytes.
long long PrintSlipPages(SlipLayout& layout, const std::vector<SlipPage>& pages,
                         const std::string& path);

}  // namespace marquill::bench
