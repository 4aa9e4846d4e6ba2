// The document unit: the object registry with the cross-reference table, the
// fixed pieces of the file around the objects (header, trailer), the
// dictionary wrappers (information, catalog, fonts, outline entries), the
// document with its pages, the canvas that writes the pages' content
// streams, and destinations and outlines.
#pragma once

#include "marquill/platform/Export.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "marquill/pdf/PdfArchive.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/pdf/PdfTypes.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/ClassRegistry.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

// The value in decimal ("0" for a negative one), padded in front with "0"
// to `width` characters; a longer text is not cut.
MARQUILL_API std::string ZeroPad(std::int64_t value, int width);

// The cross-reference section of a file of `count` entries whose objects
// 1 to count - 1 start at offsetOf(1) and on: the bytes TPdfXref::WriteTo
// gives for the same table.
MARQUILL_API void WriteXrefSection(TStream& stream, std::size_t count,
                                   const std::function<std::int64_t(std::size_t)>& offsetOf);

// The largest byte offset a cross-reference line can hold (ten digits).
inline constexpr std::int64_t kMaxXrefOffset = 9'999'999'999;
// `offset`, or EPdfInvalidOperation when it is past kMaxXrefOffset.
MARQUILL_API std::int64_t CheckXrefOffset(std::int64_t offset);

// One line of the cross-reference section.
class MARQUILL_API TPdfXrefEntry {
 public:
  // An entry in use ("n") owning `value`.
  explicit TPdfXrefEntry(std::unique_ptr<TPdfObject> value);
  // The free entry ("f").
  TPdfXrefEntry();

  const std::string& EntryType() const { return FEntryType; }
  // Where the object starts in the file; files past 4 GiB need all 64 bits.
  std::int64_t ByteOffset() const { return FByteOffset; }
  void SetByteOffset(std::int64_t offset) { FByteOffset = offset; }
  std::int32_t GenerationNumber() const { return FGenerationNumber; }
  void SetGenerationNumber(std::int32_t generation) { FGenerationNumber = generation; }
  TPdfObject* Value() const { return FValue.get(); }
  std::unique_ptr<TPdfObject> TakeValue() { return std::move(FValue); }
  // A streaming document's object not finished yet (a page being drawn, an
  // outline entry still growing): it is not written before it is.
  bool Held() const { return FHeld; }
  void SetHeld(bool value) { FHeld = value; }
  // A streaming document's object that is complete: it goes into the spool
  // (any other that is neither held nor finished is kept to the end).
  bool Finished() const { return FFinished; }
  void SetFinished(bool value) { FFinished = value; }
  // The entry's 18 characters without the line end.
  std::string FormatLine() const;

 private:
  std::string FEntryType;
  std::int64_t FByteOffset = -1;
  std::int32_t FGenerationNumber = 0;
  bool FHeld = false;
  bool FFinished = false;
  std::unique_ptr<TPdfObject> FValue;
};

// The object registry: numbers objects 1, 2, 3 ... in registration order and
// owns them until it is destroyed.
class MARQUILL_API TPdfXref : public TPdfObjectMgr {
 public:
  TPdfXref();

  TPdfObject& AddObject(std::unique_ptr<TPdfObject>&& object) override;
  TPdfObject* ObjectByNumber(std::int32_t number) const override;

  int EntryCount() const { return FFirstHeld + static_cast<int>(FEntries.size()); }
  // Raises EPdfInvalidOperation for an entry a streaming document has
  // already handed on (below FirstHeld).
  TPdfXrefEntry& EntryAt(int index) const;
  // The whole cross-reference section, one subsection over every entry.
  void WriteTo(TStream& stream) const;

  // For a document that streams its objects out: entries below FirstHeld
  // are no longer in the table. Those written are gone; those kept for the
  // end (the page tree, the catalog...) are found among KeptObjects.
  int FirstHeld() const { return FFirstHeld; }
  // Takes the entry FirstHeld out of the table: its object is freed, or,
  // with `keep`, moved to KeptObjects.
  void ReleaseFirst(bool keep);
  const std::vector<std::unique_ptr<TPdfObject>>& KeptObjects() const { return FKept; }

 private:
  // A deque keeps every entry where it is as the table grows (EntryAt hands
  // out references) without an allocation per entry, and gives back the
  // memory of entries released at its front.
  mutable std::deque<TPdfXrefEntry> FEntries;
  int FFirstHeld = 0;
  // In number order; few (the document's skeleton, fonts, images).
  std::vector<std::unique_ptr<TPdfObject>> FKept;
};

// Where a streaming document puts its finished objects until it is saved:
// written once from start to end (Position is the size so far), then read
// back in ranges while the file is put together.
class MARQUILL_API TPdfSpool : public TStream {
 public:
  // The document hands its finished objects over in blocks of this size.
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Writes the spooled bytes [offset, offset + count) to `target` at its
  // position, as target.Write would.
  virtual void CopyTo(std::int64_t offset, std::int64_t count, TStream& target) = 0;
  // Writes the first `count` bytes of `block` (kBlockSize bytes of room), as
  // Write would. A spool that keeps blocks to write later may take this one
  // and leave another of the same room in its place, sparing a copy.
  virtual void WriteBlock(std::unique_ptr<char[]>& block, std::size_t count) {
    Write(block.get(), count);
  }

  // A spool may write straight into the file the document is saved to, so
  // that the pages are written once and the file needs no room for a copy.
  // Such a spool names that file's stream here (the default has a file of
  // its own and returns null). The document then says, before the spool's
  // first write, where in the file its byte 0 goes (Place): after the room
  // it reckons the skeleton written before the pages will take. When the
  // document is saved to that stream, the save writes around the spooled
  // bytes, moves them first where the room was not right, and ends the file
  // with EndFile. Saved to any other stream, the spooled bytes are copied
  // as from any spool (CopyTo counts from byte 0 of the spool, as Write).
  virtual TStream* Output() { return nullptr; }
  virtual void Place(std::int64_t /*offset*/) {}
  // Waits until every byte handed over is in the output; raises a failed
  // write.
  virtual void Drain() {}
  // The file ends at `size`: bytes of the spool past it (moved away) go.
  virtual void EndFile(std::int64_t /*size*/) {}
};

class MARQUILL_API TPdfHeader {
 public:
  // "%PDF-1.2 " CR LF: eleven bytes.
  void WriteTo(TStream& stream) const;
};

class MARQUILL_API TPdfTrailer {
 public:
  explicit TPdfTrailer(TPdfObjectMgr* objectMgr);

  TPdfDictionary& Dictionary() const { return *FDictionary; }
  std::int64_t XrefAddress() const { return FXrefAddress; }
  void SetXrefAddress(std::int64_t address) { FXrefAddress = address; }
  void WriteTo(TStream& stream) const;

 private:
  std::unique_ptr<TPdfDictionary> FDictionary;
  std::int64_t FXrefAddress = 0;
};

// Rows of constant dictionary entries, put by the font constructors.
struct MARQUILL_API TPDF_STR_TBL {
  std::u16string_view Key;
  std::u16string_view Value;
};
struct MARQUILL_API TPDF_INT_TBL {
  std::u16string_view Key;
  std::int32_t Value;
};

// Appends the two-byte hexadecimal form of shown text: four upper-case
// digits per UTF-16 code unit, the backslash (0x5C) as 00A5, the yen sign.
MARQUILL_API void AppendTextHexYen(std::u16string_view text, std::string& out);

// A typed view on a dictionary it does not own (the dictionary belongs to
// the object registry). Base of the info and catalog wrappers, the fonts and
// the outline entries.
class MARQUILL_API TPdfDictionaryWrapper : public platform::TObject {
 public:
  TPdfDictionaryWrapper() = default;

  virtual void AttachData(TPdfDictionary* data) { FData = data; }
  TPdfDictionary* Data() const { return FData; }

  // Puts each row as a name (or a number) into `dictionary`, in row order.
  static void AddNameEntries(TPdfDictionary& dictionary, std::span<const TPDF_STR_TBL> table);
  static void AddNumberEntries(TPdfDictionary& dictionary, std::span<const TPDF_INT_TBL> table);

 protected:
  TPdfDictionary* FData = nullptr;
};

// What every registered font name yields: the font dictionary (Data) and
// the advance width of each character for measuring.
class MARQUILL_API TPdfFont : public TPdfDictionaryWrapper {
 public:
  // The base part of construction: remembers the registration name and
  // builds nothing. Each face's constructor builds and attaches its dictionary.
  TPdfFont(TPdfObjectMgr& objectMgr, std::u16string name)
      : FObjectMgr(&objectMgr), FName(std::move(name)) {}

  // The name the font was created under, e.g. "Arial-Bold".
  const std::u16string& Name() const { return FName; }
  // Advance of the UTF-16 code unit at 1-based `pos` of `text`, in
  // thousandths of the font size. Must not allocate.
  virtual std::int32_t GetCharWidth(std::u16string_view text, int pos) const {
    (void)text;
    (void)pos;
    return 0;
  }
  // GetCharWidth of the `count` code units from 0-based `first` of `text`
  // (positions first + 1 to first + count), into `widths`: what the canvas
  // measures with, one call per run of units instead of one per unit. The
  // base asks GetCharWidth for each; a font overriding this gives the same
  // numbers.
  virtual void GetCharWidths(std::u16string_view text, std::size_t first, std::size_t count,
                             std::int32_t* widths) const;
  // Appends to `out` the hexadecimal digits (without the angle brackets)
  // that show `text` in this font. The base writes the two-byte form that
  // composite fonts read: four upper-case digits per UTF-16 code unit, the
  // backslash as 00A5 (the yen sign). Single-byte fonts override it.
  virtual void AppendShowTextHex(std::u16string_view text, std::string& out) const;
  // Completes the font's objects from what was drawn, right before the
  // document writes them. The named faces have nothing to add.
  virtual void PrepareSave() {}
  // Whether the canvas must place word spacing itself, because the font's
  // codes are two bytes each and the Tw operator passes them by (the
  // embedded fonts). The named faces keep their output as it is.
  virtual bool CodesAreTwoBytes() const { return false; }

 protected:
  TPdfObjectMgr* FObjectMgr;

 private:
  std::u16string FName;
};

// The font classes by registration name; the font units fill it.
using TPdfFontClasses = platform::TClassRegistry<TPdfFont, TPdfObjectMgr&, const std::u16string&>;

class TPdfDoc;
class TPdfDestination;
class TPdfEncryptor;

// Encryption with AES-256 (the standard security handler, revision 6, of
// PDF 2.0): the passwords as UTF-8 (at most 127 bytes count) and what a
// reader opening the file with the user password may do. An empty user
// password opens the file without asking; an empty owner password is
// replaced by a random one.
struct MARQUILL_API TPdfEncryption {
  std::string UserPassword;
  std::string OwnerPassword;
  bool AllowPrint = true;
  bool AllowModify = true;
  bool AllowCopy = true;
  bool AllowAnnotate = true;
  bool AllowFillForms = true;
  bool AllowAccessibility = true;
  bool AllowAssemble = true;
  bool AllowPrintHighQuality = true;
};
class TPdfBlockWriter;
class TPdfPageNumbers;

using platform::taCenter;
using platform::taLeftJustify;
using platform::TAlignment;
using platform::taRightJustify;
using platform::TColor;

// --- viewer settings --------------------------------------------------------

enum TPdfPageLayout : std::uint8_t {
  plSinglePage = 0,
  plOneColumn = 1,
  plTwoColumnLeft = 2,
  plTwoColumnRight = 3
};
enum TPdfPageMode : std::uint8_t {
  pmUseNone = 0,
  pmUseOutlines = 1,
  pmUseThumbs = 2,
  pmFullScreen = 3
};
enum TPdfViewerPreference : std::uint8_t {
  vpHideToolbar = 0,
  vpHideMenubar = 1,
  vpHideWindowUI = 2,
  vpFitWindow = 3,
  vpCenterWindow = 4
};
// cmFlateDecode compresses the content streams, images and font files.
enum TPdfCompressionMethod : std::uint8_t { cmNone = 0, cmFlateDecode = 1 };

// A set of viewer preferences in one byte: bit n stands for the value n.
class MARQUILL_API TPdfViewerPreferences {
 public:
  constexpr TPdfViewerPreferences() = default;
  constexpr TPdfViewerPreferences(std::initializer_list<TPdfViewerPreference> values) {
    for (TPdfViewerPreference v : values) FBits |= Bit(v);
  }
  static constexpr TPdfViewerPreferences FromBits(std::uint8_t bits) {
    TPdfViewerPreferences set;
    set.FBits = bits;
    return set;
  }
  constexpr bool Contains(TPdfViewerPreference v) const { return (FBits & Bit(v)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint8_t Bits() const { return FBits; }
  constexpr void Include(TPdfViewerPreference v) { FBits |= Bit(v); }
  constexpr void Exclude(TPdfViewerPreference v) { FBits &= static_cast<std::uint8_t>(~Bit(v)); }
  friend constexpr bool operator==(TPdfViewerPreferences, TPdfViewerPreferences) = default;

 private:
  static constexpr std::uint8_t Bit(TPdfViewerPreference v) {
    return static_cast<std::uint8_t>(1u << v);
  }
  std::uint8_t FBits = 0;
};

// The PDF names of the settings, indexed by the value.
MARQUILL_API std::u16string_view PageLayoutName(TPdfPageLayout value);
MARQUILL_API std::u16string_view PageModeName(TPdfPageMode value);
MARQUILL_API std::u16string_view ViewerPreferenceName(TPdfViewerPreference value);

// --- information and catalog ------------------------------------------------

// The document information dictionary. Each setter puts its key anew, so a
// key set again moves to the end of the dictionary.
class MARQUILL_API TPdfInfo : public TPdfDictionaryWrapper {
 public:
  void SetAuthor(std::u16string_view value);
  void SetCreationDate(TDateTime value);
  void SetModDate(TDateTime value);
  void SetCreator(std::u16string_view value);
  void SetTitle(std::u16string_view value);
  void SetSubject(std::u16string_view value);
  void SetKeywords(std::u16string_view value);
  // The same from UTF-8 text (malformed bytes become U+FFFD).
  void SetAuthor(std::string_view utf8);
  void SetCreator(std::string_view utf8);
  void SetTitle(std::string_view utf8);
  void SetSubject(std::string_view utf8);
  void SetKeywords(std::string_view utf8);
  // Dates are written with the local time's offset from UTC (the modern
  // profile); without it (the default) as local time alone.
  void SetDatesZoned(bool value) { FDatesZoned = value; }

 private:
  void PutText(std::u16string_view key, std::u16string value);
  bool FDatesZoned = false;
};

// The catalog: page tree, outlines, viewer settings and open action.
class MARQUILL_API TPdfCatalog : public TPdfDictionaryWrapper {
 public:
  void SetPageLayout(TPdfPageLayout value);
  void SetPageMode(TPdfPageMode value);
  void SetNonFullScreenPageMode(TPdfPageMode value);
  void SetViewerPreference(TPdfViewerPreferences value);
  // Takes only a page-tree node (Type Pages); anything else is ignored.
  void SetPages(TPdfDictionary& pages);
  // The destination the viewer opens at; written only when the document is
  // saved. Not owned: destinations belong to the document, and one of
  // another document (or of a released one) raises EPdfInvalidOperation.
  TPdfDestination* OpenAction() const { return FOpenAction; }
  void SetOpenAction(TPdfDestination* value);
  // The document the catalog belongs to; set by the document.
  void SetDoc(const TPdfDoc* doc) { FDoc = doc; }
  // Puts "OpenAction" with the destination's array, or removes the key.
  void SaveOpenAction();

 private:
  void PutNameInPlace(TPdfDictionary& dictionary, std::u16string_view key,
                      std::u16string_view name);
  TPdfDestination* FOpenAction = nullptr;
  const TPdfDoc* FDoc = nullptr;
};

// --- canvas -----------------------------------------------------------------

// The format of every real operand of a content stream: the value rounded
// to hundredths (floor(v * 100 + 0.5) in extended precision), at most two
// decimals, trailing zeros dropped, always a full stop, never an exponent.
MARQUILL_API std::string FormatPdfReal(long double value);
// Appends FormatPdfReal(value) to `out` without building a string of its own.
MARQUILL_API void AppendPdfReal(std::string& out, long double value);

// The font sizes and character spacings the text state takes, bounds included.
inline constexpr float kMaxFontSize = 300;
inline constexpr float kMinCharSpace = -30;
inline constexpr float kMaxCharSpace = 300;
// The largest magnitude of a coordinate, width or other number a drawing or
// text call takes: the largest integer PDF readers hold (2^31 - 1). A
// larger value, NaN or an infinity is refused naming the call.
inline constexpr double kMaxPdfNumber = 2147483647.0;

class TPdfEmbeddedFont;

// The text state that measuring depends on.
class MARQUILL_API TPdfCanvasAttribute {
 public:
  float WordSpace() const { return FWordSpace; }
  float CharSpace() const { return FCharSpace; }
  float FontSize() const { return FFontSize; }
  TPdfFont* Font() const { return FFont; }
  float Leading() const { return FLeading; }
  std::uint16_t HorizontalScaling() const { return FHorizontalScaling; }

  // The setters check the range (bounds included; NaN is refused) and store.
  void SetWordSpace(float value);
  void SetCharSpace(float value);
  void SetFontSize(float value);
  void SetFont(TPdfFont* value) { FFont = value; }
  void SetLeading(float value);
  void SetHorizontalScaling(std::uint16_t value);

  // Width of the text in points under this state, in 32-bit float steps.
  float TextWidth(std::u16string_view text) const;

 private:
  float FWordSpace = 0;
  float FCharSpace = 0;
  float FFontSize = 0;
  TPdfFont* FFont = nullptr;
  float FLeading = 0;
  std::uint16_t FHorizontalScaling = 0;
};

enum TPdfPageLabelStyle : std::uint8_t {
  plDecimal = 0,       // 1, 2, 3
  plUpperRoman = 1,    // I, II, III
  plLowerRoman = 2,    // i, ii, iii
  plUpperLetters = 3,  // A, B ... Z, AA
  plLowerLetters = 4,  // a, b ... z, aa
  plPrefixOnly = 5     // the prefix alone
};

enum TPdfLineCap : std::uint8_t { lcButt = 0, lcRound = 1, lcProjectingSquare = 2 };
enum TPdfLineJoin : std::uint8_t { ljMiter = 0, ljRound = 1, ljBevel = 2 };

// Turns drawing and text calls into the operators of the current page's
// content stream, one operator per line ending in LF.
class MARQUILL_API TPdfCanvas {
  friend class TPdfDoc;  // repoints FPdfDoc when the document moves

 public:
  explicit TPdfCanvas(TPdfDoc* doc);
  virtual ~TPdfCanvas();
  TPdfCanvas(const TPdfCanvas&) = delete;
  TPdfCanvas& operator=(const TPdfCanvas&) = delete;

  // Saves the text state into the page being left and switches to `page`,
  // restoring its saved state or starting it with "Arial" at 10 points.
  void SetPage(TPdfDictionary& page);
  TPdfDictionary& GetPage() const;
  bool HasPage() const { return FPage != nullptr; }
  // Leaves the page without saving anything into it.
  void DetachPage();
  void SetPageWidth(std::int32_t value);
  void SetPageHeight(std::int32_t value);
  std::int32_t GetPageHeight() const;

  // Selects a font of the document by name; writes "Tf" only on a change.
  void SetFont(std::u16string_view name, float size);
  float TextWidth(std::u16string_view text) const;
  // One line of text in a rectangle, its baseline 0.85 x size below the top.
  void TextRect(const TPdfRect& rect, std::u16string_view text, TAlignment alignment,
                bool clipping);
  // The same three from UTF-8 text (malformed bytes become U+FFFD).
  void SetFont(std::string_view name, float size);
  float TextWidth(std::string_view text) const;
  void TextRect(const TPdfRect& rect, std::string_view text, TAlignment alignment, bool clipping);

  // Appends text (converted to single bytes) to the content stream; nothing
  // on a measuring canvas or without a page.
  void WriteString(std::u16string_view text);
  // The same for text composed as 7-bit ASCII.
  void WriteAscii(std::string_view text);

  void SaveGraphicsState();
  void RestoreGraphicsState();
  // Elements are written only when the pattern starts with a non-zero one.
  void SetDashPattern(std::span<const std::uint8_t> pattern, std::uint8_t phase);
  void SetLineWidth(float w);
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void ClosePath();
  void EndPath();
  void Stroke();
  void CloseAndStroke();
  void Fill();
  void CloseFillAndStroke();
  void Clip();
  // Write only when the value differs from the current one.
  void SetCharSpace(float v);
  void SetWordSpace(float v);
  // `name` is the resource name with its slash, e.g. "/F0".
  void SetTextFont(std::u16string_view name, float size);
  void BeginText();
  void EndText();
  void MoveTextPosition(float tx, float ty);
  // "<hex> Tj" in the current font's encoding. In an embedded face with a fallback
  // (the modern profile's faces) the characters only the fallback has are shown in it.
  void ShowText(std::u16string_view text);
  // Told of every character shown that no font draws: one the embedded face and its
  // fallback both lack, or one beyond the BMP in a font that is not embedded (it shows
  // as 〓). Shows nothing and changes no byte; none by default.
  void SetUnprintableObserver(std::function<void(char32_t, std::u16string_view font)> observer) {
    FUnprintable = std::move(observer);
  }
  // Shows an image added to the document (TPdfDoc::AddImage) so that it
  // fills the rectangle: "q", the "cm" matrix mapping the unit square onto
  // the rectangle, "/ImN Do", "Q" (pdf/PdfImagePlacement.cpp).
  void DrawImage(const TPdfImage& image, const TPdfRect& rect);
  void SetRGBFillColor(TColor value);
  void SetRGBStrokeColor(TColor value);
  // Draws the form XObject `key` of the document with its lower left corner
  // at (x, y) of the current page: "q", a translating "cm", "/FmN Do", "Q".
  // The first time the document is asked for `key`, `draw` writes the form's
  // content (through this canvas, in the form's own coordinates, origin at
  // its lower left; `bbox` = left, bottom, right, top). Repeated identical
  // drawings are so written once (pdf/PdfForms.cpp).
  void DrawForm(std::string_view key, const TPdfRect& bbox, float x, float y,
                const std::function<void()>& draw);

  // The text state; on a new page of the modern profile, whose font line is
  // written only once text is shown, the font is resolved first.
  TPdfCanvasAttribute& Attribute() const;

  // --- vector drawing (pdf/PdfCanvasPaths.cpp) ---
  // Numbers are checked as the other calls' are, refused at once in every
  // profile. Angles are in degrees, counter-clockwise from the x axis.
  // A cubic Bézier curve from the current point ("c").
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  // A rectangle as a closed subpath ("re"), lower left corner at (x, y).
  void Rectangle(float x, float y, float width, float height);
  // The same with corners rounded to `radius` (at most half the shorter side).
  void RoundedRectangle(float x, float y, float width, float height, float radius);
  // A closed ellipse (four Bézier curves), and a circle.
  void Ellipse(float cx, float cy, float rx, float ry);
  void Circle(float cx, float cy, float radius);
  // An arc of the circle around (cx, cy) from `startAngle` to `endAngle`
  // (counter-clockwise when end > start), as a new subpath beginning at its
  // start; a LineTo may follow and ClosePath makes a pie slice of it.
  void Arc(float cx, float cy, float radius, float startAngle, float endAngle);
  // Fill and stroke ("B"), the even-odd fill ("f*") and clip ("W*").
  void FillAndStroke();
  void EvenOddFill();
  void EvenOddClip();
  void SetLineCap(TPdfLineCap value);
  void SetLineJoin(TPdfLineJoin value);
  // At least 1.
  void SetMiterLimit(float value);
  // Multiplies the current transformation ("cm"): graphics, text and
  // images drawn after it are transformed, until the RestoreGraphicsState
  // of a SaveGraphicsState before it.
  void Concat(float a, float b, float c, float d, float e, float f);
  void Translate(float tx, float ty);
  void Scale(float sx, float sy);
  void Rotate(float degrees);
  // Grey (0 black to 1 white) and CMYK (0 to 1 each) colours beside RGB.
  void SetGrayFillColor(float gray);
  void SetGrayStrokeColor(float gray);
  void SetCMYKFillColor(float c, float m, float y, float k);
  void SetCMYKStrokeColor(float c, float m, float y, float k);
  // Constant opacity (0 transparent to 1 opaque) of fills and of strokes, as
  // an ExtGState of the page; saved and restored with the graphics state.
  // Transparency needs the modern profile: in the default profile these
  // raise EPdfInvalidOperation. Not inside DrawForm.
  void SetFillAlpha(float alpha);
  void SetStrokeAlpha(float alpha);

  // --- links (pdf/PdfLinks.cpp) ---
  // A link annotation over `rect` of the current page (left, top, right,
  // bottom, y upward), without a border: to a URI (7-bit characters; others
  // are percent-encoded as UTF-8), to a destination of this document, or to
  // a named destination (TPdfDoc::AddNamedDestination, which may come later).
  void AddUriLink(const TPdfRect& rect, std::string_view uri);
  void AddPageLink(const TPdfRect& rect, const TPdfDestination& destination);
  void AddNamedLink(const TPdfRect& rect, std::string_view name);
  TPdfDoc* Doc() const { return FPdfDoc; }
  TPdfStream* Contents() const { return FContents; }
  // A measuring canvas keeps its state and measures but writes nothing.
  bool IsVirtual() const { return FIsVirtual; }
  void SetIsVirtual(bool value) { FIsVirtual = value; }

 private:
  void WriteColor(TColor value, std::string_view op);
  void WritePoint(float x, float y, std::string_view op);
  // One real operand and its operator.
  void WriteReal(float v, std::string_view op);
  // A short line that never changes ("BT\n").
  void WriteConstant(std::string_view line);
  // Raises EPdfInvalidOperation naming `call` once the document was saved:
  // what is drawn then would go into the next save of a finished file.
  void CheckWritable(const char* call) const;
  // Checks numbers a call takes (finite, at most kMaxPdfNumber in
  // magnitude). The calls the default profile has always had write as they
  // always have and the save refuses the file (TPdfDoc::NoteInvalidNumber);
  // everywhere else the call raises EPdfInvalidValue at once.
  void CheckNumbers(const char* call, std::initializer_list<float> values,
                    bool legacy = true) const;
  // The modern profile selects no font on a new page until text needs one.
  void ResolvePendingFont() const;
  void WritePendingFont();
  // One operator line of numbers (checked as `call`) and its operator, the
  // numbers at `decimals` places at most.
  void WriteNumbers(const char* call, std::initializer_list<float> values, std::string_view op,
                    int decimals = 2);
  void SetAlpha(const char* call, float alpha, char key);
  // ShowText's part for a text some of whose characters the fallback draws; false when
  // there are none.
  bool ShowWithFallback(const TPdfEmbeddedFont& font, std::u16string_view text);
  void NoteUnprintable(std::u16string_view text);
  // `font` put into the page's resources and, on a page being written, "/Fn size Tf".
  void WriteFontSelection(TPdfFont& font, float size);
  // "<hex> Tj" of `text` in `font` (the units as they are without one), or with word
  // spacing in a font of two-byte codes the "[...] TJ" that moves after each space.
  void WriteShown(const TPdfFont* font, std::u16string_view text);
  std::function<void(char32_t, std::u16string_view)> FUnprintable;
  mutable bool FFontPending = false;
  TPdfStream* FContents = nullptr;
  TPdfDictionary* FPage = nullptr;
  TPdfDoc* FPdfDoc;
  std::unique_ptr<TPdfCanvasAttribute> FAttr;
  bool FIsVirtual = false;
  std::string FLine;  // reused buffer for composing operator lines
  // The current page's "MediaBox", as GetPageHeight found it last, while
  // the page's element list has not changed since (its Version).
  mutable const TPdfDictionary* FBoxPage = nullptr;
  mutable std::uint32_t FBoxVersion = 0;
  mutable TPdfArray* FBox = nullptr;
  // The content size of the page left last: the room a new page starts with.
  std::size_t FContentSizeHint = 0;

  // In the modern profile, the graphics state as written on the page, so
  // that a setting it already has is not written again; a field without a
  // value is unknown and always written. Saved and restored with q and Q.
  struct TWrittenState {
    std::optional<TColor> Fill, Stroke;
    std::optional<float> LineWidth;
    std::optional<std::string> Dash;
  };
  bool FTrackState = false;
  TWrittenState FState;
  std::vector<TWrittenState> FStateStack;
  void ResetWrittenState(bool newPage);
};

// "r g b" for a colour: each component c as FormatPdfReal(c / 255); a value
// of 0 or less (the system colours) is black.
MARQUILL_API std::string FormatPdfColor(TColor value);

// --- destinations and outlines ----------------------------------------------

enum TPdfDestinationType : std::uint8_t {
  dtXYZ = 0,
  dtFit = 1,
  dtFitH = 2,
  dtFitV = 3,
  dtFitR = 4,
  dtFitB = 5,
  dtFitBH = 6,
  dtFitBV = 7
};
MARQUILL_API std::u16string_view DestinationTypeName(TPdfDestinationType value);

// A page of the document and how the viewer fits it in its window.
class MARQUILL_API TPdfDestination : public platform::TObject {
 public:
  // Targets the document's current page. Made by TPdfDoc::CreateDestination.
  explicit TPdfDestination(TPdfDoc* doc);
  ~TPdfDestination() override;

  TPdfDestinationType DestinationType() const { return FType; }
  void SetDestinationType(TPdfDestinationType value) { FType = value; }
  // Left, Top, Right, Bottom (0 to 3); a negative value is stored as -1, unset.
  std::int32_t GetElement(int index) const;
  void SetElement(int index, std::int32_t value);
  std::int32_t Left() const { return GetElement(0); }
  std::int32_t Top() const { return GetElement(1); }
  std::int32_t Right() const { return GetElement(2); }
  std::int32_t Bottom() const { return GetElement(3); }
  void SetLeft(std::int32_t v) { SetElement(0, v); }
  void SetTop(std::int32_t v) { SetElement(1, v); }
  void SetRight(std::int32_t v) { SetElement(2, v); }
  void SetBottom(std::int32_t v) { SetElement(3, v); }
  float Zoom() const { return FZoom; }
  // 0 to 10.
  void SetZoom(float value);
  std::int32_t GetPageHeight() const;
  // The page; EPdfInvalidOperation once a streaming document has written it.
  TPdfDictionary& Page() const;
  std::int32_t PageNumber() const { return FPageNumber; }
  TPdfDoc* Doc() const { return FDoc; }
  // A new direct array: the page, the type's name and its parameters.
  std::unique_ptr<TPdfArray> GetValue() const;
  // The wrapper a layer above made for this destination; owned.
  platform::TObject* Reference() const { return FReference.get(); }
  void SetReference(std::unique_ptr<platform::TObject> value) { FReference = std::move(value); }

 private:
  friend class TPdfDoc;
  friend class TPdfOutlineEntry;
  friend class TPdfCatalog;
  // The page is being written: its height is kept, the page let go.
  void PageWritten();

  TPdfDoc* FDoc;
  TPdfDictionary* FPage;
  std::int32_t FPageNumber;
  std::int32_t FWrittenPageHeight = 0;
  // Outline entries and the open action using it, in a streaming document:
  // it is freed when the last of them is written.
  std::int32_t FUsers = 0;
  TPdfDestinationType FType = dtXYZ;
  std::int32_t FValues[4] = {0, 0, 0, 0};
  float FZoom = 1.0f;
  std::unique_ptr<platform::TObject> FReference;
};

// One bookmark. Entries belong to their document; the tree only grows.
class MARQUILL_API TPdfOutlineEntry : public TPdfDictionaryWrapper {
  friend class TPdfDoc;  // repoints FDoc when the document moves

 public:
  // A new entry under `parent`, owned by the parent's document. A null
  // parent raises Exception "CreateEntry --invalid parent.".
  static TPdfOutlineEntry& CreateEntry(TPdfOutlineEntry* parent);

  // Appends a new last child.
  TPdfOutlineEntry& AddChild();
  const std::u16string& Title() const { return FTitle; }
  void SetTitle(std::u16string_view value) { FTitle = value; }
  // The same from UTF-8 text (malformed bytes become U+FFFD).
  void SetTitle(std::string_view utf8);
  TPdfDestination* Dest() const { return FDest; }
  // Takes a destination of this entry's document (or null); one of another
  // document, or of a document released since, raises EPdfInvalidOperation.
  void SetDest(TPdfDestination* value);
  platform::TObject* Reference() const { return FReference.get(); }
  void SetReference(std::unique_ptr<platform::TObject> value) { FReference = std::move(value); }

  TPdfOutlineEntry* Parent() const { return FParent; }
  TPdfOutlineEntry* Next() const { return FNext; }
  TPdfOutlineEntry* Prev() const { return FPrev; }
  TPdfOutlineEntry* First() const { return FFirst; }
  TPdfOutlineEntry* Last() const { return FLast; }
  // The number of the first child's dictionary once that child has been
  // written and freed (streaming); else 0.
  std::int32_t FirstNumber() const { return FFirstNumber; }
  // The same for the last child.
  std::int32_t LastNumber() const { return FLastNumber; }
  bool Opened() const { return FOpened; }
  // Entries below this one, at every depth.
  std::int32_t Count() const { return FCount; }
  TPdfDoc* Doc() const { return FDoc; }

  // Writes the keys of this entry and of every entry below and after it
  // into their dictionaries, children before later siblings; iterative, so
  // long sibling lists do not deepen the call stack.
  virtual void Save();

  // In a streaming document an entry is complete once a later sibling is
  // added (or the document is saved): its keys and those of its last
  // descendants are put then, their dictionaries go out with the pages, and
  // the entries are freed with their wrappers. An entry must not be used
  // after a later sibling has been added to its parent.
  void Close();

 protected:
  explicit TPdfOutlineEntry(TPdfDoc& doc);
  // This entry's own keys.
  virtual void SaveKeys();
  // A reference to the entry `entry`, or to the object `number` once the
  // entry has been freed.
  static void PutLink(TPdfDictionary& data, std::u16string_view key, const TPdfOutlineEntry* entry,
                      std::int32_t number);

 private:
  // Puts the keys of the entry and its last descendants and frees them.
  void CloseSubtree();
  TPdfOutlineEntry* FParent = nullptr;
  TPdfOutlineEntry* FNext = nullptr;
  TPdfOutlineEntry* FPrev = nullptr;
  TPdfOutlineEntry* FFirst = nullptr;
  TPdfOutlineEntry* FLast = nullptr;
  TPdfDestination* FDest = nullptr;
  TPdfDoc* FDoc;
  std::u16string FTitle;
  // The numbers of First and Prev once those entries are freed.
  std::int32_t FFirstNumber = 0;
  std::int32_t FPrevNumber = 0;

 protected:
  std::int32_t FLastNumber = 0;

 private:
 protected:
  bool FOpened = false;
  std::int32_t FCount = 0;

 private:
  std::unique_ptr<platform::TObject> FReference;
};

// The outline's root, under the catalog's "Outlines".
class MARQUILL_API TPdfOutlineRoot : public TPdfOutlineEntry {
 public:
  // The root of `doc`'s outline, owned by the document; its dictionary holds
  // "Type" /Outlines.
  static TPdfOutlineRoot& CreateRoot(TPdfDoc& doc);

 protected:
  explicit TPdfOutlineRoot(TPdfDoc& doc);
  void SaveKeys() override;
};

// --- document ---------------------------------------------------------------

// The font classes are registered by the font units before the first
// document asks for a font (see pdf/PdfUnits.h).
class MARQUILL_API TPdfDoc {
 public:
  TPdfDoc();
  ~TPdfDoc();
  TPdfDoc(const TPdfDoc&) = delete;
  TPdfDoc& operator=(const TPdfDoc&) = delete;
  // Moves the document with everything it holds (the references it handed
  // out stay valid and belong to the new owner). A moved-from document may
  // only be destroyed or assigned to.
  TPdfDoc(TPdfDoc&& other) noexcept;
  TPdfDoc& operator=(TPdfDoc&& other) noexcept;

  // Releases any document held and builds a new one: catalog, (outline
  // root), information dictionary, root page-tree node.
  void NewDocument();
  void ReleaseDocument();
  // A one-page document whose canvas measures but never writes.
  void NewMeasuringDocument();

  TPdfCanvas& Canvas() const;
  TPdfInfo& Info() const;
  TPdfCatalog& Root() const;
  TPdfOutlineRoot& OutlineRoot() const;
  bool HasDocument() const;
  bool UseOutlines() const;
  // Takes effect at the next NewDocument. A change while a document is
  // being made (begun and not saved) raises EPdfInvalidOperation saying so.
  void SetUseOutlines(bool value);
  TPdfCompressionMethod CompressionMethod() const;
  // Takes effect at once while the document has no page yet, else at the
  // next NewDocument; a change while pages of an unsaved document exist
  // raises EPdfInvalidOperation saying so.
  void SetCompressionMethod(TPdfCompressionMethod value);
  // The kind of file written (pdf/PdfProfile.h); takes effect at the next
  // NewDocument (a change while a document is being made raises, as
  // SetUseOutlines). The modern profile compresses whatever
  // CompressionMethod says.
  TPdfOutputProfile OutputProfile() const;
  void SetOutputProfile(TPdfOutputProfile value);
  // The profile the current document was begun in.
  TPdfOutputProfile ActiveProfile() const;
  // Whether the current document's streams are compressed.
  bool Compresses() const;
  // The form XObject made for `key` (TPdfCanvas::DrawForm); null before.
  TPdfXObject* FindForm(std::string_view key) const;
  // A new form XObject for `key` with its bounding box, named "Fm" + the
  // number of forms made before it.
  TPdfXObject& AddForm(std::string_view key, const TPdfRect& bbox);
  // Draws the font name `name` from an embedded subset of the font file
  // (`faceIndex` in a collection) in this and later documents, in place of
  // any face of that name. The file is checked at once: one that is
  // missing, unreadable or no usable font raises EPdfFontFileError naming it.
  void RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                        unsigned faceIndex = 0);
  std::uint16_t DefaultPageWidth() const;
  std::uint16_t DefaultPageHeight() const;
  // The object registry; null without a document.
  TPdfXref* ObjectMgr() const;

  // Appends a page to the current page-tree node and points the canvas at it.
  void AddPage();
  // The document's font of that name, made on first use. An unregistered
  // name raises Exception "CreateFont --InvalidFontName:" and the name,
  // followed by the registered names to choose from.
  TPdfFont& GetFont(std::u16string_view name);
  TPdfFont& GetFont(std::string_view utf8Name);
  TPdfFont& CreateFont(std::u16string_view name);
  // A destination on the current page, freed with the document.
  TPdfDestination& CreateDestination();
  // Whether `destination` is one this document made and still holds. Only
  // the address is compared, so a dangling pointer may be asked about.
  bool OwnsDestination(const TPdfDestination* destination) const;
  // Image XObjects (pdf/PdfImagePlacement.cpp). AddImage registers a direct
  // image, so it is written once however many pages show it, and names it
  // "Im" + the number of images added before it, in its "Name" entry.
  // UseImage puts a registered image into the current page's "XObject"
  // resources and gives its resource name. The image must have been added to
  // this document since its last NewDocument: images are freed with their
  // document, and a reference kept from an earlier one (or another document's
  // image) raises EPdfInvalidOperation instead of being read.
  TPdfImage& AddImage(std::unique_ptr<TPdfImage> image);
  std::u16string UseImage(const TPdfImage& image);
  // Writes the whole file from position 0 of `stream`. The document is then
  // complete: drawing on it or adding pages raises EPdfInvalidOperation
  // until NewDocument begins another (saving it again is allowed).
  void SaveToStream(TStream& stream);
  // The documented way to save: writes the file through
  // platform::TAtomicFile, so every failure (a full disk, a write error at
  // close, a folder that cannot be written) raises EFileError naming the
  // file, and the file that was there before stays as it was unless the new
  // one is complete and durable.
  void SaveToFile(const std::filesystem::path& path, const platform::TOutputOptions& options = {});
  // Whether the current document has been saved.
  bool Saved() const;
  // A number a drawing call of the default profile wrote though no reader
  // takes it (see TPdfCanvas): the first is kept, and the save refuses the
  // file naming it.
  void NoteInvalidNumber(std::string message);
  // Notes that the document uses a feature of PDF `version` (times ten, 14
  // for PDF 1.4); the header declares the highest noted.
  void NeedVersion(int version);
  int VersionNeeded() const;

  // Streams the document from now on: each page, once the next one is
  // added, goes into `spool` with everything finished before it, and is
  // freed; the skeleton (catalog, information, page tree, outline root),
  // the fonts and the images stay until SaveToStream, which puts the file
  // together from them and the spool. The bytes are those of a document
  // saved whole. Only before the first page; a null spool is refused.
  // With `index`, the few bytes kept per object (its size) go there too
  // once they fill a block, so that the memory stays the same however long
  // the document grows.
  void SetSpool(std::unique_ptr<TPdfSpool> spool, std::unique_ptr<TPdfSpool> index = nullptr);

  // --- names, page labels, metadata (pdf/PdfLinks.cpp) ---
  // `name` (printable ASCII, unique) stands for `destination` in the
  // catalog's name tree, for AddNamedLink and for other files' links.
  void AddNamedDestination(std::string_view name, const TPdfDestination& destination);
  // The pages from `firstPage` (0-based) on are labelled `prefix` followed
  // by the number from `start` in `style` (i, ii ... or 1, 2 ...), until the
  // next range; the first range must start at page 0.
  void AddPageLabel(std::int32_t firstPage, TPdfPageLabelStyle style, std::string_view prefix = {},
                    std::int32_t start = 1);
  // Writes the document information as an XMP metadata stream beside the
  // information dictionary (pdf/PdfXmp.h); takes effect at the next
  // NewDocument, as SetUseOutlines.
  void SetXmpMetadata(bool value);
  // Writes the documents begun from the next NewDocument on as PDF/A-3b (pdf/PdfArchive.h)
  // until it is set to nothing; NewDocument refuses it without the modern profile or with
  // encryption. A change while a document is being made raises, as SetUseOutlines.
  void SetPdfA(std::optional<TPdfAOptions> value);
  const std::optional<TPdfAOptions>& PdfA() const;
  // Embeds `file` in the document being made as one of its associated files.
  void AttachFile(TPdfAttachment file);
  // Encrypts the documents begun from the next NewDocument on (every
  // string and stream, with OpenSSL) until ClearEncryption. A change while
  // a document is being made raises, as SetUseOutlines.
  void SetEncryption(const TPdfEncryption& value);
  void ClearEncryption();
  bool XmpMetadata() const;
  bool IsStreaming() const;
  // How many pages the document will have, for a spool that writes into the
  // file itself (TPdfSpool::Output): the room for the page tree and the
  // outline is reckoned from it and from the pages so far, on the
  // assumption that the later pages are made as the last ones were. When
  // that holds, the pages are written once, where they belong; when it does
  // not, the save moves them (LastSaveMovedBytes), and the bytes are the
  // same either way. 0 (the default): not known.
  void SetExpectedPageCount(std::int32_t pages);
  std::int32_t ExpectedPageCount() const;
  // How many spooled bytes the last save moved within the file to make the
  // room right (0 when none had to move, or when nothing was spooled there).
  std::int64_t LastSaveMovedBytes() const;

  // Adds `kid` to the node's "Kids" and sets its "Count" to their number.
  static void AppendKid(TPdfDictionary& node, TPdfDictionary& kid);
  // The sub-dictionary `name` of the page's "Resources"; null when absent.
  static TPdfDictionary* PageResource(const TPdfDictionary& page, std::u16string_view name);

  // Hands an object over to the document, which frees it (last first) when
  // it releases its content. Used for wrappers, entries and destinations.
  template <class T>
  T& AddOwnedObject(std::unique_ptr<T> object) {
    T& added = *object;
    AdoptObject(std::move(object));
    return added;
  }
  // The untyped part of AddOwnedObject.
  void AdoptObject(std::unique_ptr<platform::TObject> object);
  // Frees an object handed over with AddOwnedObject before the document
  // ends (a streaming document's written entries); looked for from the
  // newest, where such objects are.
  void ReleaseOwnedObject(const platform::TObject* object);
  const std::vector<std::unique_ptr<TPdfFont>>& Fonts() const;

 private:
  // The writer's state (pdf/src/PdfDocImpl.h): what changes inside the
  // writer changes no public header.
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  // After a move: points the objects that know their document at this one.
  void Repoint() noexcept;
  // Streaming (SetSpool): what went into the spool; the page being drawn
  // and the destinations on it, which keep its height when it is written.
  friend class TPdfDestination;
  friend class TPdfOutlineEntry;
  friend class TPdfSizeReader;
  void FinishPage(TPdfDictionary& page);
  void WriteFinished();
  void MarkHeld(const TPdfObject& object);
  void MarkFinished(const TPdfObject& object);
  void SaveStreamed(TStream& stream);
  // For a spool in the output file (PdfStreamedSave.cpp): the room before
  // the pages and before each object kept to the end between them.
  void PlaceSpool();
  std::int64_t HeadRoom();
  void WriteFileHeader(TStream& out);
  void ReserveRoom(const TPdfObject& kept);
  std::unique_ptr<TPdfFont> MakeEmbeddedFont(std::u16string_view name);
  void WriteModernFileParts(TStream& out, bool header);
  // The output intent, the associated files and their name tree (pdf/PdfArchive.cpp).
  void SaveArchiveParts();
  // Puts the name tree, page labels and metadata into the catalog.
  void SaveNamesAndMetadata();
  // Raises EPdfInvalidOperation for a setting changed while a document is
  // being made.
  void CheckSettingChange(const char* call, bool changes) const;
};

}  // namespace marquill::pdf
