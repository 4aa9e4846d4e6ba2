// The report page and its panels: docked, free-layout and the repeating grid
// panel, and the events they print through.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <functional>
#include <string>

#include "marquill/platform/Controls.h"
#include "marquill/report/PReportDriver.h"

namespace marquill::report {

// --- pages and panels -------------------------------------------------------

using TPRPrintPageEvent = std::function<void(TPRPage& sender, TPRCanvas& canvas)>;
using TPRPrintPanelEvent = std::function<void(TPRPanel& sender, TPRCanvas& canvas, TRect rect)>;
using TPRPrintChildPanelEvent = std::function<void(TPRGridPanel& sender, TPRCanvas& canvas,
                                                   std::int32_t col, std::int32_t row, TRect rect)>;

enum TPrintDirection : std::uint8_t { pdHorz = 0, pdVert = 1 };

// The sides a PDF page may have, in points: the format's smallest and largest page.
inline constexpr std::int32_t kMinPageSize = 3;
inline constexpr std::int32_t kMaxPageSize = 14400;

// One page layout: 596 x 842 points (A4 portrait) with margins that only
// bound where docked panels are arranged.
class MARQUILL_API TPRPage : public platform::TCustomPanel {
 public:
  TPRPage();
  ~TPRPage() override;
  std::string ClassName() const override { return "TPRPage"; }

  // Prints the page onto the PDF page the report has just added.
  void Print(TPRCanvas& canvas);

  std::int32_t MarginTop() const { return FMarginTop; }
  std::int32_t MarginLeft() const { return FMarginLeft; }
  std::int32_t MarginRight() const { return FMarginRight; }
  std::int32_t MarginBottom() const { return FMarginBottom; }
  // A negative value, or one not less than half the width, is ignored.
  void SetMarginTop(std::int32_t value) { SetMargin(FMarginTop, value); }
  void SetMarginLeft(std::int32_t value) { SetMargin(FMarginLeft, value); }
  void SetMarginRight(std::int32_t value) { SetMargin(FMarginRight, value); }
  void SetMarginBottom(std::int32_t value) { SetMargin(FMarginBottom, value); }

  TPRPrintPageEvent OnPrintPage;

  // What labels measure their texts with: the page's fonts and text state, no document.
  pdf::TPdfTextMetrics& Metrics() const { return *FMetrics; }
  // Measures with the font file `path` under `name` (TPReport::RegisterFontFile
  // does it for the pages it prints; a design view may too). Registering the
  // same file under the same name again does nothing.
  void RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                        unsigned faceIndex = 0);

  void AlignControls(TRect& rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  void SetMargin(std::int32_t& margin, std::int32_t value);
  std::unique_ptr<pdf::TPdfTextMetrics> FMetrics;
  std::vector<std::tuple<std::u16string, std::filesystem::path, unsigned>> FFontFiles;
  std::int32_t FMarginTop = 32;
  std::int32_t FMarginLeft = 32;
  std::int32_t FMarginRight = 32;
  std::int32_t FMarginBottom = 32;
};

// A panel on a report page: prints its children.
class MARQUILL_API TPRPanel : public platform::TCustomPanel {
 public:
  TPRPanel();
  std::string ClassName() const override { return "TPRPanel"; }

  // Prints the children, each at its bounds offset by `rect`'s top-left.
  virtual void Print(TPRCanvas& canvas, TRect rect);
  // The report page holding this panel (through any ancestor panels).
  TPRPage& GetPage() const;

  void Paint(platform::TCanvasSurface& canvas) override;

 protected:
  // The white sheet, the design grid, the name and the dotted green frame.
  void PaintDesign(platform::TCanvasSurface& canvas, bool frame);
};

// The cell panel of a grid panel.
class MARQUILL_API TPRChildPanel : public TPRPanel {
 public:
  std::string ClassName() const override { return "TPRChildPanel"; }
};

// A panel with events before and after its children print.
class MARQUILL_API TPRLayoutPanel : public TPRPanel {
 public:
  std::string ClassName() const override { return "TPRLayoutPanel"; }

  TPRPrintPanelEvent AfterPrint;
  TPRPrintPanelEvent BeforePrint;

  // A grid panel is replaced by its child panel; anything but a report page
  // or panel is refused.
  void SetParent(platform::TWinControl* parent) override;
  void Print(TPRCanvas& canvas, TRect rect) override;
  void PublishProperties(platform::TPropertyList& list) const override;
};

// Prints its child panel once per cell, ColCount x RowCount cells, with an
// event before and after each cell in which the application fills the
// child panel's items with the next record.
class MARQUILL_API TPRGridPanel : public TPRPanel {
 public:
  TPRGridPanel();
  std::string ClassName() const override { return "TPRGridPanel"; }

  TPRPrintPanelEvent AfterPrint;
  TPRPrintPanelEvent BeforePrint;
  TPRPrintChildPanelEvent BeforePrintChild;
  TPRPrintChildPanelEvent AfterPrintChild;

  std::int32_t ColCount() const { return FColCount; }
  std::int32_t RowCount() const { return FRowCount; }
  // Refused (Exception "invalid colcount"/"invalid rowcount") below 1 or
  // when a cell would be less than 10 units wide or high.
  void SetColCount(std::int32_t value);
  void SetRowCount(std::int32_t value);
  TPrintDirection PrintDirection() const { return FPrintDirection; }
  void SetPrintDirection(TPrintDirection value) { FPrintDirection = value; }
  TPRChildPanel& ChildPanel() const { return *FChildPanel; }

  void SetParent(platform::TWinControl* parent) override;
  void AlignControls(TRect& rect) override;
  void Paint(platform::TCanvasSurface& canvas) override;
  void Print(TPRCanvas& canvas, TRect rect) override;
  void GetChildren(const TGetChildProc& proc, const platform::TComponent& root) const override;
  platform::TComponent& GetChildParent() override { return *FChildPanel; }
  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  std::int32_t FColCount = 1;
  std::int32_t FRowCount = 1;
  TPRChildPanel* FChildPanel;  // owned as a component of this panel
  TPrintDirection FPrintDirection = pdHorz;
};

}  // namespace marquill::report
