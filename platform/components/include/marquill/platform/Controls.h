// The component and control framework the report components stand on, and the drawing
// surface controls paint themselves on. Standard C++ only; a GUI toolkit plugs in by
// implementing TCanvasSurface.
//
//   TForm form;                                  // a root container
//   auto& panel = form.Create<TMyPanel>();       // owned (and later freed) by the form
//   panel.SetName(u"Panel1");
//   panel.SetParent(&form);                      // shown on the form
//   panel.SetAlign(alTop);                       // docked to the top of the form's client area
//   auto& label = form.Create<TMyLabel>();       // owner and parent are separate things:
//   label.SetParent(&panel);                     //   the form frees it, the panel holds it
//   PaintControl(form, surface);                 // paints the whole tree onto a surface
//
// Ownership: a component owns the components created through Create (or handed over with
// InsertComponent) and frees them, last first, when it is destroyed. A parent never owns
// its children: destroying a control takes it out of its parent's child list, destroying a
// windowed control takes its children off it (they stay alive, unplaced, until their owner
// frees them).
//
// Child order of a windowed control: the non-windowed children first, then the windowed
// ones, each group in the order the children were placed (BringToFront / SendToBack move a
// child within its group). Painting and printing walk children in this order, so later
// children are drawn over earlier ones.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Graphics.h"
#include "marquill/platform/Types.h"

namespace marquill::platform {

class TPropertyList;  // Streaming.h
class TWinControl;

// ---------------------------------------------------------------------------------------
// Components.

class MARQUILL_API TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The class name as messages and layout files show it ("TScrollBox", "TPRPage").
  virtual std::string ClassName() const { return "TComponent"; }

  const std::u16string& Name() const { return FName; }
  // Names are unique among the components of one owner (empty names excepted);
  // a taken name raises EComponentError and changes nothing.
  void SetName(std::u16string name);

  // The component that frees this one; null for a root or a component not yet handed over.
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // The owned component at `index` in the order of insertion; EListError outside.
  TComponent& Components(int index) const;
  // The owned component of that name (not searching deeper); null when there is none.
  TComponent* FindComponent(std::u16string_view name) const;

  // Creates a T owned by this component and returns it.
  template <class T, class... Args>
  T& Create(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& result = *component;
    InsertComponent(std::move(component));
    return result;
  }
  // Takes over `component`; its name must be free among the owned components.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  // Gives up `component` (which must be owned by this one) and hands it to the caller.
  std::unique_ptr<TComponent> RemoveComponent(TComponent& component);

  // --- streaming hooks (see Streaming.h)
  // Declares the published properties, ancestors' first: overrides call the inherited one
  // before adding their own.
  virtual void PublishProperties(TPropertyList& list) const;
  using TGetChildProc = std::function<void(const TComponent&)>;
  // Calls `proc` for each component a layout stores under this one, all owned by `root`
  // (a layout cannot store others). For the root: the owned components that are not placed
  // by a parent (non-visual ones); windowed controls list their child controls owned by
  // `root` before those.
  virtual void GetChildren(const TGetChildProc& proc, const TComponent& root) const;
  // Where the children stored under this component are placed when a layout is loaded.
  virtual TComponent& GetChildParent() { return *this; }
  // True for components a parent places (controls): a layout stores them under the parent.
  virtual bool HasParent() const { return false; }

  // True while a layout loader builds this component; alignment waits until it ends.
  bool Loading() const { return FLoading; }
  // Used by the loader: marks the start of loading; EndLoading clears it and calls Loaded.
  void BeginLoading() { FLoading = true; }
  void EndLoading();

 protected:
  // Called once the whole tree of a layout has been built.
  virtual void Loaded() {}

 private:
  // The owned components by name, made once an owner has many (the root of a layout owns
  // every component in it, and each new one is looked up to keep names unique), so that
  // building a tree takes time in step with its size. Kept in step with every change of an
  // owned component's name and of the list; the keys view the components' own names.
  using TNameIndex = std::unordered_map<std::u16string_view, TComponent*>;
  void IndexName(TComponent& component);
  void UnindexName(const TComponent& component);

  std::u16string FName;
  TComponent* FOwner = nullptr;
  std::vector<std::unique_ptr<TComponent>> FComponents;
  mutable std::unique_ptr<TNameIndex> FNameIndex;
  bool FLoading = false;
};

// The component of that name owned by `owner`, as a T; EComponentError when there is none
// or it is of another class.
template <class T>
T& FindComponentAs(const TComponent& owner, std::u16string_view name);

// ---------------------------------------------------------------------------------------
// Controls.

class MARQUILL_API TControl : public TComponent {
 public:
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Moves and sizes the control (relative to its parent's client area). A docked control
  // that changes size makes its parent arrange its children again; a windowed control that
  // changes size arranges its own.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The control's own area, (0, 0, Width, Height).
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }

  TWinControl* Parent() const { return FParent; }
  // Places the control on `parent` (null takes it off). Overrides may refuse a parent by
  // raising before they call this one, or pass another parent on; a parent inside this
  // control raises EInvalidOperation. The control goes to the end of its group in the new
  // parent's child list.
  virtual void SetParent(TWinControl* parent);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  const std::u16string& Caption() const { return FCaption; }
  // A caption equal to the one shown changes nothing (and copies nothing).
  void SetCaption(std::u16string_view value);
  void SetCaption(std::u16string&& value);
  void SetCaption(const char16_t* value) { SetCaption(std::u16string_view(value)); }
  // The same from UTF-8 text (malformed bytes become U+FFFD).
  void SetCaption(std::string_view utf8);
  const std::u16string& Text() const { return FCaption; }
  void SetText(std::u16string value) { SetCaption(std::move(value)); }
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  // The parent's font while ParentFont is true (the initial state), else the control's own.
  const TFont& Font() const;
  // Gives the control its own font (ParentFont becomes false).
  void SetFont(const TFont& font);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  // Moves the control to the end (front) or the start (back) of its group of siblings.
  void BringToFront();
  void SendToBack();

  // Asks for a repaint: calls the invalidate handler of the nearest control, this one or an
  // ancestor, that has one (a screen view sets one on the control it shows).
  void Invalidate();
  using TInvalidateHandler = std::function<void(TControl&)>;
  void SetInvalidateHandler(TInvalidateHandler handler);

  // Paints the control itself in its own pixel coordinates (0, 0 at its top-left corner);
  // PaintControl paints the children after it. The base paints nothing.
  virtual void Paint(TCanvasSurface& canvas);

  bool HasParent() const override { return true; }
  // Left, Top, Width, Height: always stored; positions within +-kMaxLayoutCoordinate, sizes
  // from 0 to kMaxLayoutCoordinate.
  void PublishProperties(TPropertyList& list) const override;

  // Bits that the classes of a layer above set in their constructors, so that a walk over
  // a tree of controls tells its kinds apart by one load instead of a dynamic_cast (as the
  // PDF values carry their value class). A derived class inherits its bases' bits; the
  // control library sets none.
  std::uint8_t KindTag() const { return FKindTag; }

 protected:
  TControl() = default;
  void AddKindTag(std::uint8_t bits) { FKindTag = static_cast<std::uint8_t>(FKindTag | bits); }
  // The caption changed; the base repaints.
  virtual void TextChanged() { Invalidate(); }
  // The size changed (a windowed control arranges its children then).
  virtual void Resized() {}

 private:
  friend class TWinControl;
  void RequestParentRealign();

  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TWinControl* FParent = nullptr;
  TAlign FAlign = alNone;
  std::uint8_t FKindTag = 0;
  bool FVisible = true;
  bool FParentFont = true;
  std::u16string FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  TInvalidateHandler FOnInvalidate;
};

// A control without a window of its own, drawn by its parent (labels, shapes).
class MARQUILL_API TGraphicControl : public TControl {
 public:
  TGraphicControl() = default;
  std::string ClassName() const override { return "TGraphicControl"; }
};

// A control that holds child controls.
class MARQUILL_API TWinControl : public TControl {
 public:
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // The child at `index` in child order; EListError outside.
  TControl& Controls(int index) const;

  // Arranges the visible docked children within `rect`, narrowing it as they take their
  // place: every alTop child (in child order) across its top, then alBottom children along
  // its bottom, alLeft children down its left side, alRight down its right side, and every
  // alClient child fills what is left. Overrides may change `rect` first.
  virtual void AlignControls(TRect& rect);
  // AlignControls on ClientRect(); deferred while loading and ignored while it runs.
  void Realign();

  void GetChildren(const TGetChildProc& proc, const TComponent& root) const override;

 protected:
  TWinControl() = default;
  void Resized() override { Realign(); }
  void Loaded() override { Realign(); }

 private:
  friend class TControl;
  void InsertControl(TControl& control);
  void RemoveControl(TControl& control);
  std::size_t FirstWindowed() const;

  std::vector<TControl*> FControls;  // not owned
  // How many of FControls are non-windowed: they come first, so a new one goes there.
  std::size_t FNonWindowedCount = 0;
  bool FAligning = false;
};

// A plain panel: fills itself with Color, draws its outer bevel and centres its caption.
class MARQUILL_API TCustomPanel : public TWinControl {
 public:
  TCustomPanel();
  std::string ClassName() const override { return "TCustomPanel"; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  void Paint(TCanvasSurface& canvas) override;

 private:
  TBevelCut FBevelOuter = bvRaised;
};

// A container for viewing a larger control (the slip layout keeps its page on one).
// Published: Align (default alNone).
class MARQUILL_API TScrollBox : public TWinControl {
 public:
  TScrollBox();
  std::string ClassName() const override { return "TScrollBox"; }
  void Paint(TCanvasSurface& canvas) override;
  void PublishProperties(TPropertyList& list) const override;
};

// A form: the root of a layout, holding controls and non-visual components. Its whole area
// is client area. Published: Caption (stored when not empty).
class MARQUILL_API TForm : public TWinControl {
 public:
  TForm();
  std::string ClassName() const override { return "TForm"; }
  void Paint(TCanvasSurface& canvas) override;
  void PublishProperties(TPropertyList& list) const override;
};

// Paints `control` with its top-left corner at the surface's current origin, then its
// visible children in child order, each at its position and clipped to its bounds (and
// its ancestors'). Before each Paint the surface gets a solid black pen of width 1, a solid
// brush in the control's Color and the control's Font. The origin, clip, pen, brush and
// font are restored afterwards.
MARQUILL_API void PaintControl(TControl& control, TCanvasSurface& surface);

MARQUILL_API std::string ComponentNotFoundMessage(const TComponent& owner,
                                                  std::u16string_view name);

template <class T>
T& FindComponentAs(const TComponent& owner, std::u16string_view name) {
  T* typed = dynamic_cast<T*>(owner.FindComponent(name));
  if (typed == nullptr) throw EComponentError(ComponentNotFoundMessage(owner, name));
  return *typed;
}

}  // namespace marquill::platform
