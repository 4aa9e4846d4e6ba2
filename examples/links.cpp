// Links and navigation with the PDF layer: a link to a web page, to another
// page and to a named destination, page labels (i, ii, then 1, 2) and the
// document information written as XMP metadata too.
#include <cstdio>
#include <exception>
#include <string>

#include "marquill/pdf/PdfDoc.h"

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    doc.SetXmpMetadata(true);
    doc.NewDocument();
    doc.Info().SetTitle("Links and labels");
    doc.Info().SetAuthor("Marquill 見本");
    doc.Info().SetSubject("Link annotations, page labels, XMP");
    // Two front pages numbered i, ii; the body from 1.
    doc.AddPageLabel(0, plLowerRoman);
    doc.AddPageLabel(2, plDecimal);
    TPdfDestination* terms = nullptr;
    TPdfDestination* last = nullptr;
    for (int page = 0; page < 4; ++page) {
      doc.AddPage();
      TPdfCanvas& c = doc.Canvas();
      c.SetFont("Arial", 16);
      c.TextRect(MakePdfRect(72, 800, 524, 780), "Page " + std::to_string(page + 1), taLeftJustify,
                 false);
      if (page == 2) {
        terms = &doc.CreateDestination();
        doc.AddNamedDestination("terms", *terms);
        c.TextRect(MakePdfRect(72, 760, 524, 740), "Terms and conditions", taLeftJustify, false);
      }
      if (page == 3) last = &doc.CreateDestination();
    }
    // Links are placed on the page being drawn; the first page's links are
    // drawn on a page of their own here, the last one.
    TPdfCanvas& c = doc.Canvas();
    c.SetRGBFillColor(0xC00000);
    c.TextRect(MakePdfRect(72, 700, 524, 680), "https://example.com/marquill", taLeftJustify,
               false);
    c.AddUriLink(MakePdfRect(72, 700, 300, 680), "https://example.com/marquill");
    c.TextRect(MakePdfRect(72, 660, 524, 640), "Back to the terms", taLeftJustify, false);
    c.AddNamedLink(MakePdfRect(72, 660, 300, 640), "terms");
    c.TextRect(MakePdfRect(72, 620, 524, 600), "This page", taLeftJustify, false);
    c.AddPageLink(MakePdfRect(72, 620, 300, 600), *last);
    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "links: %s\n", e.what());
    return 1;
  }
  return 0;
}
