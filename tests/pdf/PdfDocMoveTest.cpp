// A document moves with everything it holds: one begun, moved (constructed
// and assigned) half-way and finished by its new owner writes the bytes of
// one that never moved, and the references it handed out stay usable.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Stream.h"

namespace marquill::pdf {
namespace {

static_assert(std::is_nothrow_move_constructible_v<TPdfDoc>);
static_assert(std::is_nothrow_move_assignable_v<TPdfDoc>);
// Its state is behind one pointer: the writer's fields can change without
// changing the class a user's program was compiled against.
static_assert(sizeof(TPdfDoc) == sizeof(void*));

// Two pages with text, an outline entry and the open action on a
// destination of page 1; `move` is called after the first page.
template <class Move>
std::string Made(TPdfOutputProfile profile, Move move) {
  TPdfDoc first;
  first.SetUseOutlines(true);
  first.SetOutputProfile(profile);
  first.NewDocument();
  first.AddPage();
  first.Canvas().SetFont("Times-Roman", 12);
  first.Canvas().TextRect(MakePdfRect(50, 800, 500, 780), "Page one", taLeftJustify, false);
  TPdfDestination& dest = first.CreateDestination();
  TPdfOutlineEntry& entry = first.OutlineRoot().AddChild();
  TPdfDoc& doc = move(first);
  // What the first owner handed out works through the new one.
  entry.SetTitle("One");
  entry.SetDest(&dest);
  doc.Root().SetOpenAction(&dest);
  doc.AddPage();
  doc.Canvas().SetFont("Gothic", 12);
  doc.Canvas().TextRect(MakePdfRect(50, 800, 500, 780), "二ページ目", taLeftJustify, false);
  TPdfOutlineEntry& second = doc.OutlineRoot().AddChild();
  second.SetTitle("Two");
  second.SetDest(&doc.CreateDestination());
  doc.Info().SetCreationDate(45000);
  doc.Info().SetModDate(45000);
  platform::TMemoryStream out;
  doc.SaveToStream(out);
  return std::string(out.View());
}

struct MoveCase {
  const char* name;
  TPdfOutputProfile profile;
};

TEST(PdfDocMove, AMovedDocumentWritesTheBytesOfOneThatStayed) {
  for (const MoveCase& c :
       std::vector<MoveCase>{{"default profile", opDefault}, {"modern profile", opModern}}) {
    const std::string stayed = Made(c.profile, [](TPdfDoc& doc) -> TPdfDoc& { return doc; });
    TPdfDoc* constructed = nullptr;
    const std::string byConstruction = Made(c.profile, [&](TPdfDoc& doc) -> TPdfDoc& {
      constructed = new TPdfDoc(std::move(doc));
      return *constructed;
    });
    delete constructed;
    TPdfDoc assigned;
    assigned.NewDocument();  // a document of its own, released by the assignment
    assigned.AddPage();
    const std::string byAssignment = Made(c.profile, [&](TPdfDoc& doc) -> TPdfDoc& {
      assigned = std::move(doc);
      return assigned;
    });
    // The modern profile's dates are the time of writing, and its file
    // identifier is made from them.
    auto withoutTimes = [](std::string s) {
      for (auto [key, end] : {std::pair{"/CreationDate (D:", ')'}, std::pair{"/ModDate (D:", ')'},
                              std::pair{"/ID [", ']'}}) {
        for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1)) {
          s.erase(at, s.find(end, at) - at);
        }
      }
      return s;
    };
    EXPECT_EQ(withoutTimes(byConstruction), withoutTimes(stayed)) << c.name;
    EXPECT_EQ(withoutTimes(byAssignment), withoutTimes(stayed)) << c.name;
    EXPECT_NE(stayed.find("/Title"), std::string::npos) << c.name;
  }
}

TEST(PdfDocMove, TheCanvasAndTheDestinationsKnowTheNewOwner) {
  TPdfDoc first;
  first.NewDocument();
  first.AddPage();
  TPdfDestination& dest = first.CreateDestination();
  TPdfDoc moved(std::move(first));
  EXPECT_EQ(moved.Canvas().Doc(), &moved);
  EXPECT_EQ(dest.Doc(), &moved);
  EXPECT_TRUE(moved.OwnsDestination(&dest));
  EXPECT_TRUE(moved.HasDocument());
}

}  // namespace
}  // namespace marquill::pdf
