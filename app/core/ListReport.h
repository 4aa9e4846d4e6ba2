// Ours: a report of eight columns printed through a layout: the customer ledger (Ledger.layout) and
// the sales summary (Sales.layout), each beside the program or built in, edited in the designer
// like the others. The header repeats on every page, the pages are numbered N / M and the two
// summary lines print on the last page only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "BillingReports.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Controls.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

class TF_List : public platform::TForm {
 public:
  TF_List();
  std::string ClassName() const override { return "TF_List"; }

  // The layout `name` ("Ledger.layout" or "Sales.layout") beside the program, else built in;
  // a file that cannot be used is handed to `onError` and the built-in one is used.
  static std::unique_ptr<TF_List> Load(const std::string& name,
                                       const std::function<void(const std::exception&)>& onError);
  static std::unique_ptr<TF_List> CreateBuiltIn(const std::string& name);
  static std::string DefaultLayoutFile(const std::string& name);

  report::TPReport* PReport1 = nullptr;
  report::TPRPage* PRPage1 = nullptr;
  report::TPRGridPanel* PRGridPanel1 = nullptr;
  report::TPRLabel *PRL_Title = nullptr, *PRL_Subtitle = nullptr, *PRL_Issuer = nullptr;
  report::TPRLabel* PRL_C[8] = {};
  report::TPRLabel *PRL_Summary1 = nullptr, *PRL_Summary2 = nullptr;

 private:
  void BindComponents(const std::string& fileName);
};

void RegisterListLayoutClasses();
// The built-in text of "Ledger.layout" or "Sales.layout"; empty for another name.
std::string_view BuiltInListLayoutText(const std::string& name);

// Prints `report` through `layout` into `fileName`. `issuer` heads the page when not empty.
void PrintListReport(TF_List& layout, const TListReport& report, const std::u16string& issuer,
                     const std::string& fileName, const platform::TOutputOptions& options);

}  // namespace marquill::app
