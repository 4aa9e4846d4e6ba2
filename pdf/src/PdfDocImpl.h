// Inside the pdf library only: the state of a TPdfDoc, behind its pointer
// to an implementation, so that the writer's fields, its spool and its
// streaming save are no part of the public header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "PdfEncryption.h"
#include "PdfSpool.h"
#include "PdfStreaming.h"
#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

struct TPdfDoc::TImpl {
  // The document that has this state (it changes when the document moves).
  TPdfDoc* FOwner = nullptr;

  // The document's own steps, given the document.
  static void MarkHeld(TPdfDoc& doc, const TPdfObject& object);
  static void MarkFinished(TPdfDoc& doc, const TPdfObject& object);
  static void FinishPage(TPdfDoc& doc, TPdfDictionary& page);
  static void WriteFinished(TPdfDoc& doc);
  static void CheckSettingChange(const TPdfDoc& doc, const char* call, bool changes);
  static std::unique_ptr<TPdfFont> MakeEmbeddedFont(TPdfDoc& doc, std::u16string_view name);
  static void WriteModernFileParts(TPdfDoc& doc, TStream& out, bool header);
  static void SaveNamesAndMetadata(TPdfDoc& doc);
  // The output intent, the associated files and their name tree (PdfArchive.cpp).
  static void SaveArchiveParts(TPdfDoc& doc);
  static void WriteFileHeader(TPdfDoc& doc, TStream& out);
  static std::int64_t HeadRoom(TPdfDoc& doc);
  static void PlaceSpool(TPdfDoc& doc);
  static void ReserveRoom(TPdfDoc& doc, const TPdfObject& kept);
  static void SaveStreamed(TPdfDoc& doc, TStream& stream);

  TPdfCatalog* FRoot = nullptr;
  TPdfDictionary* FCurrentPages = nullptr;
  std::unique_ptr<TPdfCanvas> FCanvas;
  std::unique_ptr<TPdfHeader> FHeader;
  std::unique_ptr<TPdfTrailer> FTrailer;
  std::unique_ptr<TPdfXref> FXref;
  TPdfInfo* FInfo = nullptr;
  bool FHasDocument = false;
  std::vector<std::unique_ptr<TPdfFont>> FFontList;
  TPdfFont* FLastFont = nullptr;  // the font GetFont gave last
  std::vector<std::unique_ptr<platform::TObject>> FObjectList;
  TPdfOutlineRoot* FOutlineRoot = nullptr;
  std::unique_ptr<TPdfSpool> FSpool;
  std::unique_ptr<TPdfBlockWriter> FSpoolOut;
  TPdfPageNumbers* FPageNumbers = nullptr;  // the page tree's "Kids" then
  // By number from 0: the size of each spooled object plus one, 0 for one
  // kept to the end (PutSize in PdfStreaming.h).
  std::vector<std::uint8_t> FSpoolSizes;
  std::unique_ptr<TPdfSpool> FIndexSpool;
  std::size_t FSpoolEntries = 0;
  std::int32_t FExpectedPages = 0;
  // A spool in the output: where its byte 0 is in the file (-1 until the
  // first write), and the room left in it for each object kept to the end,
  // in the order of KeptObjects (0 for those of the skeleton before the
  // first spooled object, which HeadRoom counts).
  std::int64_t FPlacedAt = -1;
  std::vector<std::int64_t> FKeptRoom;
  std::size_t FHeadObjects = 0;
  bool FSaving = false;
  bool FSpoolSpent = false;
  // The outline's entries at the last two pages added: the later pages are
  // reckoned to add as many as the last one did.
  std::int32_t FEntriesAtPage = 0;
  std::int32_t FEntriesAtPageBefore = 0;
  std::int64_t FMovedBytes = 0;
  // The room of the last written page's content, for the next page: a page
  // of a report is about as long as the one before.
  TMemoryStream FSpareContent;
  std::vector<TPdfDestination*> FPageDestinations;
  TPdfDictionary* FPage = nullptr;
  std::uint16_t FDefaultPageWidth = 596;
  std::uint16_t FDefaultPageHeight = 842;
  TPdfCompressionMethod FCompressionMethod = cmNone;
  TPdfOutputProfile FOutputProfile = opDefault;
  TPdfOutputProfile FActiveProfile = opDefault;
  bool FCompresses = false;
  bool FUseOutlines = false;
  std::vector<std::pair<std::string, TPdfXObject*>> FForms;
  // The font files registered by name, and the time the document was begun.
  struct TFontFileEntry {
    std::u16string Name;
    std::string Path;
    unsigned FaceIndex;
  };
  std::vector<TFontFileEntry> FFontFiles;
  TDateTime FStarted = 0;
  std::int32_t FImageCount = 0;
  bool FSaved = false;
  bool FXmp = false;
  std::optional<TPdfEncryption> FEncryption;
  std::unique_ptr<TPdfEncryptor> FEncryptor;  // the current document's
  TPdfStream* FMetadata = nullptr;
  struct TNamedDest {
    std::string Name;
    std::string Value;  // the destination's array as written
  };
  std::vector<TNamedDest> FNamedDests;
  struct TPageLabel {
    std::int32_t FirstPage;
    TPdfPageLabelStyle Style;
    std::u16string Prefix;
    std::int32_t Start;
  };
  std::vector<TPageLabel> FPageLabels;
  std::optional<TPdfAOptions> FPdfA;
  std::vector<TPdfAttachment> FAttachments;
  bool FArchivePartsSaved = false;
  // The PDF version the document's content needs, times ten (12: what the
  // default profile has always declared). Features beyond it raise it, and
  // the default profile's header says so (WriteFileHeader).
  int FVersionNeeded = 12;
  std::string FInvalidNumber;  // NoteInvalidNumber's first message
  // What the document handed out and may be handed back, by address, so
  // that a stale reference is recognised without being read.
  std::unordered_set<const TPdfImage*> FImages;
  std::unordered_set<const TPdfDestination*> FDestinations;
};

// How the library's own functions outside TPdfDoc reach a document's state.
struct TPdfDocAccess {
  static TPdfDoc::TImpl& State(TPdfDoc& doc) { return *doc.FImpl; }
  static void PlaceSpool(TPdfDoc& doc) { TPdfDoc::TImpl::PlaceSpool(doc); }
};

}  // namespace marquill::pdf
