// TF_RPT: the slip layout form, loaded from U_RPT.layout or the copy built into the program.
#include "U_RPT.h"

#include <filesystem>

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

// Runs again on every form construction and every load, so registering a class name that is
// already known has to be harmless. It must come before any layout is parsed, because the parser
// creates components by class name.
void RegisterSlipLayoutClasses() {
  RegisterReportClasses();
  platform::RegisterComponentClass<TF_RPT>("TF_RPT");
}

std::string TF_RPT::DefaultLayoutFile() {
  return (platform::ExecutableFolder() / "U_RPT.layout").native();
}

// Parses the layout text held in the program, checks its root and binds the members. There is
// nothing further to fall back on, so an exception here reaches the caller.
std::unique_ptr<TF_RPT> TF_RPT::CreateBuiltIn() {
  RegisterSlipLayoutClasses();
  std::unique_ptr<platform::TComponent> root =
      platform::ParseLayout(BuiltInSlipLayoutText(), "<built-in U_RPT.layout>");
  // The check runs while root still owns the tree, so the throw frees it. Once it has passed,
  // release() hands the same object to form and the static_cast cannot meet another type.
  if (dynamic_cast<TF_RPT*>(root.get()) == nullptr) {
    throw platform::ELayoutError("<built-in U_RPT.layout>", "", "", "the root is not a TF_RPT");
  }
  std::unique_ptr<TF_RPT> form(static_cast<TF_RPT*>(root.release()));
  form->BindComponents();
  return form;
}

// Never returns null: the result is either a bound form from the file or the built-in one. An
// empty name or an absent file is a normal case and onError is not called; only a file that exists
// but cannot be loaded or bound is reported.
std::unique_ptr<TF_RPT> TF_RPT::Load(const std::string& fileName,
                                     const std::function<void(const std::exception&)>& onError) {
  std::error_code ec;
  // With an error_code, exists() returns false instead of throwing when the path cannot be
  // queried, so that case also ends in the built-in layout.
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return CreateBuiltIn();
  try {
    RegisterSlipLayoutClasses();
    std::unique_ptr<TF_RPT> form = platform::LoadLayoutAs<TF_RPT>(fileName);
    // Binding belongs inside the try: a file that parses but fails here is replaced as well, and
    // the partly bound form is destroyed.
    form->BindComponents();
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

// The members are plain pointers into this form's own component tree and own nothing. Each name
// must match the layout text exactly, so renaming a component or adding a member means changing
// the built-in layout as well.
void TF_RPT::BindComponents() {
  ScrollBox1 = &FindComponentAs<platform::TScrollBox>(*this, u"ScrollBox1");
  PReport1 = &FindComponentAs<TPReport>(*this, u"PReport1");
  PRPage1 = &FindComponentAs<TPRPage>(*this, u"PRPage1");
  PRLayoutPanel2 = &FindComponentAs<TPRLayoutPanel>(*this, u"PRLayoutPanel2");
  PRGridPanel1 = &FindComponentAs<TPRGridPanel>(*this, u"PRGridPanel1");
  PRLayoutPanel1 = &FindComponentAs<TPRLayoutPanel>(*this, u"PRLayoutPanel1");
  PRL_No = &FindComponentAs<TPRLabel>(*this, u"PRL_No");
  PRL_Comp_Nm = &FindComponentAs<TPRLabel>(*this, u"PRL_Comp_Nm");
  PRL_Comp_Add = &FindComponentAs<TPRLabel>(*this, u"PRL_Comp_Add");
  PRL_Date = &FindComponentAs<TPRLabel>(*this, u"PRL_Date");
  PRL_Page = &FindComponentAs<TPRLabel>(*this, u"PRL_Page");
  PRL_ItemNo = &FindComponentAs<TPRLabel>(*this, u"PRL_ItemNo");
  PRL_ItemName = &FindComponentAs<TPRLabel>(*this, u"PRL_ItemName");
  PRL_ItemPrice = &FindComponentAs<TPRLabel>(*this, u"PRL_ItemPrice");
  PRL_ItemCount = &FindComponentAs<TPRLabel>(*this, u"PRL_ItemCount");
  PRL_Price = &FindComponentAs<TPRLabel>(*this, u"PRL_Price");
}

}  // namespace marquill::app
