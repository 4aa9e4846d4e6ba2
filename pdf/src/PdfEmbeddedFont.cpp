// Embedded font subsets through HarfBuzz (hb-subset); see PdfEmbeddedFont.h.
#include "marquill/pdf/PdfEmbeddedFont.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "PdfDeflate.h"
#include "marquill/platform/InputFile.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

// Loads a font file through HarfBuzz, measures text with it and writes the characters a document
// shows as an embedded subset in a Type0 PDF font. Load checks a face, precomputes its metrics and
// shares the result between documents; after that it is only read. Each embedded font keeps its
// own list of used characters: AppendShowTextHex gives them codes through CidOf as text is
// written, while measuring widths leaves that list alone. PrepareSave then turns the list into the
// subset, the width array, the glyph map and the ToUnicode CMap, so text has to be appended before
// it runs.
struct TPdfFontFile::HbHandles {
  hb_blob_t* Blob = nullptr;
  hb_face_t* Face = nullptr;
  hb_font_t* Font = nullptr;
  // Handles can still be null here, because a refusal in Load throws while only some of them have
  // been made.
  ~HbHandles() {
    if (Font != nullptr) hb_font_destroy(Font);
    if (Face != nullptr) hb_face_destroy(Face);
    if (Blob != nullptr) hb_blob_destroy(Blob);
  }
};

// Defined here, where HbHandles is complete, since destroying the unique_ptr to it needs the full
// type.
TPdfFontFile::~TPdfFontFile() = default;

namespace {

// Does not return, so callers carry on without an else. Nothing here frees HarfBuzz objects:
// Subset destroys its own before each call, and Load leaves that to HbHandles.
[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw EPdfFontFileError("Cannot use the font file \"" + path + "\": " + why);
}

// The casts keep a byte above 0x7F from sign-extending: 12 FF must give 0x12FF. There is no bounds
// check, so the caller has to know that two bytes are there.
std::uint16_t Be16(const char* p) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                    static_cast<unsigned char>(p[1]));
}

// The bytes of one table of the face; empty when it has none.
std::string TableBytes(hb_face_t* face, hb_tag_t tag) {
  hb_blob_t* blob = hb_face_reference_table(face, tag);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  // Copied because the data pointer belongs to the blob, which is released on the next line.
  std::string bytes(data != nullptr ? data : "", data != nullptr ? length : 0);
  hb_blob_destroy(blob);
  return bytes;
}

// Whether CFF outlines are CID-keyed: such a font's top DICT starts with the
// ROS operator (12 30). Their glyphs are reached through the font's own CIDs,
// which an Identity encoding of glyph numbers cannot address.
bool IsCidKeyedCff(const std::string& cff) {
  // Gives -1 past the end, which matches no byte value, so a truncated table fails comparisons
  // instead of being read out of bounds.
  auto at = [&](std::size_t i) -> int {
    return i < cff.size() ? static_cast<unsigned char>(cff[i]) : -1;
  };
  // Big-endian number of `size` bytes; bytes past the end count as zero.
  auto offset = [&](std::size_t pos, int size) -> std::size_t {
    std::size_t v = 0;
    for (int k = 0; k < size; ++k)
      v = (v << 8) | static_cast<std::size_t>(std::max(at(pos + k), 0));
    return v;
  };
  if (cff.size() < 4) return false;
  std::size_t pos = static_cast<std::size_t>(at(2));  // header size
  // Skips an INDEX; gives the first object's start in `first`.
  auto skipIndex = [&](std::size_t& first) {
    const std::size_t count = offset(pos, 2);
    if (count == 0) {
      first = pos + 2;
      pos += 2;
      return;
    }
    const int offSize = at(pos + 2);
    if (offSize < 1 || offSize > 4) {
      pos = cff.size();
      return;
    }
    // INDEX offsets count from 1, so `data` is the byte before the first object. With pos 4, one
    // object and offSize 1, data is 4 + 3 + 2 - 1 = 8; offsets 1 and 9 then give first = 9 and the
    // next structure at 17.
    const std::size_t data = pos + 3 + (count + 1) * static_cast<std::size_t>(offSize) - 1;
    first = data + offset(pos + 3, offSize);
    pos = data + offset(pos + 3 + count * static_cast<std::size_t>(offSize), offSize);
  };
  std::size_t first = 0;
  skipIndex(first);  // Name INDEX
  skipIndex(first);  // Top DICT INDEX
  // DICT operands come before their operator, so this steps over numbers by their encoded length
  // until the first operator decides the answer.
  for (std::size_t i = first; i < cff.size();) {
    const int b = at(i);
    if (b == 12) return at(i + 1) == 30;
    if (b <= 21) return false;  // another operator first
    if (b == 28) {
      i += 3;
    } else if (b == 29) {
      i += 5;
    } else if (b == 30) {
      // A real number is packed in half-bytes and ends at the first half-byte F, in either half.
      // For 30, 0x0A, 0x5F the loop stops on 0x5F, and the increment below moves past it.
      while (++i < cff.size() && (at(i) & 0x0F) != 0x0F && (at(i) & 0xF0) != 0xF0) {
      }
      ++i;
    } else if (b >= 247 && b <= 254) {
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

// Whether a CID-keyed font's CIDs are its glyph numbers (its charset maps glyph g to CID
// g, as in fonts of the Adobe-Identity-0 ordering such as the Noto CJK collections): then
// the glyph numbers a subset keeps address its glyphs through an Identity encoding.
bool CffCidsAreGlyphs(const std::string& cff, unsigned glyphCount) {
  auto at = [&](std::size_t i) -> long {
    return i < cff.size() ? static_cast<unsigned char>(cff[i]) : -1;
  };
  auto be = [&](std::size_t pos, int size) -> std::size_t {
    std::size_t v = 0;
    for (int k = 0; k < size; ++k)
      v = (v << 8) | static_cast<std::size_t>(std::max(at(pos + k), 0L));
    return v;
  };
  if (cff.size() < 4) return false;
  std::size_t pos = static_cast<std::size_t>(at(2));
  std::size_t topStart = 0, topEnd = 0;
  for (int index = 0; index < 2; ++index) {  // the Name INDEX, then the Top DICT INDEX
    const std::size_t count = be(pos, 2);
    if (count == 0) return false;
    const int offSize = static_cast<int>(at(pos + 2));
    if (offSize < 1 || offSize > 4) return false;
    const std::size_t data = pos + 3 + (count + 1) * static_cast<std::size_t>(offSize) - 1;
    topStart = data + be(pos + 3, offSize);
    topEnd = data + be(pos + 3 + static_cast<std::size_t>(offSize), offSize);
    pos = data + be(pos + 3 + count * static_cast<std::size_t>(offSize), offSize);
  }
  // The Top DICT's charset offset (operator 15).
  long operand = 0, charset = -1;
  for (std::size_t i = topStart; i < topEnd && i < cff.size();) {
    const long b = at(i);
    if (b == 12) {
      i += 2;
    } else if (b <= 21) {
      if (b == 15) charset = operand;
      ++i;
    } else if (b == 28) {
      operand = static_cast<std::int16_t>(be(i + 1, 2));
      i += 3;
    } else if (b == 29) {
      operand = static_cast<std::int32_t>(be(i + 1, 4));
      i += 5;
    } else if (b == 30) {
      while (++i < cff.size() && (at(i) & 0x0F) != 0x0F && (at(i) & 0xF0) != 0xF0) {
      }
      ++i;
    } else if (b >= 32 && b <= 246) {
      operand = b - 139;
      ++i;
    } else if (b >= 247 && b <= 250) {
      operand = (b - 247) * 256 + at(i + 1) + 108;
      i += 2;
    } else if (b >= 251 && b <= 254) {
      operand = -(b - 251) * 256 - at(i + 1) - 108;
      i += 2;
    } else {
      ++i;
    }
  }
  if (charset <= 2) return false;  // the predefined charsets are not CID maps
  std::size_t c = static_cast<std::size_t>(charset);
  const long format = at(c++);
  std::size_t glyph = 1;  // the next glyph's expected CID
  while (glyph < glyphCount) {
    if (format == 0) {
      if (be(c, 2) != glyph) return false;
      c += 2;
      ++glyph;
    } else if (format == 1 || format == 2) {
      if (be(c, 2) != glyph) return false;
      glyph += be(c + 2, format == 1 ? 1 : 2) + 1;
      c += format == 1 ? 3 : 4;
    } else {
      return false;
    }
    if (c > cff.size()) return false;
  }
  return true;
}

// PDF glyph metrics are in thousandths of the em: 1229 units in a 2048-unit em give 600.1, stored
// as 600. `upem` must not be zero, which Load ensures by raising it to at least 1.
std::int32_t ToThousandths(double value, std::uint32_t upem) {
  return static_cast<std::int32_t>(std::lround(value * 1000.0 / upem));
}

// The file's bytes mapped as a blob, unmapped when HarfBuzz lets the blob go; null when
// they cannot be mapped.
hb_blob_t* MapFontFile(const platform::TInputFile& input) {
  struct Mapping {
    void* data;
    std::size_t size;
  };
  const auto size = static_cast<std::size_t>(input.Size());
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input.Handle(), 0);
  if (data == MAP_FAILED) return nullptr;
  auto* mapping = new Mapping{data, size};
  hb_blob_t* blob =
      hb_blob_create_or_fail(static_cast<const char*>(data), static_cast<unsigned>(size),
                             HB_MEMORY_MODE_READONLY, mapping, [](void* user) {
                               auto* m = static_cast<Mapping*>(user);
                               ::munmap(m->data, m->size);
                               delete m;
                             });
  return blob;
}

}  // namespace

std::shared_ptr<const TPdfFontFile> TPdfFontFile::Load(const std::filesystem::path& location,
                                                       unsigned faceIndex) {
  const std::string path = location.string();
  static std::mutex mutex;
  // Kept for the life of the process: the file's bytes are mapped, not
  // read, and a program uses few faces, each in document after document.
  static std::map<std::pair<std::string, unsigned>, std::shared_ptr<const TPdfFontFile>> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_pair(path, faceIndex);
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;

  // Opened once without blocking and asked what it is (a FIFO, a folder or a device is no
  // font file, and reading a FIFO would wait for a writer); the descriptor checked is the
  // one mapped, whatever the name points to by then.
  const platform::TInputFile input(location, "the font file", std::nothrow);
  if (!input.IsOpen()) Refuse(path, input.Problem());
  if (input.Size() == 0) Refuse(path, "it is empty");
  std::shared_ptr<TPdfFontFile> file(new TPdfFontFile());
  file->FPath = path;
  file->FHb = std::make_unique<HbHandles>();
  HbHandles& hb = *file->FHb;
  hb.Blob = MapFontFile(input);
  if (hb.Blob == nullptr) Refuse(path, "it cannot be read");
  if (faceIndex >= std::max(1u, hb_face_count(hb.Blob))) {
    Refuse(path, "it has no face number " + std::to_string(faceIndex));
  }
  hb.Face = hb_face_create(hb.Blob, faceIndex);
  if (hb_face_get_glyph_count(hb.Face) == 0) {
    Refuse(path, "it is not a TrueType or OpenType font");
  }
  hb_blob_t* glyf = hb_face_reference_table(hb.Face, HB_TAG('g', 'l', 'y', 'f'));
  const bool hasGlyf = hb_blob_get_length(glyf) > 0;
  hb_blob_destroy(glyf);
  const std::string cff = TableBytes(hb.Face, HB_TAG('C', 'F', 'F', ' '));
  if (!hasGlyf && cff.empty()) {
    if (!TableBytes(hb.Face, HB_TAG('C', 'F', 'F', '2')).empty()) {
      Refuse(path, "its CFF2 (variable) outlines cannot be embedded");
    }
    Refuse(path, "it has no TrueType or CFF outlines");
  }
  if (!hasGlyf && IsCidKeyedCff(cff) && !CffCidsAreGlyphs(cff, hb_face_get_glyph_count(hb.Face))) {
    Refuse(path, "its CID-keyed CFF outlines cannot be embedded (their CIDs are not their glyphs)");
  }
  file->FIsCff = !hasGlyf;
  hb.Font = hb_font_create(hb.Face);
  file->FUpem = std::max(1u, hb_face_get_upem(hb.Face));
  // Unscaled: advances in font units.
  hb_font_set_scale(hb.Font, static_cast<int>(file->FUpem), static_cast<int>(file->FUpem));
  // Shared by every document, on any thread: read only from here on.
  hb_font_make_immutable(hb.Font);

  char name[128];
  unsigned nameSize = sizeof name;
  if (hb_ot_name_get_utf8(hb.Face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &nameSize,
                          name) > 0) {
    for (unsigned i = 0; i < nameSize; ++i) {
      const char c = name[i];
      // A PDF name of the plain characters only.
      if (c > 0x20 && c < 0x7F &&
          std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) {
        file->FPostScriptName.push_back(c);
      }
    }
  }
  if (file->FPostScriptName.empty()) {
    file->FPostScriptName = std::filesystem::path(path).stem().string();
    std::erase_if(file->FPostScriptName, [](char c) { return c <= 0x20 || c >= 0x7F; });
  }

  // The table for measuring: one entry per BMP code unit.
  file->FUnitGlyphs.assign(65536, 0);
  file->FUnitWidths.assign(65536, 0);
  hb_set_t* unicodes = hb_set_create();
  hb_face_collect_unicodes(hb.Face, unicodes);
  const std::int32_t notdefWidth = file->GlyphWidth(0);
  std::fill(file->FUnitWidths.begin(), file->FUnitWidths.end(), notdefWidth);
  for (hb_codepoint_t u = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &u) && u < 0x10000;) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(hb.Font, u, &glyph)) {
      file->FUnitGlyphs[u] = glyph;
      file->FUnitWidths[u] = file->GlyphWidth(glyph);
    }
  }
  hb_set_destroy(unicodes);
  for (std::uint32_t s = 0xD800; s <= 0xDFFF; ++s) file->FUnitGlyphs[s] = 0;

  const std::uint32_t upem = file->FUpem;
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(hb.Font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v)) {
    file->FAscent = ToThousandths(v, upem);
  }
  if (hb_ot_metrics_get_position(hb.Font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v)) {
    file->FDescent = ToThousandths(v, upem);
  }
  file->FCapHeight = file->FAscent;
  if (hb_ot_metrics_get_position(hb.Font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0) {
    file->FCapHeight = ToThousandths(v, upem);
  }
  file->FItalicAngle = static_cast<std::int32_t>(
      std::lround(-hb_style_get_value(hb.Font, HB_STYLE_TAG_SLANT_ANGLE)));
  const float weight = hb_style_get_value(hb.Font, HB_STYLE_TAG_WEIGHT);
  // The customary estimate of the dominant stem from the weight class.
  file->FStemV =
      static_cast<std::int32_t>(std::lround(10 + 220 * std::max(0.0f, weight - 50) / 900));
  // The font box, from the fixed place in the "head" table.
  const std::string head = TableBytes(hb.Face, HB_TAG('h', 'e', 'a', 'd'));
  if (head.size() >= 44) {
    for (int k = 0; k < 4; ++k) {
      file->FBBox[k] =
          ToThousandths(static_cast<std::int16_t>(Be16(head.data() + 36 + 2 * k)), upem);
    }
  }
  // Symbolic (4): a CID font's glyphs lie outside the standard Latin set;
  // fixed pitch (1) from "post", italic (64) from the slant.
  std::int32_t flags = 4;
  const std::string post = TableBytes(hb.Face, HB_TAG('p', 'o', 's', 't'));
  if (post.size() >= 16 && (post[12] | post[13] | post[14] | post[15]) != 0) flags |= 1;
  if (file->FItalicAngle != 0) flags |= 64;
  file->FFlags = flags;

  loaded[key] = file;
  return file;
}

// BMP code points come from the table built in Load, higher ones from a HarfBuzz lookup; 0 means
// the font has no glyph for it.
std::uint32_t TPdfFontFile::GlyphOf(char32_t codePoint) const {
  if (codePoint < 0x10000) return FUnitGlyphs[codePoint];
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(FHb->Font, codePoint, &glyph) ? glyph : 0;
}

std::int32_t TPdfFontFile::GlyphWidth(std::uint32_t glyph) const {
  return ToThousandths(hb_font_get_glyph_h_advance(FHb->Font, glyph), FUpem);
}

// Returns the bytes of the subset font and fills `newGlyphs` in parallel with `glyphs`, one entry
// for each, repeats included: {36, 50, 36} may come back as {1, 2, 1}. PrepareSave relies on the
// matching positions.
std::string TPdfFontFile::Subset(const std::vector<std::uint32_t>& glyphs,
                                 const std::vector<char32_t>& codePoints,
                                 std::vector<std::uint32_t>& newGlyphs) const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) Refuse(FPath, "out of memory while subsetting");
  hb_set_t* glyphSet = hb_subset_input_glyph_set(input);
  // Glyph 0 is kept even when no text uses it, as it is what a reader draws for a code without a
  // glyph.
  hb_set_add(glyphSet, 0);
  for (std::uint32_t g : glyphs) hb_set_add(glyphSet, g);
  hb_set_t* unicodeSet = hb_subset_input_unicode_set(input);
  for (char32_t c : codePoints) hb_set_add(unicodeSet, c);
  // What a PDF reader never uses: layout, vertical metrics, hinting, and
  // tables that would pull further glyphs into the subset.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG",
                          "kern", "morx", "mort", "feat", "hdmx", "LTSH", "VDMX", "DSIG", "gasp"}) {
    hb_set_add(drop, hb_tag_from_string(tag, 4));
  }
  unsigned flags = HB_SUBSET_FLAGS_NO_HINTING;
  // CFF glyph numbers are the codes written, so they must stay.
  if (FIsCff) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
  hb_subset_input_set_flags(input, flags);
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(FHb->Face, input);
  hb_subset_input_destroy(input);
  if (plan == nullptr) Refuse(FPath, "HarfBuzz cannot subset it");
  // The map belongs to the plan, so it has to be read before the plan is destroyed below.
  const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
  newGlyphs.clear();
  for (std::uint32_t g : glyphs) {
    const hb_codepoint_t n = hb_map_get(oldToNew, g);
    newGlyphs.push_back(n == HB_MAP_VALUE_INVALID ? 0 : n);
  }
  hb_face_t* subset = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (subset == nullptr) Refuse(FPath, "HarfBuzz cannot subset it");
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string bytes(data != nullptr ? data : "", data != nullptr ? length : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  if (bytes.empty()) Refuse(FPath, "HarfBuzz cannot subset it");
  return bytes;
}

// --- TPdfEmbeddedFont -------------------------------------------------------

namespace {

void AppendHex4(std::string& out, std::uint32_t v) {
  // One append of four: every character of every text goes through here.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char hex[4] = {kDigits[(v >> 12) & 15], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15],
                       kDigits[v & 15]};
  out.append(hex, 4);
}

// UTF-16BE hexadecimal of a code point, for the CMap.
void AppendUtf16Hex(std::string& out, char32_t c) {
  if (c >= 0x10000) {
    // For U+1F600, v is 0xF600: the top ten bits give D83D and the low ten DE00.
    const char32_t v = c - 0x10000;
    AppendHex4(out, 0xD800 + (v >> 10));
    AppendHex4(out, 0xDC00 + (v & 0x3FF));
  } else {
    AppendHex4(out, c);
  }
}

std::u16string SubsetTag(const std::vector<std::uint32_t>& glyphs, std::string_view name) {
  // Six capitals from a hash of what the subset holds: the same document
  // gives the same tag, different subsets of one font (almost always)
  // different ones.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  // The mixing depends on order, so the tag repeats only when the glyphs come in the same
  // sequence; PrepareSave passes them by ascending CID.
  for (char c : name) mix(static_cast<unsigned char>(c));
  for (std::uint32_t g : glyphs) mix(g);
  std::u16string tag;
  for (int k = 0; k < 6; ++k) {
    tag.push_back(static_cast<char16_t>(u'A' + h % 26));
    h /= 26;
  }
  return tag + u"+";
}

}  // namespace

// Builds the fixed part of the font: the Type0 dictionary, its single descendant CIDFont and the
// descriptor. Whatever depends on the characters used, such as BaseFont, the widths and the font
// streams, is left to PrepareSave.
TPdfEmbeddedFont::TPdfEmbeddedFont(TPdfObjectMgr& objectMgr, std::u16string name,
                                   std::shared_ptr<const TPdfFontFile> file, bool yenForBackslash,
                                   bool compress)
    : TPdfFont(objectMgr, std::move(name)),
      FFile(std::move(file)),
      FYenForBackslash(yenForBackslash),
      FCompress(compress) {
  auto& type0 = RegisterObject(objectMgr, std::make_unique<TPdfDictionary>(&objectMgr));
  type0.PutNameItem(u"Type", u"Font");
  type0.PutNameItem(u"Subtype", u"Type0");
  // Identity-H reads each two-byte code as the CID itself, which is why AppendShowTextHex can
  // write CIDs directly.
  type0.PutNameItem(u"Encoding", u"Identity-H");
  auto& descendant = RegisterObject(objectMgr, std::make_unique<TPdfDictionary>(&objectMgr));
  auto descendants = std::make_unique<TPdfArray>(&objectMgr);
  descendants->Add(descendant);
  type0.PutItem(u"DescendantFonts", std::move(descendants));
  descendant.PutNameItem(u"Type", u"Font");
  descendant.PutNameItem(u"Subtype", FFile->IsCff() ? u"CIDFontType0" : u"CIDFontType2");
  auto systemInfo = std::make_unique<TPdfDictionary>(&objectMgr);
  systemInfo->PutItem(u"Registry", std::make_unique<TPdfText>(u"Adobe"));
  systemInfo->PutItem(u"Ordering", std::make_unique<TPdfText>(u"Identity"));
  systemInfo->PutNumberItem(u"Supplement", 0);
  descendant.PutItem(u"CIDSystemInfo", std::move(systemInfo));
  auto& descriptor = RegisterObject(objectMgr, std::make_unique<TPdfDictionary>(&objectMgr));
  descriptor.PutNameItem(u"Type", u"FontDescriptor");
  descriptor.PutNumberItem(u"Flags", FFile->Flags());
  const std::int32_t* box = FFile->BBox();
  descriptor.PutItem(u"FontBBox", MakeNumberArray(&objectMgr, {box[0], box[1], box[2], box[3]}));
  descriptor.PutNumberItem(u"ItalicAngle", FFile->ItalicAngle());
  descriptor.PutNumberItem(u"Ascent", FFile->Ascent());
  descriptor.PutNumberItem(u"Descent", FFile->Descent());
  descriptor.PutNumberItem(u"CapHeight", FFile->CapHeight());
  descriptor.PutNumberItem(u"StemV", FFile->StemV());
  descendant.PutItem(u"FontDescriptor", descriptor);
  // Kept so that PrepareSave can fill in the entries that are known only at saving.
  FDescendant = &descendant;
  FDescriptor = &descriptor;
  AttachData(&type0);
}

// `pos` counts from 1. The whole text is passed on, so the position of the second half of a
// surrogate pair gives 0, not a width of its own.
std::int32_t TPdfEmbeddedFont::GetCharWidth(std::u16string_view text, int pos) const {
  std::int32_t width = 0;
  GetCharWidths(text, static_cast<std::size_t>(pos - 1), 1, &width);
  return width;
}

void TPdfEmbeddedFont::GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                                     std::int32_t* widths) const {
  const TPdfFontFile& file = *FFile;
  // A character this face lacks takes the advance of the face that draws it.
  const auto widthOf = [&](char32_t c, std::uint32_t glyph) {
    if (glyph != 0 || !HasFallback()) return file.GlyphWidth(glyph);
    const TPdfEmbeddedFont& drawn = FontFor(c);
    return &drawn == this ? file.GlyphWidth(0) : drawn.FFile->GlyphWidth(drawn.FFile->GlyphOf(c));
  };
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = first + k;
    const char16_t u = text[i];
    if (u < 0xD800 || u > 0xDFFF) {
      const auto shown = static_cast<char16_t>(Shown(u));
      const std::uint32_t glyph = file.GlyphOfUnit(shown);
      widths[k] = glyph != 0 || !HasFallback() ? file.WidthOfUnit(shown) : widthOf(u, 0);
    } else if (u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // A pair is one character: its advance on the first unit.
      const char32_t c =
          0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      widths[k] = widthOf(c, file.GlyphOf(c));
    } else if (u >= 0xDC00 && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) {
      widths[k] = 0;
    } else {
      widths[k] = file.GlyphWidth(0);  // a lone surrogate: .notdef
    }
  }
}

const TPdfEmbeddedFont& TPdfEmbeddedFont::FontFor(char32_t c) const {
  if (!HasFallback() || HasGlyph(c)) return *this;
  if (!FFallbackLoaded) {
    FFallbackFile = FLoadFallback();
    FFallbackLoaded = true;
  }
  if (FFallbackFile == nullptr || FFallbackFile->GlyphOf(c) == 0) return *this;
  // Only a character the fallback has makes it: a document whose characters all have
  // their glyphs is what it was without one.
  if (FFallback == nullptr) FFallback = FMakeFallback();
  return FFallback != nullptr ? *FFallback : *this;
}

// Gives the code for a character and, on first use, records it for the subset. It is const for its
// callers but changes the used list and the lookup tables, so it is to be called only for text
// that is really written.
std::uint16_t TPdfEmbeddedFont::CidOf(char32_t codePoint) const {
  std::uint16_t* slot = nullptr;
  if (codePoint < 0x10000) {
    // The table for the BMP is made on first need, so a font without text does not pay for 65536
    // entries.
    if (FUnitCids.empty()) FUnitCids.assign(65536, 0);
    slot = &FUnitCids[codePoint];
  } else {
    slot = &FWideCids[codePoint];
  }
  // Zero marks a character without a code so far; TrueType codes therefore start at 1, and 0 stays
  // with .notdef.
  if (*slot != 0) return *slot;
  const char32_t shown = Shown(codePoint);
  // When Shown turns another character into U+FFFD, glyph 0 is used, not the font's own
  // replacement glyph; a U+FFFD in the text itself is looked up normally.
  const std::uint32_t glyph = shown == 0xFFFD && codePoint != 0xFFFD ? 0 : FFile->GlyphOf(shown);
  // Only noted: the character still gets a code and is drawn as glyph 0.
  if (glyph == 0) FMissing.push_back(codePoint);
  std::uint16_t cid;
  if (FFile->IsCff()) {
    // CFF glyphs are addressed by their own numbers. A glyph shared by two
    // characters extracts as the first of them.
    cid = static_cast<std::uint16_t>(glyph);
    const bool known =
        std::any_of(FUsed.begin(), FUsed.end(), [&](const Used& u) { return u.Glyph == glyph; });
    if (!known) FUsed.push_back({shown, glyph});
  } else {
    // Every character a code of its own, so that characters sharing a glyph
    // still extract as themselves.
    if (FUsed.size() >= 0xFFFE) throw EPdfInvalidValue("too many characters in one font");
    FUsed.push_back({shown, glyph});
    // The code is the 1-based place in FUsed, and PrepareSave works it out again from the
    // position. Entries must therefore not be reordered or removed, or text already written would
    // show other glyphs.
    cid = static_cast<std::uint16_t>(FUsed.size());
  }
  *slot = cid;
  return cid;
}

// Writes four hex digits per character, not per UTF-16 unit: a surrogate pair becomes one code.
// The caller supplies the delimiters around the string.
void TPdfEmbeddedFont::AppendShowTextHex(std::u16string_view text, std::string& out) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;  // a lone surrogate is no character
      }
    }
    AppendHex4(out, CidOf(c));
  }
}

// Works everything out afresh from FUsed, so a font can gain characters after one save and be
// saved again.
void TPdfEmbeddedFont::PrepareSave() {
  TPdfObjectMgr& mgr = *FObjectMgr;
  // The CIDs in use, ascending, with their characters and glyphs.
  std::vector<std::pair<std::uint16_t, Used>> codes;
  codes.reserve(FUsed.size());
  for (std::size_t k = 0; k < FUsed.size(); ++k) {
    // Has to match the numbering in CidOf, as the codes are already in the text.
    const std::uint16_t cid = FFile->IsCff() ? static_cast<std::uint16_t>(FUsed[k].Glyph)
                                             : static_cast<std::uint16_t>(k + 1);
    codes.emplace_back(cid, FUsed[k]);
  }
  std::sort(codes.begin(), codes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::uint32_t> glyphs;
  std::vector<char32_t> codePoints;
  for (const auto& [cid, used] : codes) {
    glyphs.push_back(used.Glyph);
    // Characters without a glyph are left out, since the font's character map has nothing to keep
    // for them.
    if (used.Glyph != 0) codePoints.push_back(used.CodePoint);
  }
  std::vector<std::uint32_t> newGlyphs;
  std::string subset = FFile->Subset(glyphs, codePoints, newGlyphs);

  const std::u16string baseFont =
      SubsetTag(glyphs, FFile->PostScriptName()) + platform::AsciiToUtf16(FFile->PostScriptName());
  FData->PutNameItem(u"BaseFont", baseFont);
  FDescendant->PutNameItem(u"BaseFont", baseFont);
  FDescriptor->PutNameItem(u"FontName", baseFont);

  // Widths: runs of consecutive CIDs as "c [w1 w2 ...]".
  auto w = std::make_unique<TPdfArray>(&mgr);
  for (std::size_t k = 0; k < codes.size();) {
    // CIDs 1, 2, 3 and 7 give "1 [w1 w2 w3] 7 [w7]". TrueType codes have no gaps and make a single
    // run; CFF codes are glyph numbers and usually make several.
    std::size_t end = k + 1;
    while (end < codes.size() && codes[end].first == codes[end - 1].first + 1) ++end;
    w->Add(std::make_unique<TPdfNumber>(codes[k].first));
    std::vector<std::int32_t> run;
    for (std::size_t j = k; j < end; ++j) run.push_back(FFile->GlyphWidth(codes[j].second.Glyph));
    w->Add(MakeNumberArray(&mgr, run));
    k = end;
  }
  // The width for CIDs not listed in W, taken from .notdef.
  FDescendant->PutNumberItem(u"DW", FFile->GlyphWidth(0));
  FDescendant->PutItem(u"W", std::move(w));

  // A document saved again writes its streams anew in the same objects.
  std::size_t made = 0;
  // Streams are matched by order of call, so each save has to ask for them in the same sequence:
  // the glyph map for TrueType only, then the font, then the CMap. The outline kind of a font file
  // does not change, so the sequence holds.
  auto makeStream = [&](std::string_view bytes) -> TPdfStream& {
    if (made == FStreams.size()) {
      FStreams.push_back(&RegisterObject(mgr, std::make_unique<TPdfStream>(&mgr)));
    }
    TPdfStream& stream = *FStreams[made++];
    stream.Bytes().Clear();
    stream.Bytes().Write(bytes.data(), bytes.size());
    stream.SetDeflate(FCompress);
    return stream;
  };

  if (!FFile->IsCff()) {
    // CID to the glyph in the subset, two bytes each, from CID 0 (.notdef).
    std::string map(2 * (codes.size() + 1), '\0');
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const std::uint32_t g = newGlyphs[k];
      map[2 * (k + 1)] = static_cast<char>(g >> 8);
      map[2 * (k + 1) + 1] = static_cast<char>(g & 0xFF);
    }
    FDescendant->PutItem(u"CIDToGIDMap", makeStream(map));
  }

  TPdfStream& fontFile = makeStream(subset);
  if (FFile->IsCff()) {
    fontFile.Dictionary().PutNameItem(u"Subtype", u"OpenType");
    FDescriptor->PutItem(u"FontFile3", fontFile);
  } else {
    // The length of the font before compression, which is why it is taken from `subset` and not
    // from the stream.
    fontFile.Dictionary().PutNumberItem(u"Length1", static_cast<std::int32_t>(subset.size()));
    FDescriptor->PutItem(u"FontFile2", fontFile);
  }

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so 250 codes are written as blocks of 100, 100
  // and 50.
  for (std::size_t k = 0; k < codes.size(); k += 100) {
    const std::size_t n = std::min<std::size_t>(100, codes.size() - k);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (std::size_t j = k; j < k + n; ++j) {
      cmap.push_back('<');
      AppendHex4(cmap, codes[j].first);
      cmap.append("> <");
      // Uses the character as shown, after any substitution by Shown, so copied text matches what
      // is drawn.
      AppendUtf16Hex(cmap, codes[j].second.CodePoint);
      cmap.append(">\n");
    }
    cmap += "endbfchar\n";
  }
  cmap +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  FData->PutItem(u"ToUnicode", makeStream(cmap));
}

}  // namespace marquill::pdf
