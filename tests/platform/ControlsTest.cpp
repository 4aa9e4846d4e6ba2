// Tests of the component and control framework.
#include <gtest/gtest.h>

#include "marquill/platform/Controls.h"
#include "marquill/platform/RecordingSurface.h"
#include "marquill/platform/Text.h"
#include "platform/TestComponents.h"

namespace marquill::platform {
namespace {

using namespace test_components;

// Builds small trees of components in each test and checks docking, child order, ownership and
// names, reparenting, repaint notices, fonts and painting on them. Two relations run side by side:
// the owner creates and frees a component and finds it by name, while the parent decides where a
// control is shown and in what order. Place sets up both, and the tests then read the result back
// through FindComponent, BoundsRect or ChildNames. Painting is compared as the text that a
// recording surface dumps. The count of living objects is shared between tests, so the test that
// reads it sets it to zero first.
std::vector<std::u16string> ChildNames(const TWinControl& parent) {
  std::vector<std::u16string> names;
  for (int i = 0; i < parent.ControlCount(); ++i) names.push_back(parent.Controls(i).Name());
  return names;
}

// The component has its owner before it gets its name, so a name already taken throws here, before
// the control is placed. The owner keeps the object; the reference is good only while the
// component lives. The parent is a request, since an override of SetParent may refuse it or pass
// on another one.
template <class T>
T& Place(TComponent& owner, TWinControl& parent, std::u16string name) {
  T& c = owner.Create<T>();
  c.SetName(std::move(name));
  c.SetParent(&parent);
  return c;
}

TEST(Align, DocksInTheUsualOrderWithinTheClientRectangle) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  // Created in an order unlike the docking order: the kind decides, then child order.
  struct Case {
    const char16_t* name;
    TAlign align;
    int width, height;
    // Tops and bottom are served first: top1 takes y 0 to 10, top2 10 to 15 and bottom 80 to 100,
    // which leaves 15 to 80. Left then takes x 0 to 30 and right 160 to 200, so client is left
    // with 30 to 160.
    TRect expected;
  } cases[] = {
      {u"client", alClient, 10, 10, {30, 15, 160, 80}},
      {u"right", alRight, 40, 10, {160, 15, 200, 80}},
      {u"top1", alTop, 10, 10, {0, 0, 200, 10}},
      {u"left", alLeft, 30, 10, {0, 15, 30, 80}},
      {u"bottom", alBottom, 10, 20, {0, 80, 200, 100}},
      {u"top2", alTop, 10, 5, {0, 10, 200, 15}},
      {u"free", alNone, 7, 8, {3, 4, 10, 12}},
  };
  for (const Case& c : cases) {
    auto& panel = Place<TTestPanel>(form, form, c.name);
    // Docking keeps just the size across the docked edge, so top1 keeps its height of 10 but
    // becomes 200 wide. The position 3, 4 survives only in the panel with alNone, which ends at 3
    // + 7 and 4 + 8.
    panel.SetBounds(3, 4, c.width, c.height);
    panel.SetAlign(c.align);
  }
  for (const Case& c : cases) {
    auto* panel = static_cast<TControl*>(form.FindComponent(c.name));
    // A char16_t name does not print as text, so its first three characters are narrowed for the
    // message. The names here are long enough for that, though top1 and top2 both show as "top".
    EXPECT_EQ(panel->BoundsRect(), c.expected) << std::string(c.name, c.name + 3);
  }

  // The parent's size, a docked child's size and its visibility all re-arrange the rest.
  form.SetBounds(0, 0, 300, 100);
  // Right keeps its width of 40 and follows the new edge: 300 - 40 = 260.
  EXPECT_EQ(static_cast<TControl*>(form.FindComponent(u"right"))->BoundsRect(),
            (TRect{260, 15, 300, 80}));
  // top1 now ends at 20, so top2 with its height of 5 moves to 20 to 25.
  static_cast<TControl*>(form.FindComponent(u"top1"))->SetHeight(20);
  EXPECT_EQ(static_cast<TControl*>(form.FindComponent(u"top2"))->BoundsRect(),
            (TRect{0, 20, 300, 25}));
  // A hidden control gives up its strip, so top2 moves up to y 0.
  static_cast<TControl*>(form.FindComponent(u"top1"))->SetVisible(false);
  EXPECT_EQ(static_cast<TControl*>(form.FindComponent(u"top2"))->BoundsRect(),
            (TRect{0, 0, 300, 5}));
  // What remains lies between left's edge at 30 and right's at 260, and between top2's end at 5
  // and bottom's start at 80.
  EXPECT_EQ(static_cast<TControl*>(form.FindComponent(u"client"))->BoundsRect(),
            (TRect{30, 5, 260, 80}));
}

TEST(Align, OverridesNarrowTheRectangleAndClientChildrenNeverGetNegativeSizes) {
  // The page is only the parent here. Declared before the owner, it is destroyed after it, so the
  // children leave a page that still exists.
  TTestPage page;  // margin 10 on a 200 x 300 page
  TForm owner;
  auto& top = Place<TTestPanel>(owner, page, u"top");
  top.SetHeight(400);
  top.SetAlign(alTop);
  auto& client = Place<TTestPanel>(owner, page, u"client");
  client.SetAlign(alClient);
  // A docked height is kept even where it does not fit: 10 + 400 = 410 lies below the page's 300.
  EXPECT_EQ(top.BoundsRect(), (TRect{10, 10, 190, 410}));
  // Between 410 and the lower margin at 290 the height would be -120; it becomes 0 at y 410
  // instead.
  EXPECT_EQ(client.BoundsRect(), (TRect{10, 410, 190, 410}));
  page.SetMargin(20);
  EXPECT_EQ(top.BoundsRect(), (TRect{20, 20, 180, 420}));

  // A grid's cell follows the first row.
  auto& grid = Place<TTestGrid>(owner, page, u"grid");
  grid.SetBounds(0, 0, 530, 600);
  grid.SetRows(10);
  // The cell takes one row of the grid's height: 600 / 10 = 60.
  EXPECT_EQ(grid.Cell().BoundsRect(), (TRect{0, 0, 530, 60}));
  EXPECT_THROW(grid.SetRows(61), Exception);
  // The refused count of 61 must leave the old one in place.
  EXPECT_EQ(grid.Rows(), 10);
}

TEST(ChildOrder, NonWindowedFirstThenWindowedEachInPlacementOrder) {
  TForm form;
  auto& panel = Place<TTestPanel>(form, form, u"panel");
  Place<TTestLabel>(form, panel, u"label1");
  Place<TTestPanel>(form, panel, u"panel1");
  Place<TTestLabel>(form, panel, u"label2");
  Place<TTestPanel>(form, panel, u"panel2");
  Place<TTestLabel>(form, panel, u"label3");
  using V = std::vector<std::u16string>;
  // Labels come before panels although they were placed in turns; within each group the order of
  // placement holds.
  EXPECT_EQ(ChildNames(panel), (V{u"label1", u"label2", u"label3", u"panel1", u"panel2"}));

  static_cast<TControl*>(form.FindComponent(u"label1"))->BringToFront();
  static_cast<TControl*>(form.FindComponent(u"panel2"))->SendToBack();
  // Front is the end of the list and back its start, but only within the control's own group:
  // label1 goes behind label3 and still before the panels, and panel2 goes to the head of the
  // panels.
  EXPECT_EQ(ChildNames(panel), (V{u"label2", u"label3", u"label1", u"panel2", u"panel1"}));
  // Five children have the indexes 0 to 4, so 5 is the first one out of range.
  EXPECT_THROW(panel.Controls(5), EListError);
}

TEST(ChildOrder, StaysInItsGroupsAfterChildrenLeave) {
  TForm form;
  auto& panel = Place<TTestPanel>(form, form, u"panel");
  auto& label1 = Place<TTestLabel>(form, panel, u"label1");
  auto& panel1 = Place<TTestPanel>(form, panel, u"panel1");
  Place<TTestLabel>(form, panel, u"label2");
  // A null parent only takes the control off the panel. The form still owns it, so it can be
  // placed again below.
  label1.SetParent(nullptr);
  panel1.SetParent(nullptr);
  Place<TTestPanel>(form, panel, u"panel2");
  Place<TTestLabel>(form, panel, u"label3");
  form.RemoveComponent(*form.FindComponent(u"label2")).reset();  // freed while placed
  Place<TTestLabel>(form, panel, u"label4");
  label1.SetParent(&panel);
  using V = std::vector<std::u16string>;
  // label1 was first once, but returns as the newest of the labels. The boundary between the
  // groups must have followed the three departures, or label4 or label1 would land among the
  // panels.
  EXPECT_EQ(ChildNames(panel), (V{u"label3", u"label4", u"label1", u"panel2"}));
}

// With many owned components names are looked up through an index; every way a
// name comes and goes must keep it true.
// "L" and the number, appended: `u"L" + temporary` trips GCC 12's false
// -Wrestrict at -O2.
std::u16string NumberedName(int i) {
  std::u16string name(1, u'L');
  name += AsciiToUtf16(std::to_string(i));
  return name;
}

TEST(Ownership, ManyComponentsAreFoundByNameThroughRenamesAndRemovals) {
  TForm form;
  // Plain pointers, since the form owns the labels.
  std::vector<TTestLabel*> labels;
  for (int i = 0; i < 40; ++i) {
    labels.push_back(&form.Create<TTestLabel>());
    labels.back()->SetName(NumberedName(i));
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(form.FindComponent(NumberedName(i)), labels[i]) << i;
  }
  labels[5]->SetName(u"Renamed");
  EXPECT_EQ(form.FindComponent(u"L5"), nullptr);
  EXPECT_EQ(form.FindComponent(u"Renamed"), labels[5]);
  // A refused rename must change nothing: the next two lines check that both names still lead to
  // their own labels.
  EXPECT_THROW(labels[6]->SetName(u"L7"), EComponentError);
  EXPECT_EQ(form.FindComponent(u"L6"), labels[6]);
  EXPECT_EQ(form.FindComponent(u"L7"), labels[7]);
  // An empty name takes the label out of the lookup, though the form still owns it.
  labels[9]->SetName(u"");
  EXPECT_EQ(form.FindComponent(u"L9"), nullptr);
  labels[10]->SetName(u"L9");  // the freed name is free
  EXPECT_EQ(form.FindComponent(u"L9"), labels[10]);

  // Ownership passes to the caller. The label still carries the name L8, but the form no longer
  // finds it, so a new label may take that name.
  std::unique_ptr<TComponent> removed = form.RemoveComponent(*labels[8]);
  EXPECT_EQ(form.FindComponent(u"L8"), nullptr);
  TComponent& again = form.Create<TTestLabel>();
  again.SetName(u"L8");
  EXPECT_EQ(form.FindComponent(u"L8"), &again);
  removed->SetName(u"L11");  // no longer owned: no clash
  // Names are checked on insertion too: the label now carries L11, which labels[11] already has in
  // this form.
  EXPECT_THROW(form.InsertComponent(std::move(removed)), EComponentError);
  EXPECT_EQ(form.FindComponent(u"L11"), labels[11]);
  // 40 made, one removed and one added gives 40; the refused insertion adds nothing.
  EXPECT_EQ(form.ComponentCount(), 40);
}

TEST(Parent, ReparentingMovesTheChildAndRefusalsKeepTheOldParent) {
  TForm form;
  auto& a = Place<TTestPanel>(form, form, u"a");
  auto& b = Place<TTestPanel>(form, form, u"b");
  auto& label = Place<TTestLabel>(form, a, u"label");
  Place<TTestLabel>(form, b, u"other");
  label.SetParent(&b);
  EXPECT_EQ(a.ControlCount(), 0);
  // The child leaves its old parent and joins the new one as its newest label, after "other".
  EXPECT_EQ(ChildNames(b), (std::vector<std::u16string>{u"other", u"label"}));
  EXPECT_EQ(label.Parent(), &b);

  // A control cannot go inside itself.
  auto& inner = Place<TTestPanel>(form, a, u"inner");
  // inner sits on a, so this would close a ring of parents.
  EXPECT_THROW(a.SetParent(&inner), EInvalidOperation);
  EXPECT_THROW(a.SetParent(&a), EInvalidOperation);
  EXPECT_EQ(a.Parent(), &form);

  // An override refuses with its own message, or passes another parent on.
  TScrollBox& box = form.Create<TScrollBox>();
  box.SetParent(&form);
  try {
    a.SetParent(&box);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TTestPanel can not set on TScrollBox");
  }
  EXPECT_EQ(a.Parent(), &form);
  auto& grid = Place<TTestGrid>(form, form, u"grid");
  label.SetParent(&grid);
  // The grid hands its children on to its cell, so the parent read back is not the one passed to
  // SetParent.
  EXPECT_EQ(label.Parent(), &grid.Cell());
  label.SetParent(nullptr);
  EXPECT_EQ(grid.Cell().ControlCount(), 0);
}

TEST(Ownership, OwnersFreeWhatTheyOwnWhateverThePlacement) {
  // The count is static and may still hold what other tests left in it.
  LiveCount::alive = 0;
  {
    TTestForm form;
    // Children created before their parents, and a control owned here but placed on a
    // panel owned by another component.
    auto& early = form.Create<TTestLabel>();
    early.SetName(u"early");
    auto& panel = Place<TTestPanel>(form, form, u"panel");
    early.SetParent(&panel);
    auto& grid = Place<TTestGrid>(form, panel, u"grid");
    Place<TTestLabel>(form, grid, u"cellLabel");
    form.Create<TTestReport>().SetName(u"report");
    EXPECT_EQ(LiveCount::alive, 7);  // form, label x2, panel, grid, its cell, report
    // The form does not count itself, and the cell is not among its components, hence 5 here
    // against 7 living objects.
    EXPECT_EQ(form.ComponentCount(), 5);
    EXPECT_EQ(form.FindComponent(u"grid"), &grid);
    EXPECT_EQ(form.FindComponent(u"nothing"), nullptr);
    EXPECT_EQ(&form.Components(0), &early);
    EXPECT_THROW(form.Components(5), EListError);

    // Freeing a parent first leaves its children unplaced but alive.
    std::unique_ptr<TComponent> taken = form.RemoveComponent(panel);
    EXPECT_EQ(taken->Owner(), nullptr);
    taken.reset();
    EXPECT_EQ(early.Parent(), nullptr);
    EXPECT_EQ(grid.Parent(), nullptr);
    EXPECT_EQ(LiveCount::alive, 6);
    // Freeing a child takes it out of its parent.
    auto& panel2 = Place<TTestPanel>(form, form, u"panel2");
    early.SetParent(&panel2);
    form.RemoveComponent(early).reset();
    EXPECT_EQ(panel2.ControlCount(), 0);
  }
  EXPECT_EQ(LiveCount::alive, 0);
}

TEST(Ownership, NamesAreUniqueAmongOneOwnersComponents) {
  TForm form;
  form.Create<TTestLabel>().SetName(u"PRL_No");
  auto& other = form.Create<TTestLabel>();
  EXPECT_THROW(other.SetName(u"PRL_No"), EComponentError);
  // The refused name leaves the old one, here the empty name.
  EXPECT_EQ(other.Name(), u"");
  other.SetName(u"T_伝票");
  EXPECT_EQ(form.FindComponent(u"T_伝票"), &other);
  auto loose = std::make_unique<TTestLabel>();
  loose->SetName(u"PRL_No");
  // A component without an owner may carry any name; the clash shows when it joins a form that
  // already uses it.
  EXPECT_THROW(form.InsertComponent(std::move(loose)), EComponentError);
  TForm elsewhere;
  // The label belongs to the other form, and only its owner can give it up.
  EXPECT_THROW(elsewhere.RemoveComponent(other), EComponentError);
}

TEST(Ownership, FindComponentAsChecksNameAndClass) {
  TForm form;
  form.SetName(u"F_RPT");
  auto& label = form.Create<TTestLabel>();
  label.SetName(u"PRL_No");
  EXPECT_EQ(&FindComponentAs<TControl>(form, u"PRL_No"), &label);
  // Turns the outcome into text, so that a call that does not throw shows up as "no error" in the
  // comparison.
  auto message = [&](auto find) {
    try {
      find();
    } catch (const EComponentError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // A label is a TControl but not a TWinControl, so the name is found and the class check fails.
  EXPECT_EQ(message([&] { FindComponentAs<TWinControl>(form, u"PRL_No"); }),
            "The component PRL_No of F_RPT is a TTestLabel, not the class expected");
  EXPECT_EQ(message([&] { FindComponentAs<TControl>(form, u"PRL_Nope"); }),
            "F_RPT has no component named PRL_Nope");
}

TEST(Invalidate, ChangesReachTheNearestHandler) {
  TForm form;
  auto& panel = Place<TTestPanel>(form, form, u"panel");
  auto& label = Place<TTestLabel>(form, panel, u"label");
  std::vector<std::u16string> seen;
  // The handler sits on the form but is given the control that changed, not the one that holds the
  // handler.
  form.SetInvalidateHandler([&](TControl& c) { seen.push_back(c.Name()); });
  label.SetCaption(u"x");
  label.SetCaption(u"x");  // unchanged: no repaint
  label.SetLeft(5);
  panel.SetColor(clWhite);
  // The first caption, the move and the colour give three calls; the repeated caption gives none.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"label", u"label", u"panel"}));
}

// Invalidate skips the walk while no control has a handler; the count of
// handlers must survive controls that had one going away or dropping it.
TEST(Invalidate, AHandlerStillHearsAfterOthersDropTheirsOrAreGone) {
  TForm form;
  auto& panel = Place<TTestPanel>(form, form, u"panel");
  auto& label = Place<TTestLabel>(form, panel, u"label");
  std::vector<std::u16string> seen;
  form.SetInvalidateHandler([&](TControl& c) { seen.push_back(c.Name()); });
  {
    TForm gone;
    // The form dies with its handler set, so its destruction has to take that handler out of the
    // count.
    gone.SetInvalidateHandler([](TControl&) {});
  }
  {
    TForm dropped;
    dropped.SetInvalidateHandler([](TControl&) {});
    dropped.SetInvalidateHandler([](TControl&) {});  // replaced, still one
    // Setting twice and dropping once must lower the count by one. A count left too low would
    // silence the first form's handler.
    dropped.SetInvalidateHandler(nullptr);
  }
  // The caption goes in once as a constant string and once as a temporary, and both ways must
  // notify.
  const std::u16string caption = u"from a string";
  label.SetCaption(caption);
  label.SetCaption(std::u16string(u"moved in"));
  form.SetInvalidateHandler(nullptr);
  label.SetCaption(u"unheard");
  // The added mark shows that the new handler was called and not the old one.
  form.SetInvalidateHandler([&](TControl& c) { seen.push_back(c.Name() + u"!"); });
  label.SetCaption(u"heard again");
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"label", u"label", u"label!"}));
  EXPECT_EQ(label.Caption(), u"heard again");
}

TEST(Font, ChildrenShowTheirParentsFontUntilTheyGetTheirOwn) {
  TForm form;
  auto& panel = Place<TTestPanel>(form, form, u"panel");
  auto& label = Place<TTestLabel>(form, panel, u"label");
  TFont big;
  big.Size = 20;
  panel.SetFont(big);
  EXPECT_EQ(label.Font().Size, 20);
  // Giving up the parent's font keeps the one shown at that moment, size 20, so the panel's return
  // to the default no longer reaches the label.
  label.SetParentFont(false);
  panel.SetFont(TFont{});
  EXPECT_EQ(label.Font().Size, 20);
}

// A control that paints a frame and its name, to see where the tree paints what.
class TFramed : public TTestPanel {
 public:
  void Paint(TCanvasSurface& s) override {
    // Checked on entry to show that each control starts with a fresh pen and with its own colour
    // in the brush, whatever was painted before it.
    EXPECT_EQ(s.Pen(), TPen{});
    EXPECT_EQ(s.Brush().Color, Color());
    s.Pen().Color = clRed;  // must not leak into the next control
    s.MoveTo(0, 0);
    s.LineTo(Width(), 0);
    s.TextOut(1, 1, Name());
  }
};

TEST(PaintControl, PaintsParentsFirstAtTheirOffsetsClippedToTheirBounds) {
  TForm form;
  form.SetBounds(0, 0, 100, 80);
  auto& outer = Place<TFramed>(form, form, u"outer");
  outer.SetBounds(10, 20, 50, 40);
  auto& inner = Place<TFramed>(form, outer, u"inner");
  inner.SetBounds(30, 5, 40, 10);  // reaches out of outer
  auto& hidden = Place<TFramed>(form, form, u"hidden");
  hidden.SetVisible(false);

  TRecordingSurface s;
  s.SetOrigin({100, 100});
  PaintControl(form, s);
  // Offsets add up: outer starts at 100 + 10, 100 + 20 and inner at 110 + 30, 120 + 5. Inner's
  // clip ends at outer's right edge, 160, while its line is recorded at full length to 180. The
  // hidden control leaves no trace.
  EXPECT_EQ(s.Dump(),
            "fill 100,100,200,180 brush clBtnFace bsSolid clip 100,100,200,180\n"
            "line 110,120 -> 160,120 pen clRed psSolid 1 clip 110,120,160,160\n"
            "text 111,121 \"outer\" font Tahoma 8 cs1 clWindowText brush clBtnFace bsSolid"
            " clip 110,120,160,160\n"
            "line 140,125 -> 180,125 pen clRed psSolid 1 clip 140,125,160,135\n"
            "text 141,126 \"inner\" font Tahoma 8 cs1 clWindowText brush clBtnFace bsSolid"
            " clip 140,125,160,135\n");
  // The caller's origin and its lack of a clip must come back after the painting.
  EXPECT_EQ(s.Origin(), (TPoint{100, 100}));
  EXPECT_FALSE(s.ClipRect().has_value());
}

TEST(Surface, CoordinatesFollowTheOriginAndTheClipStaysOnTheDevice) {
  TRecordingSurface s;
  s.SetOrigin({10, 20});
  s.SetClipRect({0, 0, 5, 5});
  s.SetOrigin({12, 22});
  // The clip stays at 10, 20 to 15, 25 on the device. Seen from the new origin 12, 22 that is -2,
  // -2 to 3, 3.
  EXPECT_EQ(s.ClipRect(), (TRect{-2, -2, 3, 3}));
  s.MoveTo(1, 1);
  EXPECT_EQ(s.PenPos(), (TPoint{1, 1}));
  s.Pen().Style = psClear;
  s.LineTo(3, 3);  // moves, draws nothing
  EXPECT_EQ(s.PenPos(), (TPoint{3, 3}));
  s.Brush().Style = bsClear;
  s.Font().Size = 9;  // 12 pixels
  // The two Latin letters count half the pixel size each and the Japanese one the whole.
  EXPECT_EQ(s.TextWidth(u"ab伝"), 6 + 6 + 12);
  s.Rectangle(0, 0, 4, 4);
  // The cleared pen leaves no record of the line, but a rectangle is recorded even with both pen
  // and brush clear. Its corner 4, 4 becomes 16, 26 from the origin 12, 22.
  EXPECT_EQ(s.Dump(),
            "rect 12,22,16,26 pen clBlack psClear 1 brush clWhite bsClear clip 10,20,15,25\n");
}

}  // namespace
}  // namespace marquill::platform
