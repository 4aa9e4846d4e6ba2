/*
 * Builds the slip form in code as a tree of report controls, then prints pages of slip data
 * through it into one PDF file. The builder hands back the form together with pointers to the
 * controls whose text changes. Printing reuses that one set of controls: header and footer
 * captions are set before each page, and the row captions by the grid panel's handler while the
 * page prints. A layout therefore has to be built once and can print several files one after
 * another.
 */
#include "SlipLayout.h"

#include <filesystem>

#include "SlipData.h"

namespace marquill::bench {

using namespace report;
using platform::taCenter;
using platform::taLeftJustify;
using platform::taRightJustify;

SlipLayout BuildSlipLayout() {
  SlipLayout s;
  s.form = std::make_unique<platform::TForm>();
  // The form lives on the heap, so its address and the control pointers kept in `s` still hold
  // after `s` is returned.
  platform::TForm& form = *s.form;
  form.SetName(u"F_RPT");
  form.SetBounds(0, 0, 699, 587);
  auto& scrollBox = form.Create<platform::TScrollBox>();
  scrollBox.SetName(u"ScrollBox1");
  scrollBox.SetParent(&form);
  scrollBox.SetBounds(8, 55, 633, 473);

  s.PReport1 = &form.Create<TPReport>();
  s.PReport1->SetName(u"PReport1");
  // A fixed value instead of the clock, so the creation date does not differ from run to run.
  s.PReport1->SetCreationDate(40026.9022188542);
  s.PReport1->SetPageLayout(pdf::plOneColumn);

  s.PRPage1 = &form.Create<TPRPage>();
  s.PRPage1->SetName(u"PRPage1");
  s.PRPage1->SetParent(&scrollBox);
  s.PRPage1->SetBounds(5, 5, 596, 842);

  auto& header = form.Create<TPRLayoutPanel>();
  header.SetName(u"PRLayoutPanel2");
  header.SetParent(s.PRPage1);
  header.SetBounds(40, 16, 529, 185);
  s.PRGridPanel1 = &form.Create<TPRGridPanel>();
  s.PRGridPanel1->SetName(u"PRGridPanel1");
  s.PRGridPanel1->SetParent(s.PRPage1);
  s.PRGridPanel1->SetBounds(40, 199, 530, 600);
  // The panel's height of 600 over 10 rows gives 60 a row, the height of the row's boxes below.
  // Ten is also the size of SlipPage::rows, which the print handler indexes by row.
  s.PRGridPanel1->SetRowCount(10);
  auto& footer = form.Create<TPRLayoutPanel>();
  footer.SetName(u"PRLayoutPanel1");
  footer.SetParent(s.PRPage1);
  footer.SetBounds(0, 800, 593, 43);

  // Positions are relative to the parent: 10, 75 in the header panel at 40, 16 lands at 50, 91 on
  // the page. The pointer is returned for labels that are filled later; fixed headings drop it.
  auto label = [&](platform::TWinControl& parent, const char16_t* name, int left, int top,
                   int width, int height, float size, platform::TAlignment alignment,
                   const char16_t* caption) {
    auto& item = form.Create<TPRLabel>();
    item.SetName(name);
    item.SetParent(&parent);
    item.SetBounds(left, top, width, height);
    item.SetFontName(fnGothic);
    item.SetFontSize(size);
    item.SetAlignment(alignment);
    item.SetCaption(caption);
    return &item;
  };
  auto rect = [&](platform::TWinControl& parent, const char16_t* name, int left, int top, int width,
                  int height) {
    auto& item = form.Create<TPRRect>();
    item.SetName(name);
    item.SetParent(&parent);
    item.SetBounds(left, top, width, height);
    item.SetLineStyle(platform::psSolid);
  };

  s.PRL_Comp_Nm = label(header, u"PRL_Comp_Nm", 10, 75, 290, 17, 14, taLeftJustify, u"PRL_Comp_Nm");
  s.PRL_Comp_Add =
      label(header, u"PRL_Comp_Add", 10, 48, 290, 21, 14, taLeftJustify, u"PRL_Comp_Add");
  s.PRL_Date = label(header, u"PRL_Date", 416, 21, 124, 17, 12, taLeftJustify, u"PRL_Date");
  auto& rule = form.Create<TPRLine>();
  rule.SetName(u"PRLine1");
  rule.SetParent(&header);
  rule.SetBounds(410, 38, 113, 1);
  rule.SetLineWidth(1);
  // The heading boxes reach 16 + 124 + 60 = 200 on the page, one unit past the grid's top at 199,
  // so their lower edge and the first row's upper edge fall together.
  rect(header, u"PRRect1", 0, 124, 111, 60);
  s.PRL_No = label(header, u"PRL_No", 10, 21, 193, 21, 12, taLeftJustify, u"PRL_No");
  rect(header, u"PRRect4", 110, 124, 161, 60);
  rect(header, u"PRRect5", 270, 124, 91, 60);
  rect(header, u"PRRect7", 360, 124, 61, 60);
  rect(header, u"PRRect8", 420, 124, 101, 60);
  label(header, u"PRLabel2", 19, 147, 70, 22, 12, taCenter, u"品番");
  label(header, u"PRLabel3", 155, 147, 70, 22, 12, taCenter, u"品名");
  label(header, u"PRLabel4", 277, 147, 70, 22, 12, taCenter, u"単価");
  label(header, u"PRLabel5", 367, 147, 47, 22, 12, taCenter, u"数量");
  label(header, u"PRLabel6", 427, 147, 86, 22, 12, taCenter, u"価格");

  // These controls exist once and are printed again for each grid row, so their captions must be
  // set before each row is drawn.
  platform::TWinControl& row = *s.PRGridPanel1;
  rect(row, u"PRRect2", 0, 0, 111, 60);
  rect(row, u"PRRect3", 110, 0, 161, 60);
  rect(row, u"PRRect6", 270, 0, 91, 60);
  rect(row, u"PRRect9", 360, 0, 61, 60);
  rect(row, u"PRRect10", 420, 0, 101, 60);
  s.PRL_ItemNo = label(row, u"PRL_ItemNo", 11, 24, 93, 17, 12, taLeftJustify, u"PRL_ItemNo");
  s.PRL_ItemName =
      label(row, u"PRL_ItemName", 117, 24, 147, 17, 12, taLeftJustify, u"PRL_ItemName");
  s.PRL_ItemPrice =
      label(row, u"PRL_ItemPrice", 277, 24, 77, 17, 12, taRightJustify, u"PRL_ItemPrice");
  s.PRL_ItemCount =
      label(row, u"PRL_ItemCount", 367, 24, 47, 17, 12, taRightJustify, u"PRL_ItemCount");
  s.PRL_Price = label(row, u"PRL_Price", 427, 24, 86, 17, 12, taRightJustify, u"PRL_Price");

  s.PRL_Page = label(footer, u"PRL_Page", 240, 10, 100, 20, 12, taCenter, u"PRL_Page");
  return s;
}

long long PrintSlipPages(SlipLayout& s, const std::vector<SlipPage>& pages,
                         const std::string& path) {
  // The handler captures this variable by reference and reads whichever page the loop below has
  // set, so it must point at a page before Print is called.
  const SlipPage* data = nullptr;
  s.PRGridPanel1->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t row,
                                         platform::TRect) {
    const SlipRow& r = data->rows[static_cast<std::size_t>(row)];
    s.PRL_ItemNo->SetCaption(r.itemNo);
    s.PRL_ItemName->SetCaption(r.itemName);
    s.PRL_ItemPrice->SetCaption(r.price);
    s.PRL_ItemCount->SetCaption(r.count);
    s.PRL_Price->SetCaption(r.amount);
  };
  s.PReport1->SetFileName(path);
  s.PReport1->BeginDoc();
  for (const SlipPage& page : pages) {
    data = &page;
    s.PRL_No->SetCaption(page.slipNo);
    s.PRL_Comp_Nm->SetCaption(page.company);
    s.PRL_Comp_Add->SetCaption(page.address);
    s.PRL_Date->SetCaption(page.date);
    s.PRL_Page->SetCaption(page.pageNo);
    s.PReport1->Print(*s.PRPage1);
  }
  // Finishes the file, so it has to come before the size is read.
  s.PReport1->EndDoc();
  // The handler refers to local variables of this call and must not stay on the panel after it
  // returns.
  s.PRGridPanel1->BeforePrintChild = nullptr;
  return static_cast<long long>(std::filesystem::file_size(path));
}

}  // namespace marquill::bench
