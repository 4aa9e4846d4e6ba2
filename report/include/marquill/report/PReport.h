// Report layout components: a report driver that turns report pages into one
// PDF file, the report page with its panels (including the repeating grid
// panel), and the printable labels, rectangles and lines.
//
//   TForm form;
//   auto& report = form.Create<TPReport>();
//   auto& page = form.Create<TPRPage>();
//   auto& panel = form.Create<TPRLayoutPanel>();
//   panel.SetParent(&page);
//   auto& label = form.Create<TPRLabel>();
//   label.SetParent(&panel);
//   label.SetCaption(u"伝票");
//   report.SetFileName("out.pdf");
//   report.BeginDoc();
//   report.Print(page);      // one PDF page per call
//   report.EndDoc();         // writes the file whole, or leaves no trace
//
// Report coordinates are integer points with the origin at the page's
// top-left corner and y growing downward; a point (x, y) maps to PDF
// (x, page height - y). Every print operation receives its rectangle in page
// coordinates, never relative to its parent.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfTextMetrics.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Controls.h"
#include "marquill/platform/Types.h"

namespace marquill::report {

using pdf::TPdfCompressionMethod;
using pdf::TPdfDestinationType;
using pdf::TPdfPageLayout;
using pdf::TPdfPageMode;
using pdf::TPdfViewerPreferences;
using platform::TAlignment;
using platform::TColor;
using platform::TDateTime;
using platform::TRect;

class TPRPage;
class TPRPanel;
class TPRGridPanel;
class TPRImage;
class TPRLabel;
class TPRSummary;
struct TPRSummaryState;
class TPRCanvas;
class TPRDevice;
namespace internal {
MARQUILL_API void NoteSummaryLabel(TPRCanvas& canvas, const TPRLabel& label,
                                   std::u16string_view caption);
MARQUILL_API void FinishSummaryRow(TPRCanvas& canvas);
}  // namespace internal

// --- report driver ----------------------------------------------------------

// The base of report drivers; TPReport is its only descendant.
class MARQUILL_API TAbstractPReport : public platform::TComponent {
 public:
  std::string ClassName() const override { return "TAbstractPReport"; }
};

// What print operations draw on: the PDF canvas of the page being printed.
class MARQUILL_API TPRCanvas : public platform::TObject {
 public:
  TPRCanvas();
  ~TPRCanvas() override;
  pdf::TPdfCanvas* PdfCanvas() const { return FPdfCanvas; }
  void SetPdfCanvas(pdf::TPdfCanvas* canvas) { FPdfCanvas = canvas; }
  // Draws one line of text in `rect` (report coordinates); clipping asks the
  // PDF canvas to clip to the rectangle.
  void TextRect(const TRect& rect, std::u16string_view text, TAlignment alignment, bool clipping);
  // The same from UTF-8 text (malformed bytes become U+FFFD).
  void TextRect(const TRect& rect, std::string_view text, TAlignment alignment, bool clipping);
  // A link annotation to `uri` over `rect` (report coordinates) of the page.
  void AddUriLink(const TRect& rect, std::string_view uri);

  // The number of the page being printed (from 1) and the number of pages the printing
  // program said there are (0: not said), in the document and in the current page group.
  std::int32_t DocumentPage() const { return FDocumentPage; }
  std::int32_t DocumentPages() const { return FDocumentPages; }
  std::int32_t GroupPage() const { return FGroupPage; }
  std::int32_t GroupPages() const { return FGroupPages; }

 private:
  friend class TPReport;
  friend class TPRPanel;
  friend class TPRShape;
  friend class TPRLabel;
  friend class TPRImage;
  friend class TPRSummary;
  friend void internal::NoteSummaryLabel(TPRCanvas&, const TPRLabel&, std::u16string_view);
  friend void internal::FinishSummaryRow(TPRCanvas&);
  pdf::TPdfCanvas* FPdfCanvas = nullptr;
  std::int32_t FDocumentPage = 0;
  std::int32_t FDocumentPages = 0;
  std::int32_t FGroupPage = 0;
  std::int32_t FGroupPages = 0;
  // Counts the documents begun on this canvas, so that what an item keeps for one
  // document (an image object) is not used in the next.
  std::uint64_t FDocumentSerial = 0;
  // Set while a document prints onto a pre-printed form: the items the form
  // already has on paper (TPRItem::PrintedByForm) are left out.
  bool FSkipFormItems = false;
  // What the summaries of the report's form add up; null when it has none, so labels
  // note nothing.
  std::unique_ptr<TPRSummaryState> FSums;
  // While a panel prints its items: the panel, and its page once a shape
  // asked for it. Every item of one panel lies on the same page, so the walk
  // up to it is made once per panel printed rather than once per shape.
  const TPRPanel* FItemParent = nullptr;
  TPRPage* FItemPage = nullptr;
};

// A destination in report coordinates. Owned by the PDF destination it wraps,
// so it disappears with the document.
class MARQUILL_API TPRDestination : public platform::TObject {
 public:
  explicit TPRDestination(pdf::TPdfDestination& data) : FData(&data) {}
  pdf::TPdfDestination& Data() const { return *FData; }
  void SetDestinationType(TPdfDestinationType value) { FData->SetDestinationType(value); }
  void SetLeft(std::int32_t value) { FData->SetElement(0, value); }
  void SetTop(std::int32_t value) { FData->SetElement(1, FData->GetPageHeight() - value); }
  void SetRight(std::int32_t value) { FData->SetElement(2, value); }
  void SetBottom(std::int32_t value) { FData->SetElement(3, FData->GetPageHeight() - value); }
  void SetZoom(float value) { FData->SetZoom(value); }

 private:
  pdf::TPdfDestination* FData;
};

// A bookmark. Owned by the PDF outline entry it wraps.
class MARQUILL_API TPROutlineEntry : public platform::TObject {
 public:
  explicit TPROutlineEntry(pdf::TPdfOutlineEntry& data) : FData(&data) {}
  pdf::TPdfOutlineEntry& Data() const { return *FData; }
  // A new last child, wrapped.
  TPROutlineEntry& AddChild();
  void SetTitle(std::u16string_view value) { FData->SetTitle(value); }
  void SetTitle(std::string_view utf8) { FData->SetTitle(utf8); }
  // The wrapper of the entry's destination, or null.
  TPRDestination* Dest() const;
  // Refuses a destination of another document.
  void SetDest(TPRDestination* value);

 private:
  pdf::TPdfOutlineEntry* FData;
};

class MARQUILL_API TPROutlineRoot : public TPROutlineEntry {
 public:
  // Wraps the document's outline root; the root owns the wrapper.
  static TPROutlineRoot& Create(pdf::TPdfDoc& doc);

 private:
  explicit TPROutlineRoot(pdf::TPdfOutlineRoot& root) : TPROutlineEntry(root) {}
};

// Where a page's drawing lands on the paper, for printing onto pre-printed forms: each
// page is scaled about its top-left corner and then moved, right and down, in points.
// The identity writes nothing, so a document printed without it is unchanged.
struct MARQUILL_API TPRPageTransform {
  double scaleX = 1;
  double scaleY = 1;
  double offsetRight = 0;
  double offsetDown = 0;
  bool IsIdentity() const {
    return scaleX == 1 && scaleY == 1 && offsetRight == 0 && offsetDown == 0;
  }
  bool operator==(const TPRPageTransform&) const = default;
};

// Turns report pages into one PDF file: BeginDoc, Print per page, EndDoc.
class MARQUILL_API TPReport : public TAbstractPReport {
 public:
  TPReport();
  ~TPReport() override;
  std::string ClassName() const override { return "TPReport"; }

  // Starts a new document; an open one is discarded.
  void BeginDoc();
  // Adds one PDF page and renders `page` on it.
  void Print(TPRPage& page);
  // Writes the open document to FileName and releases it, through
  // platform::TAtomicFile with OutputOptions: the file appears only once it
  // is complete, so a failure leaves no partial file and keeps an earlier
  // one (the document then stays open); a FIFO or character device is
  // written directly.
  void EndDoc();
  // Releases the open document without writing anything.
  void Abort();
  bool IsOpen() const { return FDoc != nullptr; }

  // A destination on the page added last (top 10 points above the page,
  // zoom 1).
  TPRDestination& CreateDestination();
  TPRDestination* GetOpenAction() const;
  void SetOpenAction(TPRDestination& value);
  TPROutlineRoot& GetOutlineRoot() const;

  std::int32_t PageCount() const { return FPageCount; }

  // Page numbering for page-number labels (TPRPageNumber). The number of pages in the
  // document, when the printing program knows it before printing (0: unknown).
  void SetDocumentPageCount(std::int32_t pages) { FCanvas->FDocumentPages = pages; }
  // Starts a group of pages (e.g. one slip of many) that are `pages` long (0: unknown):
  // group page numbers and group sums start again with the next page.
  void BeginPageGroup(std::int32_t pages = 0);

  // How many pages the next document is likely to have (0: not known), so
  // that its pages can be written once, into their place in the output
  // file, rather than beside it and copied in at EndDoc. Only the writing
  // uses it: a wrong count costs the time of moving the pages at EndDoc,
  // and the file is the same. For the next BeginDoc.
  std::int32_t ExpectedPageCount() const { return FExpectedPages; }
  void SetExpectedPageCount(std::int32_t pages) { FExpectedPages = pages < 0 ? 0 : pages; }

  // The output file, UTF-8 path. Allowed in every state.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }
  // How EndDoc may replace what FileName names (which files it must never
  // be, whether a read-only file may be replaced). Allowed in every state.
  const platform::TOutputOptions& OutputOptions() const { return FOutputOptions; }
  void SetOutputOptions(platform::TOutputOptions value) { FOutputOptions = std::move(value); }
  TPdfCompressionMethod CompressionMethod() const { return FCompressionMethod; }
  void SetCompressionMethod(TPdfCompressionMethod value) { FCompressionMethod = value; }
  // The kind of file written (pdf/PdfProfile.h), for the next BeginDoc.
  // Allowed in every state. In the modern profile the file's dates are the
  // real ones (begun, written), not CreationDate and ModDate.
  pdf::TPdfOutputProfile OutputProfile() const { return FOutputProfile; }
  void SetOutputProfile(pdf::TPdfOutputProfile value) { FOutputProfile = value; }
  // PDF/A-3b for the next BeginDoc (the modern profile only; pdf/PdfArchive.h); files
  // the document carries are attached through Doc()->AttachFile while it is open.
  const std::optional<pdf::TPdfAOptions>& PdfA() const { return FPdfA; }
  void SetPdfA(std::optional<pdf::TPdfAOptions> value) { FPdfA = std::move(value); }
  // Printing onto a pre-printed form: the items marked PrintedByForm are not printed,
  // and every page is drawn through PageTransform. Allowed in every state; off and the
  // identity by default, which print every item where the layout has it.
  bool FormPrinting() const { return FCanvas->FSkipFormItems; }
  void SetFormPrinting(bool value) { FCanvas->FSkipFormItems = value; }
  const TPRPageTransform& PageTransform() const { return FPageTransform; }
  void SetPageTransform(const TPRPageTransform& value) { FPageTransform = value; }

  // Guarded: refused while a document is open. Each text setter takes UTF-16
  // or UTF-8 text (malformed UTF-8 bytes become U+FFFD).
  const std::u16string& Author() const { return FAuthor; }
  void SetAuthor(std::u16string value);
  void SetAuthor(std::string_view utf8);
  TDateTime CreationDate() const { return FCreationDate; }
  void SetCreationDate(TDateTime value);
  const std::u16string& Creator() const { return FCreator; }
  void SetCreator(std::u16string value);
  void SetCreator(std::string_view utf8);
  const std::u16string& Keywords() const { return FKeywords; }
  void SetKeywords(std::u16string value);
  void SetKeywords(std::string_view utf8);
  TDateTime ModDate() const { return FModDate; }
  void SetModDate(TDateTime value);
  const std::u16string& Subject() const { return FSubject; }
  void SetSubject(std::u16string value);
  void SetSubject(std::string_view utf8);
  const std::u16string& Title() const { return FTitle; }
  void SetTitle(std::u16string value);
  void SetTitle(std::string_view utf8);
  TPdfPageLayout PageLayout() const { return FPageLayout; }
  void SetPageLayout(TPdfPageLayout value);
  TPdfPageMode PageMode() const { return FPageMode; }
  void SetPageMode(TPdfPageMode value);
  TPdfPageMode NonFullScreenPageMode() const { return FNonFullScreenPageMode; }
  // pmFullScreen is stored as pmUseNone.
  void SetNonFullScreenPageMode(TPdfPageMode value);
  bool UseOutlines() const { return FUseOutlines; }
  void SetUseOutlines(bool value);
  TPdfViewerPreferences ViewerPreference() const { return FViewerPreference; }
  void SetViewerPreference(TPdfViewerPreferences value);

  pdf::TPdfDoc* Doc() const { return FDoc.get(); }
  TPRCanvas& Canvas() const { return *FCanvas; }

  // Draws the font name `name` from an embedded subset of a TrueType or
  // OpenType file (TPdfDoc::RegisterFontFile) in the documents begun from
  // now on (and the open one), for the labels whose PdfFont names it; the
  // pages measure with it too. The file is checked at once: one that cannot
  // be used raises EPdfFontFileError naming it.
  void RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                        unsigned faceIndex = 0);

  void PublishProperties(platform::TPropertyList& list) const override;

 private:
  void CheckClosed(const char* message) const;
  void CheckStarted(const char* message) const;
  // Page numbers and summaries start again with a document; each page counts
  // (report/src/PRSummary.cpp).
  void StartPageNumbering();
  void CountPage();

  struct TFontFile {
    std::u16string Name;
    std::filesystem::path Path;
    unsigned FaceIndex;
  };
  std::vector<TFontFile> FFontFiles;
  std::string FFileName = "default.pdf";
  platform::TOutputOptions FOutputOptions;
  std::int32_t FExpectedPages = 0;
  // The file the open document's pages are written into as they are made
  // (with an expected page count), and the name and options it was opened
  // for: EndDoc writes it only if they are still the same.
  std::unique_ptr<platform::TAtomicFile> FFile;
  std::string FFileOpenedAs;
  platform::TOutputOptions FFileOptions;
  std::int32_t FPageCount = 0;
  std::u16string FAuthor;
  TDateTime FCreationDate;
  std::u16string FCreator;
  std::u16string FKeywords;
  TDateTime FModDate = 0.0;
  std::u16string FSubject;
  std::u16string FTitle;
  std::unique_ptr<TPRCanvas> FCanvas;
  std::unique_ptr<pdf::TPdfDoc> FDoc;
  pdf::TPdfOutputProfile FOutputProfile = pdf::opDefault;
  std::optional<pdf::TPdfAOptions> FPdfA;
  TPRPageTransform FPageTransform;
  TPdfPageMode FPageMode = pdf::pmUseNone;
  TPdfPageMode FNonFullScreenPageMode = pdf::pmUseNone;
  TPdfPageLayout FPageLayout = pdf::plSinglePage;
  TPdfCompressionMethod FCompressionMethod = pdf::cmNone;
  bool FUseOutlines = false;
  TPROutlineRoot* FOutlineRoot = nullptr;
  TPRDestination* FOpenAction = nullptr;
  TPdfViewerPreferences FViewerPreference;
};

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

// Registers the report component classes for layout files (idempotent).
MARQUILL_API void RegisterReportClasses();

}  // namespace marquill::report
