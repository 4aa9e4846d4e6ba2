// A small layout that uses every item kind: a header panel with labels in
// three alignments and a justified one, a rule and a box; a grid of rows;
// a footer with the page number.
#pragma once

#include "marquill/report/PReport.h"

namespace marquill::report::test {

// Builds one fixed report page on a form supplied by the caller and hands back pointers to the
// parts that tests change or print. The components are created through that form, so the pointers
// own nothing. Tests set captions or a grid callback between building and printing. The layout can
// also be saved and loaded again, after which parts are found by component name, not through these
// pointers.
struct SampleLayout {
  platform::TForm* form = nullptr;
  TPReport* report = nullptr;
  TPRPage* page = nullptr;
  TPRGridPanel* grid = nullptr;
  TPRLabel* title = nullptr;
  TPRLabel* rowLabel = nullptr;
  TPRLabel* amount = nullptr;
  TPRLabel* pageNo = nullptr;
};

// Child bounds are relative to their panel: Title at (10, 20) in the header at (40, 16) lands at
// (50, 36) on the page. The word placement test computes its expected positions from these
// numbers, so moving an item means changing them there too.
inline SampleLayout BuildSampleLayout(platform::TForm& form) {
  SampleLayout s;
  s.form = &form;
  form.SetName(u"SampleForm");
  s.report = &form.Create<TPReport>();
  s.report->SetName(u"Report1");
  // Fixed, because the thread test compares whole files and removes only the modification date.
  s.report->SetCreationDate(40026.9022188542);
  s.report->SetPageLayout(pdf::plOneColumn);
  s.page = &form.Create<TPRPage>();
  s.page->SetName(u"Page1");
  s.page->SetParent(&form);
  auto& header = form.Create<TPRLayoutPanel>();
  header.SetName(u"Header");
  header.SetParent(s.page);
  header.SetBounds(40, 16, 529, 120);
  auto label = [&](platform::TWinControl& parent, const char16_t* name, int l, int t, int w, int h,
                   const char16_t* caption) -> TPRLabel& {
    auto& item = form.Create<TPRLabel>();
    item.SetName(name);
    item.SetParent(&parent);
    item.SetBounds(l, t, w, h);
    item.SetCaption(caption);
    return item;
  };
  s.title = &label(header, u"Title", 10, 20, 300, 20, u"売上伝票 Sales slip");
  s.title->SetFontSize(16);
  s.title->SetFontBold(true);
  label(header, u"Right", 300, 20, 200, 20, u"右寄せ Right").SetAlignment(platform::taRightJustify);
  auto& centre = label(header, u"Centre", 10, 50, 500, 20, u"中央 Centre");
  centre.SetAlignment(platform::taCenter);
  centre.SetFontName(fnMincyo);
  auto& spread = label(header, u"Spread", 10, 80, 200, 20, u"均等割付");
  spread.SetAlignJustified(true);
  spread.SetFontName(fnPGothic);
  auto& latin = label(header, u"Latin", 300, 80, 200, 20, u"Times 12");
  latin.SetFontName(fnTimesRoman);
  latin.SetFontColor(0x0000C0);
  auto& rule = form.Create<TPRLine>();
  rule.SetName(u"Rule");
  rule.SetParent(&header);
  rule.SetBounds(0, 110, 529, 1);
  rule.SetLineStyle(platform::psDash);
  auto& box = form.Create<TPRRect>();
  box.SetName(u"Box");
  box.SetParent(&header);
  box.SetBounds(0, 0, 529, 120);
  box.SetFillColor(0xF0F0F0);
  // The filled box covers the whole header and is created after the labels, so it has to go behind
  // them.
  box.SendToBack();

  s.grid = &form.Create<TPRGridPanel>();
  s.grid->SetName(u"Rows");
  s.grid->SetParent(s.page);
  s.grid->SetBounds(40, 150, 530, 600);
  // Ten rows in 600 points make cells 60 high, the height of the Cell box.
  s.grid->SetRowCount(10);
  auto& cell = form.Create<TPRRect>();
  cell.SetName(u"Cell");
  cell.SetParent(s.grid);
  cell.SetBounds(0, 0, 530, 60);
  s.rowLabel = &label(*s.grid, u"Item", 11, 24, 300, 17, u"Item");
  s.amount = &label(*s.grid, u"Amount", 400, 24, 100, 17, u"0");
  s.amount->SetAlignment(platform::taRightJustify);

  auto& footer = form.Create<TPRLayoutPanel>();
  footer.SetName(u"Footer");
  footer.SetParent(s.page);
  footer.SetBounds(0, 800, 593, 42);
  s.pageNo = &label(footer, u"PageNo", 240, 10, 100, 20, u"1");
  s.pageNo->SetAlignment(platform::taCenter);
  return s;
}

}  // namespace marquill::report::test
