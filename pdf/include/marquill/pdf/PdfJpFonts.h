// The Japanese faces: composite (Type0) fonts whose one descendant is a
// CIDFontType2 font of the Adobe-Japan1 collection with a Unicode encoding.
// Nothing is embedded; the viewer supplies a Japanese font for the names.
//
// Gothic and Mincyo are fixed pitch (every character half or full width);
// PGothic and PMincyo carry a "W" array for Latin, digits, punctuation, kana
// and the full-width forms, other characters falling back to half or full
// width.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// Every CID from StartCID to EndCID has the advance Width (thousandths of
// the font size).
struct MARQUILL_API TPdfCIDWidthItem {
  std::int32_t StartCID;
  std::int32_t EndCID;
  std::uint16_t Width;
};

// The CID of the code unit at 1-based `pos` of `text`, for measuring: 0 when
// none is known, -1 for the second half of a surrogate pair (no advance).
using TCharToCIDFunc = std::int32_t (*)(std::u16string_view text, int pos);

// The two lookups: through the fixed-pitch and the proportional range table.
MARQUILL_API std::int32_t CharToCIDFixed(std::u16string_view text, int pos);
MARQUILL_API std::int32_t CharToCIDProportional(std::u16string_view text, int pos);

// A composite font: reads the widths of its descendant font when its
// dictionary is attached and measures through a character-to-CID lookup.
class MARQUILL_API TPdfType0Font : public TPdfFont {
 public:
  TPdfType0Font(TPdfObjectMgr& objectMgr, std::u16string name)
      : TPdfFont(objectMgr, std::move(name)) {}

  // Stores the Type0 dictionary and reads "DW", the descriptor's
  // "MissingWidth" and the "W" array of its first descendant font. A
  // malformed "W" array raises EPdfInvalidValue and leaves the font as it
  // was.
  void AttachData(TPdfDictionary* data) override;
  // The width from the "W" array, else half width (MissingWidth) for Latin-1
  // and the half-width katakana and full width (DW) for anything else.
  std::int32_t GetCharWidth(std::u16string_view text, int pos) const override;
  // Measures as GetCharWidth does, by table, without a call per unit; for a
  // class derived beyond the faces of this unit (which might measure in its
  // own way) it asks GetCharWidth for every unit.
  void GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                     std::int32_t* widths) const override;
  virtual void SetCharToCIDFunc(TCharToCIDFunc func) { FCharToCIDFunc = func; }

  // The width the first item ending at or after `cid` gives: its Width when
  // it starts at or before `cid`, else 0; 0 when no item ends that late.
  // Logarithmic in the number of items, whatever their order.
  std::uint16_t GetCIDWidth(std::int32_t cid) const;

  const std::vector<TPdfCIDWidthItem>& WidthItems() const { return FWidthItems; }
  std::uint16_t DW() const { return FDW; }
  std::uint16_t MissingWidth() const { return FMissingWidth; }

 private:
  TCharToCIDFunc FCharToCIDFunc = nullptr;
  // In the order of the "W" array.
  std::vector<TPdfCIDWidthItem> FWidthItems;
  // FEndSoFar[i] is the largest EndCID of items 0 .. i: ascending, so the
  // first item ending at or after a CID is found by binary search.
  std::vector<std::int32_t> FEndSoFar;
  // GetCIDWidth of every CID from 0 to its size - 1, when the items end low
  // enough for such a table (they do for every face of this unit): measuring
  // is then one index. Empty otherwise.
  std::vector<std::uint16_t> FCIDWidths;
  // Whether the object's class is this one or one of the faces of this unit,
  // none of which measures in its own way; found on first use.
  bool MeasuresByTable() const;
  mutable std::int8_t FMeasuresByTable = -1;
  // The width of a unit whose CID has none: the half/full rule.
  std::int32_t FallbackWidth(char16_t unit) const {
    const bool halfWidth = unit <= 0x00FF || (unit >= 0xFF61 && unit <= 0xFF9F);
    return halfWidth ? FMissingWidth : FDW;
  }
  // PDF's own defaults for a dictionary without "DW" or "MissingWidth".
  std::uint16_t FDW = 1000;
  std::uint16_t FMissingWidth = 0;
};

// The dictionaries common to all Japanese faces. A face is made with
// Create<Face> (the class registry does so): construction proper only
// remembers the name, and the objects are built right after, once the face's
// own overrides below can take part.
class MARQUILL_API TPdfJpFont : public TPdfType0Font {
 public:
  // The encodings read two-byte UCS-2 codes, which have no room for the
  // surrogates: a code unit from D800 to DFFF lies outside their code space,
  // and a viewer reading one loses step with every code after it. So a
  // character beyond the Basic Multilingual Plane is shown as the geta mark
  // U+3013, the customary stand-in for a character the font cannot show,
  // written for its first unit (measured full width) and nothing for its
  // second (measured 0). Every other unit goes out as four digits, the
  // backslash as 00A5 (the yen sign).
  void AppendShowTextHex(std::u16string_view text, std::string& out) const override;

  template <class Face>
  static std::unique_ptr<Face> Create(TPdfObjectMgr& objectMgr, const std::u16string& name) {
    std::unique_ptr<Face> font(new Face(objectMgr, name));
    static_cast<TPdfJpFont&>(*font).Build();
    return font;
  }

 protected:
  TPdfJpFont(TPdfObjectMgr& objectMgr, std::u16string name)
      : TPdfType0Font(objectMgr, std::move(name)) {}

  // Registers the Type0 dictionary, the descendant font and the font
  // descriptor (in that order) and attaches the Type0 dictionary. The pitch
  // classes extend it with the encoding and the lookup.
  virtual void Build();
  // The face's "Flags", "ItalicAngle" and "StemV".
  virtual void AddDescriptorItems(TPdfDictionary& descriptor) { (void)descriptor; }
  // The descendant font's "W" array.
  virtual void AddWidths(TPdfDictionary& descendant) { (void)descendant; }
  // The font name the viewer is asked for, e.g. "MS-Gothic".
  virtual std::u16string GetBaseFontName() const { return {}; }

  static void PutDescriptorItems(TPdfDictionary& descriptor, std::int32_t flags,
                                 std::int32_t italicAngle, std::int32_t stemV);
};

// Gothic and Mincyo: encoding "UniJIS-UCS2-HW-H", whose ASCII and half-width
// katakana are half width; "W" gives CIDs 231 to 631 the half width.
class MARQUILL_API TPdfJpFixedFont : public TPdfJpFont {
 protected:
  using TPdfJpFont::TPdfJpFont;
  void Build() override;
  void AddWidths(TPdfDictionary& descendant) override;
};

// PGothic and PMincyo: encoding "UniJIS-UCS2-H".
class MARQUILL_API TPdfJpProportionalFont : public TPdfJpFont {
 protected:
  using TPdfJpFont::TPdfJpFont;
  void Build() override;
  // The "W" array both proportional families share.
  static void PutProportionalWidths(TPdfDictionary& descendant);
};

// The sixteen faces. Each names its font and its descriptor values; the
// constructors are reached through TPdfJpFont::Create only.

class MARQUILL_API TPdfGothic : public TPdfJpFixedFont {
 protected:
  TPdfGothic(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 5, 0, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-Gothic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfGothicBold : public TPdfJpFixedFont {
 protected:
  TPdfGothicBold(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262149, 0, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-Gothic,Bold"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfGothicItalic : public TPdfJpFixedFont {
 protected:
  TPdfGothicItalic(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 5, -11, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-Gothic,Italic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfGothicBoldItalic : public TPdfJpFixedFont {
 protected:
  TPdfGothicBoldItalic(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262149, -11, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-Gothic,BoldItalic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfMincyo : public TPdfJpFixedFont {
 protected:
  TPdfMincyo(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 7, 0, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-Mincyo"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfMincyoBold : public TPdfJpFixedFont {
 protected:
  TPdfMincyoBold(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262151, 0, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-Mincyo,Bold"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfMincyoItalic : public TPdfJpFixedFont {
 protected:
  TPdfMincyoItalic(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 7, -11, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-Mincyo,Italic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfMincyoBoldItalic : public TPdfJpFixedFont {
 protected:
  TPdfMincyoBoldItalic(TPdfObjectMgr& m, std::u16string n) : TPdfJpFixedFont(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262151, -11, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-Mincyo,BoldItalic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPGothic : public TPdfJpProportionalFont {
 protected:
  TPdfPGothic(TPdfObjectMgr& m, std::u16string n) : TPdfJpProportionalFont(m, std::move(n)) {}
  void AddWidths(TPdfDictionary& descendant) override { PutProportionalWidths(descendant); }
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 4, 0, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-PGothic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPGothicBold : public TPdfPGothic {
 protected:
  TPdfPGothicBold(TPdfObjectMgr& m, std::u16string n) : TPdfPGothic(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262148, 0, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-PGothic,Bold"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPGothicItalic : public TPdfPGothic {
 protected:
  TPdfPGothicItalic(TPdfObjectMgr& m, std::u16string n) : TPdfPGothic(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 4, -11, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-PGothic,Italic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPGothicBoldItalic : public TPdfPGothic {
 protected:
  TPdfPGothicBoldItalic(TPdfObjectMgr& m, std::u16string n) : TPdfPGothic(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262148, -11, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-PGothic,BoldItalic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPMincyo : public TPdfJpProportionalFont {
 protected:
  TPdfPMincyo(TPdfObjectMgr& m, std::u16string n) : TPdfJpProportionalFont(m, std::move(n)) {}
  void AddWidths(TPdfDictionary& descendant) override { PutProportionalWidths(descendant); }
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 6, 0, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-PMincyo"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPMincyoBold : public TPdfPMincyo {
 protected:
  TPdfPMincyoBold(TPdfObjectMgr& m, std::u16string n) : TPdfPMincyo(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262150, 0, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-PMincyo,Bold"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPMincyoItalic : public TPdfPMincyo {
 protected:
  TPdfPMincyoItalic(TPdfObjectMgr& m, std::u16string n) : TPdfPMincyo(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 6, -11, 78); }
  std::u16string GetBaseFontName() const override { return u"MS-PMincyo,Italic"; }
  friend class TPdfJpFont;
};

class MARQUILL_API TPdfPMincyoBoldItalic : public TPdfPMincyo {
 protected:
  TPdfPMincyoBoldItalic(TPdfObjectMgr& m, std::u16string n) : TPdfPMincyo(m, std::move(n)) {}
  void AddDescriptorItems(TPdfDictionary& d) override { PutDescriptorItems(d, 262150, -11, 156); }
  std::u16string GetBaseFontName() const override { return u"MS-PMincyo,BoldItalic"; }
  friend class TPdfJpFont;
};

// The registration names of the sixteen faces, family by family.
MARQUILL_API extern const std::u16string_view JapaneseFontNames[16];

// Registers the sixteen faces in TPdfFontClasses under their names (start-up)
// and removes them again (shutdown).
MARQUILL_API void RegisterJapaneseFonts();
MARQUILL_API void UnregisterJapaneseFonts();

}  // namespace marquill::pdf
