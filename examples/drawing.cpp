// Vector drawing with the PDF layer: curves, arcs, circles, rounded
// rectangles, clipping, line caps and joins, transformations of graphics,
// text and images, grey and CMYK colours and transparency.
#include <cstdio>
#include <exception>
#include <memory>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/Bitmap.h"

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    doc.SetOutputProfile(opModern);  // transparency needs it
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& c = doc.Canvas();

    // A filled red circle and a blue ellipse outline.
    c.SetRGBFillColor(0x0000FF);  // colours are 0xBBGGRR
    c.Circle(120, 720, 60);
    c.Fill();
    c.SetRGBStrokeColor(0xFF0000);
    c.SetLineWidth(4);
    c.Ellipse(320, 720, 100, 50);
    c.Stroke();

    // A yellow rounded rectangle in CMYK, a grey Bézier wave with round caps.
    c.SetCMYKFillColor(0, 0, 1, 0);
    c.RoundedRectangle(440, 660, 120, 120, 24);
    c.Fill();
    c.SetGrayStrokeColor(0.4f);
    c.SetLineWidth(10);
    c.SetLineCap(lcRound);
    c.SetLineJoin(ljRound);
    c.MoveTo(60, 560);
    c.CurveTo(160, 660, 260, 460, 360, 560);
    c.Stroke();

    // A pie slice (an arc closed through its centre).
    c.SetRGBFillColor(0x00A5FF);
    c.Arc(480, 560, 60, 30, 300);
    c.LineTo(480, 560);
    c.ClosePath();
    c.Fill();

    // Half-transparent black square over part of the circle.
    c.SaveGraphicsState();
    c.SetFillAlpha(0.5f);
    c.SetRGBFillColor(0);
    c.Rectangle(120, 660, 100, 100);
    c.Fill();
    c.RestoreGraphicsState();

    // Text rotated by 30 degrees around (80, 380), and scaled text.
    c.SaveGraphicsState();
    c.Translate(80, 380);
    c.Rotate(30);
    c.SetRGBFillColor(0x800000);
    c.SetFont(u"Arial-Bold", 28);
    c.TextRect(MakePdfRect(0, 30, 400, 0), u"Rotated text", taLeftJustify, false);
    c.RestoreGraphicsState();
    c.SaveGraphicsState();
    c.Translate(320, 300);
    c.Scale(2, 1);
    c.SetFont(u"Times-Roman", 20);
    c.TextRect(MakePdfRect(0, 24, 200, 0), u"Wide", taLeftJustify, false);
    c.RestoreGraphicsState();

    // An image turned by 45 degrees, clipped to a circle.
    marquill::platform::TBitmap bitmap(8, 8, marquill::platform::pf24bit);
    for (int row = 0; row < 8; ++row) {
      std::uint8_t* line = bitmap.ScanLine(row);
      for (int col = 0; col < 8; ++col) {
        const std::uint8_t v = (row + col) % 2 == 0 ? 0 : 255;
        line[3 * col] = line[3 * col + 1] = line[3 * col + 2] = v;
      }
    }
    TPdfBitmapImage creator;
    TPdfImage& image = doc.AddImage(creator.CreateImage(bitmap));
    c.SaveGraphicsState();
    c.Circle(140, 160, 90);
    c.Clip();
    c.EndPath();
    c.Translate(140, 160);
    c.Rotate(45);
    c.DrawImage(image, MakePdfRect(-100, 100, 100, -100));
    c.RestoreGraphicsState();

    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "drawing: %s\n", e.what());
    return 1;
  }
  return 0;
}
