#include "app/U_RPT.h"

#include <filesystem>

#include "platform/Paths.h"
#include "platform/Streaming.h"
#include "platform/Text.h"

namespace marquill::app {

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

std::unique_ptr<TF_RPT> TF_RPT::CreateBuiltIn() {
  auto form = std::make_unique<TF_RPT>();
  form->Build();
  form->BindComponents();
  return form;
}

std::unique_ptr<TF_RPT> TF_RPT::Load(const std::string& fileName,
                                     const std::function<void(const std::exception&)>& onError) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return CreateBuiltIn();
  try {
    RegisterSlipLayoutClasses();
    std::unique_ptr<TF_RPT> form = platform::LoadLayoutAs<TF_RPT>(fileName);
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

void TF_RPT::Build() {
  SetName(u"F_RPT");
  SetCaption(u"F_RPT");
  SetBounds(0, 0, 699, 587);

  auto& scrollBox = Create<platform::TScrollBox>();
  scrollBox.SetName(u"ScrollBox1");
  scrollBox.SetParent(this);
  scrollBox.SetBounds(8, 55, 633, 473);

  auto& report = Create<TPReport>();
  report.SetName(u"PReport1");
  report.SetFileName("default.pdf");
  // 2009-08-01 21:39:11: every exported file carries this creation date.
  report.SetCreationDate(40026.9022188542);
  report.SetPageLayout(pdf::plOneColumn);
  report.SetUseOutlines(false);
  report.SetViewerPreference({});

  auto& page = Create<TPRPage>();
  page.SetName(u"PRPage1");
  page.SetParent(&scrollBox);
  page.SetBounds(5, 5, 596, 842);
  page.SetMarginTop(32);
  page.SetMarginLeft(32);
  page.SetMarginRight(32);
  page.SetMarginBottom(32);

  auto& header = Create<TPRLayoutPanel>();
  header.SetName(u"PRLayoutPanel2");
  header.SetParent(&page);
  header.SetBounds(40, 16, 529, 185);

  auto& grid = Create<TPRGridPanel>();
  grid.SetName(u"PRGridPanel1");
  grid.SetParent(&page);
  grid.SetBounds(40, 199, 530, 600);
  grid.SetColCount(1);
  grid.SetRowCount(10);
  grid.SetPrintDirection(pdHorz);

  auto& footer = Create<TPRLayoutPanel>();
  footer.SetName(u"PRLayoutPanel1");
  footer.SetParent(&page);
  footer.SetBounds(0, 800, 593, 43);

  auto label = [this](platform::TWinControl& parent, const char16_t* name, int left, int top,
                      int width, int height, float fontSize, TAlignment alignment,
                      const char16_t* caption) {
    auto& item = Create<TPRLabel>();
    item.SetName(name);
    item.SetParent(&parent);
    item.SetBounds(left, top, width, height);
    item.SetFontName(fnGothic);
    item.SetFontSize(fontSize);
    item.SetAlignment(alignment);
    item.SetCaption(caption);
  };
  auto rect = [this](platform::TWinControl& parent, const char16_t* name, int left, int top,
                     int width, int height) {
    auto& item = Create<TPRRect>();
    item.SetName(name);
    item.SetParent(&parent);
    item.SetBounds(left, top, width, height);
    item.SetLineStyle(platform::psSolid);
  };
  using platform::taCenter;
  using platform::taLeftJustify;
  using platform::taRightJustify;

  // Header, in print order: the customer, the date with its rule, the slip
  // number and the column header row (boxes overlapping by one unit so that
  // their borders coincide).
  label(header, u"PRL_Comp_Nm", 10, 75, 290, 17, 14, taLeftJustify, u"PRL_Comp_Nm");
  label(header, u"PRL_Comp_Add", 10, 48, 290, 21, 14, taLeftJustify, u"PRL_Comp_Add");
  label(header, u"PRL_Date", 416, 21, 124, 17, 12, taLeftJustify, u"PRL_Date");
  auto& rule = Create<TPRLine>();
  rule.SetName(u"PRLine1");
  rule.SetParent(&header);
  rule.SetBounds(410, 38, 113, 1);
  rule.SetLineWidth(1);
  rule.SetLineStyle(platform::psSolid);
  rect(header, u"PRRect1", 0, 124, 111, 60);
  label(header, u"PRL_No", 10, 21, 193, 21, 12, taLeftJustify, u"PRL_No");
  rect(header, u"PRRect4", 110, 124, 161, 60);
  rect(header, u"PRRect5", 270, 124, 91, 60);
  rect(header, u"PRRect7", 360, 124, 61, 60);
  rect(header, u"PRRect8", 420, 124, 101, 60);
  label(header, u"PRLabel2", 19, 147, 70, 22, 12, taCenter, u"品番");
  label(header, u"PRLabel3", 155, 147, 70, 22, 12, taCenter, u"品名");
  label(header, u"PRLabel4", 277, 147, 70, 22, 12, taCenter, u"単価");
  label(header, u"PRLabel5", 367, 147, 47, 22, 12, taCenter, u"数量");
  label(header, u"PRLabel6", 427, 147, 86, 22, 12, taCenter, u"価格");

  // One item row (the grid panel's cell): the boxes first, so that the
  // labels are drawn over them.
  rect(grid, u"PRRect2", 0, 0, 111, 60);
  rect(grid, u"PRRect3", 110, 0, 161, 60);
  rect(grid, u"PRRect6", 270, 0, 91, 60);
  rect(grid, u"PRRect9", 360, 0, 61, 60);
  rect(grid, u"PRRect10", 420, 0, 101, 60);
  label(grid, u"PRL_ItemNo", 11, 24, 93, 17, 12, taLeftJustify, u"PRL_ItemNo");
  label(grid, u"PRL_ItemName", 117, 24, 147, 17, 12, taLeftJustify, u"PRL_ItemName");
  label(grid, u"PRL_ItemPrice", 277, 24, 77, 17, 12, taRightJustify, u"PRL_ItemPrice");
  label(grid, u"PRL_ItemCount", 367, 24, 47, 17, 12, taRightJustify, u"PRL_ItemCount");
  label(grid, u"PRL_Price", 427, 24, 86, 17, 12, taRightJustify, u"PRL_Price");

  // Footer.
  label(footer, u"PRL_Page", 240, 10, 100, 20, 12, taCenter, u"PRL_Page");
}

}  // namespace marquill::app
