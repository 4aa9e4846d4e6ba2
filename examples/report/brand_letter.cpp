// A report in a font of the program's own: brand_letter.layout names the font
// "Brand" (the labels' PdfFont property), which the program registers from a
// TrueType or OpenType file, embedded as a subset; two of its labels link to
// web pages (their Url property).
//
//   brand_letter LAYOUT FONT.ttf OUTPUT.pdf
#include <cstdio>
#include <exception>

#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"

using namespace marquill;
using namespace marquill::report;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LAYOUT FONT.ttf OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    RegisterReportClasses();
    std::unique_ptr<platform::TForm> form = platform::LoadLayoutAs<platform::TForm>(argv[1]);
    auto& report = platform::FindComponentAs<TPReport>(*form, u"Report");
    auto& page = platform::FindComponentAs<TPRPage>(*form, u"Page");
    report.RegisterFontFile(u"Brand", argv[2]);  // raises naming a file it cannot use
    report.SetFileName(argv[3]);
    report.BeginDoc();
    report.Print(page);
    report.EndDoc();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brand_letter: %s\n", e.what());
    return 1;
  }
  return 0;
}
