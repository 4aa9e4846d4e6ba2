// A first program with the PDF writer: a three-page document with text in
// each of the twelve standard faces, sizes and alignments, rectangles,
// dashed and coloured lines, document information, a nested outline, an
// open action and viewer settings.
//
//   faces_demo OUTPUT.pdf
#include <cstdio>
#include <exception>
#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfFonts.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"

using namespace marquill::pdf;

namespace {

// The value goes through ASCII because to_string yields only digits and a possible minus sign, so
// 12 becomes u"12".
std::u16string Number(int value) {
  return marquill::platform::AsciiToUtf16(std::to_string(value));
}

// The same sample in every face: accents, the euro sign, curly quotes and
// a dash, all of which the standard faces show from WinAnsiEncoding.
const std::u16string kSample = u"Café déjà vu – “quoted” ‘single’ €12";

// A rectangle outline in the current stroke colour.
void StrokeRect(TPdfCanvas& canvas, const TPdfRect& r) {
  // The corners run top left, bottom left, bottom right, top right, and closing the path draws the
  // fourth side along the top. Line width, dash pattern and stroke colour are whatever the caller
  // set last.
  canvas.MoveTo(r.Left, r.Top);
  canvas.LineTo(r.Left, r.Bottom);
  canvas.LineTo(r.Right, r.Bottom);
  canvas.LineTo(r.Right, r.Top);
  canvas.CloseAndStroke();
}

// Leaves its colour as the current fill colour. Text is painted with the fill colour too, so a
// caller must set it again before writing text.
void FillRect(TPdfCanvas& canvas, const TPdfRect& r, TColor color) {
  canvas.SetRGBFillColor(color);
  canvas.MoveTo(r.Left, r.Top);
  canvas.LineTo(r.Left, r.Bottom);
  canvas.LineTo(r.Right, r.Bottom);
  canvas.LineTo(r.Right, r.Top);
  canvas.ClosePath();
  canvas.Fill();
}

// On return the fill is black again, but the font is still Arial-Bold 18, so each page sets its
// own font before its next text.
void Heading(TPdfCanvas& canvas, float top, std::u16string_view text) {
  canvas.SetFont(u"Arial-Bold", 18);
  canvas.SetRGBFillColor(0x802000);  // dark blue
  canvas.TextRect(MakePdfRect(50, top, 546, top - 24), text, taLeftJustify, false);
  canvas.SetRGBFillColor(0);
}

// Page 1: one line per face, under a bookmark per family.
void FacesPage(TPdfDoc& doc, TPdfOutlineEntry& parent) {
  TPdfCanvas& canvas = doc.Canvas();
  Heading(canvas, 800, u"The twelve standard faces");
  TPdfDestination& pageDest = doc.CreateDestination();
  pageDest.SetDestinationType(dtFit);
  TPdfOutlineEntry& faces = parent.AddChild();
  faces.SetTitle(u"Faces");
  faces.SetDest(&pageDest);

  float top = 750;
  int index = 0;
  for (const TPdfStandardFace& face : StandardFaces()) {
    // Relies on StandardFaces() listing the four faces of a family one after another: indexes 0, 4
    // and 8 start a new family.
    if (index % 4 == 0) {
      // One bookmark per family, pointing at its first row.
      TPdfDestination& dest = doc.CreateDestination();
      dest.SetLeft(0);
      // The destination takes whole points, so the cast drops any fraction; the first family, at
      // 750, gets 760.
      dest.SetTop(static_cast<std::int32_t>(top + 10));
      TPdfOutlineEntry& family = faces.AddChild();
      // The title is the part of the base font name before the hyphen, so Times-Roman would give
      // Times. Without a hyphen, find returns npos and substr keeps the whole name.
      family.SetTitle(face.BaseFont.substr(0, face.BaseFont.find(u'-')));
      family.SetDest(&dest);
      canvas.SetFont(u"Arial", 9);
      canvas.SetRGBFillColor(0x808080);
      canvas.TextRect(MakePdfRect(50, top + 14, 546, top), family.Title(), taLeftJustify, false);
      canvas.SetRGBFillColor(0);
      top -= 14;
    }
    // Set on every row, since the family caption above switches the font to Arial 9.
    canvas.SetFont(face.Name, 13);
    std::u16string line = std::u16string(face.Name) + u": " + kSample;
    canvas.TextRect(MakePdfRect(60, top, 546, top - 18), line, taLeftJustify, false);
    top -= 22;
    // A family takes 14 points for its caption, 4 x 22 for its rows and 12 for the gap, 114 in
    // all, so captions start at 750, 636 and 522.
    if (index % 4 == 3) top -= 12;
    ++index;
  }
}

// Page 2: sizes and the three alignments in outlined boxes, and clipping.
void SizesPage(TPdfDoc& doc, TPdfOutlineEntry& parent) {
  TPdfCanvas& canvas = doc.Canvas();
  Heading(canvas, 800, u"Sizes and alignments");
  TPdfDestination& dest = doc.CreateDestination();
  dest.SetDestinationType(dtFit);
  TPdfOutlineEntry& sizes = parent.AddChild();
  sizes.SetTitle(u"Sizes and alignments");
  sizes.SetDest(&dest);

  const float sizesPt[] = {8, 12, 16, 24};
  // Runs parallel to alignmentNames: the loop below uses one index for both, so the two arrays
  // must keep the same order and length.
  const TAlignment alignments[] = {taLeftJustify, taCenter, taRightJustify};
  const char16_t* alignmentNames[] = {u"left", u"centre", u"right"};
  float top = 750;
  canvas.SetLineWidth(0.5);
  canvas.SetRGBStrokeColor(0xC0C0C0);
  for (float size : sizesPt) {
    for (int a = 0; a < 3; ++a) {
      // The box is 1.2 times the font size high, and the step below adds an 8-point gap: size 24
      // gives a box of 28.8 and a step of 36.8.
      TPdfRect box = MakePdfRect(50, top, 546, top - size * 1.2f);
      StrokeRect(canvas, box);
      canvas.SetFont(a == 1 ? u"Times-Roman" : u"Arial", size);
      std::u16string text =
          std::u16string(alignmentNames[a]) + u", " + Number(static_cast<int>(size)) + u" pt";
      canvas.TextRect(box, text, alignments[a], false);
      top -= size * 1.2f + 8;
    }
  }

  // Text clipped to a box narrower than itself.
  top -= 20;
  TPdfDestination& clipDest = doc.CreateDestination();
  clipDest.SetTop(static_cast<std::int32_t>(top + 10));
  // Added under the page's own bookmark instead of the parent, which makes the outline one level
  // deeper here.
  TPdfOutlineEntry& clip = sizes.AddChild();
  clip.SetTitle(u"Clipped text");
  clip.SetDest(&clipDest);
  TPdfRect box = MakePdfRect(50, top, 250, top - 24);
  canvas.SetRGBStrokeColor(0x0000FF);
  StrokeRect(canvas, box);
  canvas.SetFont(u"Times-BoldItalic", 20);
  // The last argument turns clipping on, unlike the other calls here; the box is only 200 points
  // wide.
  canvas.TextRect(box, u"Clipped: this text runs past its box", taLeftJustify, true);
}

// Page 3: filled rectangles, dash patterns, line widths and colours.
void LinesPage(TPdfDoc& doc, TPdfOutlineEntry& parent) {
  TPdfCanvas& canvas = doc.Canvas();
  Heading(canvas, 800, u"Lines and colours");
  TPdfDestination& dest = doc.CreateDestination();
  dest.SetDestinationType(dtFit);
  TPdfOutlineEntry& lines = parent.AddChild();
  lines.SetTitle(u"Lines and colours");
  lines.SetDest(&dest);

  const TColor colors[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00C0FF, 0x808080, 0x800080};
  float left = 50;
  for (TColor color : colors) {
    FillRect(canvas, MakePdfRect(left, 740, left + 70, 680), color);
    // Boxes 70 wide at a step of 82 leave gaps of 12; the sixth spans 460 to 530, inside the right
    // edge at 546.
    left += 82;
  }

  struct Dash {
    std::vector<std::uint8_t> pattern;
    float width;
    TColor color;
  };
  // Patterns alternate dash and gap lengths, so {16, 8} draws 16 and skips 8; a single 3 serves
  // for both, and an empty pattern is a solid line.
  const Dash dashes[] = {
      {{}, 1, 0},
      {{16, 8}, 2, 0x0000FF},
      {{3}, 1, 0x00A000},
      {{12, 4, 2, 4}, 3, 0xFF0000},
      {{1, 3}, 4, 0x800080},
  };
  float y = 640;
  canvas.SetRGBFillColor(0);
  canvas.SetFont(u"FixedWidth", 10);
  for (const Dash& d : dashes) {
    canvas.SetDashPattern(d.pattern, 0);
    canvas.SetLineWidth(d.width);
    canvas.SetRGBStrokeColor(d.color);
    canvas.MoveTo(150, y);
    canvas.LineTo(546, y);
    canvas.Stroke();
    std::u16string label = u"[";
    // Each length becomes digits followed by a space, so {16, 8} is labelled "[16 8 ]" and the
    // solid line "[]".
    for (std::uint8_t v : d.pattern) label += Number(v) + u" ";
    label += u"]";
    canvas.TextRect(MakePdfRect(50, y + 5, 140, y - 7), label, taLeftJustify, false);
    y -= 30;
  }
  // Back to a solid line; otherwise the box below would be outlined with the last pattern, {1, 3}.
  canvas.SetDashPattern({}, 0);

  // An outlined, filled box with centred text.
  canvas.SetLineWidth(2);
  canvas.SetRGBStrokeColor(0x802000);
  canvas.SetRGBFillColor(0xF0E0D0);
  TPdfRect box = MakePdfRect(150, 460, 446, 400);
  canvas.MoveTo(box.Left, box.Top);
  canvas.LineTo(box.Left, box.Bottom);
  canvas.LineTo(box.Right, box.Bottom);
  canvas.LineTo(box.Right, box.Top);
  canvas.CloseFillAndStroke();
  // The box is already painted, so the fill colour can change to dark blue for the text, which
  // would otherwise match its background.
  canvas.SetRGBFillColor(0x802000);
  canvas.SetFont(u"Arial-BoldItalic", 16);
  canvas.TextRect(MakePdfRect(box.Left, box.Top - 20, box.Right, box.Bottom), u"Centred in a box",
                  taCenter, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    doc.SetUseOutlines(true);
    doc.NewDocument();

    doc.Info().SetTitle(u"Marquill standard faces");
    doc.Info().SetAuthor(u"Marquill");
    doc.Info().SetSubject(u"The twelve standard faces, sizes, alignments and lines");
    doc.Info().SetCreator(u"faces_demo");
    doc.Info().SetKeywords(u"PDF, Type1, WinAnsiEncoding");

    TPdfCatalog& catalog = doc.Root();
    catalog.SetPageMode(pmUseOutlines);
    catalog.SetPageLayout(plOneColumn);
    catalog.SetViewerPreference({vpFitWindow, vpCenterWindow});

    TPdfOutlineRoot& outline = doc.OutlineRoot();
    // A page must exist before its helper runs, because the helper draws on doc.Canvas() and
    // creates destinations for the page being drawn.
    doc.AddPage();
    FacesPage(doc, outline);
    // The viewer opens at the first page, fitted in its window.
    TPdfDestination& open = doc.CreateDestination();
    // Created before the next AddPage, so that it refers to page one.
    open.SetDestinationType(dtFit);
    catalog.SetOpenAction(&open);

    doc.AddPage();
    SizesPage(doc, outline);
    doc.AddPage();
    LinesPage(doc, outline);

    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    // Any failure, including one while saving, ends here with exit code 1; wrong usage returns 2.
    std::fprintf(stderr, "faces_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
