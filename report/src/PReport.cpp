#include "marquill/report/PReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <typeinfo>

#include "marquill/platform/Stream.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::report {

using pdf::EPdfInvalidOperation;
using pdf::EPdfInvalidValue;
using platform::Exception;
using platform::TCanvasSurface;
using platform::TControl;
using platform::TWinControl;

namespace {

// The component library rounds to the nearest integer with halves going to
// the even neighbour; the layout's arithmetic follows it everywhere.
int RoundHalfEven(long double value) {
  return static_cast<int>(std::nearbyintl(value));
}

// RoundHalfEven of the real quotient n / d. For whole numbers of a layout's
// size it is worked out exactly in integers, which gives what the rounded
// extended-precision quotient gives (no quotient of such numbers lies close
// enough to a half for the 64-bit rounding to matter).
int RoundQuotient(long long n, long long d) {
  if (d > 0 && n >= 0 && n < (1LL << 40)) {
    long long q = n / d;
    const long long twice = 2 * (n % d);
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
  }
  return RoundHalfEven(static_cast<long double>(n) / static_cast<long double>(d));
}

// Creates a new, empty file with a name of its own in `folder`, so that a
// document can be written beside its final place and renamed over it.
std::string CreateSiblingFile(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Built by appending: GCC 12 warns falsely on "literal" + std::string in optimised builds.
    std::string name(".");
    name.append(target.filename().string()).append(".");
    name.append(std::to_string(random() % 1000000000)).append(".tmp");
    std::filesystem::path candidate = folder / name;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate.string();
    }
    if (errno != EEXIST) break;
  }
  throw platform::EFileError("Cannot create file \"" + target.string() + "\". " +
                             std::strerror(errno));
}

// The position of a control on its report page: its own Left and Top plus
// those of the panels it sits in.
platform::TPoint PageOffset(const TControl& control) {
  platform::TPoint offset;
  for (const TControl* c = &control; c != nullptr && dynamic_cast<const TPRPage*>(c) == nullptr;
       c = c->Parent()) {
    offset.X += c->Left();
    offset.Y += c->Top();
  }
  return offset;
}

// The half-centimetre design grid (14.2 units apart), continuing the page's
// grid across panels: solid on whole centimetres, dotted between.
void PaintDesignGrid(TCanvasSurface& canvas, const TControl& control) {
  platform::TPoint offset = PageOffset(control);
  int width = control.Width();
  int height = control.Height();
  canvas.Pen().Color = 0xC0C0C0;
  canvas.Pen().Width = 1;
  for (int i = 0;; ++i) {
    int x = RoundHalfEven(i * 284.0L / 20) - offset.X;
    if (x >= width) break;
    if (x <= 0) continue;
    canvas.Pen().Style = i % 2 == 0 ? platform::psSolid : platform::psDot;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, height);
  }
  for (int i = 0;; ++i) {
    int y = RoundHalfEven(i * 284.0L / 20) - offset.Y;
    if (y >= height) break;
    if (y <= 0) continue;
    canvas.Pen().Style = i % 2 == 0 ? platform::psSolid : platform::psDot;
    canvas.MoveTo(0, y);
    canvas.LineTo(width, y);
  }
}

void FillClient(TCanvasSurface& canvas, const TControl& control, TColor color) {
  canvas.Brush().Color = color;
  canvas.Brush().Style = platform::bsSolid;
  canvas.FillRect(control.ClientRect());
}

TPRGridPanel* AsGrid(TWinControl* parent) {
  return dynamic_cast<TPRGridPanel*>(parent);
}
bool IsPanelOrPage(TWinControl* parent) {
  return dynamic_cast<TPRPanel*>(parent) != nullptr || dynamic_cast<TPRPage*>(parent) != nullptr;
}

[[noreturn]] void InvalidCast() {
  throw platform::EInvalidCast("Invalid class typecast");
}

// What a control is to the printing walk. Pages and panels classify their
// children once per child and page printed, so the answer is kept per
// dynamic type (the type_info's address, read from the object's vtable)
// instead of running dynamic_cast every time. A type the cache has not seen
// is classified by dynamic_cast; the answer depends on the type alone, so a
// control that dies and another of another class born at the same address
// is still told apart.
enum TPrintKind : std::uint8_t {
  kOther = 0,
  kPage = 1,   // a TPRPage
  kPanel = 2,  // a TPRPanel of any kind
  kItem = 4,   // a TPRItem
};

std::uint8_t Classify(const TControl& control) {
  std::uint8_t kind = kOther;
  if (dynamic_cast<const TPRPage*>(&control) != nullptr) kind |= kPage;
  if (dynamic_cast<const TPRPanel*>(&control) != nullptr) kind |= kPanel;
  if (dynamic_cast<const TPRItem*>(&control) != nullptr) kind |= kItem;
  return kind;
}

std::uint8_t PrintKind(const TControl& control) {
  struct Entry {
    const std::type_info* type;
    std::uint8_t kind;
  };
  // A direct-mapped cache with trivial storage (reaching it costs no
  // initialisation check): one probe per control, a program has a handful
  // of control classes, and a clash only means a dynamic_cast more.
  constexpr std::size_t kSlots = 64;
  thread_local Entry cache[kSlots];
  const std::type_info* type = &typeid(control);
  Entry& slot = cache[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots];
  if (slot.type != type) slot = {type, Classify(control)};
  return slot.kind;
}

}  // namespace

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
  doc->NewDocument();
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
  info.SetCreationDate(FCreationDate);
  info.SetCreator(FCreator);
  info.SetKeywords(FKeywords);
  info.SetModDate(FModDate);
  info.SetSubject(FSubject);
  info.SetTitle(FTitle);
  FPageCount = 0;
}

void TPReport::Print(TPRPage& page) {
  if (!FDoc) throw EPdfInvalidOperation("Print --document is null.");
  FDoc->AddPage();
  ++FPageCount;
  FCanvas->SetPdfCanvas(&FDoc->Canvas());
  page.Print(*FCanvas);
}

void TPReport::EndDoc() {
  if (!FDoc) throw platform::EInvalidOperation("document is null..");
  const std::filesystem::path target(FFileName);
  const std::string temporary = CreateSiblingFile(target);
  try {
    platform::TFileStream file(temporary);
    FDoc->SaveToStream(file);
    file.Close();
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
      throw platform::EFileError("Cannot create file \"" + FFileName + "\". " + error.message());
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  Abort();
}

void TPReport::Abort() {
  if (!FDoc) return;
  FCanvas->SetPdfCanvas(nullptr);
  FOutlineRoot = nullptr;
  FOpenAction = nullptr;
  FDoc.reset();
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

// --- TPRPage ----------------------------------------------------------------

TPRPage::TPRPage() : FDoc(std::make_unique<pdf::TPdfDoc>()) {
  FDoc->NewMeasuringDocument();
  SetBounds(0, 0, 596, 842);
}

TPRPage::~TPRPage() = default;

void TPRPage::Print(TPRCanvas& canvas) {
  pdf::TPdfCanvas& pdfCanvas = *canvas.PdfCanvas();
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
  if (value == margin || value < 0 || value >= Width() / 2) return;
  margin = value;
  Realign();
}

void TPRPage::AlignControls(TRect& rect) {
  rect = {rect.Left + FMarginLeft, rect.Top + FMarginTop, rect.Right - FMarginRight,
          rect.Bottom - FMarginBottom};
  TCustomPanel::AlignControls(rect);
}

void TPRPage::Paint(TCanvasSurface& canvas) {
  TCustomPanel::Paint(canvas);
  FillClient(canvas, *this, platform::clWhite);
  PaintDesignGrid(canvas, *this);
  platform::TFont ruler = Font();
  ruler.Size = 8;
  ruler.Color = platform::clSilver;
  canvas.SetFont(ruler);
  canvas.Brush().Style = platform::bsClear;
  for (int i = 0;; ++i) {
    int x = RoundHalfEven(i * 284.0L / 10) + 1;
    if (x >= Width()) break;
    canvas.TextOut(x, 1, platform::AsciiToUtf16(std::to_string(i)));
  }
  for (int i = 0;; ++i) {
    int y = RoundHalfEven(i * 284.0L / 10) + 1;
    if (y >= Height()) break;
    canvas.TextOut(1, y, platform::AsciiToUtf16(std::to_string(i)));
  }
  canvas.SetFont(Font());
  canvas.TextOut(4, 4, Name());
}

// --- TPRPanel and its kinds -------------------------------------------------

TPRPanel::TPRPanel() {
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
  canvas.FItemPage = nullptr;
  TPRPage* page = nullptr;
  const int count = ControlCount();
  if (FChildKinds.size() < static_cast<std::size_t>(count)) {
    FChildKinds.resize(static_cast<std::size_t>(count), TChildKind{nullptr, kOther});
  }
  for (int i = 0; i < count; ++i) {
    TControl& child = Controls(i);
    TChildKind& known = FChildKinds[static_cast<std::size_t>(i)];
    const std::type_info* type = &typeid(child);
    if (known.Type != type) known = {type, PrintKind(child)};
    if ((known.Kind & kPanel) != 0) {
      // A panel within: its items are its own; ours resume after it.
      page = canvas.FItemPage;
      static_cast<TPRPanel&>(child).Print(canvas, child.BoundsRect().Offset(rect.Left, rect.Top));
      canvas.FItemParent = this;
      canvas.FItemPage = page;
    } else if ((known.Kind & kItem) != 0) {
      auto& item = static_cast<TPRItem&>(child);
      if (item.Printable()) item.Print(canvas, child.BoundsRect().Offset(rect.Left, rect.Top));
    }
  }
}

TPRPage& TPRPanel::GetPage() const {
  // Up through the panels to the page; iterative, as deep nesting is allowed.
  const TWinControl* parent = Parent();
  while (parent != nullptr) {
    const std::uint8_t kind = PrintKind(*parent);
    if ((kind & kPage) != 0) return static_cast<TPRPage&>(const_cast<TWinControl&>(*parent));
    if ((kind & kPanel) == 0) break;
    parent = parent->Parent();
  }
  InvalidCast();
}

void TPRPanel::PaintDesign(TCanvasSurface& canvas, bool frame) {
  PaintDesignGrid(canvas, *this);
  canvas.Brush().Style = platform::bsClear;
  canvas.TextOut(2, 2, Name());
  if (!frame) return;
  canvas.Pen().Color = platform::clGreen;
  canvas.Pen().Style = platform::psDot;
  canvas.Pen().Width = 1;
  const int r = Width() - 1;
  const int b = Height() - 1;
  canvas.MoveTo(0, 0);
  canvas.LineTo(r, 0);
  canvas.LineTo(r, b);
  canvas.LineTo(0, b);
  canvas.LineTo(0, 0);
}

void TPRPanel::Paint(TCanvasSurface& canvas) {
  FillClient(canvas, *this, platform::clWhite);
  PaintDesign(canvas, true);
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
  FChildPanel->SetParent(this);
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
  if (FColCount > 1) rect.Right = rect.Left + (rect.Right - rect.Left) / FColCount;
  if (FRowCount > 1) rect.Bottom = rect.Top + (rect.Bottom - rect.Top) / FRowCount;
  TPRPanel::AlignControls(rect);
}

void TPRGridPanel::Print(TPRCanvas& canvas, TRect rect) {
  if (BeforePrint) BeforePrint(*this, canvas, rect);
  auto printCell = [&](std::int32_t col, std::int32_t row) {
    const int dx = RoundQuotient(static_cast<long long>(col) * Width(), FColCount);
    const int dy = RoundQuotient(static_cast<long long>(row) * Height(), FRowCount);
    const int left = rect.Left + dx;
    const int top = rect.Top + dy;
    const TRect cell{left, top, left + FChildPanel->Width(), top + FChildPanel->Height()};
    if (BeforePrintChild) BeforePrintChild(*this, canvas, col, row, cell);
    FChildPanel->Print(canvas, cell);
    if (AfterPrintChild) AfterPrintChild(*this, canvas, col, row, cell);
  };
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

void TPRGridPanel::Paint(TCanvasSurface& canvas) {
  const int w = Width();
  const int h = Height();
  if (FColCount > 1 || FRowCount > 1) FillClient(canvas, *this, 0xEFEFEF);
  canvas.Brush().Color = platform::clWhite;
  canvas.Brush().Style = platform::bsSolid;
  canvas.FillRect({0, 0, RoundHalfEven(static_cast<long double>(w) / FColCount),
                   RoundHalfEven(static_cast<long double>(h) / FRowCount)});
  PaintDesign(canvas, false);
  canvas.Pen().Color = platform::clBlue;
  canvas.Pen().Style = platform::psDot;
  canvas.Pen().Width = 1;
  for (std::int32_t i = 0; i <= FRowCount; ++i) {
    int y = RoundHalfEven(static_cast<long double>(i) * h / FRowCount);
    if (y >= h) y = h - 1;
    canvas.MoveTo(0, y);
    canvas.LineTo(w, y);
  }
  for (std::int32_t i = 0; i <= FColCount; ++i) {
    int x = RoundHalfEven(static_cast<long double>(i) * w / FColCount);
    if (x >= w) x = w - 1;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, h);
  }
}

void TPRGridPanel::GetChildren(const TGetChildProc& proc, const platform::TComponent& root) const {
  // The child panel is never stored: its children stand in its place.
  for (int i = 0; i < FChildPanel->ControlCount(); ++i) {
    TControl& child = FChildPanel->Controls(i);
    if (child.Owner() == &root) proc(child);
  }
}

// --- items ------------------------------------------------------------------

TPRItem::TPRItem() {
  SetBounds(0, 0, 100, 30);
}

void TPRItem::SetParent(TWinControl* parent) {
  if (parent != nullptr) {
    if (TPRGridPanel* grid = AsGrid(parent)) {
      parent = &grid->ChildPanel();
    } else if (dynamic_cast<TPRPanel*>(parent) == nullptr) {
      throw Exception("this component must set on TPRPanel");
    }
  }
  TGraphicControl::SetParent(parent);
}

void TPRItem::Print(TPRCanvas&, TRect) {}

TPRPage& TPRItem::GetPage() const {
  TWinControl* parent = Parent();
  if (parent == nullptr || (PrintKind(*parent) & kPanel) == 0) InvalidCast();
  return static_cast<TPRPanel&>(*parent).GetPage();
}

TPRCustomLabel::TPRCustomLabel() {
  UpdateScreenFont();
}

void TPRCustomLabel::UpdateScreenFont() {
  struct ScreenFace {
    const char16_t* name;
    platform::TFontCharset charset;
  };
  static const ScreenFace kFaces[] = {
      {u"Courier New", platform::ANSI_CHARSET},
      {u"Arial", platform::ANSI_CHARSET},
      {u"Times New Roman", platform::ANSI_CHARSET},
      {u"ＭＳ ゴシック", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ 明朝", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ Ｐゴシック", platform::SHIFTJIS_CHARSET},
      {u"ＭＳ Ｐ明朝", platform::SHIFTJIS_CHARSET},
  };
  const ScreenFace& face = kFaces[FFontName];
  platform::TFont font;
  font.Name = face.name;
  font.Charset = face.charset;
  font.Size = RoundHalfEven(static_cast<long double>(FFontSize) * 0.75L);
  font.Bold = FFontBold;
  font.Italic = FFontItalic;
  font.Color = FFontColor;
  SetFont(font);
}

void TPRCustomLabel::SetFontColor(TColor value) {
  if (value > 0x0FFFFFFF) throw EPdfInvalidValue("the color you selected is not allowed.");
  if (value == FFontColor) return;
  FFontColor = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontName(TPRFontName value) {
  if (value == FFontName) return;
  FFontName = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontSize(float value) {
  // 0, negative and NaN sizes are not sizes: the old one stays.
  if (!(value > 0) || value == FFontSize) return;
  FFontSize = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontBold(bool value) {
  if (value == FFontBold) return;
  FFontBold = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetFontItalic(bool value) {
  if (value == FFontItalic) return;
  FFontItalic = value;
  UpdateScreenFont();
  Invalidate();
}

void TPRCustomLabel::SetCharSpace(float value) {
  if (value == FCharSpace) return;
  FCharSpace = value;
  Invalidate();
}

namespace {

// The registration name of the PDF font for a face and style, without
// building a string (labels look it up every time they print).
std::u16string_view PdfFontNameOf(TPRFontName face, bool bold, bool italic) {
  static constexpr std::u16string_view kNames[7][4] = {
      {u"FixedWidth", u"FixedWidth-Bold", u"FixedWidth-Italic", u"FixedWidth-BoldItalic"},
      {u"Arial", u"Arial-Bold", u"Arial-Italic", u"Arial-BoldItalic"},
      {u"Times-Roman", u"Times-Bold", u"Times-Italic", u"Times-BoldItalic"},
      {u"Gothic", u"Gothic,Bold", u"Gothic,Italic", u"Gothic,BoldItalic"},
      {u"Mincyo", u"Mincyo,Bold", u"Mincyo,Italic", u"Mincyo,BoldItalic"},
      {u"PGothic", u"PGothic,Bold", u"PGothic,Italic", u"PGothic,BoldItalic"},
      {u"PMincyo", u"PMincyo,Bold", u"PMincyo,Italic", u"PMincyo,BoldItalic"},
  };
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  return kNames[face][style];
}

}  // namespace

std::u16string TPRCustomLabel::GetPdfFontName() const {
  return std::u16string(PdfFontNameOf(FFontName, FFontBold, FFontItalic));
}

void TPRLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Invalidate();
}

void TPRLabel::SetAlignJustified(bool value) {
  if (value == FAlignJustified) return;
  FAlignJustified = value;
  Invalidate();
}

void TPRLabel::PrepareCanvas(pdf::TPdfCanvas& canvas) {
  canvas.SetFont(PdfFontNameOf(FontName(), FontBold(), FontItalic()), FontSize());
  canvas.SetRGBFillColor(FontColor());
  canvas.SetWordSpace(WordSpace());
  if (FAlignJustified) {
    canvas.SetCharSpace(0);
    const float w = canvas.TextWidth(Caption());
    const int n = pdf::CharCount(Caption());
    const float s =
        n >= 2 ? static_cast<float>((static_cast<long double>(Width()) - w) / (n - 1)) : 0.0f;
    if (s > 0) canvas.SetCharSpace(s);
  } else {
    canvas.SetCharSpace(CharSpace());
  }
}

float TPRLabel::GetTextWidth() {
  pdf::TPdfCanvas& canvas = GetInternalDoc().Canvas();
  PrepareCanvas(canvas);
  return canvas.TextWidth(Caption());
}

void TPRLabel::Print(TPRCanvas& canvas, TRect rect) {
  if (Caption().empty()) return;
  PrepareCanvas(*canvas.PdfCanvas());
  canvas.TextRect(rect, Caption(), FAlignment, FClipping);
}

void TPRLabel::Paint(TCanvasSurface& canvas) {
  const std::u16string& caption = Caption();
  if (caption.empty()) return;
  pdf::TPdfCanvas& measure = GetInternalDoc().Canvas();
  PrepareCanvas(measure);
  canvas.SetFont(Font());
  canvas.Brush().Style = platform::bsClear;
  const float w = measure.TextWidth(caption);
  long double x = 0;
  if (FAlignment == platform::taRightJustify) {
    x = Width() - RoundHalfEven(w);
  } else if (FAlignment == platform::taCenter) {
    x = RoundHalfEven((Width() - static_cast<long double>(w)) / 2);
  }
  // One character at a time with the PDF's advance widths, so the preview
  // lines up with the printed page even in another screen font.
  const pdf::TPdfCanvasAttribute& attr = measure.Attribute();
  std::size_t end = caption.size();
  if (end >= 2 && caption[end - 2] == u'\r' && caption[end - 1] == u'\n') end -= 2;
  for (std::size_t i = 0; i < end;) {
    std::size_t len = 1;
    if (caption[i] >= 0xD800 && caption[i] <= 0xDBFF && i + 1 < end && caption[i + 1] >= 0xDC00 &&
        caption[i + 1] <= 0xDFFF) {
      len = 2;
    }
    canvas.TextOut(RoundHalfEven(x), 0, std::u16string_view(caption).substr(i, len));
    long double advance = 0;
    for (std::size_t k = i; k < i + len; ++k) {
      advance +=
          static_cast<long double>(attr.Font()->GetCharWidth(caption, static_cast<int>(k) + 1)) *
          attr.FontSize() / 1000;
    }
    x += advance + attr.CharSpace();
    if (caption[i] == u' ') x += WordSpace();
    i += len;
  }
}

void TPRShape::SetLineWidth(float value) {
  if (value < 0 || value == FLineWidth) return;
  FLineWidth = value;
  Invalidate();
}

void TPRShape::SetLineColor(TColor value) {
  if (value == FLineColor) return;
  FLineColor = value;
  Invalidate();
}

void TPRShape::SetLineStyle(platform::TPenStyle value) {
  if (value == FLineStyle) return;
  FLineStyle = value;
  Invalidate();
}

void TPRShape::SetFillColor(TColor value) {
  if (value == FFillColor) return;
  FFillColor = value;
  Invalidate();
}

void TPRShape::SetDash(pdf::TPdfCanvas& canvas) const {
  static constexpr std::uint8_t kSolid[] = {0};
  static constexpr std::uint8_t kDash[] = {16, 8};
  static constexpr std::uint8_t kDot[] = {3};
  static constexpr std::uint8_t kDashDot[] = {8, 7, 2, 7};
  static constexpr std::uint8_t kDashDotDot[] = {8, 4, 2, 4, 2, 4};
  switch (FLineStyle) {
    case platform::psSolid:
    case platform::psInsideFrame:
      canvas.SetDashPattern(kSolid, 0);
      break;
    case platform::psDash:
      canvas.SetDashPattern(kDash, 0);
      break;
    case platform::psDot:
      canvas.SetDashPattern(kDot, 0);
      break;
    case platform::psDashDot:
      canvas.SetDashPattern(kDashDot, 0);
      break;
    case platform::psDashDotDot:
      canvas.SetDashPattern(kDashDotDot, 0);
      break;
    default:
      break;  // no pattern for clear, user and alternate styles
  }
}

int TPRShape::PrintPageHeight(TPRCanvas& canvas) const {
  if (canvas.FItemParent != nullptr && canvas.FItemParent == Parent()) {
    if (canvas.FItemPage == nullptr) canvas.FItemPage = &GetPage();
    return canvas.FItemPage->Height();
  }
  return GetPage().Height();
}

TPRShape::Corners TPRShape::PdfCorners(const TRect& rect, int pageHeight) const {
  Corners c;
  c.x1 = static_cast<float>(rect.Left);
  c.y1 = static_cast<float>(pageHeight - rect.Top);
  c.x2 = static_cast<float>(Width() > 1 ? rect.Right - 1 : rect.Right);
  c.y2 = static_cast<float>(Height() > 1 ? pageHeight - rect.Bottom + 1 : pageHeight - rect.Bottom);
  return c;
}

void TPRRect::Print(TPRCanvas& canvas, TRect rect) {
  const int w = Width();
  const int h = Height();
  if (w <= 1 && h <= 1) return;
  const bool lineVisible = LineColor() != platform::clNone && LineStyle() != platform::psClear;
  const bool thin = w <= 1 || h <= 1;
  const bool filled = FillColor() != platform::clNone;
  if (!lineVisible && (thin || !filled)) return;
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  const Corners c = PdfCorners(rect, PrintPageHeight(canvas));
  SetDash(pdf);
  pdf.MoveTo(c.x1, c.y1);
  if (w > 1) {
    pdf.LineTo(c.x2, c.y1);
    if (h > 1) pdf.LineTo(c.x2, c.y2);
  }
  if (h > 1) pdf.LineTo(c.x1, c.y2);
  if (filled && !thin) pdf.SetRGBFillColor(FillColor());
  if (LineColor() != platform::clNone) {
    pdf.SetRGBStrokeColor(LineColor());
    pdf.SetLineWidth(LineWidth());
  }
  if (thin) {
    pdf.Stroke();
    pdf.EndPath();
  } else if (filled && lineVisible) {
    pdf.CloseFillAndStroke();
  } else if (filled) {
    pdf.ClosePath();
    pdf.Fill();
  } else {
    pdf.CloseAndStroke();
  }
}

void TPRRect::Paint(TCanvasSurface& canvas) {
  const int r = Width() > 1 ? Width() - 1 : Width();
  const int b = Height() > 1 ? Height() - 1 : Height();
  if (FillColor() != platform::clNone) {
    canvas.Brush().Color = FillColor();
    canvas.Brush().Style = platform::bsSolid;
    canvas.FillRect({0, 0, r, b});
  }
  if (LineColor() != platform::clNone) {
    canvas.Pen().Style = LineStyle();
    canvas.Pen().Width = RoundHalfEven(LineWidth());
    canvas.Pen().Color = LineColor();
    canvas.MoveTo(0, 0);
    canvas.LineTo(r, 0);
    canvas.LineTo(r, b);
    canvas.LineTo(0, b);
    canvas.LineTo(0, 0);
  }
}

TPRLine::TPRLine() {
  SetLineWidth(1);
}

void TPRLine::SetLineDirection(TPRLineDirection value) {
  if (value == FLineDirection) return;
  FLineDirection = value;
  Invalidate();
}

void TPRLine::Print(TPRCanvas& canvas, TRect rect) {
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  SetDash(pdf);
  const int w = Width();
  const int h = Height();
  if ((h <= 0 && w <= 0) || LineColor() == platform::clNone || LineStyle() == platform::psClear) {
    return;
  }
  const Corners c = PdfCorners(rect, PrintPageHeight(canvas));
  if (h == 1) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x2, c.y1);
  } else if (w == 1) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x1, c.y2);
  } else if (FLineDirection == prLeftTopToRightBottom) {
    pdf.MoveTo(c.x1, c.y1);
    pdf.LineTo(c.x2, c.y2);
  } else {
    pdf.MoveTo(c.x1, c.y2);
    pdf.LineTo(c.x2, c.y1);
  }
  pdf.SetRGBStrokeColor(LineColor());
  pdf.SetLineWidth(LineWidth());
  pdf.Stroke();
}

void TPRLine::Paint(TCanvasSurface& canvas) {
  if (LineColor() == platform::clNone) return;
  canvas.Pen().Style = LineStyle();
  canvas.Pen().Width = 1;
  canvas.Pen().Color = LineColor();
  const int w = Width();
  const int h = Height();
  const int k = static_cast<int>(LineWidth() / 2);
  const bool horizontal = h == 1;
  const bool vertical = !horizontal && w == 1;
  const bool offsetVertically = horizontal || (!vertical && h < w);
  int x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
  if (horizontal) {
    y2 = 0;
  } else if (vertical) {
    x2 = 0;
  } else if (FLineDirection == prLeftBottomToRightTop) {
    y1 = h - 1;
    y2 = 0;
  }
  for (int o = -k; o <= k; ++o) {
    const int dx = offsetVertically ? 0 : o;
    const int dy = offsetVertically ? o : 0;
    canvas.MoveTo(x1 + dx, y1 + dy);
    // LineTo leaves out its end point; one step further draws it too.
    const int ex = x2 + dx + (x2 > x1 ? 1 : (x2 < x1 ? -1 : 0));
    const int ey = y2 + dy + (y2 > y1 ? 1 : (y2 < y1 ? -1 : 0));
    canvas.LineTo(ex, ey);
  }
}

}  // namespace marquill::report

// --- published properties ---------------------------------------------------

namespace marquill::report {

namespace {

const std::vector<std::string>& PageLayoutNames() {
  static const std::vector<std::string> names = {"plSinglePage", "plOneColumn", "plTwoColumnLeft",
                                                 "plTwoColumnRight"};
  return names;
}
const std::vector<std::string>& PageModeNames() {
  static const std::vector<std::string> names = {"pmUseNone", "pmUseOutlines", "pmUseThumbs",
                                                 "pmFullScreen"};
  return names;
}
const std::vector<std::string>& ViewerPreferenceNames() {
  static const std::vector<std::string> names = {"vpHideToolbar", "vpHideMenubar", "vpHideWindowUI",
                                                 "vpFitWindow", "vpCenterWindow"};
  return names;
}
const std::vector<std::string>& CompressionMethodNames() {
  static const std::vector<std::string> names = {"cmNone"};
  return names;
}
const std::vector<std::string>& PrintDirectionNames() {
  static const std::vector<std::string> names = {"pdHorz", "pdVert"};
  return names;
}
const std::vector<std::string>& FontNameNames() {
  static const std::vector<std::string> names = {
      "fnFixedWidth", "fnArial", "fnTimesRoman", "fnGothic", "fnMincyo", "fnPGothic", "fnPMincyo"};
  return names;
}
const std::vector<std::string>& LineDirectionNames() {
  static const std::vector<std::string> names = {"prLeftTopToRightBottom",
                                                 "prLeftBottomToRightTop"};
  return names;
}

void PublishAlign(platform::TPropertyList& list) {
  list.Enumeration<TControl>(
          "Align", platform::AlignNames(), [](const TControl& c) { return c.Align(); },
          [](TControl& c, platform::TAlign v) { c.SetAlign(v); })
      .Default(platform::alNone);
}

}  // namespace

void TPReport::PublishProperties(platform::TPropertyList& list) const {
  TAbstractPReport::PublishProperties(list);
  list.String<TPReport>(
      "FileName", [](const TPReport& r) { return platform::Utf8ToUtf16(r.FileName()); },
      [](TPReport& r, std::u16string v) { r.SetFileName(platform::Utf16ToUtf8(v)); });
  list.String("Author", &TPReport::Author, &TPReport::SetAuthor);
  list.DateTime("CreationDate", &TPReport::CreationDate, &TPReport::SetCreationDate);
  list.String("Creator", &TPReport::Creator, &TPReport::SetCreator);
  list.String("Keywords", &TPReport::Keywords, &TPReport::SetKeywords);
  list.DateTime("ModDate", &TPReport::ModDate, &TPReport::SetModDate);
  list.String("Subject", &TPReport::Subject, &TPReport::SetSubject);
  list.String("Title", &TPReport::Title, &TPReport::SetTitle);
  list.Enumeration("PageLayout", PageLayoutNames(), &TPReport::PageLayout, &TPReport::SetPageLayout)
      .Default(pdf::plSinglePage);
  list.Enumeration("PageMode", PageModeNames(), &TPReport::PageMode, &TPReport::SetPageMode)
      .Default(pdf::pmUseNone);
  list.Enumeration("NonFullScreenPageMode", PageModeNames(), &TPReport::NonFullScreenPageMode,
                   &TPReport::SetNonFullScreenPageMode)
      .Default(pdf::pmUseNone);
  list.Enumeration("CompressionMethod", CompressionMethodNames(), &TPReport::CompressionMethod,
                   &TPReport::SetCompressionMethod)
      .Default(pdf::cmNone);
  list.Boolean("UseOutlines", &TPReport::UseOutlines, &TPReport::SetUseOutlines);
  list.Set<TPReport>(
      "ViewerPreference", ViewerPreferenceNames(),
      [](const TPReport& r) { return static_cast<std::int64_t>(r.ViewerPreference().Bits()); },
      [](TPReport& r, std::int64_t bits) {
        r.SetViewerPreference(TPdfViewerPreferences::FromBits(static_cast<std::uint8_t>(bits)));
      });
}

void TPRPage::PublishProperties(platform::TPropertyList& list) const {
  TCustomPanel::PublishProperties(list);
  list.Integer("MarginTop", &TPRPage::MarginTop, &TPRPage::SetMarginTop);
  list.Integer("MarginLeft", &TPRPage::MarginLeft, &TPRPage::SetMarginLeft);
  list.Integer("MarginRight", &TPRPage::MarginRight, &TPRPage::SetMarginRight);
  list.Integer("MarginBottom", &TPRPage::MarginBottom, &TPRPage::SetMarginBottom);
  list.Boolean<TControl>(
          "Visible", [](const TControl& c) { return c.Visible(); },
          [](TControl& c, bool v) { c.SetVisible(v); })
      .Default(true);
}

void TPRLayoutPanel::PublishProperties(platform::TPropertyList& list) const {
  TPRPanel::PublishProperties(list);
  PublishAlign(list);
}

void TPRGridPanel::PublishProperties(platform::TPropertyList& list) const {
  TPRPanel::PublishProperties(list);
  list.Integer("ColCount", &TPRGridPanel::ColCount, &TPRGridPanel::SetColCount);
  list.Integer("RowCount", &TPRGridPanel::RowCount, &TPRGridPanel::SetRowCount);
  PublishAlign(list);
  list.Enumeration("PrintDirection", PrintDirectionNames(), &TPRGridPanel::PrintDirection,
                   &TPRGridPanel::SetPrintDirection)
      .Default(pdHorz);
}

void TPRItem::PublishProperties(platform::TPropertyList& list) const {
  TGraphicControl::PublishProperties(list);
  list.Boolean("Printable", &TPRItem::Printable, &TPRItem::SetPrintable).Default(true);
  PublishAlign(list);
}

void TPRCustomLabel::PublishProperties(platform::TPropertyList& list) const {
  TPRItem::PublishProperties(list);
  list.Color("FontColor", &TPRCustomLabel::FontColor, &TPRCustomLabel::SetFontColor).Default(0);
  list.Enumeration("FontName", FontNameNames(), &TPRCustomLabel::FontName,
                   &TPRCustomLabel::SetFontName);
  list.Float("FontSize", &TPRCustomLabel::FontSize, &TPRCustomLabel::SetFontSize).Default(0.0);
  list.Boolean("FontBold", &TPRCustomLabel::FontBold, &TPRCustomLabel::SetFontBold).Default(false);
  list.Boolean("FontItalic", &TPRCustomLabel::FontItalic, &TPRCustomLabel::SetFontItalic)
      .Default(false);
  list.Float("CharSpace", &TPRCustomLabel::CharSpace, &TPRCustomLabel::SetCharSpace).Default(0.0);
}

void TPRLabel::PublishProperties(platform::TPropertyList& list) const {
  TPRCustomLabel::PublishProperties(list);
  list.String<TControl>(
      "Caption", [](const TControl& c) { return c.Caption(); },
      [](TControl& c, std::u16string v) { c.SetCaption(std::move(v)); });
  list.Enumeration("Alignment", platform::AlignmentNames(), &TPRLabel::Alignment,
                   &TPRLabel::SetAlignment)
      .Default(platform::taLeftJustify);
  list.Boolean("AlignJustified", &TPRLabel::AlignJustified, &TPRLabel::SetAlignJustified)
      .Default(false);
}

void TPRShape::PublishProperties(platform::TPropertyList& list) const {
  TPRItem::PublishProperties(list);
  list.Float("LineWidth", &TPRShape::LineWidth, &TPRShape::SetLineWidth).Default(0.0);
  list.Color("LineColor", &TPRShape::LineColor, &TPRShape::SetLineColor).Default(0);
  list.Enumeration("LineStyle", platform::PenStyleNames(), &TPRShape::LineStyle,
                   &TPRShape::SetLineStyle);
  list.Color("FillColor", &TPRShape::FillColor, &TPRShape::SetFillColor).Default(platform::clNone);
}

void TPRLine::PublishProperties(platform::TPropertyList& list) const {
  TPRShape::PublishProperties(list);
  list.Enumeration("LineDirection", LineDirectionNames(), &TPRLine::LineDirection,
                   &TPRLine::SetLineDirection)
      .Default(prLeftTopToRightBottom);
}

void RegisterReportClasses() {
  platform::RegisterComponentClass<TPReport>("TPReport");
  platform::RegisterComponentClass<TPRPage>("TPRPage");
  platform::RegisterComponentClass<TPRPanel>("TPRPanel");
  platform::RegisterComponentClass<TPRLayoutPanel>("TPRLayoutPanel");
  platform::RegisterComponentClass<TPRGridPanel>("TPRGridPanel");
  platform::RegisterComponentClass<TPRLabel>("TPRLabel");
  platform::RegisterComponentClass<TPRRect>("TPRRect");
  platform::RegisterComponentClass<TPRLine>("TPRLine");
}

}  // namespace marquill::report
