// The component and control framework: ownership, parents, alignment, painting.
#include "marquill/platform/Controls.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

// Components are held by two separate links: an owner keeps its components in FComponents and
// frees them, while a parent lists plain pointers to the controls placed on it. Changes to bounds,
// docking or visibility lead to the parent's Realign, which lays out the docked children, and
// Invalidate hands the changed control to the nearest handler up the parent chain. PaintControl
// saves the canvas state, then paints parents before children, narrowing the clip with
// IntersectRect, which gives a zero rectangle when two do not overlap. The name tables and
// PublishProperties methods describe the same objects to layout files.
TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

// ---------------------------------------------------------------------------------------
// Colours.

namespace {

struct ColorName {
  TColor color;
  const char* name;
};

// The array size must equal the number of rows. A larger one would compile and leave rows with a
// null name, which IdentToColor would then compare against.
constexpr std::array<ColorName, 30> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clBtnHighlight, "clBtnHighlight"},
}};

// The light theme system colours paint with, by element index.
TColor SystemColorRGB(int index) {
  switch (index) {
    case 0:
      return 0xC8C8C8;  // scroll bar
    case 1:
      return 0x000000;  // desktop
    case 5:
      return 0xFFFFFF;  // window
    case 6:
      return 0x646464;  // window frame
    case 8:
      return 0x000000;  // window text
    case 13:
      return 0xD77800;  // highlight
    case 14:
      return 0xFFFFFF;  // highlight text
    case 15:
      return 0xF0F0F0;  // button face
    case 16:
      return 0xA0A0A0;  // button shadow
    case 17:
      return 0x6D6D6D;  // grey text
    case 18:
      return 0x000000;  // button text
    case 20:
      return 0xFFFFFF;  // button highlight
    default:
      return 0x000000;
  }
}

}  // namespace

// A negative value is a system colour whose low byte is the element index: one ending in 0x0F has
// index 15 and paints as 0xF0F0F0. Other values keep their low 24 bits.
TColor ColorToRGB(TColor color) {
  if (color < 0) return SystemColorRGB(color & 0xFF);
  return color & 0xFFFFFF;
}

// An empty result means the colour has no name in the table; the match is on the exact value,
// before any mapping by ColorToRGB.
std::string ColorToIdent(TColor color) {
  for (const ColorName& c : kColorNames) {
    if (c.color == color) return c.name;
  }
  return {};
}

// The comparison is case-sensitive, so "clred" gives nullopt while "clRed" is found.
std::optional<TColor> IdentToColor(std::string_view ident) {
  for (const ColorName& c : kColorNames) {
    if (ident == c.name) return c.color;
  }
  return std::nullopt;
}

// Entry i of this list and of the four below must name the enumerator with ordinal i, because
// TPropInfo::ValueNames is read by ordinal. Reordering an entry changes what a stored name means.
// The static is built on the first call, and the returned reference stays valid afterwards.
const std::vector<std::string>& PenStyleNames() {
  static const std::vector<std::string> names{"psSolid",       "psDash",       "psDot",
                                              "psDashDot",     "psDashDotDot", "psClear",
                                              "psInsideFrame", "psUserStyle",  "psAlternate"};
  return names;
}
const std::vector<std::string>& BrushStyleNames() {
  static const std::vector<std::string> names{"bsSolid", "bsClear"};
  return names;
}
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names{"taLeftJustify", "taRightJustify", "taCenter"};
  return names;
}
const std::vector<std::string>& AlignNames() {
  static const std::vector<std::string> names{"alNone", "alTop",   "alBottom",
                                              "alLeft", "alRight", "alClient"};
  return names;
}
const std::vector<std::string>& BevelCutNames() {
  static const std::vector<std::string> names{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  return names;
}

// ---------------------------------------------------------------------------------------
// TComponent.

TComponent::~TComponent() {
  // Last first, each taken out of the list before it goes, so that nothing found through
  // this owner while a component is being destroyed is already half gone.
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> component = std::move(FComponents.back());
    FComponents.pop_back();
    UnindexName(*component);
    // With the owner link cleared first, the component's destructor cannot reach back into this
    // half-destroyed owner.
    component->FOwner = nullptr;
    component.reset();
  }
}

// Names are unique among the components of one owner, except that several may be empty. The check
// comes before any change, so a refused name leaves the component and the index as they were.
void TComponent::SetName(std::u16string name) {
  if (name == FName) return;
  if (FOwner != nullptr && !name.empty() && FOwner->FindComponent(name) != nullptr) {
    throw EComponentError("A component named " + Utf16ToUtf8(name) + " already exists");
  }
  // The index entry is found by the current name, so it has to go before FName changes; afterwards
  // the old key would stay behind, pointing at this component.
  if (FOwner != nullptr) FOwner->UnindexName(*this);
  FName = std::move(name);
  if (FOwner != nullptr) FOwner->IndexName(*this);
}

void TComponent::IndexName(TComponent& component) {
  if (FNameIndex != nullptr && !component.FName.empty()) {
    FNameIndex->emplace(component.FName, &component);
  }
}

void TComponent::UnindexName(const TComponent& component) {
  if (FNameIndex != nullptr && !component.FName.empty()) FNameIndex->erase(component.FName);
}

TComponent& TComponent::Components(int index) const {
  CheckListIndex(index, ComponentCount());
  return *FComponents[static_cast<std::size_t>(index)];
}

// Below 16 components a lookup walks the list. The first lookup at 16 or more builds FNameIndex,
// which is then used even if the count falls again, so additions, removals and renames must keep
// it current through IndexName and UnindexName.
TComponent* TComponent::FindComponent(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  // A few owned components are searched faster than hashed.
  constexpr std::size_t kIndexFrom = 16;
  if (FNameIndex == nullptr) {
    if (FComponents.size() < kIndexFrom) {
      for (const auto& component : FComponents) {
        if (component->FName == name) return component.get();
      }
      return nullptr;
    }
    // Filled in a local and moved into FNameIndex at the end, so an allocation failure cannot
    // leave a partial index that later lookups would take as complete.
    auto index = std::make_unique<TNameIndex>();
    index->reserve(FComponents.size());
    for (const auto& component : FComponents) {
      if (!component->FName.empty()) index->emplace(component->FName, component.get());
    }
    FNameIndex = std::move(index);
  }
  auto it = FNameIndex->find(name);
  return it == FNameIndex->end() ? nullptr : it->second;
}

// Takes ownership even when it refuses: the component arrives by value, so it is destroyed if one
// of these checks throws. The name check must precede the insertion, or FindComponent could find
// the newcomer itself.
TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  if (component == nullptr) throw EComponentError("InsertComponent: no component given");
  if (component->FOwner != nullptr) {
    throw EComponentError("InsertComponent: " + component->ClassName() + " already has an owner");
  }
  if (!component->FName.empty() && FindComponent(component->FName) != nullptr) {
    throw EComponentError("A component named " + Utf16ToUtf8(component->FName) + " already exists");
  }
  component->FOwner = this;
  FComponents.push_back(std::move(component));
  IndexName(*FComponents.back());
  return *FComponents.back();
}

// Ownership passes to the caller, who destroys the component by dropping the result. Just the
// owner link is cut here; a control stays on its parent.
std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent& component) {
  auto it = std::find_if(FComponents.begin(), FComponents.end(),
                         [&](const auto& owned) { return owned.get() == &component; });
  if (it == FComponents.end()) {
    throw EComponentError("RemoveComponent: " + component.ClassName() + " " +
                          Utf16ToUtf8(component.FName) + " is not owned by this component");
  }
  UnindexName(component);
  std::unique_ptr<TComponent> result = std::move(*it);
  FComponents.erase(it);
  result->FOwner = nullptr;
  return result;
}

void TComponent::PublishProperties(TPropertyList&) const {}

// Tells apart two failures of a typed lookup: a component of that name exists but has another
// class, or there is none of that name.
std::string ComponentNotFoundMessage(const TComponent& owner, std::u16string_view name) {
  const TComponent* found = owner.FindComponent(name);
  const std::string what = Utf16ToUtf8(name);
  if (found != nullptr) {
    return "The component " + what + " of " + Utf16ToUtf8(owner.Name()) + " is a " +
           found->ClassName() + ", not the class expected";
  }
  return Utf16ToUtf8(owner.Name()) + " has no component named " + what;
}

// Reports the owned components that have no parent, and just when asked of the root itself.
// Components placed on a parent are left to TWinControl::GetChildren, so that none is listed
// twice.
void TComponent::GetChildren(const TGetChildProc& proc, const TComponent& root) const {
  if (&root != this) return;
  for (const auto& component : FComponents) {
    if (!component->HasParent()) proc(*component);
  }
}

void TComponent::EndLoading() {
  // The flag is cleared before Loaded runs, so code called from there already sees loading as
  // finished.
  FLoading = false;
  Loaded();
}

// ---------------------------------------------------------------------------------------
// TControl.

namespace {

// How many controls have an invalidate handler. A report printed without a
// view on screen has none, and its labels change caption after caption: the
// walk up their parents is skipped then.
std::atomic<int> gInvalidateHandlers{0};

}  // namespace

// The control leaves its parent's list before Realign, which would otherwise call SetBounds on an
// object being destroyed. A hidden or undocked control held no docked space, so the parent needs
// no new layout for it.
TControl::~TControl() {
  if (FOnInvalidate) gInvalidateHandlers.fetch_sub(1, std::memory_order_relaxed);
  if (FParent != nullptr) {
    TWinControl* parent = FParent;
    parent->RemoveControl(*this);
    FParent = nullptr;
    if (FAlign != alNone && FVisible) parent->Realign();
    parent->Invalidate();
  }
}

// The early return for unchanged bounds keeps a repeated layout from causing more work. Moving a
// docked control by hand asks the parent to lay out again, which may put it back at its edge;
// during a layout that request ends at once in Realign because FAligning is set.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FAlign != alNone) RequestParentRealign();
  if (resized) Resized();
  Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  // Walks from the new parent up to the top. Meeting this control on the way means the placement
  // would close a loop, and the upward walks in Font and Invalidate would then not end.
  for (const TControl* a = parent; a != nullptr; a = a->FParent) {
    if (a == this) {
      throw EInvalidOperation("A control cannot be placed on itself or on one of its children");
    }
  }
  if (TWinControl* old = FParent; old != nullptr) {
    old->RemoveControl(*this);
    FParent = nullptr;
    if (FAlign != alNone && FVisible) old->Realign();
    old->Invalidate();
  }
  if (parent != nullptr) {
    parent->InsertControl(*this);
    FParent = parent;
    RequestParentRealign();
    Invalidate();
  }
}

void TControl::RequestParentRealign() {
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  bool wasDocked = FAlign != alNone;
  FAlign = value;
  // RequestParentRealign does nothing once FAlign is alNone, so undocking has to call the parent
  // directly.
  if (wasDocked && value == alNone && FParent != nullptr) {
    FParent->Realign();  // the others move into the place it left
  } else {
    RequestParentRealign();
  }
  Invalidate();
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  if (FAlign != alNone && FParent != nullptr) FParent->Realign();
  Invalidate();
}

void TControl::SetCaption(std::string_view utf8) {
  SetCaption(Utf8ToUtf16(utf8));
}

void TControl::SetCaption(std::u16string_view value) {
  if (value == FCaption) return;
  FCaption.assign(value);
  TextChanged();
}

void TControl::SetCaption(std::u16string&& value) {
  if (value == FCaption) return;
  FCaption = std::move(value);
  TextChanged();
}

void TControl::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Invalidate();
}

// Follows the parents until one has a font of its own or has no parent. The result refers to that
// control's font, so it can change when an ancestor's font does.
const TFont& TControl::Font() const {
  if (FParentFont && FParent != nullptr) return FParent->Font();
  return FFont;
}

void TControl::SetFont(const TFont& font) {
  FFont = font;
  FParentFont = false;
  Invalidate();
}

void TControl::SetParentFont(bool value) {
  if (value == FParentFont) return;
  // Font must be read while FParentFont is still true; after the switch it would return the old
  // FFont instead of the inherited one.
  if (!value) FFont = Font();  // keeps the font it showed
  FParentFont = value;
  Invalidate();
}

// Reinserting puts the control last in its own group, so a non-windowed control still lies beneath
// its windowed siblings. Docked siblings are laid out in list order, hence the Realign.
void TControl::BringToFront() {
  if (FParent == nullptr) return;
  TWinControl* parent = FParent;
  parent->RemoveControl(*this);
  parent->InsertControl(*this);
  if (FAlign != alNone) parent->Realign();
  Invalidate();
}

void TControl::SendToBack() {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  list.erase(std::find(list.begin(), list.end(), this));
  // The control stays in its group, so FNonWindowedCount needs no change. With two labels and
  // three panels, a panel sent to the back lands at index 2 and a label at index 0.
  bool windowed = dynamic_cast<TWinControl*>(this) != nullptr;
  list.insert(list.begin() + (windowed ? static_cast<std::ptrdiff_t>(FParent->FirstWindowed()) : 0),
              this);
  if (FAlign != alNone) FParent->Realign();
  Invalidate();
}

void TControl::SetInvalidateHandler(TInvalidateHandler handler) {
  const bool had = static_cast<bool>(FOnInvalidate);
  FOnInvalidate = std::move(handler);
  const bool has = static_cast<bool>(FOnInvalidate);
  // Counts controls with a handler, not calls: replacing one handler by another leaves the count
  // alone. Together with the decrement in ~TControl this must stay balanced, since Invalidate does
  // nothing when the count is 0.
  if (has != had) gInvalidateHandlers.fetch_add(has ? 1 : -1, std::memory_order_relaxed);
}

void TControl::Invalidate() {
  if (gInvalidateHandlers.load(std::memory_order_relaxed) == 0) return;
  // The nearest handler receives the control that changed, not the one the handler is set on, and
  // the walk stops there.
  for (TControl* c = this; c != nullptr; c = c->FParent) {
    if (c->FOnInvalidate) {
      c->FOnInvalidate(*this);
      return;
    }
  }
}

void TControl::Paint(TCanvasSurface&) {}

void TControl::PublishProperties(TPropertyList& list) const {
  TComponent::PublishProperties(list);
  // Positions may be negative but sizes may not: a layout with a Width of -1 is refused on
  // loading.
  list.Integer("Left", &TControl::Left, &TControl::SetLeft)
      .Range(-kMaxLayoutCoordinate, kMaxLayoutCoordinate);
  list.Integer("Top", &TControl::Top, &TControl::SetTop)
      .Range(-kMaxLayoutCoordinate, kMaxLayoutCoordinate);
  list.Integer("Width", &TControl::Width, &TControl::SetWidth).Range(0, kMaxLayoutCoordinate);
  list.Integer("Height", &TControl::Height, &TControl::SetHeight).Range(0, kMaxLayoutCoordinate);
}

// ---------------------------------------------------------------------------------------
// TWinControl.

TWinControl::~TWinControl() {
  // Children are not owned through this list. Controls owned by this window are freed later, in
  // ~TComponent, when its window part is already gone; without the null parent, ~TControl would
  // call RemoveControl on it.
  for (TControl* child : FControls) child->FParent = nullptr;
  FControls.clear();
  FNonWindowedCount = 0;
}

TControl& TWinControl::Controls(int index) const {
  CheckListIndex(index, ControlCount());
  return *FControls[static_cast<std::size_t>(index)];
}

std::size_t TWinControl::FirstWindowed() const {
  return FNonWindowedCount;
}

// FControls holds the non-windowed controls first, then the windowed ones, and FNonWindowedCount
// is the boundary. With 2 labels and 3 panels, a new label goes in at index 2 and the count
// becomes 3, while a new panel goes to the end. Painting follows this order, so windowed controls
// cover the others.
void TWinControl::InsertControl(TControl& control) {
  if (dynamic_cast<TWinControl*>(&control) != nullptr) {
    FControls.push_back(&control);
  } else {
    FControls.insert(FControls.begin() + static_cast<std::ptrdiff_t>(FNonWindowedCount), &control);
    ++FNonWindowedCount;
  }
}

void TWinControl::RemoveControl(TControl& control) {
  // From the back: a tree is freed last first, so the child going is near the end.
  auto it = std::find(FControls.rbegin(), FControls.rend(), &control);
  if (it == FControls.rend()) return;
  // Turns the reverse position into a forward index: the last of 5 children gives 5 - 1 = 4.
  const auto index = static_cast<std::size_t>(FControls.rend() - it) - 1;
  // The group is judged by position and not by dynamic_cast, because a control calling this from
  // ~TControl no longer has its derived type.
  if (index < FNonWindowedCount) --FNonWindowedCount;
  FControls.erase(FControls.begin() + static_cast<std::ptrdiff_t>(index));
}

// Docks by kind, then by list order within a kind, each control taking its strip off rect. In a
// 200 by 100 area, a top panel 20 high leaves 200 by 80, a left panel 50 wide then leaves 150 by
// 80, and an alClient control fills that at (50, 20). Several alClient controls get the same area,
// since that case does not reduce rect.
void TWinControl::AlignControls(TRect& rect) {
  // A copy: a child's SetBounds may be overridden, but it must not change the list we walk.
  const std::vector<TControl*> children = FControls;
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : children) {
      if (c->FAlign != kind || !c->FVisible) continue;
      // Docked controls may take more than there is, turning rect inside out; the size handed on
      // is then 0 instead of negative.
      int width = std::max(0, rect.Width());
      int height = std::max(0, rect.Height());
      switch (kind) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, width, c->FHeight);
          // The height is read again after SetBounds, so a control whose override settles on
          // another height is followed by the next one without a gap or overlap.
          rect.Top += c->FHeight;
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->FHeight, width, c->FHeight);
          rect.Bottom -= c->FHeight;
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, c->FWidth, height);
          rect.Left += c->FWidth;
          break;
        case alRight:
          c->SetBounds(rect.Right - c->FWidth, rect.Top, c->FWidth, height);
          rect.Right -= c->FWidth;
          break;
        case alClient:
          c->SetBounds(rect.Left, rect.Top, width, height);
          break;
        case alNone:
          break;
      }
    }
  }
}

void TWinControl::Realign() {
  if (Loading() || FAligning) return;
  // Resets the flag even when a child's SetBounds throws; a flag left set would turn off layout
  // for this parent from then on.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(FAligning);
  TRect rect = ClientRect();
  AlignControls(rect);
}

// Lists the children owned by root in paint order, so that loading them in the same order restores
// the stacking. The inherited call adds the root's parentless components.
void TWinControl::GetChildren(const TGetChildProc& proc, const TComponent& root) const {
  for (const TControl* child : FControls) {
    if (child->Owner() == &root) proc(*child);
  }
  TControl::GetChildren(proc, root);
}

// ---------------------------------------------------------------------------------------
// Panels, scroll boxes, forms.

TCustomPanel::TCustomPanel() {
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (value == FBevelOuter) return;
  FBevelOuter = value;
  Invalidate();
}

void TCustomPanel::Paint(TCanvasSurface& canvas) {
  const int w = Width();
  const int h = Height();
  canvas.Brush() = {Color(), bsSolid};
  canvas.FillRect({0, 0, w, h});
  // Light and dark edges swap between raised and lowered; bvNone and bvSpace draw none. The second
  // pair of lines continues from the pen position of the first: at 185 by 41 the path runs (0,40),
  // (0,0), (184,0), then (184,40), (0,40).
  if ((FBevelOuter == bvRaised || FBevelOuter == bvLowered) && w > 0 && h > 0) {
    bool raised = FBevelOuter == bvRaised;
    canvas.Pen() = {raised ? clBtnHighlight : clBtnShadow, psSolid, 1};
    canvas.MoveTo(0, h - 1);
    canvas.LineTo(0, 0);
    canvas.LineTo(w - 1, 0);
    canvas.Pen() = {raised ? clBtnShadow : clBtnHighlight, psSolid, 1};
    canvas.LineTo(w - 1, h - 1);
    canvas.LineTo(0, h - 1);
  }
  if (!Caption().empty()) {
    canvas.Brush().Style = bsClear;
    // A caption wider than the panel gets a negative start, so it overhangs both sides equally:
    // width 185 and text 205 give -10.
    canvas.TextOut((w - canvas.TextWidth(Caption())) / 2, (h - canvas.TextHeight(Caption())) / 2,
                   Caption());
  }
}

TScrollBox::TScrollBox() {
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::Paint(TCanvasSurface& canvas) {
  canvas.Brush() = {Color(), bsSolid};
  canvas.FillRect(ClientRect());
}

void TScrollBox::PublishProperties(TPropertyList& list) const {
  TWinControl::PublishProperties(list);
  list.Enumeration("Align", AlignNames(), &TControl::Align, &TControl::SetAlign).Default(alNone);
}

TForm::TForm() {
  SetBounds(0, 0, 320, 240);
}

void TForm::Paint(TCanvasSurface& canvas) {
  canvas.Brush() = {Color(), bsSolid};
  canvas.FillRect(ClientRect());
}

void TForm::PublishProperties(TPropertyList& list) const {
  TWinControl::PublishProperties(list);
  list.String("Caption", &TControl::Caption, &TControl::SetCaption).Default(u"");
}

// ---------------------------------------------------------------------------------------
// TCanvasSurface.

void TCanvasSurface::MoveTo(int x, int y) {
  // The pen is kept in device coordinates, so changing the origin does not move it. MoveTo(5, 5)
  // at origin (10, 20) stores (15, 25), and PenPos converts back using the origin in force when it
  // is called.
  FPenPos = {x + FOrigin.X, y + FOrigin.Y};
}

void TCanvasSurface::LineTo(int x, int y) {
  TPoint to{x + FOrigin.X, y + FOrigin.Y};
  // A psClear pen draws nothing but still moves, so later lines start at the right point.
  if (FPen.Style != psClear) DeviceLine(FPenPos, to);
  FPenPos = to;
}

TPoint TCanvasSurface::PenPos() const {
  return {FPenPos.X - FOrigin.X, FPenPos.Y - FOrigin.Y};
}

void TCanvasSurface::Rectangle(int left, int top, int right, int bottom) {
  DeviceRectangle(TRect{left, top, right, bottom}.Offset(FOrigin.X, FOrigin.Y));
}

void TCanvasSurface::FillRect(const TRect& rect) {
  DeviceFillRect(rect.Offset(FOrigin.X, FOrigin.Y));
}

void TCanvasSurface::TextOut(int x, int y, std::u16string_view text) {
  if (text.empty()) return;
  DeviceTextOut({x + FOrigin.X, y + FOrigin.Y}, text);
}

void TCanvasSurface::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
  DeviceStretchDraw(rect.Offset(FOrigin.X, FOrigin.Y), bitmap);
}

// Stands in for the picture without reading the bitmap: a rectangle with both diagonals marks the
// area it would fill.
void TCanvasSurface::DeviceStretchDraw(const TRect& rect, const TBitmap&) {
  DeviceRectangle(rect);
  DeviceLine({rect.Left, rect.Top}, {rect.Right, rect.Bottom});
  DeviceLine({rect.Left, rect.Bottom}, {rect.Right, rect.Top});
}

int TCanvasSurface::TextWidth(std::u16string_view text) {
  return text.empty() ? 0 : DeviceTextExtent(text).X;
}

int TCanvasSurface::TextHeight(std::u16string_view text) {
  return DeviceTextExtent(text).Y;
}

// The clip is stored in device coordinates and converted on each read, so the same clip has other
// numbers after SetOrigin.
std::optional<TRect> TCanvasSurface::ClipRect() const {
  if (!FClip) return std::nullopt;
  return FClip->Offset(-FOrigin.X, -FOrigin.Y);
}

void TCanvasSurface::SetClipRect(const TRect& rect) {
  FClip = rect.Offset(FOrigin.X, FOrigin.Y);
  DeviceClip(&*FClip);
}

void TCanvasSurface::ClearClipRect() {
  FClip.reset();
  DeviceClip(nullptr);
}

// ---------------------------------------------------------------------------------------
// Painting a tree.

namespace {

void PaintTree(TControl& control, TCanvasSurface& surface) {
  // Pen, brush and font are set afresh for each control, so what one Paint leaves behind does not
  // show in the next.
  surface.Pen() = TPen{};
  surface.Brush() = TBrush{control.Color(), bsSolid};
  surface.SetFont(control.Font());
  control.Paint(surface);
  auto* windowed = dynamic_cast<TWinControl*>(&control);
  if (windowed == nullptr) return;
  for (int i = 0; i < windowed->ControlCount(); ++i) {
    TControl& child = windowed->Controls(i);
    if (!child.Visible()) continue;
    const std::optional<TRect> clip = surface.ClipRect();
    const TPoint origin = surface.Origin();
    TRect area = IntersectRect(child.BoundsRect(), control.ClientRect());
    if (clip) area = IntersectRect(area, *clip);
    if (area.IsEmpty()) continue;
    // The clip must be set before the origin moves, because area is in the parent's coordinates.
    // With origin (100, 100) and a 50 by 30 child at (10, 20) in a client area 40 wide and 100
    // high, area is (10, 20, 40, 50), stored as (110, 120, 140, 150). After the move to (110, 120)
    // the child reads its clip as (0, 0, 30, 30).
    surface.SetClipRect(area);
    surface.SetOrigin({origin.X + child.Left(), origin.Y + child.Top()});
    PaintTree(child, surface);
    // The origin goes back first, since the saved clip is expressed relative to it.
    surface.SetOrigin(origin);
    if (clip) {
      surface.SetClipRect(*clip);
    } else {
      surface.ClearClipRect();
    }
  }
}

}  // namespace

// Paints the control with its top left corner at the surface's current origin; its own Left, Top
// and Visible are not consulted, unlike those of its children.
void PaintControl(TControl& control, TCanvasSurface& surface) {
  // Gives the caller's drawing state back on return and also when a Paint throws partway down the
  // tree. The origin is restored before the clip, which was read relative to it.
  struct Restore {
    TCanvasSurface& s;
    TPen pen;
    TBrush brush;
    TFont font;
    TPoint origin;
    std::optional<TRect> clip;
    ~Restore() {
      s.SetOrigin(origin);
      if (clip) {
        s.SetClipRect(*clip);
      } else {
        s.ClearClipRect();
      }
      s.Pen() = pen;
      s.Brush() = brush;
      s.SetFont(font);
    }
  } restore{surface,        surface.Pen(),    surface.Brush(),
            surface.Font(), surface.Origin(), surface.ClipRect()};
  TRect area{0, 0, control.Width(), control.Height()};
  if (restore.clip) area = IntersectRect(area, *restore.clip);
  surface.SetClipRect(area);
  PaintTree(control, surface);
}

}  // namespace marquill::platform
