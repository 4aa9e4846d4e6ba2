// PDF/A-3b documents: the output intent with its ICC profile, and associated files
// embedded with their MIME type, date and relationship.
#include "marquill/pdf/PdfArchive.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "PdfDocImpl.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/DateTime.h"

namespace marquill::pdf {

// Reads the whole file into IccProfile and leaves the other options at their defaults. An
// unreadable file and a profile that fails the header check both raise EPdfInvalidValue naming the
// path.
TPdfAOptions PdfAOptionsFromIccFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EPdfInvalidValue("Cannot read the ICC profile " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  TPdfAOptions options;
  options.IccProfile = bytes.str();
  // The size test has to come first: an ICC header is 128 bytes, and compare throws
  // std::out_of_range when its offset lies past the end of a short or empty file.
  const std::string& p = options.IccProfile;
  // The header: the profile's class at 12 and its colour space at 16.
  if (p.size() < 128 || p.compare(36, 4, "acsp") != 0 || p.compare(16, 4, "RGB ") != 0 ||
      (p.compare(12, 4, "mntr") != 0 && p.compare(12, 4, "spac") != 0)) {
    throw EPdfInvalidValue("The ICC profile " + path + " is not an RGB display profile");
  }
  return options;
}

void TPdfDoc::SetPdfA(std::optional<TPdfAOptions> value) {
  // The flag is true only when PDF/A goes from unset to set or back; replacing one set of options
  // with another passes false.
  TImpl::CheckSettingChange(*this, "SetPdfA", value.has_value() != FImpl->FPdfA.has_value());
  FImpl->FPdfA = std::move(value);
}

const std::optional<TPdfAOptions>& TPdfDoc::PdfA() const {
  return FImpl->FPdfA;
}

// Only queues the file; SaveArchiveParts builds its objects. The name may not be empty because it
// becomes the file's key in the EmbeddedFiles name tree.
void TPdfDoc::AttachFile(TPdfAttachment file) {
  if (!FImpl->FHasDocument) throw EPdfInvalidOperation("AttachFile --there is no document.");
  if (file.FileName.empty()) throw EPdfInvalidValue("AttachFile --the file needs a name.");
  FImpl->FAttachments.push_back(std::move(file));
}

// Turns the PDF/A options and the queued attachments into registered objects and links them from
// the catalog. The two parts are independent: attachments are embedded without PDF/A too.
void TPdfDoc::TImpl::SaveArchiveParts(TPdfDoc& doc) {
  // Made once per document: a second save writes the same objects again.
  if (doc.FImpl->FArchivePartsSaved) return;
  TPdfXref& xref = *doc.FImpl->FXref;
  TPdfDictionary& catalog = *doc.FImpl->FRoot->Data();
  if (doc.FImpl->FPdfA) {
    auto& icc = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
    // Three colour components, which agrees with the "RGB " check in PdfAOptionsFromIccFile.
    icc.Dictionary().PutNumberItem(u"N", 3);
    icc.Bytes().Write(doc.FImpl->FPdfA->IccProfile.data(), doc.FImpl->FPdfA->IccProfile.size());
    icc.SetDeflate(true);
    const std::u16string condition(doc.FImpl->FPdfA->OutputConditionIdentifier.begin(),
                                   doc.FImpl->FPdfA->OutputConditionIdentifier.end());
    auto intent = std::make_unique<TPdfDictionary>(&xref);
    intent->PutNameItem(u"Type", u"OutputIntent");
    intent->PutNameItem(u"S", u"GTS_PDFA1");
    intent->PutItem(u"OutputConditionIdentifier", std::make_unique<TPdfText>(condition));
    intent->PutItem(u"Info", std::make_unique<TPdfText>(condition));
    // The profile is registered, so the registry owns it and the intent holds only a reference;
    // the intent itself is handed over to the array.
    intent->PutItem(u"DestOutputProfile", icc);
    auto intents = std::make_unique<TPdfArray>(&xref);
    intents->Add(std::move(intent));
    catalog.PutItem(u"OutputIntents", std::move(intents));
  }
  if (!doc.FImpl->FAttachments.empty()) {
    auto associated = std::make_unique<TPdfArray>(&xref);
    // The pointers stay usable after the loop because the registry owns the entries.
    std::vector<std::pair<std::u16string, TPdfDictionary*>> named;
    for (const TPdfAttachment& file : doc.FImpl->FAttachments) {
      auto& stream = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
      stream.Dictionary().PutNameItem(u"Type", u"EmbeddedFile");
      stream.Dictionary().PutNameItem(u"Subtype",
                                      std::u16string(file.MimeType.begin(), file.MimeType.end()));
      auto params = std::make_unique<TPdfDictionary>(&xref);
      // The length before compression, since it is taken from the attachment's own bytes.
      params->PutNumberItem(u"Size", static_cast<std::int32_t>(file.Bytes.size()));
      // A ModDate of 0 stands for no date given and becomes the time of this save.
      params->PutItem(u"ModDate", std::make_unique<TPdfText>(FormatPdfDateZoned(
                                      file.ModDate != 0 ? file.ModDate : platform::Now())));
      stream.Dictionary().PutItem(u"Params", std::move(params));
      stream.Bytes().Write(file.Bytes.data(), file.Bytes.size());
      stream.SetDeflate(true);
      auto& entry = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
      entry.PutNameItem(u"Type", u"Filespec");
      entry.PutItem(u"F", std::make_unique<TPdfText>(file.FileName));
      entry.PutItem(u"UF", std::make_unique<TPdfText>(file.FileName));
      auto ef = std::make_unique<TPdfDictionary>(&xref);
      // Both keys refer to the one registered stream, so the content is stored once.
      ef->PutItem(u"F", stream);
      ef->PutItem(u"UF", stream);
      entry.PutItem(u"EF", std::move(ef));
      entry.PutNameItem(u"AFRelationship",
                        std::u16string(file.Relationship.begin(), file.Relationship.end()));
      if (!file.Description.empty()) {
        entry.PutItem(u"Desc", std::make_unique<TPdfText>(file.Description));
      }
      associated->Add(entry);
      named.emplace_back(file.FileName, &entry);
    }
    catalog.PutItem(u"AF", std::move(associated));
    // A PDF name tree needs its keys in ascending order for lookup. AF, already filled, keeps the
    // order of attachment: b.xml then a.xml stays so there, but is listed a.xml, b.xml here.
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto names = std::make_unique<TPdfArray>(&xref);
    // Keys and values alternate in one flat array: name, file specification, next name, and so on.
    for (const auto& [name, entry] : named) {
      names->Add(std::make_unique<TPdfText>(name));
      names->Add(*entry);
    }
    auto embedded = std::make_unique<TPdfDictionary>(&xref);
    embedded->PutItem(u"Names", std::move(names));
    // An existing Names dictionary is kept, so its other entries survive. A new one is looked up
    // again after PutItem, which has taken over its pointer.
    TPdfDictionary* tree = catalog.DictionaryByKey(u"Names");
    if (tree == nullptr) {
      catalog.PutItem(u"Names", std::make_unique<TPdfDictionary>(&xref));
      tree = catalog.DictionaryByKey(u"Names");
    }
    tree->PutItem(u"EmbeddedFiles", std::move(embedded));
  }
  // Set last, so an exception above does not mark the parts as made.
  doc.FImpl->FArchivePartsSaved = true;
}

}  // namespace marquill::pdf
