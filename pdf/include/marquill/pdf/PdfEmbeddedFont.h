// Fonts embedded from TrueType and OpenType files: the document carries a
// subset of the glyphs it draws, so every reader shows the same shapes and
// extracts the same text, whatever fonts its machine has.
//
// Written as a Type0 font with the Identity-H encoding (two-byte codes that
// are CIDs), one CIDFontType2 descendant for TrueType outlines or
// CIDFontType0 for CFF outlines, the widths from the font's own advances (a
// "W" array), a ToUnicode CMap mapping every code back to the characters
// drawn, and the subset (made by HarfBuzz's hb-subset) under a tagged name
// ABCDEF+PostScriptName.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// A font file that cannot be used: missing, unreadable, not a font, or of
// an outline format that cannot be embedded. The message names the file.
class MARQUILL_API EPdfFontFileError : public Exception {
 public:
  using Exception::Exception;
};

// One face of a font file, loaded once and shared (read-only) by every font
// and document that uses it: the file's bytes, the character-to-glyph map
// and the advances, in thousandths of the em, of every BMP code unit.
class MARQUILL_API TPdfFontFile {
 public:
  // The face `faceIndex` of the file (0 for a .ttf or .otf; a collection's
  // face number for a .ttc). Loaded once per process for each path and index;
  // raises EPdfFontFileError naming the file when it cannot be used.
  static std::shared_ptr<const TPdfFontFile> Load(const std::filesystem::path& path,
                                                  unsigned faceIndex = 0);
  ~TPdfFontFile();
  TPdfFontFile(const TPdfFontFile&) = delete;
  TPdfFontFile& operator=(const TPdfFontFile&) = delete;

  const std::string& Path() const { return FPath; }
  // True for CFF outlines (written as CIDFontType0), false for TrueType.
  bool IsCff() const { return FIsCff; }
  const std::string& PostScriptName() const { return FPostScriptName; }
  // The glyph of a code point; 0 (.notdef) when the font has none.
  std::uint32_t GlyphOf(char32_t codePoint) const;
  // The advance of a glyph in thousandths of the em, rounded.
  std::int32_t GlyphWidth(std::uint32_t glyph) const;
  // Of a BMP code unit that is no surrogate: both by one index.
  std::uint32_t GlyphOfUnit(char16_t unit) const { return FUnitGlyphs[unit]; }
  std::int32_t WidthOfUnit(char16_t unit) const { return FUnitWidths[unit]; }

  // Font descriptor values, in thousandths of the em.
  std::int32_t Ascent() const { return FAscent; }
  std::int32_t Descent() const { return FDescent; }
  std::int32_t CapHeight() const { return FCapHeight; }
  std::int32_t ItalicAngle() const { return FItalicAngle; }
  std::int32_t StemV() const { return FStemV; }
  std::int32_t Flags() const { return FFlags; }
  const std::int32_t* BBox() const { return FBBox; }

  // A subset holding .notdef and `glyphs`. For TrueType outlines the
  // glyphs are renumbered (in `newGlyphs`, one per entry of `glyphs`); CFF
  // outlines keep their glyph numbers, which are their CIDs. Raises
  // EPdfFontFileError naming the file when HarfBuzz cannot subset it.
  std::string Subset(const std::vector<std::uint32_t>& glyphs,
                     const std::vector<char32_t>& codePoints,
                     std::vector<std::uint32_t>& newGlyphs) const;

 private:
  TPdfFontFile() = default;
  struct HbHandles;
  std::unique_ptr<HbHandles> FHb;
  std::string FPath;
  bool FIsCff = false;
  std::string FPostScriptName;
  std::uint32_t FUpem = 1000;
  std::vector<std::uint32_t> FUnitGlyphs;  // 65536 entries
  std::vector<std::int32_t> FUnitWidths;   // 65536 entries
  std::int32_t FAscent = 0, FDescent = 0, FCapHeight = 0, FItalicAngle = 0, FStemV = 80;
  std::int32_t FFlags = 4;
  std::int32_t FBBox[4] = {0, 0, 1000, 1000};
};

// A font drawn from an embedded subset of a font file. Made by the document
// (TPdfDoc::RegisterFontFile, and the "modern" profile's faces) and used
// through the canvas like every other font.
//
// Characters the font has no glyph for are drawn as its .notdef glyph
// (usually an empty box) with its advance, and still extract as themselves;
// each one is listed in MissingCharacters, so a caller can tell the user.
class MARQUILL_API TPdfEmbeddedFont : public TPdfFont {
 public:
  // `yenForBackslash`: the backslash is drawn (and extracts) as the yen
  // sign, as in the Japanese faces that share the code.
  TPdfEmbeddedFont(TPdfObjectMgr& objectMgr, std::u16string name,
                   std::shared_ptr<const TPdfFontFile> file, bool yenForBackslash, bool compress);

  std::int32_t GetCharWidth(std::u16string_view text, int pos) const override;
  void GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                     std::int32_t* widths) const override;
  // Four hexadecimal digits per character: its CID, given on first use.
  void AppendShowTextHex(std::u16string_view text, std::string& out) const override;
  // Writes the widths, the ToUnicode CMap and the subset into the font's
  // objects; the document calls it before it writes the file.
  void PrepareSave() override;
  bool CodesAreTwoBytes() const override { return true; }

  const TPdfFontFile& File() const { return *FFile; }
  // The characters drawn that the font has no glyph for, in order of first use.
  const std::vector<char32_t>& MissingCharacters() const { return FMissing; }

  // The font that draws the characters this one lacks: `load` gives its file (null when
  // it cannot be used), asked when this font first meets a character it lacks; `make`
  // makes the font when a character the file has is first measured or drawn. So a
  // document whose characters all have their glyphs neither reads nor holds it.
  void SetFallback(std::function<std::shared_ptr<const TPdfFontFile>()> load,
                   std::function<TPdfEmbeddedFont*()> make) {
    FLoadFallback = std::move(load);
    FMakeFallback = std::move(make);
  }
  bool HasFallback() const { return static_cast<bool>(FLoadFallback); }
  bool HasGlyph(char32_t c) const { return FFile->GlyphOf(Shown(c)) != 0; }
  // The font that draws `c`: this one, or the fallback when only it has the glyph.
  const TPdfEmbeddedFont& FontFor(char32_t c) const;

 private:
  // The character shown for a code point (the yen sign for a backslash in
  // the Japanese faces).
  char32_t Shown(char32_t c) const { return FYenForBackslash && c == U'\\' ? U'\u00A5' : c; }
  std::uint16_t CidOf(char32_t codePoint) const;

  std::shared_ptr<const TPdfFontFile> FFile;
  bool FYenForBackslash;
  bool FCompress;
  TPdfDictionary* FDescendant = nullptr;
  TPdfDictionary* FDescriptor = nullptr;
  // The streams PrepareSave made (the CID map, the font file, ToUnicode).
  std::vector<TPdfStream*> FStreams;
  // What was drawn: for each CID from 1 on, its character and glyph.
  struct Used {
    char32_t CodePoint;
    std::uint32_t Glyph;
  };
  mutable std::vector<Used> FUsed;
  // The CID of each BMP code unit drawn (0: none yet), made on first use;
  // the CIDs of characters beyond the BMP.
  mutable std::vector<std::uint16_t> FUnitCids;
  mutable std::unordered_map<char32_t, std::uint16_t> FWideCids;
  mutable std::vector<char32_t> FMissing;
  std::function<std::shared_ptr<const TPdfFontFile>()> FLoadFallback;
  std::function<TPdfEmbeddedFont*()> FMakeFallback;
  mutable std::shared_ptr<const TPdfFontFile> FFallbackFile;
  mutable bool FFallbackLoaded = false;
  mutable TPdfEmbeddedFont* FFallback = nullptr;
};

}  // namespace marquill::pdf
