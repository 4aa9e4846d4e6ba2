// Links and document navigation: link annotations on pages (to a URI, a
// destination or a named destination), the name tree of destinations, page
// labels, and the XMP metadata stream beside the information dictionary.
#include <algorithm>
#include <string>

#include "PdfDocImpl.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfXmp.h"
#include "marquill/platform/Text.h"

namespace marquill::pdf {

namespace {

// An empty text passes, since there is no character to fail, so callers that need a name test for
// empty themselves. Bytes from 0x80 up fail whether char is signed or not: as negative values they
// miss the lower bound, as positive ones the upper.
bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A URI of 7-bit characters: anything else (and space) as %XX of its UTF-8
// bytes, which is how a URI carries them.
std::u16string UriText(std::string_view uri) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (const char ch : uri) {
    // Where char is signed, a byte such as 0xC3 would be negative, and its shifted value would
    // index before the start of kHex.
    const auto c = static_cast<unsigned char>(ch);
    // A percent sign is kept as it is, so a URI that already carries escapes isn't escaped twice:
    // "a%20b" stays the same, while "a b" becomes "a%20b" and the two UTF-8 bytes C3 A9 become
    // "%C3%A9".
    if (c > 0x20 && c < 0x7F) {
      out.push_back(c);
    } else {
      out.push_back(u'%');
      out.push_back(static_cast<char16_t>(kHex[c >> 4]));
      out.push_back(static_cast<char16_t>(kHex[c & 15]));
    }
  }
  return out;
}

// Widens byte by byte without decoding, which is right for ASCII only. The names passed here have
// gone through IsPrintableAscii first; other text needs platform::Utf8ToUtf16.
std::u16string Ascii16(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// --- link annotations -------------------------------------------------------

namespace {

// Appends a link without a target to the page's Annots array, creating the array for the first
// link. The caller then puts either an action (A) or a destination (Dest) into the dictionary it
// gets back.
TPdfDictionary& AddLinkAnnotation(TPdfDictionary& page, const TPdfRect& rect) {
  TPdfObjectMgr* objects = page.ObjectMgr();
  TPdfArray* annots = page.ArrayByKey(u"Annots");
  if (annots == nullptr) {
    auto created = std::make_unique<TPdfArray>(objects);
    annots = created.get();
    page.PutItem(u"Annots", std::move(created));
  }
  auto annot = std::make_unique<TPdfDictionary>(objects);
  annot->PutNameItem(u"Type", u"Annot");
  annot->PutNameItem(u"Subtype", u"Link");
  auto box = std::make_unique<TPdfArray>(objects);
  // A PDF rectangle is written lower left corner first, so the corners are put in order here: Left
  // 100 and Right 20 give 20 as the first number and 100 as the third.
  for (const float v : {std::min(rect.Left, rect.Right), std::min(rect.Bottom, rect.Top),
                        std::max(rect.Left, rect.Right), std::max(rect.Bottom, rect.Top)}) {
    box->Add(std::make_unique<TPdfReal>(v));
  }
  annot->PutItem(u"Rect", std::move(box));
  auto border = std::make_unique<TPdfArray>(objects);
  for (int i = 0; i < 3; ++i) border->Add(std::make_unique<TPdfNumber>(0));
  annot->PutItem(u"Border", std::move(border));
  // Taken before the move, because annot is null afterwards. The move hands over the pointer and
  // leaves the dictionary where it is, so the reference still holds.
  TPdfDictionary& added = *annot;
  annots->Add(std::move(annot));
  return added;
}

}  // namespace

// The arguments are checked before the virtual canvas returns, so a bad call throws there too,
// though no annotation is made. The other two link methods keep the same order.
void TPdfCanvas::AddUriLink(const TPdfRect& rect, std::string_view uri) {
  CheckWritable("AddUriLink");
  CheckNumbers("AddUriLink", {rect.Left, rect.Top, rect.Right, rect.Bottom}, false);
  if (uri.empty()) throw EPdfInvalidValue("AddUriLink --the URI is empty.");
  if (FIsVirtual) return;
  TPdfDictionary& annot = AddLinkAnnotation(GetPage(), rect);
  auto action = std::make_unique<TPdfDictionary>(annot.ObjectMgr());
  action->PutNameItem(u"S", u"URI");
  action->PutItem(u"URI", std::make_unique<TPdfText>(UriText(uri)));
  annot.PutItem(u"A", std::move(action));
}

void TPdfCanvas::AddPageLink(const TPdfRect& rect, const TPdfDestination& destination) {
  CheckWritable("AddPageLink");
  CheckNumbers("AddPageLink", {rect.Left, rect.Top, rect.Right, rect.Bottom}, false);
  // Ownership is tested by address, before GetValue reads anything from the destination.
  if (!FPdfDoc->OwnsDestination(&destination)) {
    throw EPdfInvalidOperation("AddPageLink --the destination is not one of this document.");
  }
  if (FIsVirtual) return;
  TPdfDictionary& annot = AddLinkAnnotation(GetPage(), rect);
  // GetValue refers to the page by its object number, so the link can also point to a page that a
  // streaming document has already written.
  annot.PutItem(u"Dest", destination.GetValue());
}

// The name isn't looked up here, so a link may come before the AddNamedDestination call that
// defines its name.
void TPdfCanvas::AddNamedLink(const TPdfRect& rect, std::string_view name) {
  CheckWritable("AddNamedLink");
  CheckNumbers("AddNamedLink", {rect.Left, rect.Top, rect.Right, rect.Bottom}, false);
  if (name.empty() || !IsPrintableAscii(name)) {
    throw EPdfInvalidValue("AddNamedLink --a destination name is printable ASCII.");
  }
  if (FIsVirtual) return;
  TPdfDictionary& annot = AddLinkAnnotation(GetPage(), rect);
  annot.PutItem(u"Dest", std::make_unique<TPdfText>(Ascii16(name)));
}

// --- the document's names, labels and metadata ----------------------------

void TPdfDoc::AddNamedDestination(std::string_view name, const TPdfDestination& destination) {
  if (!FImpl->FHasDocument || FImpl->FSaved) {
    throw EPdfInvalidOperation("AddNamedDestination --no document being made.");
  }
  if (name.empty() || !IsPrintableAscii(name)) {
    throw EPdfInvalidValue("AddNamedDestination --a destination name is printable ASCII.");
  }
  if (!OwnsDestination(&destination)) {
    throw EPdfInvalidOperation(
        "AddNamedDestination --the destination is not one of this document.");
  }
  for (const TImpl::TNamedDest& known : FImpl->FNamedDests) {
    if (known.Name == name) {
      throw EPdfInvalidValue("AddNamedDestination --the name \"" + std::string(name) +
                             "\" is taken.");
    }
  }
  // The destination is serialized now, so later changes to its type, zoom or coordinates don't
  // reach the named entry.
  TMemoryStream written;
  destination.GetValue()->WriteTo(written);
  FImpl->FNamedDests.push_back({std::string(name), std::string(written.View())});
}

void TPdfDoc::AddPageLabel(std::int32_t firstPage, TPdfPageLabelStyle style,
                           std::string_view prefix, std::int32_t start) {
  if (!FImpl->FHasDocument || FImpl->FSaved)
    throw EPdfInvalidOperation("AddPageLabel --no document being made.");
  if (style > plPrefixOnly) throw EPdfInvalidValue("AddPageLabel --no such style.");
  if (start < 1) throw EPdfInvalidValue("AddPageLabel --numbers start at 1 or more.");
  // A PDF page label tree must cover page index 0, so the first range has to start there. Later
  // ones must start strictly after the last: after ranges at 0 and 4, the next may start at 5 but
  // not at 4 again.
  if (firstPage < 0 || (FImpl->FPageLabels.empty() && firstPage != 0)) {
    throw EPdfInvalidValue("AddPageLabel --the first range starts at page 0.");
  }
  if (!FImpl->FPageLabels.empty() && firstPage <= FImpl->FPageLabels.back().FirstPage) {
    throw EPdfInvalidValue("AddPageLabel --ranges are added in page order.");
  }
  // Comes after the checks, so that a refused call leaves the document's version alone.
  NeedVersion(13);  // page labels came with PDF 1.3
  FImpl->FPageLabels.push_back({firstPage, style, platform::Utf8ToUtf16(prefix), start});
}

void TPdfDoc::SetEncryption(const TPdfEncryption& value) {
  // Passes true without comparing, so setting an equal encryption again counts as a change; the
  // two setters below pass whether anything really changes.
  TImpl::CheckSettingChange(*this, "SetEncryption", true);
  FImpl->FEncryption = value;
}

void TPdfDoc::ClearEncryption() {
  TImpl::CheckSettingChange(*this, "ClearEncryption", FImpl->FEncryption.has_value());
  FImpl->FEncryption.reset();
}

void TPdfDoc::SetXmpMetadata(bool value) {
  TImpl::CheckSettingChange(*this, "SetXmpMetadata", value != FImpl->FXmp);
  FImpl->FXmp = value;
}

void TPdfDoc::TImpl::SaveNamesAndMetadata(TPdfDoc& doc) {
  TPdfXref& xref = *doc.FImpl->FXref;
  TPdfDictionary& catalog = *doc.FImpl->FRoot->Data();
  if (!doc.FImpl->FNamedDests.empty()) {
    // A name tree of one node: its names in byte order.
    std::sort(
        doc.FImpl->FNamedDests.begin(), doc.FImpl->FNamedDests.end(),
        [](const TImpl::TNamedDest& a, const TImpl::TNamedDest& b) { return a.Name < b.Name; });
    auto names = std::make_unique<TPdfArray>(&xref);
    for (const TImpl::TNamedDest& entry : doc.FImpl->FNamedDests) {
      // The array is flat, each name followed directly by its destination, so the two Add calls
      // must stay paired and in this order.
      names->Add(std::make_unique<TPdfText>(Ascii16(entry.Name)));
      // The destination as it was written when named: its page may be
      // gone from memory by now (a streaming document).
      auto copy = std::make_unique<TPdfBinary>();
      copy->Bytes().Write(entry.Value.data(), entry.Value.size());
      names->Add(std::move(copy));
    }
    auto dests = std::make_unique<TPdfDictionary>(&xref);
    dests->PutItem(u"Names", std::move(names));
    auto tree = std::make_unique<TPdfDictionary>(&xref);
    tree->PutItem(u"Dests", std::move(dests));
    catalog.PutItem(u"Names", std::move(tree));
  }
  if (!doc.FImpl->FPageLabels.empty()) {
    // Indexed by the style's enum value, so the order must match TPdfPageLabelStyle: decimal,
    // upper and lower case roman, upper and lower case letters. plPrefixOnly has no entry and must
    // not reach the index.
    static constexpr std::u16string_view kStyles[] = {u"D", u"R", u"r", u"A", u"a"};
    auto nums = std::make_unique<TPdfArray>(&xref);
    for (const TImpl::TPageLabel& label : doc.FImpl->FPageLabels) {
      // Pairs of a page index and its range, already ascending because AddPageLabel accepts no
      // other order. Lower case roman from page 0 and decimal from page 4 give [0 <</S /r>> 4 <</S
      // /D>>].
      nums->Add(std::make_unique<TPdfNumber>(label.FirstPage));
      auto range = std::make_unique<TPdfDictionary>(&xref);
      if (label.Style != plPrefixOnly)
        range->PutNameItem(u"S", std::u16string(kStyles[label.Style]));
      if (!label.Prefix.empty()) range->PutItem(u"P", std::make_unique<TPdfText>(label.Prefix));
      // A range without St starts at 1, so only other values are written.
      if (label.Start != 1) range->PutNumberItem(u"St", label.Start);
      nums->Add(std::move(range));
    }
    auto labels = std::make_unique<TPdfDictionary>(&xref);
    labels->PutItem(u"Nums", std::move(nums));
    catalog.PutItem(u"PageLabels", std::move(labels));
  }
  if (doc.FImpl->FPdfA) {
    // PDF/A: every entry of the information has its property in the metadata, which
    // leaves empty ones out; so empty entries go too.
    for (std::u16string_view key :
         {u"Title", u"Author", u"Subject", u"Keywords", u"Creator", u"Producer"}) {
      const TPdfText* value = doc.FImpl->FInfo->Data()->TextByKey(key);
      // Must run before the metadata below is built from the same dictionary. The two date entries
      // aren't in the list and stay untouched.
      if (value != nullptr && value->Value().empty()) doc.FImpl->FInfo->Data()->DeleteItem(key);
    }
  }
  if (doc.FImpl->FMetadata != nullptr) {
    // A missing entry gives an empty string, so absent and empty entries look alike to the packet
    // builder.
    auto text = [&](std::u16string_view key) {
      const TPdfText* value = doc.FImpl->FInfo->Data()->TextByKey(key);
      return value != nullptr ? platform::Utf16ToUtf8(value->Value()) : std::string();
    };
    TXmpMetadata m;
    m.Title = text(u"Title");
    m.Author = text(u"Author");
    m.Subject = text(u"Subject");
    m.Keywords = text(u"Keywords");
    m.CreatorTool = text(u"Creator");
    m.Producer = text(u"Producer");
    m.CreateDate = XmpDateFromPdfDate(text(u"CreationDate"));
    m.ModifyDate = XmpDateFromPdfDate(text(u"ModDate"));
    if (doc.FImpl->FPdfA) {
      // The part and level the file conforms to, in the schema PDF/A defines for it.
      m.ExtraDescriptions.push_back(
          "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
          "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
          "</rdf:Description>");
    }
    const std::string packet = BuildXmpPacket(m);
    // Cleared first, so that the packet replaces what the stream held instead of following it.
    doc.FImpl->FMetadata->Bytes().Clear();
    doc.FImpl->FMetadata->Bytes().Write(packet.data(), packet.size());
  }
}

}  // namespace marquill::pdf
