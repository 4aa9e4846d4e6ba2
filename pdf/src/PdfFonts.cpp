// The standard faces: dictionaries, width tables and single-byte text.
#include "marquill/pdf/PdfFonts.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace marquill::pdf {

namespace {

#include "generated/StdFontWidths.inc"

struct UnitByte {
  char16_t Unit;
  std::uint8_t Byte;
};
constexpr UnitByte kCp1252Wide[] = {
#include "generated/Cp1252.inc"
};
// WinAnsiCode searches these rows by binary search, so they must ascend by Unit; an unsorted table
// stops the build here.
static_assert(std::is_sorted(std::begin(kCp1252Wide), std::end(kCp1252Wide),
                             [](UnitByte a, UnitByte b) { return a.Unit < b.Unit; }));

// The order of the rows matters: the constructors and RegisterStandardFonts pick a row by its
// number. A row inserted in the middle would give later classes the wrong names unless both lists
// of numbers change with it. The first column is the name a class is registered under, the second
// the BaseFont put in its dictionary.
constexpr TPdfStandardFace kFaces[] = {
    {u"FixedWidth", u"Courier"},
    {u"FixedWidth-Bold", u"Courier-Bold"},
    {u"FixedWidth-Italic", u"Courier-Oblique"},
    {u"FixedWidth-BoldItalic", u"Courier-BoldOblique"},
    {u"Arial", u"Helvetica"},
    {u"Arial-Bold", u"Helvetica-Bold"},
    {u"Arial-Italic", u"Helvetica-Oblique"},
    {u"Arial-BoldItalic", u"Helvetica-BoldOblique"},
    {u"Times-Roman", u"Times-Roman"},
    {u"Times-Bold", u"Times-Bold"},
    {u"Times-Italic", u"Times-Italic"},
    {u"Times-BoldItalic", u"Times-BoldItalic"},
};

constexpr TPDF_STR_TBL kType1Names[] = {
    {u"Type", u"Font"}, {u"Subtype", u"Type1"}, {u"Encoding", u"WinAnsiEncoding"}};
// These limits go with the 224 widths BuildStandardFace takes: 255 - 32 + 1 = 224.
constexpr TPDF_INT_TBL kType1Numbers[] = {{u"FirstChar", 32}, {u"LastChar", 255}};

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Units up to 0xFF become the byte of the same value without a look at the table; a higher unit
// without a row becomes '?'. Each unit thus gives exactly one byte, and measuring and writing both
// use it, which keeps the widths in step with the bytes shown.
std::uint8_t WinAnsiCode(char16_t unit) {
  if (unit <= 0xFF) return static_cast<std::uint8_t>(unit);
  const UnitByte* end = std::end(kCp1252Wide);
  const UnitByte* it = std::lower_bound(std::begin(kCp1252Wide), end, unit,
                                        [](UnitByte row, char16_t u) { return row.Unit < u; });
  return it != end && it->Unit == unit ? it->Byte : static_cast<std::uint8_t>('?');
}

// --- TPdfType1Font ----------------------------------------------------------

void TPdfType1Font::AttachData(TPdfDictionary* data) {
  TPdfFont::AttachData(data);
  std::uint16_t missing = 0;
  if (TPdfNumber* m = data->NumberByKey(u"MissingWidth")) {
    missing = static_cast<std::uint16_t>(m->Value() & 0xFFFF);
  }
  // Filled before the widths are read, so codes outside the Widths array, and entries in it that
  // are not numbers, keep the missing width. BuildStandardFace puts no MissingWidth, so codes
  // below 32 measure 0 in its fonts.
  FWidths.fill(missing);
  if (TPdfNumber* first = data->NumberByKey(u"FirstChar")) {
    FFirstChar = static_cast<std::uint8_t>(first->Value() & 0xFF);
  }
  if (TPdfNumber* last = data->NumberByKey(u"LastChar")) {
    FLastChar = static_cast<std::uint8_t>(last->Value() & 0xFF);
  }
  if (TPdfArray* widths = data->ArrayByKey(u"Widths")) {
    // Widths running past code 255 are ignored rather than read out of range.
    const int count = std::min(widths->ItemCount(), 256 - FFirstChar);
    // Entry i belongs to code FFirstChar + i. With FirstChar 32 and 224 widths all are taken and
    // the last lands on 255; with FirstChar 250 and 20 widths only six are, for 250 to 255.
    for (int i = 0; i < count; ++i) {
      if (auto* w = PdfCast<TPdfNumber>(widths->ItemAt(i))) {
        FWidths[static_cast<std::size_t>(FFirstChar + i)] =
            static_cast<std::uint16_t>(w->Value() & 0xFFFF);
      }
    }
  }
}

// Positions count from 1, so 1 is text[0]; a position outside the text measures 0.
std::int32_t TPdfType1Font::GetCharWidth(std::u16string_view text, int pos) const {
  if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return 0;
  return FWidths[WinAnsiCode(text[static_cast<std::size_t>(pos - 1)])];
}

// Tells whether GetCharWidths may read FWidths directly. Only the exact classes listed qualify: a
// class derived from them may override GetCharWidth and must be asked unit by unit. The first
// answer is kept (negative means undecided), so the first call must not come from a constructor,
// where typeid still reports the class under construction.
bool TPdfType1Font::MeasuresByTable() const {
  if (FMeasuresByTable < 0) {
    static const std::type_info* const kOwn[] = {&typeid(TPdfType1Font),
                                                 &typeid(TPdfFixedWidth),
                                                 &typeid(TPdfFixedWidthBold),
                                                 &typeid(TPdfFixedWidthItalic),
                                                 &typeid(TPdfFixedWidthBoldItalic),
                                                 &typeid(TPdfArial),
                                                 &typeid(TPdfArialBold),
                                                 &typeid(TPdfArialItalic),
                                                 &typeid(TPdfArialBoldItalic),
                                                 &typeid(TPdfTimesRoman),
                                                 &typeid(TPdfTimesBold),
                                                 &typeid(TPdfTimesItalic),
                                                 &typeid(TPdfTimesBoldItalic)};
    const std::type_info& type = typeid(*this);
    FMeasuresByTable = 0;
    for (const std::type_info* own : kOwn) {
      if (*own == type) FMeasuresByTable = 1;
    }
  }
  return FMeasuresByTable == 1;
}

// The table path has no range check, unlike GetCharWidth, so first + count must not exceed
// text.size().
void TPdfType1Font::GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                                  std::int32_t* widths) const {
  if (!MeasuresByTable()) {
    TPdfFont::GetCharWidths(text, first, count, widths);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) widths[k] = FWidths[WinAnsiCode(text[first + k])];
}

// Writes two digits a unit where the base class writes four, because the codes here are single
// bytes: "A?" becomes 413F. The digits go after whatever out already holds.
void TPdfType1Font::AppendShowTextHex(std::u16string_view text, std::string& out) const {
  const std::size_t start = out.size();
  out.resize(start + text.size() * 2);
  char* p = out.data() + start;
  for (char16_t unit : text) {
    const std::uint8_t code = WinAnsiCode(unit);
    *p++ = kHexDigits[code >> 4];
    *p++ = kHexDigits[code & 0xF];
  }
}

// All entries must be in place before AttachData, which reads FirstChar and Widths back from the
// dictionary to fill FWidths.
void TPdfType1Font::BuildStandardFace(std::u16string_view baseFont,
                                      std::span<const std::int32_t, 224> widths) {
  auto& data = RegisterObject(*FObjectMgr, std::make_unique<TPdfDictionary>(FObjectMgr));
  AddNameEntries(data, kType1Names);
  AddNumberEntries(data, kType1Numbers);
  data.PutNameItem(u"BaseFont", std::u16string(baseFont));
  // Kept for AttachData only: viewers have the metrics of these fonts.
  data.PutInternalItem(u"Widths", MakeNumberArray(FObjectMgr, std::vector<std::int32_t>(
                                                                  widths.begin(), widths.end())));
  AttachData(&data);
}

// The index is the row of the class in kFaces and must equal the one RegisterStandardFonts uses
// for that class; otherwise a name would create a font with another BaseFont.
#define MARQUILL_STANDARD_FACE(Class, index, table)                  \
  Class::Class(TPdfObjectMgr& objectMgr, const std::u16string& name) \
      : TPdfType1Font(objectMgr, name) {                             \
    BuildStandardFace(kFaces[index].BaseFont, table);                \
  }
MARQUILL_STANDARD_FACE(TPdfFixedWidth, 0, kCourierWidths)
MARQUILL_STANDARD_FACE(TPdfFixedWidthBold, 1, kCourierBoldWidths)
MARQUILL_STANDARD_FACE(TPdfFixedWidthItalic, 2, kCourierObliqueWidths)
MARQUILL_STANDARD_FACE(TPdfFixedWidthBoldItalic, 3, kCourierBoldObliqueWidths)
MARQUILL_STANDARD_FACE(TPdfArial, 4, kHelveticaWidths)
MARQUILL_STANDARD_FACE(TPdfArialBold, 5, kHelveticaBoldWidths)
MARQUILL_STANDARD_FACE(TPdfArialItalic, 6, kHelveticaObliqueWidths)
MARQUILL_STANDARD_FACE(TPdfArialBoldItalic, 7, kHelveticaBoldObliqueWidths)
MARQUILL_STANDARD_FACE(TPdfTimesRoman, 8, kTimesRomanWidths)
MARQUILL_STANDARD_FACE(TPdfTimesBold, 9, kTimesBoldWidths)
MARQUILL_STANDARD_FACE(TPdfTimesItalic, 10, kTimesItalicWidths)
MARQUILL_STANDARD_FACE(TPdfTimesBoldItalic, 11, kTimesBoldItalicWidths)
#undef MARQUILL_STANDARD_FACE

std::span<const TPdfStandardFace> StandardFaces() {
  return kFaces;
}

namespace {

template <class Face>
void RegisterFace(std::size_t index) {
  TPdfFontClasses::Instance().Register(
      std::u16string(kFaces[index].Name),
      [](TPdfObjectMgr& objectMgr, const std::u16string& name) -> std::unique_ptr<TPdfFont> {
        return std::make_unique<Face>(objectMgr, name);
      });
}

}  // namespace

void RegisterStandardFonts() {
  RegisterFace<TPdfFixedWidth>(0);
  RegisterFace<TPdfFixedWidthBold>(1);
  RegisterFace<TPdfFixedWidthItalic>(2);
  RegisterFace<TPdfFixedWidthBoldItalic>(3);
  RegisterFace<TPdfArial>(4);
  RegisterFace<TPdfArialBold>(5);
  RegisterFace<TPdfArialItalic>(6);
  RegisterFace<TPdfArialBoldItalic>(7);
  RegisterFace<TPdfTimesRoman>(8);
  RegisterFace<TPdfTimesBold>(9);
  RegisterFace<TPdfTimesItalic>(10);
  RegisterFace<TPdfTimesBoldItalic>(11);
}

// Walks the same Name column that RegisterFace took its keys from, so a new row needs no change
// here.
void UnregisterStandardFonts() {
  for (const TPdfStandardFace& face : kFaces) TPdfFontClasses::Instance().Unregister(face.Name);
}

}  // namespace marquill::pdf
