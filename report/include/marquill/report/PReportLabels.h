// The printable items of a report layout: the item base, labels (with their
// fit, link and font), and the rectangle and line shapes.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "marquill/platform/Controls.h"
#include "marquill/report/PReportDriver.h"
#include "marquill/report/PReportPages.h"

namespace marquill::report {

// --- printable items --------------------------------------------------------

enum TPRFontName : std::uint8_t {
  fnFixedWidth,
  fnArial,
  fnTimesRoman,
  fnGothic,
  fnMincyo,
  fnPGothic,
  fnPMincyo
};
enum TPRLineDirection : std::uint8_t { prLeftTopToRightBottom, prLeftBottomToRightTop };

// A leaf of a report layout, placed on a report panel.
class MARQUILL_API TPRItem : public platform::TGraphicControl {
 public:
  TPRItem();
  std::string ClassName() const override { return "TPRItem"; }

  bool Printable() const { return FPrintable; }
  void SetPrintable(bool value) { FPrintable = value; }
  // Whether a pre-printed form has this item on paper already (a frame, a heading, the
  // company block): a report printing onto the form (TPReport::SetFormPrinting) leaves
  // it out. Everything else prints as always.
  bool PrintedByForm() const { return FPrintedByForm; }
  void SetPrintedByForm(bool value) { FPrintedByForm = value; }
  // Only a report panel can hold an item; a grid panel passes it on to its
  // child panel.
  void SetParent(platform::TWinControl* parent) override;
  // Writes the item onto the current PDF page; `rect` is its bounds in page
  // coordinates. The base writes nothing.
  virtual void Print(TPRCanvas& canvas, TRect rect);
  TPRPage& GetPage() const;
  // What the item measures with: its page's metrics.
  pdf::TPdfTextMetrics& GetMetrics() const { return GetPage().Metrics(); }

  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  bool FPrintable = true;
  bool FPrintedByForm = false;
};

// Font, size, colour and spacing of a text.
class MARQUILL_API TPRCustomLabel : public TPRItem {
 public:
  TPRCustomLabel();
  std::string ClassName() const override { return "TPRCustomLabel"; }

  TColor FontColor() const { return FFontColor; }
  // Values above 0x0FFFFFFF (clNone and the other special values) are refused.
  void SetFontColor(TColor value);
  TPRFontName FontName() const { return FFontName; }
  void SetFontName(TPRFontName value);
  float FontSize() const { return FFontSize; }
  // 0 or less is ignored.
  void SetFontSize(float value);
  bool FontBold() const { return FFontBold; }
  void SetFontBold(bool value);
  bool FontItalic() const { return FFontItalic; }
  void SetFontItalic(bool value);
  float CharSpace() const { return FCharSpace; }
  void SetCharSpace(float value);
  float WordSpace() const { return FWordSpace; }
  // A web address the printed text links to (a link annotation over the
  // item's box); empty, the default, for none.
  const std::u16string& Url() const { return FUrl; }
  void SetUrl(std::u16string value) { FUrl = std::move(value); }
  // The name of a font the document knows (one registered from a file with
  // TPReport::RegisterFontFile, or a PDF font name) that the label draws
  // with in place of FontName, FontBold and FontItalic; empty, the default,
  // for those.
  const std::u16string& PdfFont() const { return FPdfFont; }
  void SetPdfFont(std::u16string value);

  // The registration name of the PDF font for FontName, bold and italic.
  std::u16string GetPdfFontName() const;

  void PublishProperties(platform::TPropertyList& list) const override;

 protected:
  // The screen font for the design view.
  void UpdateScreenFont();

 private:
  TColor FFontColor = 0;
  TPRFontName FFontName = fnGothic;
  float FFontSize = 12;
  bool FFontBold = false;
  bool FFontItalic = false;
  float FCharSpace = 0;
  float FWordSpace = 0;
  std::u16string FUrl;
  std::u16string FPdfFont;

 protected:
  // Puts the link to Url over `rect` when there is one.
  void PrintLink(TPRCanvas& canvas, const TRect& rect) const;
  // Selects the label's font (PdfFont, or its face) and size on `canvas`.
  void SelectFont(pdf::TPdfCanvas& canvas) const;
  // The same for measuring: a PdfFont the page's metrics do not know measures with the
  // label's face (a page printed by a report always knows it).
  void SelectFont(pdf::TPdfTextMetrics& metrics) const;
};

// What a label does with a caption wider than its box: runs past it (tfNone, as labels
// always have), prints it smaller to fit the width (tfShrink), or breaks it onto lines by
// the Japanese rules (BreakLines) within the label's FitHeight, smaller when the lines do
// not fit there either (tfWrap). A caption that fits prints as it always has.
enum TPRTextFit : std::uint8_t { tfNone = 0, tfShrink = 1, tfWrap = 2 };

// A one-line text, its Caption, aligned or justified in its bounds.
class MARQUILL_API TPRLabel : public TPRCustomLabel {
 public:
  std::string ClassName() const override { return "TPRLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool AlignJustified() const { return FAlignJustified; }
  void SetAlignJustified(bool value);
  TPRTextFit TextFit() const { return FTextFit; }
  void SetTextFit(TPRTextFit value);
  // The height a fitted caption may take, centred on the middle of its line (a cell of a
  // grid is usually taller than its label); 0 is the label's Height. Negative values are
  // ignored.
  int FitHeight() const { return FFitHeight; }
  void SetFitHeight(int value);

  // Puts the label's font, colour and spacing on a PDF canvas.
  void PrepareCanvas(pdf::TPdfCanvas& canvas);
  // Puts its font and spacing on the metrics it is measured with.
  void PrepareCanvas(pdf::TPdfTextMetrics& metrics);
  // The caption's width in points, measured with the page's metrics.
  float GetTextWidth();
  // Draws the caption in `box` on a device: Print onto the page's PDF canvas, Paint onto
  // the design view's surface (marquill/report/PRDevice.h), alike.
  void Draw(TPRDevice& device, const TRect& box);

  void Print(TPRCanvas& canvas, TRect rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  // Prints a caption wider than `rect` as TextFit asks; false when it fits (or is not to
  // be fitted) and prints as it always has.
  bool PrintFitted(TPRCanvas& canvas, const TRect& rect);

  TAlignment FAlignment = platform::taLeftJustify;
  bool FClipping = false;
  bool FAlignJustified = false;
  TPRTextFit FTextFit = tfNone;
  int FFitHeight = 0;
};

// Line width, line colour, line style and fill colour.
class MARQUILL_API TPRShape : public TPRItem {
 public:
  std::string ClassName() const override { return "TPRShape"; }

  float LineWidth() const { return FLineWidth; }
  // Negative values are ignored.
  void SetLineWidth(float value);
  TColor LineColor() const { return FLineColor; }
  void SetLineColor(TColor value);
  platform::TPenStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(platform::TPenStyle value);
  TColor FillColor() const { return FFillColor; }
  void SetFillColor(TColor value);

  void PublishProperties(platform::TPropertyList& list) const override;

 protected:
  // The dash pattern of the line style, phase 0; nothing for the styles
  // without one.
  void SetDash(pdf::TPdfCanvas& canvas) const;
  // x1, y1, x2, y2 in PDF space for `rect` on a page `pageHeight` high.
  struct Corners {
    float x1, y1, x2, y2;
  };
  Corners PdfCorners(const TRect& rect, int pageHeight) const;
  // The height of the page holding the shape (GetPage), found once per
  // panel when the shape prints as one of its panel's items.
  int PrintPageHeight(TPRCanvas& canvas) const;

 private:
  float FLineWidth = 0;
  TColor FLineColor = 0;
  platform::TPenStyle FLineStyle = platform::psSolid;
  TColor FFillColor = platform::clNone;
};

class MARQUILL_API TPRRect : public TPRShape {
 public:
  std::string ClassName() const override { return "TPRRect"; }
  void Print(TPRCanvas& canvas, TRect rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;

 private:
  // The outline (and fill) with its corners at `c`.
  void DrawPath(pdf::TPdfCanvas& pdf, const Corners& c) const;

  // The operators DrawPath wrote for the last few places, with everything
  // they were made from: a grid prints the same boxes at the same places on
  // every page, which the default profile writes out in full every time.
  struct TDrawnPath {
    Corners corners;
    int width, height;
    TColor lineColor, fillColor;
    float lineWidth;
    platform::TPenStyle lineStyle;
    std::string operators;
  };
  static constexpr std::size_t kDrawnPaths = 16;
  std::vector<TDrawnPath> FDrawnPaths;
  std::size_t FNextDrawnPath = 0;  // the one to replace when all are taken
  std::size_t FLastDrawnPath = 0;  // the one written last
  // The modern profile's name of this box's form, with what it was made
  // from: formatting it cost a tenth of a modern export, for a text that is
  // the same on every page.
  struct TFormKey {
    int width = 0, height = 0;
    TColor fillColor = 0, lineColor = 0;
    float lineWidth = 0;
    platform::TPenStyle lineStyle = platform::psSolid;
    std::string text;  // empty until made
  };
  TFormKey FFormKey;
};

class MARQUILL_API TPRLine : public TPRShape {
 public:
  TPRLine();
  std::string ClassName() const override { return "TPRLine"; }
  TPRLineDirection LineDirection() const { return FLineDirection; }
  void SetLineDirection(TPRLineDirection value);
  void Print(TPRCanvas& canvas, TRect rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  TPRLineDirection FLineDirection = prLeftTopToRightBottom;
};

}  // namespace marquill::report
