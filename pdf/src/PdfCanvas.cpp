// The canvas: text state, measuring and the content-stream operators.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/pdf/PdfTextMetrics.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

namespace {

void AppendUnsigned(std::string& out, unsigned long long value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

// Digits of a whole number too large for 64 bits (never produced by this
// system's drawings, but it must not overflow).
void AppendHugeWhole(std::string& out, long double whole) {
  std::string digits;
  while (whole >= 1.0L) {
    long double digit = std::fmod(whole, 10.0L);
    digits.push_back(static_cast<char>('0' + static_cast<int>(digit)));
    whole = std::floor(whole / 10.0L);
  }
  if (digits.empty()) digits.push_back('0');
  out.append(digits.rbegin(), digits.rend());
}

}  // namespace

// --- FormatPdfReal, colours -------------------------------------------------

void AppendPdfReal(std::string& out, long double value) {
  const long double n = std::floor(value * 100.0L + 0.5L);
  if (!std::isfinite(n) || n == 0) {
    out.push_back('0');
    return;
  }
  const long double magnitude = std::fabs(n);
  if (n < 0) out.push_back('-');
  if (magnitude >= 9.0e18L) {
    long double whole = std::floor(magnitude / 100.0L);
    AppendHugeWhole(out, whole);
    auto fraction = static_cast<unsigned>(magnitude - whole * 100.0L);
    if (fraction != 0 && fraction < 100) {
      out.push_back('.');
      out.push_back(static_cast<char>('0' + fraction / 10));
      if (fraction % 10 != 0) out.push_back(static_cast<char>('0' + fraction % 10));
    }
    return;
  }
  const auto hundredths = static_cast<unsigned long long>(magnitude);
  AppendUnsigned(out, hundredths / 100);
  const auto fraction = static_cast<unsigned>(hundredths % 100);
  if (fraction != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + fraction / 10));
    if (fraction % 10 != 0) out.push_back(static_cast<char>('0' + fraction % 10));
  }
}

namespace {

// "00" "01" ... "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of every whole number below 10,000, four bytes and a length per
// number, so that a layout's coordinates are written by one copy each.
struct TWholeNumber {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<TWholeNumber, 10000> MakeWholeNumbers() {
  std::array<TWholeNumber, 10000> table{};
  for (unsigned n = 0; n < table.size(); ++n) {
    const unsigned length = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
    unsigned rest = n;
    for (unsigned i = length; i > 0; --i) {
      table[n].text[i - 1] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    table[n].length = static_cast<std::uint8_t>(length);
  }
  return table;
}
constexpr std::array<TWholeNumber, 10000> kWholeNumbers = MakeWholeNumbers();

// Below this magnitude a 32-bit float is formatted on the fast path.
constexpr float kFastRealLimit = 1.0e12f;

// FormatPdfReal of a 32-bit float of magnitude below kFastRealLimit, written
// at `p`; returns the end. A float has 24 significant bits, so v x 100 is
// exact in a double (31 bits) and so are the + 0.5 and the floor at these
// magnitudes: the double steps give exactly the extended-precision result.
char* WriteFastReal(char* p, float value) {
  // Whole values (most coordinates of a layout) need no rounding at all.
  if (value >= -1.0e9f && value <= 1.0e9f) {
    const auto whole = static_cast<std::int32_t>(value);
    if (static_cast<float>(whole) == value) {
      std::uint32_t digits;
      if (whole < 0) {
        *p++ = '-';
        digits = static_cast<std::uint32_t>(-static_cast<std::int64_t>(whole));
      } else {
        digits = static_cast<std::uint32_t>(whole);
      }
      if (digits < 10000) {
        // Four bytes copied whatever the length: the caller's room allows it.
        const TWholeNumber& entry = kWholeNumbers[digits];
        std::memcpy(p, entry.text, 4);
        return p + entry.length;
      }
      return std::to_chars(p, p + 12, digits).ptr;
    }
  }
  const double shifted = static_cast<double>(value) * 100.0 + 0.5;
  // floor, by truncation and a step down for negative non-integers.
  auto n = static_cast<std::int64_t>(shifted);
  if (static_cast<double>(n) > shifted) --n;
  if (n == 0) {
    *p++ = '0';
    return p;
  }
  std::uint64_t hundredths;
  if (n < 0) {
    *p++ = '-';
    hundredths = static_cast<std::uint64_t>(-n);
  } else {
    hundredths = static_cast<std::uint64_t>(n);
  }
  const std::uint64_t whole = hundredths / 100;
  const auto fraction = static_cast<unsigned>(hundredths - whole * 100);
  if (whole < 10000) {
    // Page coordinates: up to four digits, two at a time from a table.
    const auto w = static_cast<unsigned>(whole);
    if (w >= 100) {
      if (w >= 1000) {
        std::memcpy(p, kDigitPairs + 2 * (w / 100), 2);
        p += 2;
      } else {
        *p++ = static_cast<char>('0' + w / 100);
      }
      std::memcpy(p, kDigitPairs + 2 * (w % 100), 2);
      p += 2;
    } else if (w >= 10) {
      std::memcpy(p, kDigitPairs + 2 * w, 2);
      p += 2;
    } else {
      *p++ = static_cast<char>('0' + w);
    }
  } else {
    p = std::to_chars(p, p + 24, whole).ptr;
  }
  if (fraction != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *p++ = static_cast<char>('0' + fraction % 10);
  }
  return p;
}

bool IsFastReal(float value) {
  return std::fabs(value) < kFastRealLimit;  // false for NaN as well
}

}  // namespace

std::string FormatPdfReal(long double value) {
  std::string out;
  AppendPdfReal(out, value);
  return out;
}

namespace {

void AppendColor(std::string& out, TColor value) {
  if (value <= 0) {
    out.append("0 0 0");
    return;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  AppendPdfReal(out, static_cast<long double>(bits & 0xFF) / 255.0L);
  out.push_back(' ');
  AppendPdfReal(out, static_cast<long double>((bits >> 8) & 0xFF) / 255.0L);
  out.push_back(' ');
  AppendPdfReal(out, static_cast<long double>((bits >> 16) & 0xFF) / 255.0L);
}

}  // namespace

std::string FormatPdfColor(TColor value) {
  std::string out;
  AppendColor(out, value);
  return out;
}

// --- TPdfCanvas: pages ------------------------------------------------------

TPdfCanvas::TPdfCanvas(TPdfDoc* doc)
    : FPdfDoc(doc), FAttr(std::make_unique<TPdfCanvasAttribute>()) {
  FLine.reserve(128);
}

TPdfCanvas::~TPdfCanvas() = default;

void TPdfCanvas::SetPage(TPdfDictionary& page) {
  if (FContents != nullptr) {
    // The page being left is complete: its content keeps no spare room
    // (a long document holds every page's content until it is saved), and
    // the next page, likely of the same layout, starts with room for as much.
    TMemoryStream& bytes = FContents->Bytes();
    const auto size = static_cast<std::size_t>(bytes.Size());
    FContentSizeHint = size + size / 16;
    if (bytes.Capacity() - size > size / 8) bytes.ShrinkToFit();
  }
  if (FPage != nullptr) {
    // The state of the page being left stays with it, hidden from the file.
    TPdfFont* font = FAttr->Font();
    FPage->PutInternalItem(u"_Font",
                           std::make_unique<TPdfName>(font ? font->Name() : std::u16string()));
    FPage->PutInternalItem(u"_Font_Size", std::make_unique<TPdfReal>(FAttr->FontSize()));
    FPage->PutInternalItem(u"_Word_Space", std::make_unique<TPdfReal>(FAttr->WordSpace()));
    FPage->PutInternalItem(u"_Char_Space", std::make_unique<TPdfReal>(FAttr->CharSpace()));
    FPage->PutInternalItem(u"_HScalling", std::make_unique<TPdfNumber>(FAttr->HorizontalScaling()));
    FPage->PutInternalItem(u"_Leading", std::make_unique<TPdfReal>(FAttr->Leading()));
  }
  FPage = &page;
  FBoxPage = nullptr;
  FPageForms.clear();
  FContents = PdfCast<TPdfStream>(page.ValueByKey(u"Contents"));
  ResetWrittenState(FContents != nullptr && FContents->Bytes().Size() == 0);
  FFontPending = false;
  if (TPdfName* saved = page.NameByKey(u"_Font"); saved != nullptr && !saved->Value().empty()) {
    FAttr->SetFont(&FPdfDoc->GetFont(saved->Value()));
    if (TPdfReal* v = page.RealByKey(u"_Font_Size")) {
      FAttr->SetFontSize(static_cast<float>(v->Value()));
    }
    if (TPdfReal* v = page.RealByKey(u"_Word_Space")) {
      FAttr->SetWordSpace(static_cast<float>(v->Value()));
    }
    if (TPdfReal* v = page.RealByKey(u"_Char_Space")) {
      FAttr->SetCharSpace(static_cast<float>(v->Value()));
    }
    if (TPdfNumber* v = page.NumberByKey(u"_HScalling")) {
      FAttr->SetHorizontalScaling(static_cast<std::uint16_t>(v->Value()));
    }
    if (TPdfReal* v = page.RealByKey(u"_Leading")) {
      FAttr->SetLeading(static_cast<float>(v->Value()));
    }
    return;
  }
  // A new page: the PDF format's own initial text state, and a font, which
  // needs a line of its own.
  if (FContents != nullptr && FContents->Bytes().Size() == 0) {
    FContents->Bytes().Reserve(FContentSizeHint);
  }
  FAttr->SetFont(nullptr);
  if (FPdfDoc != nullptr && FPdfDoc->ActiveProfile() != opDefault) {
    // Only the default profile's bytes need the page to begin with a font
    // line; elsewhere the page's font (Arial at 10 points until another is
    // chosen) is selected when text first needs it, so a page without text
    // names no font, and one with text none it does not use.
    FFontPending = true;
    FAttr->SetFontSize(10);
  } else {
    SetFont(u"Arial", 10);
  }
  FAttr->SetCharSpace(0);
  FAttr->SetWordSpace(0);
  FAttr->SetHorizontalScaling(100);
  FAttr->SetLeading(0);
}

TPdfDictionary& TPdfCanvas::GetPage() const {
  if (FPage == nullptr) throw EPdfInvalidOperation("GetPage --the Page is nil");
  return *FPage;
}

void TPdfCanvas::ResetWrittenState(bool newPage) {
  FTrackState = FPdfDoc != nullptr && FPdfDoc->ActiveProfile() == opModern;
  FStateStack.clear();
  FState = {};
  // A new page starts in the format's initial state: black, solid lines one
  // unit wide.
  if (newPage) FState = {TColor{0}, TColor{0}, 1.0f, std::string(1, '\0')};
}

void TPdfCanvas::DetachPage() {
  FTrackState = false;
  FBoxPage = nullptr;
  FPageForms.clear();
  FPage = nullptr;
  FContents = nullptr;
}

namespace {

TPdfNumber& MediaBoxElement(const TPdfDictionary& page, int index) {
  TPdfArray* box = page.ArrayByKey(u"MediaBox");
  if (box == nullptr) throw EPdfInvalidOperation("Can not chenge width of this page..");
  auto* number = PdfCast<TPdfNumber>(box->ItemAt(index));
  if (number == nullptr) throw EPdfInvalidOperation("Can not chenge width of this page..");
  return *number;
}

}  // namespace

void TPdfCanvas::SetPageWidth(std::int32_t value) {
  MediaBoxElement(GetPage(), 2).SetValue(value);
}

void TPdfCanvas::SetPageHeight(std::int32_t value) {
  MediaBoxElement(GetPage(), 3).SetValue(value);
}

std::int32_t TPdfCanvas::GetPageHeight() const {
  // Every label asks; the box found is kept while the page's entries stand.
  const TPdfDictionary& page = GetPage();
  TPdfArray* box;
  if (&page == FBoxPage && page.Version() == FBoxVersion) {
    box = FBox;
  } else {
    box = page.ArrayByKey(u"MediaBox");
    FBoxPage = &page;
    FBoxVersion = page.Version();
    FBox = box;
  }
  if (box == nullptr) return FPdfDoc->DefaultPageHeight();
  auto* number = PdfCast<TPdfNumber>(box->ItemAt(3));
  return number ? number->Value() : FPdfDoc->DefaultPageHeight();
}

// --- TPdfCanvas: text -------------------------------------------------------

void TPdfCanvas::SetFont(std::u16string_view name, float size) {
  CheckWritable("SetFont");
  // The default profile keeps its old behaviour (the line is written, then
  // the text state refuses the size); elsewhere the call refuses it first.
  const bool legacy = FPdfDoc == nullptr || FPdfDoc->ActiveProfile() == opDefault;
  if (!legacy && !(size >= 0 && size <= kMaxFontSize)) {
    throw EPdfInvalidValue("SetFont --invalid font size " +
                           (std::isnan(size) ? std::string("NaN") : FormatPdfReal(size)) +
                           " (0 to 300 points).");
  }
  TPdfFont& font = FPdfDoc->GetFont(name);
  if (FFontPending) {
    // The page's font line is not written yet: this call writes it.
    FFontPending = false;
    FAttr->SetFont(nullptr);
  }
  if (&font == FAttr->Font() && size == FAttr->FontSize()) return;
  WriteFontSelection(font, size);
  FAttr->SetFont(&font);
  FAttr->SetFontSize(size);
}

void TPdfCanvas::TextRect(const TPdfRect& rect, std::u16string_view text, TAlignment alignment,
                          bool clipping) {
  CheckWritable("TextRect");
  CheckNumbers("TextRect", {rect.Left, rect.Top, rect.Right, rect.Bottom});
  WritePendingFont();
  const long double width = static_cast<long double>(rect.Right) - rect.Left;
  // Only right and centre alignment need the width (measuring changes
  // nothing, so a left-aligned text is not measured at all).
  const float w = alignment == taRightJustify || alignment == taCenter ? TextWidth(text) : 0.0f;
  const long double offset = AlignedTextOffset(width, w, alignment);
  const auto storedOffset = static_cast<float>(offset);
  if (clipping) {
    SaveGraphicsState();
    MoveTo(rect.Left, rect.Top);
    LineTo(rect.Left, rect.Bottom);
    LineTo(rect.Right, rect.Bottom);
    LineTo(rect.Right, rect.Top);
    ClosePath();
    Clip();
    EndPath();
  }
  BeginText();
  const auto tx = static_cast<float>(static_cast<long double>(rect.Left) + storedOffset);
  const auto ty = static_cast<float>(static_cast<long double>(rect.Top) -
                                     0.85L * static_cast<long double>(FAttr->FontSize()));
  MoveTextPosition(tx, ty);
  ShowText(text);
  EndText();
  if (clipping) RestoreGraphicsState();
}

// --- TPdfCanvas: writing ----------------------------------------------------

namespace {

// Copies a short operator tail (a few bytes) without a library call; the
// operators' tails are three or four bytes long.
char* PutTail(char* p, std::string_view tail) {
  const std::size_t n = tail.size();
  if (n == 3 || n == 4) {
    p[0] = tail[0];
    p[1] = tail[1];
    p[2] = tail[2];
    if (n == 4) p[3] = tail[3];
    return p + n;
  }
  for (char c : tail) *p++ = c;
  return p;
}

// The room an operator line of fast reals takes at most: a real is a sign,
// twelve digits, a point and two decimals.
constexpr std::size_t kRealLine = 64;

}  // namespace

void TPdfCanvas::WriteAscii(std::string_view text) {
  CheckWritable("WriteAscii");
  if (FIsVirtual || FContents == nullptr) return;
  FContents->Bytes().Append(text.data(), text.size());
}

void TPdfCanvas::WriteConstant(std::string_view line) {
  if (FIsVirtual || FContents == nullptr) return;
  TMemoryStream& bytes = FContents->Bytes();
  char* p = bytes.AppendSpace(line.size());
  PutTail(p, line);
  bytes.CommitAppend(line.size());
}

void TPdfCanvas::WriteString(std::u16string_view text) {
  CheckWritable("WriteString");
  if (FIsVirtual || FContents == nullptr) return;
  FLine.clear();
  platform::AppendAnsi(text, FLine);
  WriteAscii(FLine);
}

void TPdfCanvas::SaveGraphicsState() {
  CheckWritable("SaveGraphicsState");
  WriteConstant("q\n");
  if (FTrackState) FStateStack.push_back(FState);
}
void TPdfCanvas::RestoreGraphicsState() {
  CheckWritable("RestoreGraphicsState");
  WriteConstant("Q\n");
  if (!FTrackState) return;
  if (FStateStack.empty()) {
    FState = {};  // a Q of no q of ours: nothing is known
  } else {
    FState = std::move(FStateStack.back());
    FStateStack.pop_back();
  }
}
void TPdfCanvas::ClosePath() {
  CheckWritable("ClosePath");
  WriteConstant("h\n");
}
void TPdfCanvas::EndPath() {
  CheckWritable("EndPath");
  WriteConstant("n\n");
}
void TPdfCanvas::Stroke() {
  CheckWritable("Stroke");
  WriteConstant("S\n");
}
void TPdfCanvas::CloseAndStroke() {
  CheckWritable("CloseAndStroke");
  WriteConstant("s\n");
}
void TPdfCanvas::Fill() {
  CheckWritable("Fill");
  WriteConstant("f\n");
}
void TPdfCanvas::CloseFillAndStroke() {
  CheckWritable("CloseFillAndStroke");
  WriteConstant("b\n");
}
void TPdfCanvas::Clip() {
  CheckWritable("Clip");
  WriteConstant("W\n");
}
void TPdfCanvas::BeginText() {
  CheckWritable("BeginText");
  WriteConstant("BT\n");
}
void TPdfCanvas::EndText() {
  CheckWritable("EndText");
  WriteConstant("ET\n");
}

void TPdfCanvas::SetDashPattern(std::span<const std::uint8_t> pattern, std::uint8_t phase) {
  CheckWritable("SetDashPattern");
  if (FIsVirtual || FContents == nullptr) return;
  // At most four characters per element ("255 "), and the frame around.
  const std::size_t elements = !pattern.empty() && pattern[0] != 0 ? pattern.size() : 0;
  if (FTrackState) {
    std::string key(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(elements));
    key.push_back(static_cast<char>(phase));
    if (FState.Dash == key) return;
    FState.Dash = std::move(key);
  }
  TMemoryStream& bytes = FContents->Bytes();
  char* const line = bytes.AppendSpace(elements * 4 + 16);
  char* p = line;
  *p++ = '[';
  for (std::size_t i = 0; i < elements; ++i) {
    p = std::to_chars(p, p + 3, pattern[i]).ptr;
    *p++ = ' ';
  }
  p = PutTail(p, "] ");
  p = std::to_chars(p, p + 3, phase).ptr;
  p = PutTail(p, " d\n");
  bytes.CommitAppend(static_cast<std::size_t>(p - line));
}

void TPdfCanvas::WriteReal(float v, std::string_view op) {
  if (FIsVirtual || FContents == nullptr) return;
  if (IsFastReal(v) && op.size() <= 8) {
    // Written in place: an operator line allocates nothing and copies
    // nothing.
    TMemoryStream& bytes = FContents->Bytes();
    char* const line = bytes.AppendSpace(kRealLine);
    char* p = PutTail(WriteFastReal(line, v), op);
    bytes.CommitAppend(static_cast<std::size_t>(p - line));
    return;
  }
  FLine.clear();
  AppendPdfReal(FLine, v);
  FLine.append(op);
  WriteAscii(FLine);
}

void TPdfCanvas::SetLineWidth(float w) {
  CheckWritable("SetLineWidth");
  CheckNumbers("SetLineWidth", {w});
  if (FTrackState && !FIsVirtual && FContents != nullptr) {
    if (FState.LineWidth == w) return;
    FState.LineWidth = w;
  }
  WriteReal(w, " w\n");
}

void TPdfCanvas::WritePoint(float x, float y, std::string_view op) {
  if (FIsVirtual || FContents == nullptr) return;
  if (IsFastReal(x) && IsFastReal(y) && op.size() <= 8) {
    TMemoryStream& bytes = FContents->Bytes();
    char* const line = bytes.AppendSpace(2 * kRealLine);
    char* p = WriteFastReal(line, x);
    *p++ = ' ';
    p = PutTail(WriteFastReal(p, y), op);
    bytes.CommitAppend(static_cast<std::size_t>(p - line));
    return;
  }
  FLine.clear();
  AppendPdfReal(FLine, x);
  FLine.push_back(' ');
  AppendPdfReal(FLine, y);
  FLine.append(op);
  WriteAscii(FLine);
}

void TPdfCanvas::MoveTo(float x, float y) {
  CheckWritable("MoveTo");
  CheckNumbers("MoveTo", {x, y});
  WritePoint(x, y, " m\n");
}
void TPdfCanvas::LineTo(float x, float y) {
  CheckWritable("LineTo");
  CheckNumbers("LineTo", {x, y});
  WritePoint(x, y, " l\n");
}
void TPdfCanvas::MoveTextPosition(float tx, float ty) {
  CheckWritable("MoveTextPosition");
  CheckNumbers("MoveTextPosition", {tx, ty});
  WritePoint(tx, ty, " Td\n");
}

void TPdfCanvas::SetCharSpace(float v) {
  CheckWritable("SetCharSpace");
  if (v == FAttr->CharSpace()) return;
  FAttr->SetCharSpace(v);
  WriteReal(v, " Tc\n");
}

void TPdfCanvas::SetWordSpace(float v) {
  CheckWritable("SetWordSpace");
  if (v == FAttr->WordSpace()) return;
  FAttr->SetWordSpace(v);
  WriteReal(v, " Tw\n");
}

void TPdfCanvas::SetTextFont(std::u16string_view name, float size) {
  CheckWritable("SetTextFont");
  CheckNumbers("SetTextFont", {size});
  if (FIsVirtual || FContents == nullptr) return;
  FLine.clear();
  platform::AppendAnsi(name, FLine);
  FLine.push_back(' ');
  AppendPdfReal(FLine, size);
  FLine.append(" Tf\n");
  WriteAscii(FLine);
}

void TPdfCanvas::WriteFontSelection(TPdfFont& font, float size) {
  TPdfDictionary* fonts = TPdfDoc::PageResource(GetPage(), u"Font");
  TPdfName* resourceName = font.Data()->NameByKey(u"Name");
  if (resourceName == nullptr) throw EPdfInvalidValue("internal error. wrong object.");
  if (fonts != nullptr && fonts->ValueByKey(resourceName->Value()) == nullptr) {
    fonts->PutItem(resourceName->Value(), *font.Data());
  }
  if (FContents == nullptr || FIsVirtual) return;
  FLine.assign(1, '/');
  platform::AppendAnsi(resourceName->Value(), FLine);
  FLine.push_back(' ');
  AppendPdfReal(FLine, size);
  FLine.append(" Tf\n");
  WriteAscii(FLine);
}

void TPdfCanvas::ShowText(std::u16string_view text) {
  CheckWritable("ShowText");
  if (FIsVirtual || FContents == nullptr) return;
  WritePendingFont();
  TPdfFont* const shown = FAttr->Font();
  if (FUnprintable) NoteUnprintable(text);
  if (shown != nullptr && FPdfDoc != nullptr && FPdfDoc->ActiveProfile() == opModern) {
    const auto* embedded = dynamic_cast<const TPdfEmbeddedFont*>(shown);
    if (embedded != nullptr && embedded->HasFallback() && ShowWithFallback(*embedded, text)) {
      return;
    }
  }
  WriteShown(shown, text);
}

void TPdfCanvas::WriteShown(const TPdfFont* font, std::u16string_view text) {
  if (font != nullptr && font->CodesAreTwoBytes() && FAttr->WordSpace() > 0 &&
      text.find(u' ') != std::u16string_view::npos) {
    // Word spacing (Tw) applies to the one-byte code 32 only, never to a
    // two-byte code: each space is followed by a displacement of the same
    // amount instead, in thousandths of the font size, so the text takes
    // the width TextWidth gave it.
    FLine.assign("[<");
    std::string adjust = " ";
    AppendPdfReal(adjust, -static_cast<long double>(FAttr->WordSpace()) * 1000 /
                              static_cast<long double>(FAttr->FontSize()));
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(u' ', from)) != std::u16string_view::npos; from = at + 1) {
      font->AppendShowTextHex(text.substr(from, at + 1 - from), FLine);
      FLine.append(">").append(adjust).append(" <");
    }
    font->AppendShowTextHex(text.substr(from), FLine);
    FLine.append("> ] TJ\n");
    WriteAscii(FLine);
    return;
  }
  FLine.assign(1, '<');
  if (font != nullptr) {
    font->AppendShowTextHex(text, FLine);
  } else {
    AppendTextHexYen(text, FLine);
  }
  FLine.append("> Tj\n");
  WriteAscii(FLine);
}

void TPdfCanvas::WriteColor(TColor value, std::string_view op) {
  if (FIsVirtual || FContents == nullptr) return;
  if (FTrackState) {
    // The colour as written: every value of 0 or less is black.
    const TColor written = value <= 0 ? 0 : (value & 0xFFFFFF);
    std::optional<TColor>& current = op == " rg\n" ? FState.Fill : FState.Stroke;
    if (current == written) return;
    current = written;
  }
  if (value <= 0 || (value & 0xFFFFFF) == 0) {
    // Black, by far the most common colour: a constant line.
    TMemoryStream& bytes = FContents->Bytes();
    char* const line = bytes.AppendSpace(5 + op.size());
    PutTail(PutTail(line, "0 0 0"), op);
    bytes.CommitAppend(5 + op.size());
    return;
  }
  FLine.clear();
  AppendColor(FLine, value);
  FLine.append(op);
  WriteAscii(FLine);
}

void TPdfCanvas::SetRGBFillColor(TColor value) {
  CheckWritable("SetRGBFillColor");
  WriteColor(value, " rg\n");
}
void TPdfCanvas::SetRGBStrokeColor(TColor value) {
  CheckWritable("SetRGBStrokeColor");
  WriteColor(value, " RG\n");
}

void TPdfCanvas::SetFont(std::string_view name, float size) {
  SetFont(platform::Utf8ToUtf16(name), size);
}

float TPdfCanvas::TextWidth(std::string_view text) const {
  return TextWidth(platform::Utf8ToUtf16(text));
}

void TPdfCanvas::TextRect(const TPdfRect& rect, std::string_view text, TAlignment alignment,
                          bool clipping) {
  TextRect(rect, platform::Utf8ToUtf16(text), alignment, clipping);
}

}  // namespace marquill::pdf
