// Ours: the eight-column report layouts and their printing, page by page.
#include "ListReport.h"

#include <filesystem>
#include <system_error>

#include "LayoutChecks.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Streaming.h"

namespace marquill::app {

using platform::FindComponentAs;
using namespace report;

// Loads the form of an eight-column report, binds its components by name and prints a list through
// it. Load tries the file beside the program and falls back to CreateBuiltIn, and both run
// BindComponents. PrintListReport uses the bound pointers without a check, so its form must have
// come through one of the two. During printing the page loop only asks for pages; the rows are
// taken by the grid's callback, which moves a shared index on.
std::string_view BuiltInLedgerLayoutText();
std::string_view BuiltInSalesLayoutText();

void RegisterListLayoutClasses() {
  RegisterReportClasses();
  platform::RegisterComponentClass<TF_List>("TF_List");
}

TF_List::TF_List() {
  RegisterListLayoutClasses();
}

std::string_view BuiltInListLayoutText(const std::string& name) {
  if (name == "Ledger.layout") return BuiltInLedgerLayoutText();
  if (name == "Sales.layout") return BuiltInSalesLayoutText();
  return {};
}

std::string TF_List::DefaultLayoutFile(const std::string& name) {
  return (platform::ExecutableFolder() / name).native();
}

std::unique_ptr<TF_List> TF_List::CreateBuiltIn(const std::string& name) {
  RegisterListLayoutClasses();
  const std::string builtIn = "<built-in " + name + ">";
  std::unique_ptr<platform::TComponent> root =
      platform::ParseLayout(BuiltInListLayoutText(name), builtIn);
  // The type is tested while root still owns the tree, so a wrong root is freed when the exception
  // leaves. Ownership moves to the typed pointer only after that.
  if (dynamic_cast<TF_List*>(root.get()) == nullptr) {
    throw platform::ELayoutError(builtIn, "", "", "the root is not a TF_List");
  }
  std::unique_ptr<TF_List> form(static_cast<TF_List*>(root.release()));
  form->BindComponents(builtIn);
  return form;
}

std::unique_ptr<TF_List> TF_List::Load(const std::string& name,
                                       const std::function<void(const std::exception&)>& onError) {
  const std::string fileName = DefaultLayoutFile(name);
  std::error_code ec;
  // With the error code this call does not throw: a path that cannot be examined counts as absent,
  // and the built-in layout is used without telling onError.
  if (!std::filesystem::exists(fileName, ec)) return CreateBuiltIn(name);
  try {
    RegisterListLayoutClasses();
    std::unique_ptr<TF_List> form = platform::LoadLayoutAs<TF_List>(fileName);
    // Bound inside the try, so a file that parses but fails a placement check also falls back to
    // the built-in layout. The partly bound form is destroyed on the way to the handler.
    form->BindComponents(fileName);
    return form;
  } catch (const std::exception& e) {
    if (onError) {
      onError(
          platform::Exception("The report layout " + fileName +
                              " cannot be used; the built-in layout is used instead: " + e.what()));
    }
  }
  return CreateBuiltIn(name);
}

void TF_List::BindComponents(const std::string& fileName) {
  PReport1 = &FindComponentAs<TPReport>(*this, u"PReport1");
  PRPage1 = &FindComponentAs<TPRPage>(*this, u"PRPage1");
  PRGridPanel1 = &FindComponentAs<TPRGridPanel>(*this, u"PRGridPanel1");
  PRL_Title = &FindComponentAs<TPRLabel>(*this, u"PRL_Title");
  PRL_Subtitle = &FindComponentAs<TPRLabel>(*this, u"PRL_Subtitle");
  PRL_Issuer = &FindComponentAs<TPRLabel>(*this, u"PRL_Issuer");
  PRL_Summary1 = &FindComponentAs<TPRLabel>(*this, u"PRL_Summary1");
  PRL_Summary2 = &FindComponentAs<TPRLabel>(*this, u"PRL_Summary2");
  RequireGridOnPage(fileName, *PRGridPanel1, *PRPage1);
  for (int i = 0; i < 8; ++i) {
    // Index 0 gives PRL_C1 and index 7 gives PRL_C8. The name has room for one digit, so this
    // scheme ends at nine columns.
    const std::u16string name = u"PRL_C" + std::u16string(1, static_cast<char16_t>(u'1' + i));
    PRL_C[i] = &FindComponentAs<TPRLabel>(*this, name);
    RequireInCells(fileName, *PRL_C[i], *PRGridPanel1);
  }
  for (const platform::TControl* label : std::initializer_list<const platform::TControl*>{
           PRL_Title, PRL_Subtitle, PRL_Issuer, PRL_Summary1, PRL_Summary2}) {
    RequireOnPage(fileName, *label, *PRPage1);
  }
}

void PrintListReport(TF_List& f, const TListReport& r, const std::u16string& issuer,
                     const std::string& fileName, const platform::TOutputOptions& options) {
  TPReport& report = *f.PReport1;
  // Runs before the form is changed, so a failure here leaves the captions and the callback as
  // they were.
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options);
  f.PRL_Title->SetCaption(r.title);
  f.PRL_Subtitle->SetCaption(r.subtitle);
  f.PRL_Issuer->SetCaption(issuer);
  f.PRL_Summary1->SetCaption(r.summary1);
  f.PRL_Summary2->SetCaption(r.summary2);
  const int rowsPerPage = f.PRGridPanel1->RowCount() * f.PRGridPanel1->ColCount();
  // Rounds up, with one page as the least so that an empty list still prints its header. With 30
  // cells to a page, 30 rows give 59 / 30 = 1 page, 31 rows give 60 / 30 = 2, and no rows give 0,
  // raised to 1.
  const int pages =
      std::max<int>(1, static_cast<int>((r.rows.size() + rowsPerPage - 1) / rowsPerPage));
  std::size_t next = 0;
  // The callback refers to locals of this function, so it must not stay on the grid after the
  // return; the normal exit and the handler both clear it.
  f.PRGridPanel1->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t,
                                         platform::TRect) {
    for (int i = 0; i < 8; ++i) {
      // The same eight labels serve every cell. Past the last row they are emptied, or the
      // remaining cells would repeat the text of the last row.
      f.PRL_C[i]->SetCaption(next < r.rows.size() ? r.rows[next][i] : std::u16string());
    }
    ++next;
  };
  try {
    report.SetUseOutlines(false);
    report.SetPageMode(pdf::pmUseNone);
    report.SetFileName(fileName);
    report.SetOutputOptions(options);
    report.SetExpectedPageCount(pages);
    report.BeginDoc();
    report.BeginPageGroup(pages);
    for (int page = 0; page < pages; ++page) {
      // Pages count from 0, so of three pages only page 2 shows the summary lines. Set anew for
      // each page, as the labels keep the state of the page before.
      f.PRL_Summary1->SetPrintable(page == pages - 1);
      f.PRL_Summary2->SetPrintable(page == pages - 1);
      report.Print(*f.PRPage1);
    }
    report.EndDoc();
  } catch (...) {
    report.Abort();
    f.PRGridPanel1->BeforePrintChild = nullptr;
    throw;
  }
  f.PRL_Summary1->SetPrintable(true);
  f.PRL_Summary2->SetPrintable(true);
  f.PRGridPanel1->BeforePrintChild = nullptr;
}

}  // namespace marquill::app
