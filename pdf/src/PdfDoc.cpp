// The document: skeleton objects, pages, fonts, destinations and saving.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "PdfClassRegistration.h"
#include "PdfDocImpl.h"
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

TPdfDoc::TPdfDoc() : FImpl(std::make_unique<TImpl>()) {
  FImpl->FCanvas = std::make_unique<TPdfCanvas>(this);
  FImpl->FOwner = this;
  // A document made during another unit's static start-up may run before
  // this unit's own start-up object; registration is idempotent.
  InitializePdfUnits();
}

TPdfDoc::~TPdfDoc() {
  if (FImpl) ReleaseDocument();
}

TPdfDoc::TPdfDoc(TPdfDoc&& other) noexcept : FImpl(std::move(other.FImpl)) {
  Repoint();
}

TPdfDoc& TPdfDoc::operator=(TPdfDoc&& other) noexcept {
  if (this != &other) {
    if (FImpl) ReleaseDocument();
    FImpl = std::move(other.FImpl);
    Repoint();
  }
  return *this;
}

void TPdfDoc::Repoint() noexcept {
  // The state stays where it is; what points back at the document (its
  // canvas, catalog, destinations and outline entries) is told the new one.
  if (!FImpl) return;
  FImpl->FOwner = this;
  FImpl->FCanvas->FPdfDoc = this;
  if (FImpl->FRoot != nullptr) FImpl->FRoot->SetDoc(this);
  for (const std::unique_ptr<platform::TObject>& object : FImpl->FObjectList) {
    if (auto* destination = dynamic_cast<TPdfDestination*>(object.get())) {
      destination->FDoc = this;
    } else if (auto* entry = dynamic_cast<TPdfOutlineEntry*>(object.get())) {
      entry->FDoc = this;
    }
  }
}

void TPdfDoc::AdoptObject(std::unique_ptr<platform::TObject> object) {
  FImpl->FObjectList.push_back(std::move(object));
}

bool TPdfDoc::HasDocument() const {
  return FImpl->FHasDocument;
}

bool TPdfDoc::UseOutlines() const {
  return FImpl->FUseOutlines;
}

TPdfCompressionMethod TPdfDoc::CompressionMethod() const {
  return FImpl->FCompressionMethod;
}

TPdfOutputProfile TPdfDoc::OutputProfile() const {
  return FImpl->FOutputProfile;
}

TPdfOutputProfile TPdfDoc::ActiveProfile() const {
  return FImpl->FActiveProfile;
}

bool TPdfDoc::Compresses() const {
  return FImpl->FCompresses;
}

std::uint16_t TPdfDoc::DefaultPageWidth() const {
  return FImpl->FDefaultPageWidth;
}

std::uint16_t TPdfDoc::DefaultPageHeight() const {
  return FImpl->FDefaultPageHeight;
}

TPdfXref* TPdfDoc::ObjectMgr() const {
  return FImpl->FXref.get();
}

bool TPdfDoc::Saved() const {
  return FImpl->FSaved;
}

void TPdfDoc::NeedVersion(int version) {
  FImpl->FVersionNeeded = std::max(FImpl->FVersionNeeded, version);
}

int TPdfDoc::VersionNeeded() const {
  return FImpl->FVersionNeeded;
}

bool TPdfDoc::XmpMetadata() const {
  return FImpl->FXmp;
}

bool TPdfDoc::IsStreaming() const {
  return FImpl->FSpool != nullptr;
}

void TPdfDoc::SetExpectedPageCount(std::int32_t pages) {
  FImpl->FExpectedPages = pages < 0 ? 0 : pages;
}

std::int32_t TPdfDoc::ExpectedPageCount() const {
  return FImpl->FExpectedPages;
}

std::int64_t TPdfDoc::LastSaveMovedBytes() const {
  return FImpl->FMovedBytes;
}

const std::vector<std::unique_ptr<TPdfFont>>& TPdfDoc::Fonts() const {
  return FImpl->FFontList;
}

void TPdfDoc::NewDocument() {
  // Refused before the document before it is let go.
  if (FImpl->FPdfA && FImpl->FOutputProfile != opModern) {
    throw EPdfInvalidOperation(
        "NewDocument --PDF/A needs the modern profile: every font must be embedded");
  }
  if (FImpl->FPdfA && FImpl->FEncryption)
    throw EPdfInvalidOperation("NewDocument --PDF/A forbids encryption");
  ReleaseDocument();
  FImpl->FXref = std::make_unique<TPdfXref>();
  FImpl->FHeader = std::make_unique<TPdfHeader>();
  FImpl->FTrailer = std::make_unique<TPdfTrailer>(FImpl->FXref.get());
  FImpl->FFontList.clear();
  FImpl->FLastFont = nullptr;
  FImpl->FObjectList.clear();
  FImpl->FImageCount = 0;
  FImpl->FImages.clear();
  FImpl->FDestinations.clear();
  FImpl->FForms.clear();
  FImpl->FSaved = false;
  FImpl->FInvalidNumber.clear();
  FImpl->FNamedDests.clear();
  FImpl->FPageLabels.clear();
  FImpl->FMetadata = nullptr;
  FImpl->FAttachments.clear();
  FImpl->FArchivePartsSaved = false;
  FImpl->FVersionNeeded = 12;
  FImpl->FActiveProfile = FImpl->FOutputProfile;
  FImpl->FCompresses =
      FImpl->FCompressionMethod == cmFlateDecode || FImpl->FActiveProfile == opModern;
  TPdfXref& xref = *FImpl->FXref;

  TPdfCatalog& catalog = AddOwnedObject(std::make_unique<TPdfCatalog>());
  auto& catalogData = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  catalogData.PutNameItem(u"Type", u"Catalog");
  FImpl->FTrailer->Dictionary().PutItem(u"Root", catalogData);
  catalog.AttachData(&catalogData);
  catalog.SetDoc(this);
  FImpl->FRoot = &catalog;

  if (FImpl->FUseOutlines) {
    FImpl->FOutlineRoot = &TPdfOutlineRoot::CreateRoot(*this);
    catalogData.PutItem(u"Outlines", *FImpl->FOutlineRoot->Data());
  }

  auto& infoData = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  infoData.PutItem(u"Producer", std::make_unique<TPdfText>(u"Marquill version 0.9"));
  FImpl->FTrailer->Dictionary().PutItem(u"Info", infoData);
  TPdfInfo& info = AddOwnedObject(std::make_unique<TPdfInfo>());
  info.AttachData(&infoData);
  FImpl->FInfo = &info;
  FImpl->FStarted = platform::Now();
  if (FImpl->FActiveProfile == opModern) {
    info.SetDatesZoned(true);
  }
  info.SetCreationDate(FImpl->FStarted);

  if (FImpl->FXmp || FImpl->FPdfA) {
    // Filled at the save from the information as it stands then; never
    // compressed, so that tools that do not read PDF find it.
    auto& metadata = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
    metadata.Dictionary().PutNameItem(u"Type", u"Metadata");
    metadata.Dictionary().PutNameItem(u"Subtype", u"XML");
    catalogData.PutItem(u"Metadata", metadata);
    FImpl->FMetadata = &metadata;
    NeedVersion(14);  // metadata streams came with PDF 1.4
  }

  FImpl->FEncryptor.reset();
  if (FImpl->FEncryption) {
    FImpl->FEncryptor = std::make_unique<TPdfEncryptor>(*FImpl->FEncryption);
    auto& encrypt = RegisterObject(xref, FImpl->FEncryptor->MakeDictionary(&xref));
    FImpl->FTrailer->Dictionary().PutItem(u"Encrypt", encrypt);
    NeedVersion(20);  // AES-256 is PDF 2.0's
  }

  auto& pages = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  pages.PutNameItem(u"Type", u"Pages");
  pages.PutItem(u"Kids", std::make_unique<TPdfArray>(&xref));
  pages.PutNumberItem(u"Count", 0);
  catalog.SetPages(pages);
  FImpl->FCurrentPages = &pages;

  FImpl->FHasDocument = true;
}

void TPdfDoc::ReleaseDocument() {
  if (!FImpl->FHasDocument) return;
  FImpl->FPageDestinations.clear();
  FImpl->FPage = nullptr;
  FImpl->FSpoolOut.reset();
  FImpl->FSpool.reset();
  FImpl->FIndexSpool.reset();
  FImpl->FPageNumbers = nullptr;
  FImpl->FSpoolSizes = {};
  FImpl->FSpoolEntries = 0;
  FImpl->FLastFont = nullptr;
  while (!FImpl->FFontList.empty()) FImpl->FFontList.pop_back();
  while (!FImpl->FObjectList.empty()) FImpl->FObjectList.pop_back();
  FImpl->FXref.reset();
  FImpl->FHeader.reset();
  FImpl->FTrailer.reset();
  FImpl->FInfo = nullptr;
  FImpl->FRoot = nullptr;
  FImpl->FOutlineRoot = nullptr;
  FImpl->FCurrentPages = nullptr;
  FImpl->FCanvas->DetachPage();
  FImpl->FImages.clear();
  FImpl->FDestinations.clear();
  FImpl->FHasDocument = false;
}

void TPdfDoc::NewMeasuringDocument() {
  NewDocument();
  AddPage();
  FImpl->FCanvas->SetIsVirtual(true);
}

TPdfCanvas& TPdfDoc::Canvas() const {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("GetCanvas --Document is null");
  return *FImpl->FCanvas;
}

TPdfInfo& TPdfDoc::Info() const {
  if (!FImpl->FHasDocument)
    throw EPdfInvalidOperation("GetInfo --this method can not use this state..");
  return *FImpl->FInfo;
}

TPdfCatalog& TPdfDoc::Root() const {
  if (!FImpl->FHasDocument)
    throw EPdfInvalidOperation("GetRoot --this method can not use this state..");
  return *FImpl->FRoot;
}

TPdfOutlineRoot& TPdfDoc::OutlineRoot() const {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("GetOutlineRoot --document is null..");
  if (FImpl->FOutlineRoot == nullptr) {
    throw EPdfInvalidOperation("GetOutlineRoot --not use outline mode..");
  }
  return *FImpl->FOutlineRoot;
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
  if (FImpl->FCurrentPages == nullptr) throw EPdfInvalidOperation("AddPage --current pages null.");
  if (FImpl->FSaved) {
    throw EPdfInvalidOperation("AddPage --the document was saved; NewDocument begins another one.");
  }
  TPdfXref& xref = *FImpl->FXref;
  auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  // Five entries, and the six the canvas keeps its text state in when it
  // leaves the page: one allocation for them all.
  page.Reserve(11);
  if (FImpl->FPageNumbers != nullptr) {
    FImpl->FPageNumbers->Add(page.ObjectNumber());
    FImpl->FCurrentPages->NumberByKey(u"Count")->SetValue(FImpl->FPageNumbers->Count());
  } else {
    AppendKid(*FImpl->FCurrentPages, page);
  }
  page.PutNameItem(u"Type", u"Page");
  page.PutItem(u"Parent", *FImpl->FCurrentPages);
  page.PutItem(u"MediaBox",
               MakeNumberArray(&xref, {0, 0, FImpl->FDefaultPageWidth, FImpl->FDefaultPageHeight}));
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
  if (FImpl->FSpareContent.Capacity() != 0) {
    FImpl->FSpareContent.Clear();
    contents.Bytes().Swap(FImpl->FSpareContent);
  }
  if (FImpl->FSpool == nullptr) {
    FImpl->FCanvas->SetPage(page);
    return;
  }
  TImpl::MarkHeld(*this, page);
  TImpl::MarkHeld(*this, contents);
  FImpl->FEntriesAtPageBefore = FImpl->FEntriesAtPage;
  FImpl->FEntriesAtPage = FImpl->FOutlineRoot != nullptr ? FImpl->FOutlineRoot->Count() : 0;
  TPdfDictionary* left = FImpl->FPage;
  FImpl->FCanvas->SetPage(page);
  if (left != nullptr) TImpl::FinishPage(*this, *left);
  FImpl->FPage = &page;
  TImpl::WriteFinished(*this);
}

void TPdfDoc::ReleaseOwnedObject(const platform::TObject* object) {
  // A destination freed here is no longer one of this document's.
  FImpl->FDestinations.erase(dynamic_cast<const TPdfDestination*>(object));
  for (auto it = FImpl->FObjectList.end(); it != FImpl->FObjectList.begin();) {
    --it;
    if (it->get() == object) {
      // Out of the list first: the object's destructor may look at it.
      std::unique_ptr<platform::TObject> released = std::move(*it);
      FImpl->FObjectList.erase(it);
      return;
    }
  }
}

TPdfFont& TPdfDoc::GetFont(std::u16string_view name) {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("GetFont --document is null.");
  // Labels ask for the same font over and over. The font found last is the
  // first of its name in the list (a font made later under the same name
  // comes after it), so it is the answer while the name is the same.
  if (FImpl->FLastFont != nullptr) {
    const std::u16string& last = FImpl->FLastFont->Name();
    if (last.size() == name.size() &&
        std::memcmp(last.data(), name.data(), name.size() * sizeof(char16_t)) == 0) {
      return *FImpl->FLastFont;
    }
  }
  for (const auto& font : FImpl->FFontList) {
    if (font->Name() == name) {
      FImpl->FLastFont = font.get();
      return *font;
    }
  }
  TPdfFont& created = CreateFont(name);
  FImpl->FLastFont = &created;
  return created;
}

TPdfFont& TPdfDoc::CreateFont(std::u16string_view name) {
  // Fonts are made only inside a document (GetFont checks the same).
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("GetFont --document is null.");
  std::unique_ptr<TPdfFont> font = TImpl::MakeEmbeddedFont(*this, name);
  const TPdfFontClasses::Factory* factory =
      font == nullptr ? TPdfFontClasses::Instance().Find(name) : nullptr;
  if (factory != nullptr) font = (*factory)(*FImpl->FXref, std::u16string(name));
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
  font->Data()->PutNameItem(u"Name", ResourceName(FImpl->FFontList.size()));
  FImpl->FFontList.push_back(std::move(font));
  return *FImpl->FFontList.back();
}

TPdfFont& TPdfDoc::GetFont(std::string_view utf8Name) {
  return GetFont(platform::Utf8ToUtf16(utf8Name));
}

TPdfDestination& TPdfDoc::CreateDestination() {
  TPdfDestination& destination = AddOwnedObject(std::make_unique<TPdfDestination>(this));
  FImpl->FDestinations.insert(&destination);
  return destination;
}

bool TPdfDoc::OwnsDestination(const TPdfDestination* destination) const {
  return FImpl->FDestinations.contains(destination);
}

void TPdfDoc::SaveToStream(TStream& stream) {
  if (!FImpl->FHasDocument || !FImpl->FCanvas->HasPage()) {
    throw EPdfInvalidOperation("SaveToStream --there is no document to save.");
  }
  if (!FImpl->FInvalidNumber.empty()) {
    throw EPdfInvalidValue("SaveToStream --the file is not written: " + FImpl->FInvalidNumber);
  }
  FImpl->FSaved = true;
  FImpl->FInfo->SetModDate(platform::Now());
  TImpl::SaveNamesAndMetadata(*this);
  TImpl::SaveArchiveParts(*this);
  FImpl->FRoot->SaveOpenAction();
  if (FImpl->FOutlineRoot != nullptr) {
    // A streaming document has written its entries but for the last ones.
    if (FImpl->FSpool != nullptr) {
      FImpl->FOutlineRoot->Close();
    } else {
      FImpl->FOutlineRoot->Save();
    }
  }
  for (const auto& font : FImpl->FFontList) font->PrepareSave();
  FImpl->FMovedBytes = 0;
  const TPdfEncryptor::TScope encrypting(FImpl->FEncryptor.get());
  if (FImpl->FSpool != nullptr) {
    TImpl::SaveStreamed(*this, stream);
    return;
  }

  stream.SetPosition(0);
  TPdfBlockWriter out(stream);
  TImpl::WriteFileHeader(*this, out);
  for (int i = 1; i < FImpl->FXref->EntryCount(); ++i) {
    TPdfXrefEntry& entry = FImpl->FXref->EntryAt(i);
    const std::int64_t position = CheckXrefOffset(out.Position());
    entry.Value()->WriteIndirect(out);
    entry.SetByteOffset(position);
  }
  FImpl->FTrailer->SetXrefAddress(out.Position());
  FImpl->FXref->WriteTo(out);
  // Set in place: the trailer keeps its order Size, Root, Info.
  FImpl->FTrailer->Dictionary().NumberByKey(u"Size")->SetValue(FImpl->FXref->EntryCount());
  // An encrypted file needs the identifier in every profile.
  if (FImpl->FActiveProfile == opModern || FImpl->FEncryptor != nullptr)
    TImpl::WriteModernFileParts(*this, out, false);
  FImpl->FTrailer->WriteTo(out);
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
  if (FImpl->FInvalidNumber.empty()) FImpl->FInvalidNumber = std::move(message);
}

void TPdfDoc::TImpl::CheckSettingChange(const TPdfDoc& doc, const char* call, bool changes) {
  if (changes && doc.FImpl->FHasDocument && !doc.FImpl->FSaved) {
    throw EPdfInvalidOperation(std::string(call) +
                               " --the setting takes effect at the next NewDocument; call it "
                               "before NewDocument (the document being made keeps its own).");
  }
}

void TPdfDoc::SetUseOutlines(bool value) {
  TImpl::CheckSettingChange(*this, "SetUseOutlines", value != FImpl->FUseOutlines);
  FImpl->FUseOutlines = value;
}

void TPdfDoc::SetOutputProfile(TPdfOutputProfile value) {
  TImpl::CheckSettingChange(*this, "SetOutputProfile", value != FImpl->FOutputProfile);
  FImpl->FOutputProfile = value;
}

void TPdfDoc::SetCompressionMethod(TPdfCompressionMethod value) {
  if (value != FImpl->FCompressionMethod && FImpl->FHasDocument && !FImpl->FSaved) {
    if (FImpl->FCanvas->HasPage()) {
      throw EPdfInvalidOperation(
          "SetCompressionMethod --the document has pages already; the setting takes effect at "
          "the next NewDocument (call it before AddPage or before NewDocument).");
    }
    // No stream is made yet: the document being made takes it.
    FImpl->FCompresses = value == cmFlateDecode || FImpl->FActiveProfile == opModern;
  }
  FImpl->FCompressionMethod = value;
}

void TPdfDoc::RegisterFontFile(std::u16string_view name, const std::filesystem::path& path,
                               unsigned faceIndex) {
  TPdfFontFile::Load(path, faceIndex);  // refuses an unusable file now
  std::erase_if(FImpl->FFontFiles, [&](const TImpl::TFontFileEntry& e) { return e.Name == name; });
  FImpl->FFontFiles.push_back({std::u16string(name), path, faceIndex});
}

std::unique_ptr<TPdfFont> TPdfDoc::TImpl::MakeEmbeddedFont(TPdfDoc& doc, std::u16string_view name) {
  for (const TImpl::TFontFileEntry& entry : doc.FImpl->FFontFiles) {
    if (entry.Name == name) {
      return std::make_unique<TPdfEmbeddedFont>(*doc.FImpl->FXref, std::u16string(name),
                                                TPdfFontFile::Load(entry.Path, entry.FaceIndex),
                                                false, doc.Compresses());
    }
  }
  if (doc.FImpl->FActiveProfile != opModern) return nullptr;
  std::optional<TPdfProfileFace> face = ModernProfileFace(name);
  if (!face) return nullptr;
  auto font = std::make_unique<TPdfEmbeddedFont>(*doc.FImpl->FXref, std::u16string(name),
                                                 TPdfFontFile::Load(face->Path),
                                                 face->YenForBackslash, doc.Compresses());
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
        // The state, not the document: a document moves, its state stays, and the canvas
        // is told the document's new place.
        [impl = doc.FImpl.get(), path, faceIndex, fallbackName]() -> TPdfEmbeddedFont* {
          for (const auto& known : impl->FFontList) {
            if (known->Name() == fallbackName) return static_cast<TPdfEmbeddedFont*>(known.get());
          }
          TPdfDoc& owner = *impl->FCanvas->FPdfDoc;
          owner.RegisterFontFile(fallbackName, path, faceIndex);
          return dynamic_cast<TPdfEmbeddedFont*>(&owner.CreateFont(fallbackName));
        });
  }
  return font;
}

void TPdfDoc::TImpl::WriteModernFileParts(TPdfDoc& doc, TStream& out, bool header) {
  if (header) {
    // The version that has OpenType font files; the comment's high bytes
    // tell transfer programs the file is binary.
    WriteAscii(doc.FImpl->FVersionNeeded >= 20 ? "%PDF-2.0\r\n%\xE2\xE3\xCF\xD3\r\n"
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
  doc.FImpl->FTrailer->Dictionary().PutItem(u"ID", std::move(value));
}

}  // namespace marquill::pdf
