// The information and catalog dictionaries and the viewer settings.
#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

namespace {

// The three tables are indexed by the numeric value of their enumeration, so their order must
// follow it; a new enumerator needs its name at the same place.
constexpr std::u16string_view kPageLayoutNames[] = {u"SinglePage", u"OneColumn", u"TwoColumnLeft",
                                                    u"TwoColumnRight"};
constexpr std::u16string_view kPageModeNames[] = {u"UseNone", u"UseOutlines", u"UseThumbs",
                                                  u"FullScreen"};
constexpr std::u16string_view kViewerPreferenceNames[] = {
    u"HideToolbar", u"HideMenubar", u"HideWindowUI", u"FitWindow", u"CenterWindow"};

// The index is unsigned, so a negative value turns into a large one and is refused by the same
// test.
template <std::size_t N>
std::u16string_view NameAt(const std::u16string_view (&names)[N], unsigned index) {
  // A value cast from outside the enumeration has no name; it must not read
  // past the table.
  if (index >= N) throw EPdfInvalidValue("internal error. wrong object.");
  return names[index];
}

}  // namespace

std::u16string_view PageLayoutName(TPdfPageLayout value) {
  return NameAt(kPageLayoutNames, value);
}
std::u16string_view PageModeName(TPdfPageMode value) {
  return NameAt(kPageModeNames, value);
}
std::u16string_view ViewerPreferenceName(TPdfViewerPreference value) {
  return NameAt(kViewerPreferenceNames, value);
}

// --- TPdfInfo ---------------------------------------------------------------

void TPdfInfo::PutText(std::u16string_view key, std::u16string value) {
  // The text setters and both dates end here, each under its own key, as a text object.
  FData->PutItem(key, std::make_unique<TPdfText>(std::move(value)));
}

void TPdfInfo::SetAuthor(std::u16string_view value) {
  PutText(u"Author", std::u16string(value));
}
// The form of the date is chosen when it is set. Changing FDatesZoned afterwards leaves a date
// already stored as it is.
void TPdfInfo::SetCreationDate(TDateTime value) {
  PutText(u"CreationDate", FDatesZoned ? FormatPdfDateZoned(value) : FormatPdfDate(value));
}
void TPdfInfo::SetModDate(TDateTime value) {
  PutText(u"ModDate", FDatesZoned ? FormatPdfDateZoned(value) : FormatPdfDate(value));
}
void TPdfInfo::SetCreator(std::u16string_view value) {
  PutText(u"Creator", std::u16string(value));
}
void TPdfInfo::SetTitle(std::u16string_view value) {
  PutText(u"Title", std::u16string(value));
}
void TPdfInfo::SetSubject(std::u16string_view value) {
  PutText(u"Subject", std::u16string(value));
}
void TPdfInfo::SetKeywords(std::u16string_view value) {
  PutText(u"Keywords", std::u16string(value));
}

// --- TPdfCatalog ------------------------------------------------------------

void TPdfCatalog::PutNameInPlace(TPdfDictionary& dictionary, std::u16string_view key,
                                 std::u16string_view name) {
  // Changing the existing name keeps the key where it was first put.
  if (TPdfName* existing = dictionary.NameByKey(key)) {
    existing->SetValue(std::u16string(name));
  } else {
    dictionary.PutNameItem(key, std::u16string(name));
  }
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout value) {
  PutNameInPlace(*FData, u"PageLayout", PageLayoutName(value));
}

void TPdfCatalog::SetPageMode(TPdfPageMode value) {
  PutNameInPlace(*FData, u"PageMode", PageModeName(value));
}

// Only the outlines and thumbnails modes are written. The other two remove the entry, and a viewer
// then falls back to the PDF default, UseNone.
void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode value) {
  // Looked up before anything is changed, so an invalid value throws and leaves the catalog as it
  // was.
  std::u16string_view name = PageModeName(value);
  TPdfDictionary* prefs = FData->DictionaryByKey(u"ViewerPreferences");
  if (prefs == nullptr) {
    auto created = std::make_unique<TPdfDictionary>(FData->ObjectMgr());
    prefs = created.get();
    FData->PutItem(u"ViewerPreferences", std::move(created));
  }
  if (value == pmUseOutlines || value == pmUseThumbs) {
    PutNameInPlace(*prefs, u"NonFullScreenPageMode", name);
  } else {
    prefs->DeleteItem(u"NonFullScreenPageMode");
  }
}

// The value is the complete set, not an addition: a preference missing from it is removed rather
// than written as false. With bits 0 and 3 set, HideToolbar and FitWindow are put and the other
// three deleted. NonFullScreenPageMode, in the same dictionary, is not touched.
void TPdfCatalog::SetViewerPreference(TPdfViewerPreferences value) {
  TPdfDictionary* prefs = FData->DictionaryByKey(u"ViewerPreferences");
  if (prefs == nullptr) {
    // An empty set has nothing to remove here, so no empty dictionary is created.
    if (value.Empty()) return;
    auto created = std::make_unique<TPdfDictionary>(FData->ObjectMgr());
    prefs = created.get();
    FData->PutItem(u"ViewerPreferences", std::move(created));
  }
  for (unsigned bit = 0; bit < std::size(kViewerPreferenceNames); ++bit) {
    auto pref = static_cast<TPdfViewerPreference>(bit);
    if (value.Contains(pref)) {
      prefs->PutItem(kViewerPreferenceNames[bit], std::make_unique<TPdfBoolean>(true));
    } else {
      prefs->DeleteItem(kViewerPreferenceNames[bit]);
    }
  }
}

// A dictionary whose type is not Pages is ignored without an error, and the catalog keeps the
// entry it had.
void TPdfCatalog::SetPages(TPdfDictionary& pages) {
  if (TypeNameOf(pages) == u"Pages") FData->PutItem(u"Pages", pages);
}

void TPdfCatalog::SetOpenAction(TPdfDestination* value) {
  // A streaming document frees a destination when its last user is
  // written; the open action is written last of all.
  if (value != nullptr) ++value->FUsers;
  // The old destination is released after the new one is counted, so setting the same one again
  // goes from 1 to 2 and back and never passes through 0. Null clears the open action.
  if (FOpenAction != nullptr) --FOpenAction->FUsers;
  FOpenAction = value;
}

// SetOpenAction only remembers the destination; the catalog entry changes here, so this has to run
// before the catalog is written. The delete removes an entry left by an earlier call when the
// action has since been cleared.
void TPdfCatalog::SaveOpenAction() {
  if (FOpenAction != nullptr) {
    FData->PutItem(u"OpenAction", FOpenAction->GetValue());
  } else {
    FData->DeleteItem(u"OpenAction");
  }
}

}  // namespace marquill::pdf
