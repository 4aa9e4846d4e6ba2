// The report driver: the canvas print operations draw on, the destination and outline
// wrappers, and TPReport, which turns printed pages into one PDF file.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "PReportInternal.h"
#include "PageSpool.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Stream.h"
#include "marquill/platform/Text.h"

namespace marquill::report {

// --- TPRCanvas and the wrappers ---------------------------------------------

void TPRCanvas::TextRect(const TRect& rect, std::string_view text, TAlignment alignment,
                         bool clipping) {
  TextRect(rect, platform::Utf8ToUtf16(text), alignment, clipping);
}

void TPRCanvas::TextRect(const TRect& rect, std::u16string_view text, TAlignment alignment,
                         bool clipping) {
  const std::int32_t h = FPdfCanvas->GetPageHeight();
  pdf::TPdfRect r =
      pdf::MakePdfRect(static_cast<float>(rect.Left), static_cast<float>(h - rect.Top),
                       static_cast<float>(rect.Right), static_cast<float>(h - rect.Bottom));
  FPdfCanvas->TextRect(r, text, alignment, clipping);
}

void TPReport::RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                                unsigned faceIndex) {
  if (FDoc) {
    FDoc->RegisterFontFile(name, path, faceIndex);
  } else {
    pdf::TPdfDoc().RegisterFontFile(name, path, faceIndex);  // refuses an unusable file now
  }
  std::erase_if(FFontFiles, [&](const TFontFile& f) { return f.Name == name; });
  FFontFiles.push_back({std::u16string(name), path, faceIndex});
}

void TPRCanvas::AddUriLink(const TRect& rect, std::string_view uri) {
  const std::int32_t h = FPdfCanvas->GetPageHeight();
  FPdfCanvas->AddUriLink(
      pdf::MakePdfRect(static_cast<float>(rect.Left), static_cast<float>(h - rect.Top),
                       static_cast<float>(rect.Right), static_cast<float>(h - rect.Bottom)),
      uri);
}

TPROutlineEntry& TPROutlineEntry::AddChild() {
  pdf::TPdfOutlineEntry& child = FData->AddChild();
  auto wrapper = std::make_unique<TPROutlineEntry>(child);
  TPROutlineEntry& result = *wrapper;
  child.SetReference(std::move(wrapper));
  return result;
}

TPRDestination* TPROutlineEntry::Dest() const {
  pdf::TPdfDestination* dest = FData->Dest();
  return dest ? dynamic_cast<TPRDestination*>(dest->Reference()) : nullptr;
}

void TPROutlineEntry::SetDest(TPRDestination* value) {
  if (value != nullptr && value->Data().Doc() != FData->Doc()) {
    throw EPdfInvalidOperation("SetDest --internal docs are not equal.");
  }
  FData->SetDest(value ? &value->Data() : nullptr);
}

TPROutlineRoot& TPROutlineRoot::Create(pdf::TPdfDoc& doc) {
  pdf::TPdfOutlineRoot& root = doc.OutlineRoot();
  std::unique_ptr<TPROutlineRoot> wrapper(new TPROutlineRoot(root));
  TPROutlineRoot& result = *wrapper;
  root.SetReference(std::move(wrapper));
  return result;
}

// --- TPReport ---------------------------------------------------------------

TPReport::TPReport() : FCreationDate(platform::Now()), FCanvas(std::make_unique<TPRCanvas>()) {}

TPReport::~TPReport() {
  Abort();
}

void TPReport::CheckClosed(const char* message) const {
  if (FDoc) throw EPdfInvalidOperation(message);
}

void TPReport::CheckStarted(const char* message) const {
  if (!FDoc || !FDoc->HasDocument()) throw EPdfInvalidOperation(message);
}

void TPReport::BeginDoc() {
  Abort();
  auto doc = std::make_unique<pdf::TPdfDoc>();
  doc->SetUseOutlines(FUseOutlines);
  doc->SetCompressionMethod(FCompressionMethod);
  doc->SetOutputProfile(FOutputProfile);
  doc->SetPdfA(FPdfA);
  for (const TFontFile& font : FFontFiles)
    doc->RegisterFontFile(font.Name, font.Path, font.FaceIndex);
  doc->NewDocument();
  doc->SetExpectedPageCount(FExpectedPages);
  // Finished pages go out beside the file at once, so that a report of any
  // length is made in the memory of a few pages; a device or FIFO target
  // has them in the temporary folder. Where no file can be made there (or
  // the target is refused), the document is kept whole and EndDoc reports
  // the problem.
  // With an expected page count the pages go straight into the file being
  // made; it is opened now, and EndDoc only writes the rest and commits it.
  // Not in the modern profile: its fonts, numbered among the first page's
  // objects, are made at the save, so every later page would have to move.
  std::unique_ptr<TPageSpool> spool;
  std::unique_ptr<TPageSpool> index;
  try {
    std::filesystem::path beside(FFileName);
    const platform::TOutputKind kind = platform::TAtomicFile::Check(beside, FOutputOptions);
    if (kind == platform::TOutputKind::okDirect) {
      beside = std::filesystem::temp_directory_path() / "marquill-report";
    } else if (FExpectedPages > 0 && FOutputProfile == pdf::opDefault) {
      FFile = std::make_unique<platform::TAtomicFile>(beside, FOutputOptions);
      FFileOpenedAs = FFileName;
      FFileOptions = FOutputOptions;
    }
    spool = FFile != nullptr ? std::make_unique<TPageSpool>(*FFile, beside)
                             : std::make_unique<TPageSpool>(beside, true);
    index = std::make_unique<TPageSpool>(beside, false);
  } catch (const platform::EFileError&) {
    spool.reset();
  }
  if (spool != nullptr) pdf::SetSpool(*doc, std::move(spool), std::move(index));
  FDoc = std::move(doc);
  if (FUseOutlines) FOutlineRoot = &TPROutlineRoot::Create(*FDoc);
  pdf::TPdfCatalog& catalog = FDoc->Root();
  catalog.SetPageMode(FPageMode);
  catalog.SetPageLayout(FPageLayout);
  if (FNonFullScreenPageMode != pdf::pmUseNone) {
    catalog.SetNonFullScreenPageMode(FNonFullScreenPageMode);
  }
  if (!FViewerPreference.Empty()) catalog.SetViewerPreference(FViewerPreference);
  pdf::TPdfInfo& info = FDoc->Info();
  info.SetAuthor(FAuthor);
  const bool realDates = FOutputProfile == pdf::opModern;
  if (!realDates) info.SetCreationDate(FCreationDate);
  info.SetCreator(FCreator);
  info.SetKeywords(FKeywords);
  if (!realDates) info.SetModDate(FModDate);
  info.SetSubject(FSubject);
  info.SetTitle(FTitle);
  FPageCount = 0;
  StartPageNumbering();
}

void TPReport::Print(TPRPage& page) {
  if (!FDoc) throw EPdfInvalidOperation("Print --document is null.");
  FDoc->AddPage();
  ++FPageCount;
  CountPage();
  FCanvas->SetPdfCanvas(&FDoc->Canvas());
  // The labels measure on the page's document: it knows the fonts too.
  for (const TFontFile& font : FFontFiles) {
    page.RegisterFontFile(font.Name, font.Path, font.FaceIndex);
  }
  if (FPageTransform.IsIdentity()) {
    page.Print(*FCanvas);
    return;
  }
  // PDF's y runs up from the bottom: scaling about the top-left corner and moving down
  // is, in page space, a scale and a move by the height the scale gave up.
  pdf::TPdfCanvas& canvas = FDoc->Canvas();
  const double height = page.Height();
  // std::to_chars, not printf: the program's locale may write decimal commas.
  std::string matrix;
  for (const double v :
       {FPageTransform.scaleX, 0.0, 0.0, FPageTransform.scaleY, FPageTransform.offsetRight,
        height * (1 - FPageTransform.scaleY) - FPageTransform.offsetDown}) {
    char number[40];
    const auto end = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, 4);
    matrix.append(number, end.ptr);
    matrix += ' ';
  }
  matrix += "cm\n";
  canvas.SaveGraphicsState();
  canvas.WriteAscii(matrix);
  page.Print(*FCanvas);
  canvas.RestoreGraphicsState();
}

void TPReport::EndDoc() {
  if (!FDoc) throw platform::EInvalidOperation("document is null..");
  // The file opened at BeginDoc, unless the name or the options changed
  // since: then a file of its own, into which the pages are copied.
  std::unique_ptr<platform::TAtomicFile> other;
  if (FFile == nullptr || FFileOpenedAs != FFileName || !(FFileOptions == FOutputOptions)) {
    other =
        std::make_unique<platform::TAtomicFile>(std::filesystem::path(FFileName), FOutputOptions);
  }
  platform::TAtomicFile& file = other != nullptr ? *other : *FFile;
  FDoc->SaveToStream(file.Stream());
  file.Commit();
  Abort();
}

void TPReport::Abort() {
  if (FDoc) {
    FCanvas->SetPdfCanvas(nullptr);
    FOutlineRoot = nullptr;
    FOpenAction = nullptr;
    // The document first: its pages may be written into the file.
    FDoc.reset();
  }
  FFile.reset();
}

TPRDestination& TPReport::CreateDestination() {
  CheckStarted("CreateDestination --invalid operation.");
  pdf::TPdfDestination& dest = FDoc->CreateDestination();
  auto wrapper = std::make_unique<TPRDestination>(dest);
  TPRDestination& result = *wrapper;
  dest.SetReference(std::move(wrapper));
  result.SetTop(-10);
  result.SetZoom(1.0f);
  return result;
}

TPRDestination* TPReport::GetOpenAction() const {
  CheckStarted("GetOpenAction --invalid operation.");
  return FOpenAction;
}

void TPReport::SetOpenAction(TPRDestination& value) {
  CheckStarted("SetOpenAction --invalid operation.");
  FDoc->Root().SetOpenAction(&value.Data());
  FOpenAction = &value;
}

TPROutlineRoot& TPReport::GetOutlineRoot() const {
  if (!FDoc || !FDoc->HasDocument() || !FUseOutlines || FOutlineRoot == nullptr) {
    throw EPdfInvalidOperation("GetOutlineRoot --invalid operation.");
  }
  return *FOutlineRoot;
}

void TPReport::SetAuthor(std::u16string value) {
  CheckClosed("SetAuthor --invalid operation.");
  FAuthor = std::move(value);
}
void TPReport::SetCreationDate(TDateTime value) {
  CheckClosed("SetCreationDate --invalid operation.");
  FCreationDate = value;
}
void TPReport::SetCreator(std::u16string value) {
  CheckClosed("SetCreator --invalid operation.");
  FCreator = std::move(value);
}
void TPReport::SetKeywords(std::u16string value) {
  CheckClosed("SetKeyWords --invalid operation.");
  FKeywords = std::move(value);
}
void TPReport::SetModDate(TDateTime value) {
  CheckClosed("SetModDate --invalid operation.");
  FModDate = value;
}
void TPReport::SetSubject(std::u16string value) {
  CheckClosed("SetSubject --invalid operation.");
  FSubject = std::move(value);
}
void TPReport::SetTitle(std::u16string value) {
  CheckClosed("SetTitle --invalid operation.");
  FTitle = std::move(value);
}
void TPReport::SetAuthor(std::string_view utf8) {
  SetAuthor(platform::Utf8ToUtf16(utf8));
}
void TPReport::SetCreator(std::string_view utf8) {
  SetCreator(platform::Utf8ToUtf16(utf8));
}
void TPReport::SetKeywords(std::string_view utf8) {
  SetKeywords(platform::Utf8ToUtf16(utf8));
}
void TPReport::SetSubject(std::string_view utf8) {
  SetSubject(platform::Utf8ToUtf16(utf8));
}
void TPReport::SetTitle(std::string_view utf8) {
  SetTitle(platform::Utf8ToUtf16(utf8));
}
void TPReport::SetPageLayout(TPdfPageLayout value) {
  CheckClosed("SetPageLayout --invalid operation.");
  FPageLayout = value;
}
void TPReport::SetPageMode(TPdfPageMode value) {
  CheckClosed("SetPageMode --invalid operation.");
  FPageMode = value;
}
void TPReport::SetNonFullScreenPageMode(TPdfPageMode value) {
  CheckClosed("SetNonFullScreenPageMode --invalid operation.");
  FNonFullScreenPageMode = value == pdf::pmFullScreen ? pdf::pmUseNone : value;
}
void TPReport::SetUseOutlines(bool value) {
  CheckClosed("SetUseOutlines --invalid operation.");
  FUseOutlines = value;
}
void TPReport::SetViewerPreference(TPdfViewerPreferences value) {
  CheckClosed("SetViewerPreference --invalid operation.");
  FViewerPreference = value;
}

}  // namespace marquill::report
