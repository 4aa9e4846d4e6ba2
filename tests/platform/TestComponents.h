// Small components of the tests' own, built like the report components will be: a page with
// margins, panels with placement rules, a grid that keeps its cell's children, a label and a
// non-visual report. Each counts its live instances so tests can see that nothing survives.
#pragma once

#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"

namespace marquill::platform::test_components {

// Counts the live test components of every class together.
struct LiveCount {
  // Static and inline, so each file that includes the header shares this one counter. Nothing here
  // resets it, so it runs on from test to test.
  static inline int alive = 0;
  LiveCount() { ++alive; }
  ~LiveCount() { --alive; }
  // A copy would not pass through the counting constructor, yet its destructor would still count
  // down, and the total would drift below the truth. Deleting the copy also makes the components
  // that hold a LiveCount uncopyable.
  LiveCount(const LiveCount&) = delete;
  LiveCount& operator=(const LiveCount&) = delete;
};

// A panel that keeps its aligned children inside a margin. It is one of the parents that
// TTestPanel accepts, while TTestLabel refuses it.
class TTestPage : public TCustomPanel {
 public:
  TTestPage() {
    SetBounds(0, 0, 200, 300);
    SetBevelOuter(bvNone);
  }
  std::string ClassName() const override { return "TTestPage"; }
  int Margin() const { return FMargin; }
  void SetMargin(int value) {
    // Negative and unchanged values are ignored without an error, and the children are not laid
    // out again for them.
    if (value < 0 || value == FMargin) return;
    FMargin = value;
    Realign();
  }
  void AlignControls(TRect& rect) override {
    // The rectangle is narrowed in place before the base class aligns the children in it. With the
    // margin 10, (0, 0, 200, 300) becomes (10, 10, 190, 290).
    rect = {rect.Left + FMargin, rect.Top + FMargin, rect.Right - FMargin, rect.Bottom - FMargin};
    TCustomPanel::AlignControls(rect);
  }
  void PublishProperties(TPropertyList& p) const override {
    TCustomPanel::PublishProperties(p);
    // The default repeats the initial value of FMargin; change the two together.
    p.Integer("Margin", &TTestPage::Margin, &TTestPage::SetMargin).Default(10);
    p.Boolean("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
  }

 private:
  int FMargin = 10;
  LiveCount FCount;
};

class TTestCell;
class TTestGrid;

// Accepts no parent, a form, a page or another panel; a grid hands it on to its cell.
// Anything else (a scroll box) is refused with the placement message.
class TTestPanel : public TCustomPanel {
 public:
  TTestPanel() { SetBevelOuter(bvNone); }
  std::string ClassName() const override { return "TTestPanel"; }
  // Defined below TTestGrid, because the body casts to the grid and calls its Cell(), which needs
  // the complete class.
  void SetParent(TWinControl* parent) override;
  void PublishProperties(TPropertyList& p) const override {
    TCustomPanel::PublishProperties(p);
    p.Enumeration("Align", AlignNames(), &TControl::Align, &TControl::SetAlign).Default(alNone);
  }

 private:
  // TTestCell and TTestGrid inherit this member, so a new grid raises the count by two: one for
  // itself and one for its cell.
  LiveCount FCount;
};

// The grid's cell panel: placed by its grid, so without placement rules.
class TTestCell : public TTestPanel {
 public:
  std::string ClassName() const override { return "TTestCell"; }
  // Skips the rules of TTestPanel on purpose. That version would turn the grid into the grid's
  // cell, so the cell would be asked to become its own parent.
  void SetParent(TWinControl* parent) override { TCustomPanel::SetParent(parent); }
};

// A repeating panel: its cell panel fills the first of Rows rows; a layout stores the cell's
// children under the grid and loads them back onto the cell.
class TTestGrid : public TTestPanel {
 public:
  // The cell is made in the initializer list because FCell is a reference. It is attached to the
  // grid first and then aligned to the client area, which AlignControls limits to the first row.
  TTestGrid() : FCell(Create<TTestCell>()) {
    SetBounds(0, 0, 100, 100);
    FCell.SetParent(this);
    FCell.SetAlign(alClient);
  }
  std::string ClassName() const override { return "TTestGrid"; }
  TTestCell& Cell() { return FCell; }
  int Rows() const { return FRows; }
  void SetRows(int value) {
    if (value == FRows) return;
    // Testing for less than 1 first also keeps zero out of the division. Each row must be at least
    // 10 high: at height 100, 10 rows pass (100 / 10 = 10) and 11 fail (100 / 11 = 9). The height
    // is the one at the time of the call; the current row count returns earlier, without this
    // check.
    if (value < 1 || Height() / value < 10) throw Exception("invalid rowcount");
    FRows = value;
    Realign();
  }
  void AlignControls(TRect& rect) override {
    // Leaves only the first row for the cell. The division drops the remainder: a rectangle from 0
    // to 100 with 3 rows ends at 33.
    if (FRows > 1) rect.Bottom = rect.Top + rect.Height() / FRows;
    TTestPanel::AlignControls(rect);
  }
  // Reports the cell's children as if they were the grid's own, and only those that root owns. The
  // cell itself is not reported, since the constructor of each grid makes one. GetChildParent is
  // the other half and must name the same container.
  void GetChildren(const TGetChildProc& proc, const TComponent& root) const override {
    for (int i = 0; i < FCell.ControlCount(); ++i) {
      if (FCell.Controls(i).Owner() == &root) proc(FCell.Controls(i));
    }
  }
  TComponent& GetChildParent() override { return FCell; }
  void PublishProperties(TPropertyList& p) const override {
    TTestPanel::PublishProperties(p);
    p.Integer("Rows", &TTestGrid::Rows, &TTestGrid::SetRows).Default(1);
  }

 private:
  // Bound once in the constructor; it can be neither null nor changed to another cell later.
  TTestCell& FCell;
  int FRows = 1;
};

// Swaps a grid for its cell before the check, and the cell passes because it is itself a
// TTestPanel. Null passes too, so a panel can be detached. A refused parent throws before the base
// class is called, so the panel stays where it was.
inline void TTestPanel::SetParent(TWinControl* parent) {
  if (auto* grid = dynamic_cast<TTestGrid*>(parent)) parent = &grid->Cell();
  if (parent != nullptr && dynamic_cast<TTestPanel*>(parent) == nullptr &&
      dynamic_cast<TTestPage*>(parent) == nullptr && dynamic_cast<TForm*>(parent) == nullptr) {
    throw Exception("TTestPanel can not set on " + parent->ClassName());
  }
  TCustomPanel::SetParent(parent);
}

// A label with one published property for nearly each kind of value: text, float, boolean,
// enumeration, colour and small integer.
class TTestLabel : public TGraphicControl {
 public:
  TTestLabel() { SetBounds(0, 0, 100, 30); }
  std::string ClassName() const override { return "TTestLabel"; }
  float FontSize() const { return FFontSize; }
  void SetFontSize(float value) {
    // Zero, negative and NaN sizes fail this comparison and leave the old size in place, without
    // an error.
    if (value > 0) FFontSize = value;
  }
  bool Bold() const { return FBold; }
  void SetBold(bool value) { FBold = value; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value) { FAlignment = value; }
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor value) {
    // Throws before the assignment, so the previous colour remains. SetFillColor has no such
    // limit.
    if (value > 0x0FFFFFFF) throw Exception("the color you selected is not allowed.");
    FFontColor = value;
  }
  TColor FillColor() const { return FFillColor; }
  void SetFillColor(TColor value) { FFillColor = value; }
  TPenStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TPenStyle value) { FLineStyle = value; }
  std::uint8_t Level() const { return FLevel; }
  void SetLevel(std::uint8_t value) { FLevel = value; }
  void SetParent(TWinControl* parent) override {
    if (auto* grid = dynamic_cast<TTestGrid*>(parent)) parent = &grid->Cell();
    // Stricter than TTestPanel: a page or a form is refused, and only null, a panel or a grid's
    // cell passes. The grid has already been replaced by its cell here.
    if (parent != nullptr && dynamic_cast<TTestPanel*>(parent) == nullptr) {
      throw Exception("this component must set on TTestPanel");
    }
    TGraphicControl::SetParent(parent);
  }
  void PublishProperties(TPropertyList& p) const override {
    TGraphicControl::PublishProperties(p);
    p.Enumeration("Align", AlignNames(), &TControl::Align, &TControl::SetAlign).Default(alNone);
    p.String("Caption", &TControl::Caption, &TControl::SetCaption);
    // The field starts at 12 and the setter takes only values above zero, so the size never equals
    // this default.
    p.Float("FontSize", &TTestLabel::FontSize, &TTestLabel::SetFontSize).Default(0.0);
    p.Boolean("Bold", &TTestLabel::Bold, &TTestLabel::SetBold).Default(false);
    p.Enumeration("Alignment", AlignmentNames(), &TTestLabel::Alignment, &TTestLabel::SetAlignment)
        .Default(taLeftJustify);
    p.Color("FontColor", &TTestLabel::FontColor, &TTestLabel::SetFontColor).Default(clBlack);
    p.Color("FillColor", &TTestLabel::FillColor, &TTestLabel::SetFillColor).Default(clNone);
    // Given no default, unlike the other enumerations of this class, although the field starts at
    // psSolid.
    p.Enumeration("LineStyle", PenStyleNames(), &TTestLabel::LineStyle, &TTestLabel::SetLineStyle);
    p.Integer("Level", &TTestLabel::Level, &TTestLabel::SetLevel).Default(0);
  }

 private:
  float FFontSize = 12;
  bool FBold = false;
  TAlignment FAlignment = taLeftJustify;
  TColor FFontColor = clBlack;
  TColor FFillColor = clNone;
  TPenStyle FLineStyle = psSolid;
  std::uint8_t FLevel = 0;
  LiveCount FCount;
};

// The name list in TTestReport::PublishProperties follows this order; a new mode has to be added
// at the same place in both.
enum TTestMode : std::uint8_t { tmNone, tmOutlines, tmThumbs, tmFullScreen };
// Listed in the same order as the names published for Prefs. The report keeps the whole set in one
// byte, which has room for eight flags.
enum TTestPref : std::uint8_t { tpHideToolbar, tpHideMenubar, tpFitWindow };

// Derives straight from TComponent, so it has no parent, bounds or alignment.
class TTestReport : public TComponent {
 public:
  std::string ClassName() const override { return "TTestReport"; }
  const std::u16string& FileName() const { return FFileName; }
  void SetFileName(const std::u16string& value) { FFileName = value; }
  double CreationDate() const { return FCreationDate; }
  void SetCreationDate(double value) { FCreationDate = value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double value) { FRatio = value; }
  TTestMode Mode() const { return FMode; }
  // Full screen is turned into tmNone, so Mode() never returns tmFullScreen, even though its name
  // is published as a valid one.
  void SetMode(TTestMode value) { FMode = value == tmFullScreen ? tmNone : value; }
  std::uint8_t Prefs() const { return FPrefs; }
  void SetPrefs(std::uint8_t value) { FPrefs = value; }
  void PublishProperties(TPropertyList& p) const override {
    TComponent::PublishProperties(p);
    p.String("FileName", &TTestReport::FileName, &TTestReport::SetFileName);
    p.DateTime("CreationDate", &TTestReport::CreationDate, &TTestReport::SetCreationDate);
    p.Float("Ratio", &TTestReport::Ratio, &TTestReport::SetRatio).Default(0.0);
    p.Enumeration("Mode", {"tmNone", "tmOutlines", "tmThumbs", "tmFullScreen"}, &TTestReport::Mode,
                  &TTestReport::SetMode)
        .Default(tmNone);
    p.Set("Prefs", {"tpHideToolbar", "tpHideMenubar", "tpFitWindow"}, &TTestReport::Prefs,
          &TTestReport::SetPrefs);
  }

 private:
  std::u16string FFileName = u"default.pdf";
  double FCreationDate = 0;
  double FRatio = 0;
  TTestMode FMode = tmNone;
  std::uint8_t FPrefs = 0;
  LiveCount FCount;
};

class TTestForm : public TForm {
 public:
  std::string ClassName() const override { return "TTestForm"; }

 private:
  LiveCount FCount;
};

// Ties each class name, as ClassName() returns it, to its class. TTestCell is left out because
// only the grid's constructor makes it and GetChildren does not report it.
inline void RegisterTestComponents() {
  RegisterComponentClass<TTestPage>("TTestPage");
  RegisterComponentClass<TTestPanel>("TTestPanel");
  RegisterComponentClass<TTestGrid>("TTestGrid");
  RegisterComponentClass<TTestLabel>("TTestLabel");
  RegisterComponentClass<TTestReport>("TTestReport");
  RegisterComponentClass<TTestForm>("TTestForm");
}

}  // namespace marquill::platform::test_components
