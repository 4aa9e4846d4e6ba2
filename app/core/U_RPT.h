// The slip system's unit U_RPT (TF_RPT, the slip layout): an A4 page with a header (slip number,
// date, customer and the column header row), a grid of ten item rows and a page-number footer, kept
// on a form that is never shown. The exports fill its labels and print its page through its report
// component.
//
// The layout ships as a layout file beside the program (U_RPT.layout), so it
// can be adjusted without rebuilding; the same file is built into the program
// and used when the file beside it is absent or cannot be loaded.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "marquill/platform/Controls.h"
#include "marquill/report/PReport.h"

namespace marquill::app {

class TF_RPT : public platform::TForm {
 public:
  // An empty form, as the layout loader creates it.
  TF_RPT();
  std::string ClassName() const override { return "TF_RPT"; }

  // The layout built into the program: the bytes of U_RPT.layout as it was when the
  // program was built.
  static std::unique_ptr<TF_RPT> CreateBuiltIn();
  // The layout of `fileName`; the built-in one when the file does not exist.
  // A file that exists but cannot be loaded (it is not a regular file, or a
  // value lies outside what its property can print), or whose tree the
  // exports cannot print (a component they use is missing, of another class
  // or on a panel the printed page does not reach), is handed to `onError`,
  // naming the file and the component, and the built-in layout is used.
  static std::unique_ptr<TF_RPT> Load(const std::string& fileName,
                                      const std::function<void(const std::exception&)>& onError);
  // U_RPT.layout in the executable's folder.
  static std::string DefaultLayoutFile();

  // The components the exports use, found by name once the tree is built.
  platform::TScrollBox* ScrollBox1 = nullptr;
  report::TPReport* PReport1 = nullptr;
  report::TPRPage* PRPage1 = nullptr;
  report::TPRLayoutPanel* PRLayoutPanel2 = nullptr;
  report::TPRGridPanel* PRGridPanel1 = nullptr;
  report::TPRLayoutPanel* PRLayoutPanel1 = nullptr;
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

 private:
  // Finds the components the exports use and checks that the exports can
  // print them: ELayoutError naming `fileName` and the component otherwise.
  void BindComponents(const std::string& fileName);
  template <class T>
  T* Bind(const std::string& fileName, std::u16string_view name, const char* className);
};

// Registers TF_RPT and the report components for layout files (idempotent).
void RegisterSlipLayoutClasses();

}  // namespace marquill::app
