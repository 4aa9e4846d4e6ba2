// The slip system's unit U_RPT, TF_RPT: the slip layout form, loaded from U_RPT.layout or the copy
// built into the program.
#include "U_RPT.h"

#include <filesystem>

#include "LayoutChecks.h"

#include "marquill/platform/Paths.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

// The bytes of U_RPT.layout, built into the program.
std::string_view BuiltInSlipLayoutText();

using namespace report;
using platform::FindComponentAs;
using platform::TAlignment;

TF_RPT::TF_RPT() {
  // Saving and loading a layout need the classes by name.
  RegisterSlipLayoutClasses();
}

void RegisterSlipLayoutClasses() {
  RegisterReportClasses();
  platform::RegisterComponentClass<TF_RPT>("TF_RPT");
}

std::string TF_RPT::DefaultLayoutFile() {
  return (platform::ExecutableFolder() / "U_RPT.layout").native();
}

// Nothing is caught here: if the built-in text fails to parse or bind, the exception reaches the
// caller, as there is no further layout to fall back on.
std::unique_ptr<TF_RPT> TF_RPT::CreateBuiltIn() {
  // The constructor registers the classes too, but the parser must know the name TF_RPT before it
  // can create the first one.
  RegisterSlipLayoutClasses();
  std::unique_ptr<platform::TComponent> root =
      platform::ParseLayout(BuiltInSlipLayoutText(), "<built-in U_RPT.layout>");
  // The type is checked while root still owns the tree, so the throw frees it. Only after this
  // check is the static_cast below valid.
  if (dynamic_cast<TF_RPT*>(root.get()) == nullptr) {
    throw platform::ELayoutError("<built-in U_RPT.layout>", "", "", "the root is not a TF_RPT");
  }
  std::unique_ptr<TF_RPT> form(static_cast<TF_RPT*>(root.release()));
  form->BindComponents("<built-in U_RPT.layout>");
  return form;
}

std::unique_ptr<TF_RPT> TF_RPT::Load(const std::string& fileName,
                                     const std::function<void(const std::exception&)>& onError) {
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined counts as absent instead of
  // throwing. An empty name, a missing file and such a path all give the built-in layout without a
  // call to onError.
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return CreateBuiltIn();
  try {
    RegisterSlipLayoutClasses();
    std::unique_ptr<TF_RPT> form = platform::LoadLayoutAs<TF_RPT>(fileName);
    // Binding stays inside the try so that a file which parses but lacks a needed component also
    // falls back. The rejected form is freed as the exception leaves the block.
    form->BindComponents(fileName);
    return form;
  } catch (const std::exception& e) {
    if (onError) {
      onError(
          platform::Exception("The slip layout " + fileName +
                              " cannot be used; the built-in layout is used instead: " + e.what()));
    }
  }
  return CreateBuiltIn();
}

// A missing component and one of the wrong class get different messages. If PRL_No were a
// TPRLayoutPanel, the error would say that it is one and that a TPRLabel is needed. className
// serves only these messages and must be kept in step with T by hand.
template <class T>
T* TF_RPT::Bind(const std::string& fileName, std::u16string_view name, const char* className) {
  platform::TComponent* found = FindComponent(name);
  const std::string label = platform::Utf16ToUtf8(name);
  if (found == nullptr) {
    throw platform::ELayoutError(
        fileName, label, "",
        std::string("the exports need a ") + className + " of this name, and the layout has none");
  }
  T* typed = dynamic_cast<T*>(found);
  if (typed == nullptr) {
    throw platform::ELayoutError(
        fileName, label, "",
        "is a " + found->ClassName() + "; the exports need a " + className + " of this name");
  }
  return typed;
}

// The first component that fails throws and leaves the later fields null, so both callers drop the
// form instead of using it. All fields are bound before the placement checks, which dereference
// them.
void TF_RPT::BindComponents(const std::string& fileName) {
  ScrollBox1 = Bind<platform::TScrollBox>(fileName, u"ScrollBox1", "TScrollBox");
  PReport1 = Bind<TPReport>(fileName, u"PReport1", "TPReport");
  PRPage1 = Bind<TPRPage>(fileName, u"PRPage1", "TPRPage");
  PRLayoutPanel2 = Bind<TPRLayoutPanel>(fileName, u"PRLayoutPanel2", "TPRLayoutPanel");
  PRGridPanel1 = Bind<TPRGridPanel>(fileName, u"PRGridPanel1", "TPRGridPanel");
  PRLayoutPanel1 = Bind<TPRLayoutPanel>(fileName, u"PRLayoutPanel1", "TPRLayoutPanel");
  PRL_No = Bind<TPRLabel>(fileName, u"PRL_No", "TPRLabel");
  PRL_Comp_Nm = Bind<TPRLabel>(fileName, u"PRL_Comp_Nm", "TPRLabel");
  PRL_Comp_Add = Bind<TPRLabel>(fileName, u"PRL_Comp_Add", "TPRLabel");
  PRL_Date = Bind<TPRLabel>(fileName, u"PRL_Date", "TPRLabel");
  PRL_Page = Bind<TPRLabel>(fileName, u"PRL_Page", "TPRLabel");
  PRL_ItemNo = Bind<TPRLabel>(fileName, u"PRL_ItemNo", "TPRLabel");
  PRL_ItemName = Bind<TPRLabel>(fileName, u"PRL_ItemName", "TPRLabel");
  PRL_ItemPrice = Bind<TPRLabel>(fileName, u"PRL_ItemPrice", "TPRLabel");
  PRL_ItemCount = Bind<TPRLabel>(fileName, u"PRL_ItemCount", "TPRLabel");
  PRL_Price = Bind<TPRLabel>(fileName, u"PRL_Price", "TPRLabel");

  // The exports print PRPage1 once per page and take the page's detail lines
  // in the grid's cells: a grid the page does not print would take none, and
  // the pages would never end.
  RequireGridOnPage(fileName, *PRGridPanel1, *PRPage1);
  // These five labels must be in the grid's cells, not merely somewhere on the page, because they
  // carry the detail lines.
  for (TPRLabel* item : {PRL_ItemNo, PRL_ItemName, PRL_ItemPrice, PRL_ItemCount, PRL_Price}) {
    RequireInCells(fileName, *item, *PRGridPanel1);
  }
  // These labels belong to the page as a whole, so it is enough that PRPage1 reaches them.
  for (TPRLabel* header : {PRL_No, PRL_Comp_Nm, PRL_Comp_Add, PRL_Date, PRL_Page}) {
    RequireOnPage(fileName, *header, *PRPage1);
  }
}

}  // namespace marquill::app
