// The report driver: TPReport turns report pages into one PDF file through
// its canvas (TPRCanvas), with destinations and outline entries; the pages,
// panels and items it prints are in PReportPages.h and PReportLabels.h,
// all three through PReport.h.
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

// Registers the report component classes for layout files (idempotent).
MARQUILL_API void RegisterReportClasses();

}  // namespace marquill::report
