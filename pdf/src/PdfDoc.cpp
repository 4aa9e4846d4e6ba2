// The document: skeleton objects, pages, fonts, destinations and saving.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "PdfClassRegistration.h"
#include "PdfEncryption.h"
#include "PdfStreaming.h"
#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

namespace {

// The font (and image) classes are registered before anything else of this
// unit can run and removed at exit. Anything that uses TPdfDoc links this
// object in, and with it the registration.
struct PdfUnitsLifetime {
  PdfUnitsLifetime() { InitializePdfUnits(); }
  ~PdfUnitsLifetime() { FinalizePdfUnits(); }
  PdfUnitsLifetime(const PdfUnitsLifetime&) = delete;
  PdfUnitsLifetime& operator=(const PdfUnitsLifetime&) = delete;
};
const PdfUnitsLifetime gPdfUnits;

}  // namespace

std::int64_t CheckXrefOffset(std::int64_t offset) {
  // A cross-reference line has ten digits for the offset; an object beyond
  // them could not be found again, so such a file is refused, not written.
  if (offset > kMaxXrefOffset) {
    throw EPdfInvalidOperation("SaveToStream --the file grows past " +
                               std::to_string(kMaxXrefOffset) +
                               " bytes, more than a cross-reference table can address.");
  }
  return offset;
}

namespace {

std::u16string ResourceName(std::size_t index) {
  return u"F" + platform::AsciiToUtf16(std::to_string(index));
}

}  // namespace

TPdfDoc::TPdfDoc() : FCanvas(std::make_unique<TPdfCanvas>(this)) {
  // A document made during another unit's static start-up may run before
  // this unit's own start-up object; registration is idempotent.
  InitializePdfUnits();
}

TPdfDoc::~TPdfDoc() {
  ReleaseDocument();
}

void TPdfDoc::NewDocument() {
  // Refused before the document before it is let go.
  if (FPdfA && FOutputProfile != opModern) {
    throw EPdfInvalidOperation(
        "NewDocument --PDF/A needs the modern profile: every font must be embedded");
  }
  if (FPdfA && FEncryption) throw EPdfInvalidOperation("NewDocument --PDF/A forbids encryption");
  ReleaseDocument();
  FXref = std::make_unique<TPdfXref>();
  FHeader = std::make_unique<TPdfHeader>();
  FTrailer = std::make_unique<TPdfTrailer>(FXref.get());
  FFontList.clear();
  FLastFont = nullptr;
  FObjectList.clear();
  FImageCount = 0;
  FImages.clear();
  FDestinations.clear();
  FForms.clear();
  FSaved = false;
  FInvalidNumber.clear();
  FNamedDests.clear();
  FPageLabels.clear();
  FMetadata = nullptr;
  FAttachments.clear();
  FArchivePartsSaved = false;
  FVersionNeeded = 12;
  FActiveProfile = FOutputProfile;
  FCompresses = FCompressionMethod == cmFlateDecode || FActiveProfile == opModern;
  TPdfXref& xref = *FXref;

  TPdfCatalog& catalog = AddOwnedObject(std::make_unique<TPdfCatalog>());
  auto& catalogData = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  catalogData.PutNameItem(u"Type", u"Catalog");
  FTrailer->Dictionary().PutItem(u"Root", catalogData);
  catalog.AttachData(&catalogData);
  catalog.SetDoc(this);
  FRoot = &catalog;

  if (FUseOutlines) {
    FOutlineRoot = &TPdfOutlineRoot::CreateRoot(*this);
    catalogData.PutItem(u"Outlines", *FOutlineRoot->Data());
  }

  auto& infoData = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  infoData.PutItem(u"Producer", std::make_unique<TPdfText>(u"Marquill version 0.9"));
  FTrailer->Dictionary().PutItem(u"Info", infoData);
  TPdfInfo& info = AddOwnedObject(std::make_unique<TPdfInfo>());
  info.AttachData(&infoData);
  FInfo = &info;
  FStarted = platform::Now();
  if (FActiveProfile == opModern) {
    info.SetDatesZoned(true);
  }
  info.SetCreationDate(FStarted);

  if (FXmp || FPdfA) {
    // Filled at the save from the information as it stands then; never
    // compressed, so that tools that do not read PDF find it.
    auto& metadata = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
    metadata.Dictionary().PutNameItem(u"Type", u"Metadata");
    metadata.Dictionary().PutNameItem(u"Subtype", u"XML");
    catalogData.PutItem(u"Metadata", metadata);
    FMetadata = &metadata;
    NeedVersion(14);  // metadata streams came with PDF 1.4
  }

  FEncryptor.reset();
  if (FEncryption) {
    FEncryptor = std::make_unique<TPdfEncryptor>(*FEncryption);
    auto& encrypt = RegisterObject(xref, FEncryptor->MakeDictionary(&xref));
    FTrailer->Dictionary().PutItem(u"Encrypt", encrypt);
    NeedVersion(20);  // AES-256 is PDF 2.0's
  }

  auto& pages = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  pages.PutNameItem(u"Type", u"Pages");
  pages.PutItem(u"Kids", std::make_unique<TPdfArray>(&xref));
  pages.PutNumberItem(u"Count", 0);
  catalog.SetPages(pages);
  FCurrentPages = &pages;

  FHasDocument = true;
}

void TPdfDoc::ReleaseDocument() {
  if (!FHasDocument) return;
  FPageDestinations.clear();
  FPage = nullptr;
  FSpoolOut.reset();
  FSpool.reset();
  FIndexSpool.reset();
  FPageNumbers = nullptr;
  FSpoolSizes = {};
  FSpoolEntries = 0;
  FLastFont = nullptr;
  while (!FFontList.empty()) FFontList.pop_back();
  while (!FObjectList.empty()) FObjectList.pop_back();
  FXref.reset();
  FHeader.reset();
  FTrailer.reset();
  FInfo = nullptr;
  FRoot = nullptr;
  FOutlineRoot = nullptr;
  FCurrentPages = nullptr;
  FCanvas->DetachPage();
  FImages.clear();
  FDestinations.clear();
  FHasDocument = false;
}

void TPdfDoc::NewMeasuringDocument() {
  NewDocument();
  AddPage();
  FCanvas->SetIsVirtual(true);
}

TPdfCanvas& TPdfDoc::Canvas() const {
  if (!FHasDocument) throw EPdfInvalidOperation("GetCanvas --Document is null");
  return *FCanvas;
}

TPdfInfo& TPdfDoc::Info() const {
  if (!FHasDocument) throw EPdfInvalidOperation("GetInfo --this method can not use this state..");
  return *FInfo;
}

TPdfCatalog& TPdfDoc::Root() const {
  if (!FHasDocument) throw EPdfInvalidOperation("GetRoot --this method can not use this state..");
  return *FRoot;
}

TPdfOutlineRoot& TPdfDoc::OutlineRoot() const {
  if (!FHasDocument) throw EPdfInvalidOperation("GetOutlineRoot --document is null..");
  if (FOutlineRoot == nullptr) {
    throw EPdfInvalidOperation("GetOutlineRoot --not use outline mode..");
  }
  return *FOutlineRoot;
}

void TPdfDoc::AppendKid(TPdfDictionary& node, TPdfDictionary& kid) {
  TPdfArray* kids = node.ArrayByKey(u"Kids");
  if (kids == nullptr) {
    auto created = std::make_unique<TPdfArray>(node.ObjectMgr());
    kids = created.get();
    node.PutItem(u"Kids", std::move(created));
  }
  kids->Add(kid);
  if (TPdfNumber* count = node.NumberByKey(u"Count")) {
    count->SetValue(kids->ItemCount());
  } else {
    node.PutNumberItem(u"Count", kids->ItemCount());
  }
}

TPdfDictionary* TPdfDoc::PageResource(const TPdfDictionary& page, std::u16string_view name) {
  TPdfDictionary* resources = page.DictionaryByKey(u"Resources");
  return resources != nullptr ? resources->DictionaryByKey(name) : nullptr;
}

void TPdfDoc::AddPage() {
  if (FCurrentPages == nullptr) throw EPdfInvalidOperation("AddPage --current pages null.");
  if (FSaved) {
    throw EPdfInvalidOperation("AddPage --the document was saved; NewDocument begins another one.");
  }
  TPdfXref& xref = *FXref;
  auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  // Five entries, and the six the canvas keeps its text state in when it
  // leaves the page: one allocation for them all.
  page.Reserve(11);
  if (FPageNumbers != nullptr) {
    FPageNumbers->Add(page.ObjectNumber());
    FCurrentPages->NumberByKey(u"Count")->SetValue(FPageNumbers->Count());
  } else {
    AppendKid(*FCurrentPages, page);
  }
  page.PutNameItem(u"Type", u"Page");
  page.PutItem(u"Parent", *FCurrentPages);
  page.PutItem(u"MediaBox", MakeNumberArray(&xref, {0, 0, FDefaultPageWidth, FDefaultPageHeight}));
  auto resources = std::make_unique<TPdfDictionary>(&xref);
  resources->Reserve(3);
  resources->PutItem(u"Font", std::make_unique<TPdfDictionary>(&xref));
  resources->PutItem(u"XObject", std::make_unique<TPdfDictionary>(&xref));
  auto procSet = std::make_unique<TPdfArray>(&xref);
  procSet->Reserve(3);
  procSet->Add(std::make_unique<TPdfName>(u"PDF"));
  procSet->Add(std::make_unique<TPdfName>(u"Text"));
  procSet->Add(std::make_unique<TPdfName>(u"ImageC"));
  resources->PutItem(u"ProcSet", std::move(procSet));
  page.PutItem(u"Resources", std::move(resources));
  auto& contents = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
  contents.SetDeflate(Compresses());
  page.PutItem(u"Contents", contents);
  if (FSpareContent.Capacity() != 0) {
    FSpareContent.Clear();
    contents.Bytes().Swap(FSpareContent);
  }
  if (FSpool == nullptr) {
    FCanvas->SetPage(page);
    return;
  }
  MarkHeld(page);
  MarkHeld(contents);
  FEntriesAtPageBefore = FEntriesAtPage;
  FEntriesAtPage = FOutlineRoot != nullptr ? FOutlineRoot->Count() : 0;
  TPdfDictionary* left = FPage;
  FCanvas->SetPage(page);
  if (left != nullptr) FinishPage(*left);
  FPage = &page;
  WriteFinished();
}

void TPdfDoc::SetSpool(std::unique_ptr<TPdfSpool> spool, std::unique_ptr<TPdfSpool> index) {
  if (!FHasDocument || FCanvas->HasPage() || FSpool != nullptr) {
    throw EPdfInvalidOperation("SetSpool --only for a new document without pages.");
  }
  if (spool == nullptr) throw EPdfInvalidValue("SetSpool --no spool.");
  FSpool = std::move(spool);
  FIndexSpool = std::move(index);
  FSpoolOut = std::make_unique<TPdfBlockWriter>(*FSpool);
  FSpoolSizes.clear();
  FSpoolEntries = 0;
  FPlacedAt = -1;
  FKeptRoom.clear();
  FHeadObjects = 0;
  FSaving = false;
  FSpoolSpent = false;
  FEntriesAtPage = FEntriesAtPageBefore = 0;
  if (FSpool->Output() != nullptr) FSpoolOut->SetBeforeFirstWrite([this] { PlaceSpool(); });
  // The page tree's kids as numbers; "Count" stays after "Kids".
  auto numbers = std::make_unique<TPdfPageNumbers>();
  FPageNumbers = numbers.get();
  FCurrentPages->PutItem(u"Kids", std::move(numbers));
  FCurrentPages->PutNumberItem(u"Count", 0);
}

void TPdfDoc::MarkHeld(const TPdfObject& object) {
  FXref->EntryAt(object.ObjectNumber()).SetHeld(true);
}

void TPdfDoc::MarkFinished(const TPdfObject& object) {
  TPdfXrefEntry& entry = FXref->EntryAt(object.ObjectNumber());
  entry.SetHeld(false);
  entry.SetFinished(true);
}

void TPdfDoc::FinishPage(TPdfDictionary& page) {
  // The destinations on the page keep its height; nothing reads the page
  // after this.
  for (TPdfDestination* dest : FPageDestinations) dest->PageWritten();
  FPageDestinations.clear();
  if (TPdfObject* contents = page.ValueByKey(u"Contents")) {
    MarkFinished(*contents);
    // Compressed on the compression threads while the next page is laid out.
    if (auto* stream = PdfCast<TPdfStream>(contents)) stream->DeflateAhead();
  }
  MarkFinished(page);
}

namespace {
constexpr std::size_t kSpareContentMax = 1 << 20;
}  // namespace

void TPdfDoc::WriteFinished() {
  const TPdfEncryptor::TScope encrypting(FEncryptor.get());
  // In number order, up to the first object still held: the spool holds
  // the finished objects in the order of the file, so that it goes into the
  // file in a few long runs between the objects kept to the end.
  TPdfXref& xref = *FXref;
  while (xref.FirstHeld() < xref.EntryCount()) {
    TPdfXrefEntry& entry = xref.EntryAt(xref.FirstHeld());
    if (entry.Held()) break;
    // A page's content still being compressed is written at the next page, or the save.
    if (FPage != nullptr && entry.Finished()) {
      const auto* stream = PdfCast<TPdfStream>(entry.Value());
      if (stream != nullptr && stream->DeflatePending()) break;
    }
    ++FSpoolEntries;
    if (entry.Finished()) {
      const std::int64_t start = FSpoolOut->Position();
      entry.Value()->WriteIndirect(*FSpoolOut);
      PutSize(FSpoolSizes, FSpoolOut->Position() - start + 1);
      // A page's content is kept for the next page; the room of a large
      // stream (an image's) goes back at once.
      if (auto* stream = PdfCast<TPdfStream>(entry.Value())) {
        const std::size_t room = stream->Bytes().Capacity();
        if (room > FSpareContent.Capacity() && room <= kSpareContentMax) {
          FSpareContent.Swap(stream->Bytes());
        }
      }
      xref.ReleaseFirst(false);
    } else {
      PutSize(FSpoolSizes, 0);
      // Entry 0, the free one, has no object.
      if (FSpool->Output() != nullptr && entry.Value() != nullptr) ReserveRoom(*entry.Value());
      xref.ReleaseFirst(true);
    }
    if (FIndexSpool != nullptr && FSpoolSizes.size() >= kSizesInMemory) {
      FIndexSpool->Write(FSpoolSizes.data(), FSpoolSizes.size());
      FSpoolSizes.clear();
    }
  }
}

void TPdfDoc::ReleaseOwnedObject(const platform::TObject* object) {
  // A destination freed here is no longer one of this document's.
  FDestinations.erase(dynamic_cast<const TPdfDestination*>(object));
  for (auto it = FObjectList.end(); it != FObjectList.begin();) {
    --it;
    if (it->get() == object) {
      // Out of the list first: the object's destructor may look at it.
      std::unique_ptr<platform::TObject> released = std::move(*it);
      FObjectList.erase(it);
      return;
    }
  }
}

TPdfFont& TPdfDoc::GetFont(std::u16string_view name) {
  if (!FHasDocument) throw EPdfInvalidOperation("GetFont --document is null.");
  // Labels ask for the same font over and over. The font found last is the
  // first of its name in the list (a font made later under the same name
  // comes after it), so it is the answer while the name is the same.
  if (FLastFont != nullptr) {
    const std::u16string& last = FLastFont->Name();
    if (last.size() == name.size() &&
        std::memcmp(last.data(), name.data(), name.size() * sizeof(char16_t)) == 0) {
      return *FLastFont;
    }
  }
  for (const auto& font : FFontList) {
    if (font->Name() == name) {
      FLastFont = font.get();
      return *font;
    }
  }
  TPdfFont& created = CreateFont(name);
  FLastFont = &created;
  return created;
}

TPdfFont& TPdfDoc::CreateFont(std::u16string_view name) {
  // Fonts are made only inside a document (GetFont checks the same).
  if (!FHasDocument) throw EPdfInvalidOperation("GetFont --document is null.");
  std::unique_ptr<TPdfFont> font = MakeEmbeddedFont(name);
  const TPdfFontClasses::Factory* factory =
      font == nullptr ? TPdfFontClasses::Instance().Find(name) : nullptr;
  if (factory != nullptr) font = (*factory)(*FXref, std::u16string(name));
  if (auto* embedded = dynamic_cast<const TPdfEmbeddedFont*>(font.get())) {
    // Embedded CID fonts: TrueType outlines since PDF 1.3, OpenType (CFF)
    // font files since PDF 1.6.
    NeedVersion(embedded->File().IsCff() ? 16 : 13);
  }
  if (font == nullptr || font->Data() == nullptr) {
    std::string message = "CreateFont --InvalidFontName:" + platform::Utf16ToUtf8(name);
    // The names to choose from, quoted: several hold a comma ("Gothic,Bold").
    message += " (registered font names:";
    const char* separator = " \"";
    for (const std::u16string& known : TPdfFontClasses::Instance().Names()) {
      message += separator;
      message += platform::Utf16ToUtf8(known);
      message += '"';
      separator = ", \"";
    }
    message += ')';
    throw Exception(message);
  }
  font->Data()->PutNameItem(u"Name", ResourceName(FFontList.size()));
  FFontList.push_back(std::move(font));
  return *FFontList.back();
}

TPdfFont& TPdfDoc::GetFont(std::string_view utf8Name) {
  return GetFont(platform::Utf8ToUtf16(utf8Name));
}

TPdfDestination& TPdfDoc::CreateDestination() {
  TPdfDestination& destination = AddOwnedObject(std::make_unique<TPdfDestination>(this));
  FDestinations.insert(&destination);
  return destination;
}

bool TPdfDoc::OwnsDestination(const TPdfDestination* destination) const {
  return FDestinations.contains(destination);
}

void TPdfDoc::SaveToStream(TStream& stream) {
  if (!FHasDocument || !FCanvas->HasPage()) {
    throw EPdfInvalidOperation("SaveToStream --there is no document to save.");
  }
  if (!FInvalidNumber.empty()) {
    throw EPdfInvalidValue("SaveToStream --the file is not written: " + FInvalidNumber);
  }
  FSaved = true;
  FInfo->SetModDate(platform::Now());
  SaveNamesAndMetadata();
  SaveArchiveParts();
  FRoot->SaveOpenAction();
  if (FOutlineRoot != nullptr) {
    // A streaming document has written its entries but for the last ones.
    if (FSpool != nullptr) {
      FOutlineRoot->Close();
    } else {
      FOutlineRoot->Save();
    }
  }
  for (const auto& font : FFontList) font->PrepareSave();
  FMovedBytes = 0;
  const TPdfEncryptor::TScope encrypting(FEncryptor.get());
  if (FSpool != nullptr) {
    SaveStreamed(stream);
    return;
  }

  stream.SetPosition(0);
  TPdfBlockWriter out(stream);
  WriteFileHeader(out);
  for (int i = 1; i < FXref->EntryCount(); ++i) {
    TPdfXrefEntry& entry = FXref->EntryAt(i);
    const std::int64_t position = CheckXrefOffset(out.Position());
    entry.Value()->WriteIndirect(out);
    entry.SetByteOffset(position);
  }
  FTrailer->SetXrefAddress(out.Position());
  FXref->WriteTo(out);
  // Set in place: the trailer keeps its order Size, Root, Info.
  FTrailer->Dictionary().NumberByKey(u"Size")->SetValue(FXref->EntryCount());
  // An encrypted file needs the identifier in every profile.
  if (FActiveProfile == opModern || FEncryptor != nullptr) WriteModernFileParts(out, false);
  FTrailer->WriteTo(out);
  out.Flush();
}

void TPdfDoc::SaveToFile(const std::filesystem::path& path,
                         const platform::TOutputOptions& options) {
  // The atomic file puts the new file in place only once it is complete and
  // durable, and raises every failure on the way (a write, the flush, the
  // fsync, the rename); destroyed uncommitted it leaves the target as it was.
  platform::TAtomicFile file(path, options);
  SaveToStream(file.Stream());
  file.Commit();
}

void TPdfDoc::NoteInvalidNumber(std::string message) {
  if (FInvalidNumber.empty()) FInvalidNumber = std::move(message);
}

void TPdfDoc::CheckSettingChange(const char* call, bool changes) const {
  if (changes && FHasDocument && !FSaved) {
    throw EPdfInvalidOperation(std::string(call) +
                               " --the setting takes effect at the next NewDocument; call it "
                               "before NewDocument (the document being made keeps its own).");
  }
}

void TPdfDoc::SetUseOutlines(bool value) {
  CheckSettingChange("SetUseOutlines", value != FUseOutlines);
  FUseOutlines = value;
}

void TPdfDoc::SetOutputProfile(TPdfOutputProfile value) {
  CheckSettingChange("SetOutputProfile", value != FOutputProfile);
  FOutputProfile = value;
}

void TPdfDoc::SetCompressionMethod(TPdfCompressionMethod value) {
  if (value != FCompressionMethod && FHasDocument && !FSaved) {
    if (FCanvas->HasPage()) {
      throw EPdfInvalidOperation(
          "SetCompressionMethod --the document has pages already; the setting takes effect at "
          "the next NewDocument (call it before AddPage or before NewDocument).");
    }
    // No stream is made yet: the document being made takes it.
    FCompresses = value == cmFlateDecode || FActiveProfile == opModern;
  }
  FCompressionMethod = value;
}

void TPdfDoc::RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                               unsigned faceIndex) {
  TPdfFontFile::Load(path, faceIndex);  // refuses an unusable file now
  std::erase_if(FFontFiles, [&](const TFontFileEntry& e) { return e.Name == name; });
  FFontFiles.push_back({std::u16string(name), path, faceIndex});
}

std::unique_ptr<TPdfFont> TPdfDoc::MakeEmbeddedFont(std::u16string_view name) {
  for (const TFontFileEntry& entry : FFontFiles) {
    if (entry.Name == name) {
      return std::make_unique<TPdfEmbeddedFont>(*FXref, std::u16string(name),
                                                TPdfFontFile::Load(entry.Path, entry.FaceIndex),
                                                false, Compresses());
    }
  }
  if (FActiveProfile != opModern) return nullptr;
  std::optional<TPdfProfileFace> face = ModernProfileFace(name);
  if (!face) return nullptr;
  auto font = std::make_unique<TPdfEmbeddedFont>(*FXref, std::u16string(name),
                                                 TPdfFontFile::Load(face->Path),
                                                 face->YenForBackslash, Compresses());
  // What the face lacks (𠮷 and others the IPA fonts do not have) is drawn from a face
  // that has it, embedded like the rest, under a name of its own.
  if (std::optional<TPdfProfileFace> fallback = ModernProfileFallback(name)) {
    const std::filesystem::path path = fallback->Path;
    const unsigned faceIndex = fallback->FaceIndex;
    // One font per fallback file, whichever faces fall back to it (Gothic and PGothic).
    const std::u16string fallbackName = u"+Fallback:" +
                                        platform::Utf8ToUtf16(path.filename().string()) + u":" +
                                        platform::Utf8ToUtf16(std::to_string(faceIndex));
    font->SetFallback(
        [path, faceIndex]() -> std::shared_ptr<const TPdfFontFile> {
          try {
            return TPdfFontFile::Load(path, faceIndex);
          } catch (const EPdfFontFileError&) {
            // An unusable fallback file: the face draws as it does without one, and what
            // it lacks is told as a character no font draws.
            return nullptr;
          }
        },
        [this, path, faceIndex, fallbackName]() -> TPdfEmbeddedFont* {
          for (const auto& known : FFontList) {
            if (known->Name() == fallbackName) return static_cast<TPdfEmbeddedFont*>(known.get());
          }
          RegisterFontFile(fallbackName, path, faceIndex);
          return dynamic_cast<TPdfEmbeddedFont*>(&CreateFont(fallbackName));
        });
  }
  return font;
}

void TPdfDoc::WriteModernFileParts(TStream& out, bool header) {
  if (header) {
    // The version that has OpenType font files; the comment's high bytes
    // tell transfer programs the file is binary.
    WriteAscii(FVersionNeeded >= 20 ? "%PDF-2.0\r\n%\xE2\xE3\xCF\xD3\r\n"
                                    : "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n",
               out);
    return;
  }
  // The file identifier: both halves the same for a new file, from the
  // time, the document's size and the system's random source.
  std::random_device device;
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  mix(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  mix(static_cast<std::uint64_t>(out.Position()));
  std::string id;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int half = 0; half < 2; ++half) {
    mix((static_cast<std::uint64_t>(device()) << 32) | device());
    for (int k = 0; k < 8; ++k) {
      const auto byte = static_cast<unsigned>((h >> (8 * k)) & 0xFF);
      id.push_back(kDigits[byte >> 4]);
      id.push_back(kDigits[byte & 15]);
    }
  }
  auto value = std::make_unique<TPdfBinary>();
  const std::string array = "[<" + id + "> <" + id + ">]";
  value->Bytes().Write(array.data(), array.size());
  FTrailer->Dictionary().PutItem(u"ID", std::move(value));
}

}  // namespace marquill::pdf
