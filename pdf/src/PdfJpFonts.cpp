// The Japanese composite fonts: Gothic and Mincyo faces, fixed and proportional, measured by CID.
#include "marquill/pdf/PdfJpFonts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <typeinfo>

#include "PdfJpCMap.h"

namespace marquill::pdf {

namespace {

constexpr TPDF_STR_TBL kDescendantEntries[] = {
    {u"Type", u"Font"}, {u"Subtype", u"CIDFontType2"}, {u"WinCharSet", u"128"}};
// Ascent 859 and Descent -141 span 1000 units and match the FontBBox that TPdfJpFont::Build
// writes, so change them together. AttachData reads MissingWidth back from the same dictionary.
constexpr TPDF_INT_TBL kDescriptorEntries[] = {
    {u"Ascent", 859}, {u"CapHeight", 859}, {u"Descent", -141}, {u"MissingWidth", 500}};
// The HW encoding sends Latin characters to half-width CIDs. It belongs with CharToCIDFixed and
// with the W range of the fixed fonts: if one of the three changes alone, measured and drawn
// widths differ.
constexpr TPDF_STR_TBL kFixedType0Entries[] = {
    {u"Type", u"Font"}, {u"Subtype", u"Type0"}, {u"Encoding", u"UniJIS-UCS2-HW-H"}};
constexpr TPDF_STR_TBL kProportionalType0Entries[] = {
    {u"Type", u"Font"}, {u"Subtype", u"Type0"}, {u"Encoding", u"UniJIS-UCS2-H"}};

// The proportional widths (MS PGothic and MS PMincyo share them), one group
// per run of consecutive CIDs.
constexpr std::int32_t kWidths1[] = {
    305, 219, 500, 500, 500, 500, 594, 203, 305, 305, 500, 500, 203, 500, 203, 500, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 500, 203, 203, 500, 500, 500, 453, 668, 633, 637, 664, 648, 566,
    551, 680, 641, 246, 543, 598, 539, 742, 641, 707, 617, 707, 625, 602, 590, 641, 633, 742, 602,
    590, 566, 336, 504, 336, 414, 305, 414, 477, 496, 500, 496, 500, 305, 461, 500, 211, 219, 461,
    211, 734, 500, 508, 496, 496, 348, 461, 352, 500, 477, 648, 461, 477, 457, 234, 234, 234, 414};
constexpr std::int32_t kWidths326[] = {
    500, 441, 441, 441, 441, 441, 547, 523, 445, 480, 469, 516, 523, 504, 438, 500,
    641, 617, 566, 625, 598, 637, 563, 652, 539, 621, 523, 664, 590, 637, 645, 555,
    527, 602, 602, 602, 461, 645, 598, 578, 648, 492, 637, 516, 547, 613, 641, 605,
    453, 660, 508, 609, 664, 641, 520, 559, 512, 656, 566, 559, 590, 563, 250, 230};
constexpr std::int32_t kWidths633[] = {
    664,  664,  664,  664,  664,  500, 500,  500,  1000, 1000, 500,  500,  500,  500,  500,  500,
    1000, 1000, 746,  746,  734,  699, 1000, 1000, 1000, 1000, 1000, 961,  1000, 500,  1000, 1000,
    1000, 1000, 1000, 1000, 1000, 500, 500,  500,  500,  500,  500,  500,  500,  500,  500,  500,
    500,  500,  500,  500,  500,  500, 500,  500,  500,  500,  500,  1000, 1000, 1000, 1000};
constexpr std::int32_t kWidths771[] = {1000, 1000, 1000, 1000, 1000, 500, 500, 500};
constexpr std::int32_t kWidths780[] = {684, 684, 684, 684, 684, 684, 684, 684, 684, 684};
constexpr std::int32_t kWidths790[] = {715, 777, 742, 758, 711, 633, 773, 770, 273,
                                       605, 754, 629, 934, 770, 805, 711, 805, 758,
                                       742, 617, 770, 715, 980, 652, 648, 648};
constexpr std::int32_t kWidths816[] = {574, 602, 563, 602, 563, 297, 578, 621, 250,
                                       250, 594, 250, 938, 621, 605, 605, 602, 379,
                                       570, 336, 621, 512, 777, 520, 496, 508};
constexpr std::int32_t kWidths842[] = {
    746,  941,  805,  945,  602,  707,  750,  902, 805,  945,  1000, 1000, 844,  902,
    590,  816,  945,  980,  797,  895,  766,  883, 766,  766,  961,  980,  1000, 1000,
    922,  961,  922,  922,  863,  902,  805,  953, 957,  902,  902,  766,  883,  902,
    941,  1000, 1000, 1000, 1000, 1000, 1000, 961, 961,  961,  1000, 1000, 1000, 1000,
    1000, 1000, 1000, 1000, 1000, 891,  1000, 980, 980,  805,  844,  1000, 844,  980,
    727,  863,  805,  746,  863,  1000, 844,  863, 1000, 1000, 1000, 855,  961};
constexpr std::int32_t kWidths925[] = {
    758,  898, 652, 824, 754,  941,  742, 895, 809, 934, 824, 922, 961, 965, 805,  941,
    930,  961, 797, 891, 1000, 1000, 898, 898, 902, 965, 914, 980, 805, 883, 766,  922,
    910,  961, 734, 863, 922,  887,  961, 648, 707, 941, 910, 824, 930, 707, 1000, 1000,
    1000, 766, 863, 863, 805,  883,  883, 945, 945, 945, 922, 953, 953, 902, 668};
constexpr std::int32_t kWidths988[] = {977,  719,  898, 805,  980, 813, 961, 629,
                                       727,  809,  746, 1000, 852, 863, 766, 941,
                                       1000, 1000, 805, 863,  961, 727, 777};

// Width number k of the span, counted from 0, belongs to CID FirstCID + k. With FirstCID 1, CID 1
// is 305 wide, CID 2 is 219 and CID 3 is 500.
struct TWidthGroup {
  std::int32_t FirstCID;
  std::span<const std::int32_t> Widths;
};

// The groups ascend and do not overlap, but they leave gaps. The one at 771 has eight widths and
// ends at CID 778, and the next starts at 780, so CID 779 has no entry and GetCIDWidth gives 0 for
// it.
constexpr TWidthGroup kProportionalGroups[] = {
    {1, kWidths1},     {326, kWidths326}, {633, kWidths633}, {771, kWidths771}, {780, kWidths780},
    {790, kWidths790}, {816, kWidths816}, {842, kWidths842}, {925, kWidths925}, {988, kWidths988}};

// Keeps the value modulo 65536 and rejects nothing: 65536 becomes 0 and -1 becomes 65535.
std::uint16_t Low16(std::int32_t value) {
  return static_cast<std::uint16_t>(value);
}

// The code unit at 1-based `pos`, or 0 outside the text.
char16_t UnitAt(std::u16string_view text, int pos) {
  // The test for pos < 1 is needed on its own: 0 would pass the size test, and 0 - 1 would then
  // wrap to a huge index.
  if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return 0;
  return text[static_cast<std::size_t>(pos) - 1];
}

// True for the second half of a surrogate pair only. Callers let that half add nothing, so a pair
// counts once, through its first half.
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Reads a "W" array: groups "c [w1 w2 ...]" and "cfirst clast w".
std::vector<TPdfCIDWidthItem> ReadWidthArray(const TPdfArray& w) {
  std::vector<TPdfCIDWidthItem> items;
  const int count = w.ItemCount();
  int i = 0;
  // Each pass starts on the first CID of a group and leaves i just after the group, so the two
  // forms can be mixed freely. Anything but a number in that place makes the whole array invalid.
  while (i < count) {
    auto* first = PdfCast<TPdfNumber>(w.ItemAt(i));
    if (first == nullptr) throw EPdfInvalidValue("invalid W array start pos..");
    const std::int32_t c = first->Value();
    ++i;
    if (i >= count) break;  // a final lone number says nothing
    TPdfObject* next = w.ItemAt(i);
    if (auto* last = PdfCast<TPdfNumber>(next)) {
      ++i;
      // A range group cut off after its last CID has no width: the array is
      // not read past its end.
      auto* width = i < count ? PdfCast<TPdfNumber>(w.ItemAt(i)) : nullptr;
      if (width == nullptr) throw EPdfInvalidValue("invalid W array end pos..");
      // The range form stays one item however many CIDs it spans: 231 631 500 becomes {231, 631,
      // 500}.
      items.push_back({c, last->Value(), Low16(width->Value())});
      ++i;
    } else if (auto* list = PdfCast<TPdfArray>(next)) {
      for (int k = 0; k < list->ItemCount(); ++k) {
        auto* width = PdfCast<TPdfNumber>(list->ItemAt(k));
        // Added in 64 bits, because a first CID near the top of the 32-bit range plus k would
        // overflow before it could be checked.
        const std::int64_t cid = static_cast<std::int64_t>(c) + k;
        if (width == nullptr || cid > std::numeric_limits<std::int32_t>::max()) {
          throw EPdfInvalidValue("invalid W array value..");
        }
        const auto cid32 = static_cast<std::int32_t>(cid);
        // The list form gives one item per width: 1 [305 219] becomes {1, 1, 305} and {2, 2, 219}.
        // An empty list adds no item.
        items.push_back({cid32, cid32, Low16(width->Value())});
      }
      ++i;
    } else {
      throw EPdfInvalidValue("invalid W array value..");
    }
  }
  return items;
}

}  // namespace

// A result of -1 means "no width at all", while 0 is a real CID that may still get a fallback
// width. A position outside the text is looked up as code unit 0.
std::int32_t CharToCIDFixed(std::u16string_view text, int pos) {
  const char16_t u = UnitAt(text, pos);
  if (IsLowSurrogate(u)) return -1;
  // High surrogates have no code page 932 code and so give 0.
  return FixedCIDOfUnit(u);
}

std::int32_t CharToCIDProportional(std::u16string_view text, int pos) {
  const char16_t u = UnitAt(text, pos);
  if (IsLowSurrogate(u)) return -1;
  return ProportionalCIDOfUnit(u);
}

// --- TPdfType0Font ------------------------------------------------------------

void TPdfType0Font::AttachData(TPdfDictionary* data) {
  // Everything is read before anything is stored, so a malformed dictionary
  // changes nothing.
  TPdfDictionary* descendant = nullptr;
  // Without data, or without a dictionary as the first element of DescendantFonts, the defaults
  // below stand and there are no width items. Further elements are ignored.
  if (TPdfArray* fonts = data != nullptr ? data->ArrayByKey(u"DescendantFonts") : nullptr) {
    if (fonts->ItemCount() > 0) descendant = PdfCast<TPdfDictionary>(fonts->ItemAt(0));
  }
  // 1000 is the width the PDF format prescribes when a CID font has no DW entry.
  std::uint16_t dw = 1000;
  std::uint16_t missingWidth = 0;
  std::vector<TPdfCIDWidthItem> items;
  if (descendant != nullptr) {
    if (TPdfNumber* n = descendant->NumberByKey(u"DW")) dw = Low16(n->Value());
    if (TPdfDictionary* descriptor = descendant->DictionaryByKey(u"FontDescriptor")) {
      if (TPdfNumber* n = descriptor->NumberByKey(u"MissingWidth")) {
        missingWidth = Low16(n->Value());
      }
    }
    if (TPdfArray* w = descendant->ArrayByKey(u"W")) items = ReadWidthArray(*w);
  }
  // The running maximum of the end CIDs. W items may come in any order, and this gives GetCIDWidth
  // an ascending list to search: ends 10, 4, 20 become 10, 10, 20, so CID 7 finds item 0 and CID
  // 15 finds item 2.
  std::vector<std::int32_t> endSoFar;
  endSoFar.reserve(items.size());
  for (const TPdfCIDWidthItem& item : items) {
    endSoFar.push_back(endSoFar.empty() ? item.EndCID : std::max(endSoFar.back(), item.EndCID));
  }
  TPdfFont::AttachData(data);
  FDW = dw;
  FMissingWidth = missingWidth;
  FWidthItems = std::move(items);
  FEndSoFar = std::move(endSoFar);
  // A CID -> width table up to the last CID any item reaches, computed with
  // the search itself so that the two always agree.
  FCIDWidths.clear();
  // The end CIDs come from the file, so the limit keeps one huge range from forcing a huge table.
  // Past the limit the table stays empty and GetCharWidths measures unit by unit.
  constexpr std::int32_t kTableLimit = 16384;
  // FWidthItems and FEndSoFar must already hold the new data here, since GetCIDWidth reads both.
  // The last running maximum is the highest CID reached: for the fixed fonts it is 631, which
  // makes 632 entries.
  if (!FEndSoFar.empty() && FEndSoFar.back() >= 0 && FEndSoFar.back() < kTableLimit) {
    FCIDWidths.resize(static_cast<std::size_t>(FEndSoFar.back()) + 1);
    for (std::size_t cid = 0; cid < FCIDWidths.size(); ++cid) {
      FCIDWidths[cid] = GetCIDWidth(static_cast<std::int32_t>(cid));
    }
  }
}

std::uint16_t TPdfType0Font::GetCIDWidth(std::int32_t cid) const {
  // The first index whose running maximum reaches cid is the first item
  // that itself ends at or after cid.
  auto it = std::lower_bound(FEndSoFar.begin(), FEndSoFar.end(), cid);
  if (it == FEndSoFar.end()) return 0;
  const TPdfCIDWidthItem& item = FWidthItems[static_cast<std::size_t>(it - FEndSoFar.begin())];
  // The item found may start after cid, which then lies in a gap. No later item is tried, so the
  // order of the W array decides between items. 0 stands for "no width listed".
  return cid >= item.StartCID ? item.Width : 0;
}

std::int32_t TPdfType0Font::GetCharWidth(std::u16string_view text, int pos) const {
  if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return 0;
  // Without a lookup function every character is measured as CID 0.
  const std::int32_t cid = FCharToCIDFunc != nullptr ? FCharToCIDFunc(text, pos) : 0;
  if (cid == -1) return 0;
  const std::uint16_t w = GetCIDWidth(cid);
  // A listed width of 0 cannot be told from a missing one, so both go to FallbackWidth, which gets
  // the code unit and not the CID.
  if (w != 0) return w;
  return FallbackWidth(text[static_cast<std::size_t>(pos) - 1]);
}

// Tells whether the object is exactly one of the classes listed here. Any other derived class may
// measure in its own way, so GetCharWidths asks it through GetCharWidth. A new face class that
// keeps the standard measuring must be added to the list to use the tables.
bool TPdfType0Font::MeasuresByTable() const {
  // A negative value means "not decided yet". The answer is worked out on first use and kept,
  // because an object's class does not change once it is constructed.
  if (FMeasuresByTable < 0) {
    static const std::type_info* const kOwn[] = {
        &typeid(TPdfType0Font),         &typeid(TPdfGothic),
        &typeid(TPdfGothicBold),        &typeid(TPdfGothicItalic),
        &typeid(TPdfGothicBoldItalic),  &typeid(TPdfMincyo),
        &typeid(TPdfMincyoBold),        &typeid(TPdfMincyoItalic),
        &typeid(TPdfMincyoBoldItalic),  &typeid(TPdfPGothic),
        &typeid(TPdfPGothicBold),       &typeid(TPdfPGothicItalic),
        &typeid(TPdfPGothicBoldItalic), &typeid(TPdfPMincyo),
        &typeid(TPdfPMincyoBold),       &typeid(TPdfPMincyoItalic),
        &typeid(TPdfPMincyoBoldItalic)};
    const std::type_info& type = typeid(*this);
    FMeasuresByTable = 0;
    for (const std::type_info* own : kOwn) {
      if (*own == type) FMeasuresByTable = 1;
    }
  }
  return FMeasuresByTable == 1;
}

// Fills widths[0] to widths[count - 1]; first is 0-based, unlike the pos of GetCharWidth. The
// caller must keep first + count within the text, because the table path indexes it without a
// check. Both paths must give the same widths.
void TPdfType0Font::GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                                  std::int32_t* widths) const {
  // The two lookups of this unit are tables of one CID per code unit; with
  // the CID -> width table a unit is measured by two indexes. Any other
  // lookup is asked unit by unit, as GetCharWidth does.
  const std::uint16_t* cids = nullptr;
  if (FCharToCIDFunc == CharToCIDFixed) {
    cids = FixedCIDTable();
  } else if (FCharToCIDFunc == CharToCIDProportional) {
    cids = ProportionalCIDTable();
  }
  if (cids == nullptr || FCIDWidths.empty() || !MeasuresByTable()) {
    for (std::size_t k = 0; k < count; ++k) {
      // The + 1 turns the 0-based index into the 1-based position GetCharWidth expects.
      widths[k] = GetCharWidth(text, static_cast<int>(first + k + 1));
    }
    return;
  }
  const std::size_t tableSize = FCIDWidths.size();
  for (std::size_t k = 0; k < count; ++k) {
    const char16_t u = text[first + k];
    if (IsLowSurrogate(u)) {
      widths[k] = 0;  // the second half of a pair adds nothing
      continue;
    }
    // High surrogates have no code page 932 code: CID 0, as CharToCID says.
    const std::uint16_t cid = cids[u];
    // A CID past the table is past the end of every W item, so it has no listed width, just as
    // GetCIDWidth would say.
    const std::uint16_t w = cid < tableSize ? FCIDWidths[cid] : 0;
    widths[k] = w != 0 ? w : FallbackWidth(u);
  }
}

// --- TPdfJpFont ---------------------------------------------------------------

void TPdfJpFont::Build() {
  TPdfObjectMgr& mgr = *FObjectMgr;
  auto& type0 = RegisterObject(mgr, std::make_unique<TPdfDictionary>(&mgr));
  type0.PutNameItem(u"BaseFont", GetBaseFontName());

  auto& descendant = RegisterObject(mgr, std::make_unique<TPdfDictionary>(&mgr));
  auto fonts = std::make_unique<TPdfArray>(&mgr);
  // The object manager owns the descendant; the array is handed it by reference. AttachData later
  // finds it as element 0.
  fonts->Add(descendant);
  type0.PutItem(u"DescendantFonts", std::move(fonts));

  AddNameEntries(descendant, kDescendantEntries);
  descendant.PutNameItem(u"BaseFont", GetBaseFontName());
  auto systemInfo = std::make_unique<TPdfDictionary>(&mgr);
  systemInfo->PutItem(u"Registry", std::make_unique<TPdfText>(u"Adobe"));
  systemInfo->PutItem(u"Ordering", std::make_unique<TPdfText>(u"Japan1"));
  systemInfo->PutNumberItem(u"Supplement", 2);
  descendant.PutItem(u"CIDSystemInfo", std::move(systemInfo));
  descendant.PutNumberItem(u"DW", 1000);
  AddWidths(descendant);

  auto& descriptor = RegisterObject(mgr, std::make_unique<TPdfDictionary>(&mgr));
  descriptor.PutNameItem(u"Type", u"FontDescriptor");
  descriptor.PutNameItem(u"FontName", GetBaseFontName());
  AddNumberEntries(descriptor, kDescriptorEntries);
  AddDescriptorItems(descriptor);
  descriptor.PutItem(u"FontBBox", MakeNumberArray(&mgr, {0, -141, 1000, 859}));
  descendant.PutItem(u"FontDescriptor", descriptor);

  // Must come last: it reads W, DW and MissingWidth out of the finished dictionaries, and entries
  // added to them afterwards would not affect measuring.
  AttachData(&type0);
}

namespace {

// The two hexadecimal digits of every byte value, "00" to "FF".
struct THexPairs {
  // Pairs lie end to end without a terminator, so byte b starts at 2 * b: 0x5A is at offset 180.
  // Copy exactly two characters.
  char digits[512];
  constexpr THexPairs() : digits() {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      digits[2 * b] = kHex[b >> 4];
      digits[2 * b + 1] = kHex[b & 0xF];
    }
  }
};
constexpr THexPairs kHexPairs;

}  // namespace

// Appends four hexadecimal digits per character, high byte first, as the two-byte UCS2 encodings
// read them: "A" gives 0041. What out already holds is kept.
void TPdfJpFont::AppendShowTextHex(std::u16string_view text, std::string& out) const {
  const std::size_t start = out.size();
  // Room for the longest case, four digits for every code unit; the final resize cuts off what
  // skipped units left unused.
  out.resize(start + text.size() * 4);
  char* p = out.data() + start;
  for (char16_t c : text) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      // The encodings here have no surrogates. The first half of a pair is written as the
      // substitute U+3013 and the second half is dropped, so a pair gives one mark.
      if (IsLowSurrogate(c)) continue;
      c = u'\u3013';
    } else if (c == u'\\') {
      c = u'\u00A5';
    }
    std::memcpy(p, kHexPairs.digits + 2 * (c >> 8), 2);
    std::memcpy(p + 2, kHexPairs.digits + 2 * (c & 0xFF), 2);
    p += 4;
  }
  // For "A" followed by a surrogate pair, 12 characters were reserved and 8 written.
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void TPdfJpFont::PutDescriptorItems(TPdfDictionary& descriptor, std::int32_t flags,
                                    std::int32_t italicAngle, std::int32_t stemV) {
  descriptor.PutNumberItem(u"Flags", flags);
  descriptor.PutNumberItem(u"ItalicAngle", italicAngle);
  descriptor.PutNumberItem(u"StemV", stemV);
}

// --- pitches --------------------------------------------------------------------

void TPdfJpFixedFont::Build() {
  // The base Build comes first, because it attaches the dictionary that FData is used for on the
  // next line.
  TPdfJpFont::Build();
  AddNameEntries(*FData, kFixedType0Entries);
  SetCharToCIDFunc(CharToCIDFixed);
  // Builds the lookup tables now, so that measuring never does.
  FixedCIDOfUnit(0);
}

void TPdfJpFixedFont::AddWidths(TPdfDictionary& descendant) {
  // CIDs 231 to 631 are 500 wide; the others keep the DW of 1000 in the written font.
  descendant.PutItem(u"W", MakeNumberArray(nullptr, {231, 631, 500}));
}

void TPdfJpProportionalFont::Build() {
  TPdfJpFont::Build();
  AddNameEntries(*FData, kProportionalType0Entries);
  SetCharToCIDFunc(CharToCIDProportional);
  ProportionalCIDOfUnit(0);
}

void TPdfJpProportionalFont::PutProportionalWidths(TPdfDictionary& descendant) {
  auto w = std::make_unique<TPdfArray>(nullptr);
  for (const TWidthGroup& group : kProportionalGroups) {
    // Written in the list form, first CID and then an array of widths, which ReadWidthArray turns
    // back into one item per CID.
    w->Add(std::make_unique<TPdfNumber>(group.FirstCID));
    w->Add(MakeNumberArray(nullptr,
                           std::vector<std::int32_t>(group.Widths.begin(), group.Widths.end())));
  }
  descendant.PutItem(u"W", std::move(w));
}

// --- registration ------------------------------------------------------------------

namespace {

template <class Face>
std::unique_ptr<TPdfFont> MakeFace(TPdfObjectMgr& objectMgr, const std::u16string& name) {
  return TPdfJpFont::Create<Face>(objectMgr, name);
}

struct TFaceClass {
  std::u16string_view Name;
  std::unique_ptr<TPdfFont> (*Make)(TPdfObjectMgr&, const std::u16string&);
};

// The one list of faces: registering, unregistering and JapaneseFontNames all draw on it. A style
// follows the family name after a comma, without a space.
constexpr TFaceClass kFaceClasses[] = {
    {u"Gothic", MakeFace<TPdfGothic>},
    {u"Gothic,Bold", MakeFace<TPdfGothicBold>},
    {u"Gothic,Italic", MakeFace<TPdfGothicItalic>},
    {u"Gothic,BoldItalic", MakeFace<TPdfGothicBoldItalic>},
    {u"Mincyo", MakeFace<TPdfMincyo>},
    {u"Mincyo,Bold", MakeFace<TPdfMincyoBold>},
    {u"Mincyo,Italic", MakeFace<TPdfMincyoItalic>},
    {u"Mincyo,BoldItalic", MakeFace<TPdfMincyoBoldItalic>},
    {u"PGothic", MakeFace<TPdfPGothic>},
    {u"PGothic,Bold", MakeFace<TPdfPGothicBold>},
    {u"PGothic,Italic", MakeFace<TPdfPGothicItalic>},
    {u"PGothic,BoldItalic", MakeFace<TPdfPGothicBoldItalic>},
    {u"PMincyo", MakeFace<TPdfPMincyo>},
    {u"PMincyo,Bold", MakeFace<TPdfPMincyoBold>},
    {u"PMincyo,Italic", MakeFace<TPdfPMincyoItalic>},
    {u"PMincyo,BoldItalic", MakeFace<TPdfPMincyoBoldItalic>},
};

}  // namespace

// Filled at compile time, so other static initializers can read it at any moment. The size and the
// indexes are written out by hand: a new row in kFaceClasses needs both extended here.
constinit const std::u16string_view JapaneseFontNames[16] = {
    kFaceClasses[0].Name,  kFaceClasses[1].Name,  kFaceClasses[2].Name,  kFaceClasses[3].Name,
    kFaceClasses[4].Name,  kFaceClasses[5].Name,  kFaceClasses[6].Name,  kFaceClasses[7].Name,
    kFaceClasses[8].Name,  kFaceClasses[9].Name,  kFaceClasses[10].Name, kFaceClasses[11].Name,
    kFaceClasses[12].Name, kFaceClasses[13].Name, kFaceClasses[14].Name, kFaceClasses[15].Name};

void RegisterJapaneseFonts() {
  auto& classes = TPdfFontClasses::Instance();
  for (const TFaceClass& face : kFaceClasses)
    classes.Register(std::u16string(face.Name), face.Make);
}

void UnregisterJapaneseFonts() {
  auto& classes = TPdfFontClasses::Instance();
  for (const TFaceClass& face : kFaceClasses) classes.Unregister(face.Name);
}

}  // namespace marquill::pdf
