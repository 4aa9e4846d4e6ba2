// Destinations (a page and how the viewer fits it) and the outline's
// entries (bookmarks), both owned by their document.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfTypes.h"
#include "marquill/pdf/PdfWrapper.h"
#include "marquill/platform/Types.h"

namespace marquill::pdf {

class TPdfDoc;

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

}  // namespace marquill::pdf
