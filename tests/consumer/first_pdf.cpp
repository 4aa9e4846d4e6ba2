// The first program with the PDF layer: one page, text in a standard and a
// Japanese face, a bookmark.
#include <marquill/pdf/PdfDoc.h>
#include <marquill/platform/Stream.h>

#include <cstdio>
#include <exception>

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    TPdfDoc doc;
    doc.SetUseOutlines(true);
    doc.NewDocument();
    doc.Info().SetTitle("First PDF");
    doc.AddPage();  // A4, 596 x 842 points, y upward
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont("Times-Roman", 18);
    canvas.TextRect(MakePdfRect(72, 790, 524, 770), "Hello from an installed Marquill",
                    taLeftJustify, false);
    canvas.SetFont("Gothic", 14);
    canvas.TextRect(MakePdfRect(72, 750, 524, 735), "日本語のテキスト", taLeftJustify, false);
    TPdfOutlineEntry& mark = doc.OutlineRoot().AddChild();
    mark.SetTitle("Page 1");
    mark.SetDest(&doc.CreateDestination());
    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_pdf: %s\n", e.what());
    return 1;
  }
  return 0;
}
