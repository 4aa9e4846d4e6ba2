// Pages and panels printing: the page, the panels that print their children, the layout
// panel and the grid panel that repeats its child panel cell by cell.
#include <string>

#include "PReportInternal.h"
#include "marquill/platform/Text.h"

namespace marquill::report {

// --- TPRPage ----------------------------------------------------------------

TPRPage::TPRPage() : FMetrics(std::make_unique<pdf::TPdfTextMetrics>()) {
  AddKindTag(kPage);
  SetBounds(0, 0, 596, 842);
}

TPRPage::~TPRPage() = default;

void TPRPage::RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                               unsigned faceIndex) {
  // Registering the same name, file and face again does nothing, so repeated calls are cheap.
  for (const auto& [known, file, face] : FFontFiles) {
    if (known == name && file == path && face == faceIndex) return;
  }
  // The metrics come first: if they throw, the list still describes the fonts registered before. A
  // name registered with another file or face then replaces its old entry, so each name is listed
  // once.
  FMetrics->RegisterFontFile(name, path, faceIndex);
  std::erase_if(FFontFiles, [&](const auto& f) { return std::get<0>(f) == name; });
  FFontFiles.emplace_back(std::u16string(name), path, faceIndex);
}

void TPRPage::Print(TPRCanvas& canvas) {
  pdf::TPdfCanvas& pdfCanvas = *canvas.PdfCanvas();
  // The page size is set before the handler and the panels run, since both may draw. Only panels
  // placed directly on the page are printed, and their bounds already are page coordinates.
  pdfCanvas.SetPageHeight(Height());
  pdfCanvas.SetPageWidth(Width());
  if (OnPrintPage) OnPrintPage(*this, canvas);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl& child = Controls(i);
    if ((PrintKind(child) & kPanel) != 0) {
      auto& panel = static_cast<TPRPanel&>(child);
      panel.Print(canvas, panel.BoundsRect());
    }
  }
}

void TPRPage::SetMargin(std::int32_t& margin, std::int32_t value) {
  // Values out of range are ignored silently. Half the width is the limit for the top and bottom
  // margins too: on a page 596 wide, 297 is accepted and 298 is not.
  if (value == margin || value < 0 || value >= Width() / 2) return;
  margin = value;
  Realign();
}

void TPRPage::AlignControls(TRect& rect) {
  // The rectangle is narrowed in place before the inherited alignment, so aligned children stay
  // within the margins.
  rect = {rect.Left + FMarginLeft, rect.Top + FMarginTop, rect.Right - FMarginRight,
          rect.Bottom - FMarginBottom};
  TCustomPanel::AlignControls(rect);
}

// --- TPRPanel and its kinds -------------------------------------------------

TPRPanel::TPRPanel() {
  AddKindTag(kPanel);
  SetBevelOuter(platform::bvNone);
  SetColor(platform::clWindow);
  SetBounds(0, 0, 185, 100);
}

void TPRPanel::Print(TPRCanvas& canvas, TRect rect) {
  // The items printed below are this panel's; the previous state comes back
  // however the loop ends.
  struct TItemScope {
    TPRCanvas& canvas;
    const TPRPanel* parent;
    TPRPage* page;
    ~TItemScope() {
      canvas.FItemParent = parent;
      canvas.FItemPage = page;
    }
  } scope{canvas, canvas.FItemParent, canvas.FItemPage};
  canvas.FItemParent = this;
  // Null makes the first shape of this panel look up its page again, in PrintPageHeight.
  canvas.FItemPage = nullptr;
  TPRPage* page = nullptr;
  const int count = ControlCount();
  for (int i = 0; i < count; ++i) {
    TControl& child = Controls(i);
    const std::uint8_t kind = PrintKind(child);
    if ((kind & kPanel) != 0) {
      // A panel within: its items are its own; ours resume after it.
      page = canvas.FItemPage;
      // Bounds are relative to the parent while rect is in page coordinates: a child at 10, 5 in a
      // panel printed at 50, 100 lands at 60, 105.
      static_cast<TPRPanel&>(child).Print(canvas, child.BoundsRect().Offset(rect.Left, rect.Top));
      canvas.FItemParent = this;
      canvas.FItemPage = page;
    } else if ((kind & kItem) != 0) {
      auto& item = static_cast<TPRItem&>(child);
      // Labels report to the summaries from their own Print, so an item left out here is not added
      // up either.
      if (item.Printable() && !(canvas.FSkipFormItems && item.PrintedByForm())) {
        item.Print(canvas, child.BoundsRect().Offset(rect.Left, rect.Top));
      }
    }
  }
  // The labels this panel printed are one row of what summaries add up.
  if (canvas.FSums != nullptr) FinishSummaryRow(canvas);
}

TPRPage& TPRPanel::GetPage() const {
  // Up through the panels to the page; iterative, as deep nesting is allowed.
  const TWinControl* parent = Parent();
  while (parent != nullptr) {
    const std::uint8_t kind = PrintKind(*parent);
    if ((kind & kPage) != 0) return static_cast<TPRPage&>(const_cast<TWinControl&>(*parent));
    // A parent that is neither page nor panel breaks the chain, which ends in InvalidCast just as
    // a missing page does.
    if ((kind & kPanel) == 0) break;
    parent = parent->Parent();
  }
  InvalidCast();
}

void TPRLayoutPanel::SetParent(TWinControl* parent) {
  if (parent != nullptr) {
    if (TPRGridPanel* grid = AsGrid(parent)) {
      parent = &grid->ChildPanel();
    } else if (!IsPanelOrPage(parent)) {
      throw Exception("TPRPage can not set on " + parent->ClassName());
    }
  }
  TPRPanel::SetParent(parent);
}

void TPRLayoutPanel::Print(TPRCanvas& canvas, TRect rect) {
  if (BeforePrint) BeforePrint(*this, canvas, rect);
  TPRPanel::Print(canvas, rect);
  if (AfterPrint) AfterPrint(*this, canvas, rect);
}

TPRGridPanel::TPRGridPanel() : FChildPanel(&Create<TPRChildPanel>()) {
  AddKindTag(kGrid);
  FChildPanel->SetParent(this);
  // The child panel fills the area that AlignControls leaves, which is that of the first cell.
  FChildPanel->SetAlign(platform::alClient);
}

void TPRGridPanel::SetParent(TWinControl* parent) {
  if (parent != nullptr && !IsPanelOrPage(parent)) {
    throw Exception("TPRPage can not set on " + parent->ClassName());
  }
  TPRPanel::SetParent(parent);
}

void TPRGridPanel::SetColCount(std::int32_t value) {
  if (value == FColCount) return;
  // Testing for less than 1 first also keeps zero out of the division. A grid 185 wide takes 18
  // columns (185 / 18 = 10) and refuses 19 (9).
  if (value < 1 || Width() / value < 10) throw Exception("invalid colcount");
  FColCount = value;
  Realign();
  Invalidate();
}

void TPRGridPanel::SetRowCount(std::int32_t value) {
  if (value == FRowCount) return;
  if (value < 1 || Height() / value < 10) throw Exception("invalid rowcount");
  FRowCount = value;
  Realign();
  Invalidate();
}

void TPRGridPanel::AlignControls(TRect& rect) {
  // Only the first cell is laid out; Print repeats it at the other places. Whole division drops
  // the remainder, so 100 units in 3 columns make a cell of 33.
  if (FColCount > 1) rect.Right = rect.Left + (rect.Right - rect.Left) / FColCount;
  if (FRowCount > 1) rect.Bottom = rect.Top + (rect.Bottom - rect.Top) / FRowCount;
  TPRPanel::AlignControls(rect);
}

void TPRGridPanel::Print(TPRCanvas& canvas, TRect rect) {
  if (BeforePrint) BeforePrint(*this, canvas, rect);
  auto printCell = [&](std::int32_t col, std::int32_t row) {
    // Each offset is taken from the full width, so rounding does not add up across the grid: the
    // third of 3 columns in 100 units starts at 200 / 3 rounded, not at 2 * 33. The product is
    // formed in long long to keep it from overflowing.
    const int dx = RoundQuotient(static_cast<long long>(col) * Width(), FColCount);
    const int dy = RoundQuotient(static_cast<long long>(row) * Height(), FRowCount);
    const int left = rect.Left + dx;
    const int top = rect.Top + dy;
    const TRect cell{left, top, left + FChildPanel->Width(), top + FChildPanel->Height()};
    // The same child panel is printed for each cell, so this event is the place to give its items
    // the values of the cell.
    if (BeforePrintChild) BeforePrintChild(*this, canvas, col, row, cell);
    FChildPanel->Print(canvas, cell);
    if (AfterPrintChild) AfterPrintChild(*this, canvas, col, row, cell);
  };
  // The direction decides the order of the cells, and with it the order in which handlers are
  // called and summary rows are finished.
  if (FPrintDirection == pdHorz) {
    for (std::int32_t row = 0; row < FRowCount; ++row) {
      for (std::int32_t col = 0; col < FColCount; ++col) printCell(col, row);
    }
  } else {
    for (std::int32_t col = 0; col < FColCount; ++col) {
      for (std::int32_t row = 0; row < FRowCount; ++row) printCell(col, row);
    }
  }
  if (AfterPrint) AfterPrint(*this, canvas, rect);
}

void TPRGridPanel::GetChildren(const TGetChildProc& proc, const platform::TComponent& root) const {
  // The child panel is never stored: its children stand in its place.
  for (int i = 0; i < FChildPanel->ControlCount(); ++i) {
    TControl& child = FChildPanel->Controls(i);
    // Only children owned by the root are reported. On loading, the SetParent of items and layout
    // panels sends those given the grid as parent back to the child panel.
    if (child.Owner() == &root) proc(child);
  }
}

}  // namespace marquill::report
