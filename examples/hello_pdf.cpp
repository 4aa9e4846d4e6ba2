// The smallest useful program: one page with one line of text.
#include <cstdio>
#include <exception>

#include "marquill/pdf/PdfDoc.h"

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    doc.NewDocument();
    doc.Info().SetTitle(u"Hello");
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont(u"Arial", 24);
    canvas.TextRect(MakePdfRect(72, 790, 524, 760), u"Hello from Marquill", taLeftJustify, false);
    canvas.SetFont(u"Gothic", 18);
    canvas.TextRect(MakePdfRect(72, 750, 524, 730), u"売上伝票をPDFに", taLeftJustify, false);
    doc.SaveToFile(argv[1]);  // raises on any failure; the old file stays then
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hello_pdf: %s\n", e.what());
    return 1;
  }
  return 0;
}
