// The document: its pages, fonts, images, settings and the save. The
// pieces it is made of have headers of their own (the object registry
// PdfXref.h, the wrappers PdfWrapper.h and PdfFontBase.h, information and
// catalog PdfCatalog.h, the canvas PdfCanvas.h, destinations and outlines
// PdfOutlines.h), all included here. The document's own state lives behind
// a private implementation, so that a change inside the writer changes no
// public header.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/pdf/PdfArchive.h"
#include "marquill/pdf/PdfCanvas.h"
#include "marquill/pdf/PdfCatalog.h"
#include "marquill/pdf/PdfFontBase.h"
#include "marquill/pdf/PdfOutlines.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/pdf/PdfTypes.h"
#include "marquill/pdf/PdfWrapper.h"
#include "marquill/pdf/PdfXref.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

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

// cmFlateDecode compresses the content streams, images and font files.
enum TPdfCompressionMethod : std::uint8_t { cmNone = 0, cmFlateDecode = 1 };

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
  // Whether each page goes out of memory once the next is added (the report
  // layer streams its documents so), rather than at the save.
  bool IsStreaming() const;
  // How many pages the document will have, for a streaming document that
  // writes its pages into the file itself: the room for the page tree and
  // the outline is reckoned from it and from the pages so far, on the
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
  // Destinations and outline entries take part in a streaming document's
  // writing through the state; the library's own units reach it through
  // TPdfDocAccess (pdf/src/PdfDocImpl.h).
  friend class TPdfDestination;
  friend struct TPdfDocAccess;
  friend class TPdfOutlineEntry;
};

}  // namespace marquill::pdf
