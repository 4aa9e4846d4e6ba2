// The first program with the report layer: a page with a panel and two
// labels, built in code, printed to a file.
#include <marquill/report/PReport.h>

#include <cstdio>
#include <exception>

using namespace marquill;
using namespace marquill::report;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    platform::TForm form;  // owns every component created on it
    auto& report = form.Create<TPReport>();
    auto& page = form.Create<TPRPage>();
    page.SetParent(&form);
    auto& panel = form.Create<TPRLayoutPanel>();
    panel.SetParent(&page);
    panel.SetBounds(40, 40, 516, 100);
    auto& title = form.Create<TPRLabel>();
    title.SetParent(&panel);
    title.SetBounds(0, 0, 516, 24);
    title.SetFontSize(18);
    title.SetCaption("売上伝票");
    auto& latin = form.Create<TPRLabel>();
    latin.SetParent(&panel);
    latin.SetBounds(0, 40, 516, 20);
    latin.SetFontName(fnArial);
    latin.SetCaption("Report from an installed Marquill");
    report.SetFileName(argv[1]);
    report.BeginDoc();
    report.Print(page);
    report.EndDoc();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_report: %s\n", e.what());
    return 1;
  }
  return 0;
}
