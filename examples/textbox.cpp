// Paragraphs in boxes with the PDF layer: a Latin paragraph justified and
// continued in a second column with what the first did not take, a Japanese
// one broken by the Japanese rules (no line starts with 」 or 。, katakana
// words stay whole), centred and right-aligned lines, and wider line spacing.
#include <cstdio>
#include <exception>
#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfTextBox.h"

using namespace marquill::pdf;

namespace {

const char* const kLatin =
    "Marquill lays out a paragraph in a box of its own: it measures every word in the font "
    "it draws with, breaks the lines between words and never inside one, and spreads each "
    "wrapped line to the full width of the box when the box is justified. Whatever does not "
    "fit is handed back to the caller, which may continue it in the next box, as this "
    "second column shows.";

const char* const kJapanese =
    "本日はご来店いただき、誠にありがとうございました。当店のポイントカード「マルクイル・"
    "メンバーズ」は、お会計の際にご提示ください。コーヒー一杯ごとにスタンプを一つ押します"
    "（お一人様一日三個まで）。ご不明な点はカスタマーサービスまでお問い合わせください。";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    doc.SetOutputProfile(opModern);  // embedded fonts: every reader extracts the text
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();

    // Justified, in a box five lines high; the rest goes on in a second box.
    canvas.SetFont("Times-Roman", 11);
    TPdfTextBoxOptions justified;
    justified.Align = tbJustify;
    const TPdfTextBoxResult first =
        DrawTextBox(canvas, MakePdfRect(72, 780, 292, 712), kLatin, justified);
    const TPdfTextBoxResult second =
        DrawTextBox(canvas, MakePdfRect(316, 780, 536, 600), first.Remaining, justified);
    std::printf("first box: %zu lines, second box: %zu lines, left over: %zu\n", first.Lines.size(),
                second.Lines.size(), second.Remaining.size());

    // Japanese, left-aligned, 18 points between the lines.
    canvas.SetFont("Gothic", 12);
    TPdfTextBoxOptions japanese;
    japanese.LineSpacing = 18;
    DrawTextBox(canvas, MakePdfRect(72, 680, 230, 400), kJapanese, japanese);

    // Centred and right-aligned.
    canvas.SetFont("Arial", 10);
    TPdfTextBoxOptions centred;
    centred.Align = tbCenter;
    DrawTextBox(canvas, MakePdfRect(316, 680, 536, 600), "Centred lines\nunder each other",
                centred);
    TPdfTextBoxOptions right;
    right.Align = tbRight;
    DrawTextBox(canvas, MakePdfRect(316, 620, 536, 560), "Right-aligned\nlines", right);

    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "textbox: %s\n", e.what());
    return 1;
  }
  return 0;
}
