// Tests of layout files: saving, loading and their errors.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>

#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "platform/TestComponents.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

using namespace test_components;

// Saves component trees as layout text, loads them back and compares both the text and the live
// tree, then feeds the loader and the writer input they must refuse. The loader makes components
// by class name from a registry shared by the whole program, so the classes are registered before
// each test, and tests may unregister or replace them. The count of living objects is reset at the
// same time, which lets the error tests check that a failed load leaves nothing behind.
// BuildSlipLike supplies the tree for round trips, locales and file saving, while Layout, OnPanel
// and Label wrap fragments of JSON for the error cases.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestComponents();
    LiveCount::alive = 0;
  }
};

// A null parent leaves the control owned but unplaced, a state that the writer must refuse and
// that one test builds on purpose. The owner keeps the object; the reference does not.
template <class T>
T& Place(TComponent& owner, TWinControl* parent, std::u16string name) {
  T& c = owner.Create<T>();
  c.SetName(std::move(name));
  if (parent != nullptr) c.SetParent(parent);
  return c;
}

// An unknown name or a wrong class throws EComponentError, so the callers need no check for null.
template <class T>
T& Find(const TComponent& root, std::u16string_view name) {
  return FindComponentAs<T>(root, name);
}

// A tree like the slip layout: a form with a scroll box carrying a page with panels, a grid
// whose cell holds items, a docked footer, and a non-visual report.
std::unique_ptr<TTestForm> BuildSlipLike() {
  auto form = std::make_unique<TTestForm>();
  form->SetName(u"F_RPT");
  form->SetCaption(u"F_RPT");
  form->SetBounds(0, 0, 699, 587);
  // The form owns every component made here, however deep its parent lies, which is why they can
  // later be found by name from the root.
  auto& box = Place<TScrollBox>(*form, form.get(), u"ScrollBox1");
  box.SetBounds(8, 55, 633, 473);
  auto& page = Place<TTestPage>(*form, &box, u"PRPage1");
  page.SetBounds(5, 5, 596, 842);
  page.SetMargin(32);
  auto& header = Place<TTestPanel>(*form, &page, u"PRLayoutPanel2");
  header.SetBounds(40, 16, 529, 185);
  auto& no = Place<TTestLabel>(*form, &header, u"PRL_No");
  no.SetBounds(10, 21, 193, 21);
  no.SetCaption(u"PRL_No");
  // No bounds are set for this label, so it goes through the round trip with its default ones.
  auto& fixed = Place<TTestLabel>(*form, &header, u"PRLabel2");
  fixed.SetCaption(u"品番");
  fixed.SetAlignment(taCenter);
  fixed.SetBold(true);
  fixed.SetFontColor(clWindowText);
  fixed.SetFillColor(0x00EFEFEF);
  fixed.SetLineStyle(psDot);
  fixed.SetLevel(200);
  auto& grid = Place<TTestGrid>(*form, &page, u"PRGridPanel1");
  grid.SetBounds(40, 199, 530, 600);
  grid.SetRows(10);
  // The grid is given as the parent, but the label ends up on the grid's cell. The file has to
  // list it under the grid all the same.
  auto& item = Place<TTestLabel>(*form, &grid, u"PRL_ItemNo");
  item.SetBounds(11, 24, 93, 17);
  item.SetFontSize(10.5f);
  Place<TTestPanel>(*form, &grid, u"PRInner");
  auto& footer = Place<TTestPanel>(*form, &page, u"PRLayoutPanel1");
  footer.SetHeight(43);
  // Once docked, only the height of 43 is the footer's own; the page's size and margin decide the
  // rest.
  footer.SetAlign(alBottom);
  // The report is not a control and has no parent, so it is listed directly under the root.
  auto& report = form->Create<TTestReport>();
  report.SetName(u"PReport1");
  report.SetCreationDate(40026.9022188542);
  report.SetMode(tmOutlines);
  report.SetPrefs(0b101);
  report.SetRatio(0.1);
  return form;
}

TEST_F(Streaming, WritesOnlyWhatDiffersFromDefaultsInADeterministicText) {
  TTestForm form;
  form.SetName(u"F");
  auto& panel = Place<TTestPanel>(form, &form, u"P");
  panel.SetBounds(1, 2, 30, 40);
  auto& label = Place<TTestLabel>(form, &panel, u"L");
  label.SetCaption(u"日本");
  // This must come out as 0.1. Widened to a double first, the number would show the float's error,
  // as in 0.10000000149.
  label.SetFontSize(0.1f);
  label.SetFillColor(0x00EFEFEF);
  label.SetLineStyle(psDot);
  auto& report = form.Create<TTestReport>();
  report.SetName(u"R");
  report.SetCreationDate(40026.9022188542);
  // Bits 0 and 2 are set, and the file lists them as two value names instead of a number.
  report.SetPrefs(0b101);
  // The whole text is compared, so the order of keys, the indentation and the last line break are
  // fixed too. Bounds are written even where this test never set them, as with the label's 100 by
  // 30, and so is the report's FileName. Its Mode and Ratio are also unset and do not appear.
  EXPECT_EQ(SaveLayoutToString(form), R"({
  "format": "marquill-layout",
  "version": 1,
  "root": {
    "class": "TTestForm",
    "name": "F",
    "properties": {
      "Left": 0,
      "Top": 0,
      "Width": 320,
      "Height": 240
    },
    "children": [
      {
        "class": "TTestPanel",
        "name": "P",
        "properties": {
          "Left": 1,
          "Top": 2,
          "Width": 30,
          "Height": 40
        },
        "children": [
          {
            "class": "TTestLabel",
            "name": "L",
            "properties": {
              "Left": 0,
              "Top": 0,
              "Width": 100,
              "Height": 30,
              "Caption": "日本",
              "FontSize": 0.1,
              "FillColor": "$00EFEFEF",
              "LineStyle": "psDot"
            }
          }
        ]
      },
      {
        "class": "TTestReport",
        "name": "R",
        "properties": {
          "FileName": "default.pdf",
          "CreationDate": 40026.9022188542,
          "Prefs": [
            "tpHideToolbar",
            "tpFitWindow"
          ]
        }
      }
    ]
  }
}
)");
}

TEST_F(Streaming, SaveLoadSaveGivesTheSameTextAndTheSameTree) {
  std::string first;
  {
    // The first tree is gone before the text is loaded, so the loaded one cannot lean on it.
    auto form = BuildSlipLike();
    first = SaveLayoutToString(*form);
  }
  std::unique_ptr<TComponent> root = ParseLayout(first, "slip.layout");
  // Compared as text first, which covers all that the file stores; the checks below cover what
  // text cannot show, such as parents and docking.
  EXPECT_EQ(SaveLayoutToString(*root), first);

  // The tree came back in its places: owners, parents, child order, the grid's children
  // on its cell, and the docking done once loading ended.
  auto& form = dynamic_cast<TTestForm&>(*root);
  EXPECT_EQ(form.Caption(), u"F_RPT");
  auto& box = Find<TScrollBox>(form, u"ScrollBox1");
  auto& page = Find<TTestPage>(form, u"PRPage1");
  auto& grid = Find<TTestGrid>(form, u"PRGridPanel1");
  auto& item = Find<TTestLabel>(form, u"PRL_ItemNo");
  auto& footer = Find<TTestPanel>(form, u"PRLayoutPanel1");
  EXPECT_EQ(box.Parent(), &form);
  EXPECT_EQ(page.Parent(), &box);
  EXPECT_EQ(page.Margin(), 32);
  // Stops the test on a wrong count, because the next line reads a child by index.
  ASSERT_EQ(page.ControlCount(), 3);
  // The header comes first, the grid second and the docked footer third, as they were placed.
  EXPECT_EQ(&page.Controls(1), &grid);
  EXPECT_EQ(item.Parent(), &grid.Cell());
  EXPECT_EQ(item.Owner(), &form);
  EXPECT_EQ(grid.Cell().ControlCount(), 2);
  // The cell is worked out again from the loaded grid: 600 / 10 rows = 60.
  EXPECT_EQ(grid.Cell().BoundsRect(), (TRect{0, 0, 530, 60}));
  EXPECT_EQ(grid.Rows(), 10);
  // With the margin of 32 on a page of 596 by 842 the footer spans x 32 to 564 and y 767 to 810.
  EXPECT_EQ(footer.BoundsRect(), (TRect{32, 842 - 32 - 43, 596 - 32, 842 - 32}));
  EXPECT_EQ(item.FontSize(), 10.5f);
  auto& fixed = Find<TTestLabel>(form, u"PRLabel2");
  EXPECT_EQ(fixed.Caption(), u"品番");
  EXPECT_EQ(fixed.FontColor(), clWindowText);
  EXPECT_EQ(fixed.FillColor(), 0x00EFEFEF);
  EXPECT_EQ(fixed.Level(), 200);
  auto& report = Find<TTestReport>(form, u"PReport1");
  EXPECT_EQ(report.Mode(), tmOutlines);
  EXPECT_EQ(report.Prefs(), 0b101);
  // The loading state has to end for the root and for the components below it.
  EXPECT_FALSE(form.Loading());
  EXPECT_FALSE(item.Loading());
  // The name exists, but it belongs to a label and not to a page.
  EXPECT_THROW(Find<TTestPage>(form, u"PRL_No"), EComponentError);
}

TEST_F(Streaming, FloatsComeBackBitForBit) {
  // Chosen for the edges of the type: 1e-40 is a subnormal float, and 16777216 is 2 to the power
  // 24, above which not every whole number fits a float.
  const float singles[] = {0.1f,        1.0f / 3, 1e-40f, std::numeric_limits<float>::max(),
                           16777216.0f, 2.5e-7f};  // the label ignores sizes of 0 or less
  // 5e-324 is the smallest double above zero, and the last value needs 17 digits to be told from
  // 0.3.
  const double doubles[] = {0.1,
                            1.0 / 3,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            40026.9022188542,
                            -123.456e-7,
                            0.30000000000000004};
  for (float f : singles) {
    for (double d : doubles) {
      TTestForm form;
      auto& panel = Place<TTestPanel>(form, &form, u"P");
      // The label sits on a panel because it refuses other parents, as the error cases below show.
      Place<TTestLabel>(form, &panel, u"L").SetFontSize(f);
      auto& report = form.Create<TTestReport>();
      report.SetName(u"R");
      report.SetRatio(d);
      // The negated value runs each number through the other sign as well.
      report.SetCreationDate(-d);
      std::string text = SaveLayoutToString(form);
      auto loaded = ParseLayout(text);
      float f2 = Find<TTestLabel>(*loaded, u"L").FontSize();
      double d2 = Find<TTestReport>(*loaded, u"R").Ratio();
      double d3 = Find<TTestReport>(*loaded, u"R").CreationDate();
      // The bytes are compared, not the values, so that no rounding at all is let through.
      EXPECT_EQ(std::memcmp(&f, &f2, sizeof f), 0) << f << "\n" << text;
      EXPECT_EQ(std::memcmp(&d, &d2, sizeof d), 0) << d;
      double minus = -d;
      EXPECT_EQ(std::memcmp(&minus, &d3, sizeof d), 0) << d;
      // A second save must agree as well, so repeated saving cannot make the numbers drift.
      EXPECT_EQ(SaveLayoutToString(*loaded), text);
    }
  }
  // A non-finite number cannot be written at all.
  TTestForm form;
  form.Create<TTestReport>().SetRatio(std::nan(""));
  // JSON has no notation for NaN, so the save has to fail instead of writing a file that could not
  // be read back.
  EXPECT_THROW(SaveLayoutToString(form), ELayoutError);
}

// A locale that writes and reads "1,5" for 1.5, made with the system's locale compiler.
bool UseCommaLocale(const std::string& dir) {
  std::string made = dir + "/de_DE.UTF-8";
  // localedef ends with 1 when it gave warnings but still wrote its output, so only higher codes
  // count as failure.
  if (test::Run("localedef -i de_DE -f UTF-8 " + test::Quote(made)).exitCode > 1) return false;
  // The C library looks for locales in this directory, so it must be set before setlocale is
  // called. Neither setting is undone here; the caller resets both, also after a failure.
  setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return false;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  // Getting the locale is not enough: the test proves something only if numbers really print with
  // a comma.
  return std::string(buffer) == "1,5";
}

// Also groups digits by threes, with the standard separator, which is a comma too. A stream that
// follows this locale would write 40026.9 as "40,026,9".
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(Streaming, TheTextDoesNotDependOnTheLocale) {
  const std::string reference = SaveLayoutToString(*BuildSlipLike());
  // The locale takes over the facet and deletes it. A locale combined like this has no name, so
  // making it global leaves the C library's locale alone; that one is tried separately below.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::string underCppLocale = SaveLayoutToString(*BuildSlipLike());
  std::string reloaded = SaveLayoutToString(*ParseLayout(reference));
  // Put back before the checks, so that neither they nor later tests run under the comma.
  std::locale::global(previous);
  EXPECT_EQ(underCppLocale, reference);
  EXPECT_EQ(reloaded, reference);

  const std::string dir = test::OutputDir("StreamingLocale");
  // A machine that cannot make the locale skips the rest, but under CI that counts as a failure,
  // so the check cannot drop out unnoticed there.
  if (!UseCommaLocale(dir)) {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (std::getenv("CI") != nullptr) FAIL() << "could not make a de_DE locale";
    GTEST_SKIP() << "could not make a de_DE locale";
  }
  // Saving and loading are both done under the locale: one could write a comma, the other could
  // stop reading at the point.
  std::string underCLocale = SaveLayoutToString(*BuildSlipLike());
  std::string reloadedC = SaveLayoutToString(*ParseLayout(reference));
  // The locale is reset before the comparisons, so a failed one cannot leave it set.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(underCLocale, reference);
  EXPECT_EQ(reloadedC, reference);
}

// The body of a layout whose form holds `children`.
std::string Layout(const std::string& children) {
  // The children are a list of JSON objects separated by commas and go in as they stand, so a test
  // can pass bad ones.
  return R"({"format": "marquill-layout", "version": 1, "root": {"class": "TTestForm",
    "name": "F_RPT", "children": [)" +
         children + "]}}";
}
// Labels need a panel as their parent. Without this layer a test of a label's property would meet
// the error about its parent.
std::string OnPanel(const std::string& children) {
  return Layout(R"({"class": "TTestPanel", "name": "P", "children": [)" + children + "]}");
}
// Takes what stands between the braces of "properties", for example "Width": 5, and puts it on a
// label named L.
std::string Label(const std::string& properties) {
  return OnPanel(R"({"class": "TTestLabel", "name": "L", "properties": {)" + properties + "}}");
}

TEST_F(Streaming, EveryBadFileFailsNamingFileComponentAndPropertyAndBuildsNothing) {
  // Each case holds one mistake. The Width of 4294967296 is 2 to the power 32, which would become
  // 0 if cut to 32 bits and then pass the range check, so the range has to be tested on the full
  // number.
  struct Case {
    std::string text;
    // An empty component or property means that the error belongs to none, as with a wrong version
    // or a root without a name. A refused placement is reported under "Parent", although the file
    // has no such key.
    std::string component, property, message;
  } cases[] = {
      {OnPanel(R"({"class": "TFoo", "name": "X"})"), "X", "", R"(unknown class "TFoo")"},
      {Label(R"("Colour": 1)"), "L", "Colour", "unknown property of TTestLabel"},
      {Label(R"("Width": "wide")"), "L", "Width", "expected an integer, found string"},
      {Label(R"("Width": 12.0)"), "L", "Width", "expected an integer, found number"},
      {Label(R"("Bold": 1)"), "L", "Bold", "expected true or false, found number"},
      {Label(R"("Caption": null)"), "L", "Caption", "expected a string, found null"},
      {Label(R"("Width": 4294967296)"), "L", "Width",
       "the value 4294967296 is out of range (0 to 1000000)"},
      {Label(R"("Left": -2147483000)"), "L", "Left",
       "the value -2147483000 is out of range (-1000000 to 1000000)"},
      {Label(R"("Level": 256)"), "L", "Level", "the value 256 is out of range (0 to 255)"},
      {Label(R"("Level": -1)"), "L", "Level", "the value -1 is out of range (0 to 255)"},
      {Label(R"("FontSize": 1e39)"), "L", "FontSize",
       "the value 1e+39 is out of range (a 32-bit float)"},
      {Label(R"("Alignment": "taMiddle")"), "L", "Alignment",
       R"(unknown value "taMiddle" (one of taLeftJustify, taRightJustify, taCenter))"},
      {Label(R"("FillColor": "$XYZ")"), "L", "FillColor",
       R"("$XYZ" is neither a colour name nor a "$" and up to 8 hex digits)"},
      {Label(R"("FontColor": "clNone")"), "L", "FontColor",
       "the color you selected is not allowed."},
      {Label(R"("Width": 5, "Width": 6)"), "L", "Width", "the property is given twice"},
      {OnPanel(R"({"class": "TTestGrid", "name": "G", "properties": {"Rows": 0}})"), "G", "Rows",
       "invalid rowcount"},
      {Layout(R"({"class": "TScrollBox", "name": "SB", "children": [{"class": "TTestPanel",
          "name": "Bad"}]})"),
       "Bad", "Parent", "TTestPanel can not set on TScrollBox"},
      {Layout(R"({"class": "TTestLabel", "name": "L"})"), "L", "Parent",
       "this component must set on TTestPanel"},
      {OnPanel(R"({"class": "TTestReport", "name": "R"})"), "R", "",
       "a TTestReport is not a control; it can only be listed under the root"},
      {Layout(R"({"class": "TTestReport", "name": "R"}, {"class": "TTestReport", "name": "R"})"),
       "R", "Name", "A component named R already exists"},
      {Layout(R"({"class": "TTestPanel", "name": "P", "childern": []})"), "P", "",
       R"(unknown key "childern")"},
      {Layout(R"({"name": "P"})"), "P", "",
       R"("class" must be a string naming the component's class)"},
      {Layout(R"({"class": "TTestReport", "name": "R", "properties": {"Prefs": ["tpFitWindow",
          "tpFitWindow"]}})"),
       "R", "Prefs", "tpFitWindow is given twice"},
      {Layout(R"({"class": "TTestReport", "name": "R", "properties": {"Prefs": "tpFitWindow"}})"),
       "R", "Prefs", "expected an array of value names, found string"},
      {R"({"format": "marquill-layout", "version": 2, "root": {}})", "", "",
       "unsupported layout version (this program reads version 1)"},
      {R"({"format": "dfm", "version": 1, "root": {}})", "", "",
       R"(not a layout file ("format" must be "marquill-layout"))"},
      {R"({"format": "marquill-layout", "version": 1, "root": {"class": "TNope"}})", "", "",
       R"(unknown class "TNope")"},
  };
  for (const Case& c : cases) {
    try {
      ParseLayout(c.text, "bad.layout");
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const ELayoutError& e) {
      EXPECT_EQ(e.FileName(), "bad.layout");
      EXPECT_EQ(e.ComponentName(), c.component) << e.what();
      EXPECT_EQ(e.PropertyName(), c.property) << e.what();
      EXPECT_EQ(e.Detail(), c.message) << e.what();
      // Rebuilds the message from its parts, for example: bad.layout: component "L", property
      // "Level": the value 256 is out of range (0 to 255).
      std::string whole = "bad.layout";
      if (!c.component.empty()) whole += ": component \"" + c.component + "\"";
      if (!c.property.empty()) whole += ", property \"" + c.property + "\"";
      EXPECT_EQ(std::string(e.what()), whole + ": " + c.message);
    }
    // Most cases fail after the form has been started, so whatever was built by then must be freed
    // as the error leaves the loader.
    EXPECT_EQ(LiveCount::alive, 0) << "something survived: " << c.text;
  }
}

// A file nesting its components without end is refused, not followed until
// the stack runs out; a deep but sane nesting still loads.
TEST_F(Streaming, NestingBeyondTwoHundredLevelsIsRefused) {
  // Puts panels P0, P1 and so on inside each other under the form. Loops write the text, so even a
  // depth of 100000 needs no recursion here.
  auto nested = [](int depth) {
    std::string text = R"({"format": "marquill-layout", "version": 1, "root": {"class": )"
                       R"("TTestForm", "name": "F", "children": [)";
    for (int i = 0; i < depth; ++i) {
      text += R"({"class": "TTestPanel", "name": "P)" + std::to_string(i) + R"(", "children": [)";
    }
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}}";
  };
  // The root does not count as a level: 200 panels below the form still load.
  EXPECT_EQ(ParseLayout(nested(200))->ComponentCount(), 200);
  // 201 is the first depth refused; 100000 shows that the loader stops at the limit and does not
  // go to the bottom first.
  for (int depth : {201, 100000}) {
    try {
      ParseLayout(nested(depth), "deep.layout");
      ADD_FAILURE() << "no error for depth " << depth;
    } catch (const ELayoutError& e) {
      EXPECT_EQ(e.Detail(), "components are nested more than 200 levels deep");
      // P199 is the 200th panel, the last one allowed. The error names it because its children are
      // what goes too deep, and it is the same for both depths.
      EXPECT_EQ(e.ComponentName(), "P199");
    }
    EXPECT_EQ(LiveCount::alive, 0);
  }
}

// A file made to exhaust memory (a caption of hundreds of megabytes, a
// million labels) is refused with what it exceeds, a file at the limits
// still loads; read from a file, the long text is refused as it is read.
TEST_F(Streaming, ATextOrAComponentCountBeyondTheLimitsIsRefused) {
  const std::string longest(65536, 'x');
  auto caption = [](const std::string& text) { return Label(R"("Caption": ")" + text + "\""); };
  // A caption of exactly 65536 bytes is still accepted.
  EXPECT_NE(ParseLayout(caption(longest)), nullptr);
  // An escape counts as what it stands for only once decoded: the bytes count.
  const std::string past = longest + "y";
  const std::string said =
      "a text longer than 65536 bytes; a layout's texts (captions, names) are at most that long";
  // Writes the given number of labels side by side on one panel, so that the count is tested
  // without any depth.
  auto labels = [](int count) {
    std::string children;
    for (int i = 0; i < count; ++i) {
      if (i > 0) children += ",";
      children += R"({"class": "TTestLabel", "name": "L)" + std::to_string(i) + "\"}";
    }
    return OnPanel(children);
  };
  const std::string file = test::OutputDir("StreamingLimits") + "/long.layout";
  // Eight megabytes stand for the hundreds: the file is refused at the same place.
  test::WriteFile(file, caption(std::string(8 << 20, 'x')));
  struct Case {
    const char* name;
    // Each case is a call and not a ready text, so the large inputs are made one at a time and the
    // error is thrown inside the loop's try.
    std::function<std::unique_ptr<TComponent>()> load;
    // The caption of escapes has 70001 backslashes, which stand for about 35000 characters, yet it
    // is refused because the bytes before decoding count. The overlong name is reported under the
    // panel P, since the label has no name to be called by yet.
    std::string component, property, detail;
  } cases[] = {
      {"a caption one byte too long", [&] { return ParseLayout(caption(past), "bad.layout"); }, "L",
       "Caption", said},
      {"a caption of escapes",
       [&] { return ParseLayout(caption(std::string(70000, '\\') + "\\"), "bad.layout"); }, "L",
       "Caption", said},
      {"a name too long",
       [&] {
         return ParseLayout(OnPanel(R"({"class": "TTestLabel", "name": ")" + past + "\"}"),
                            "bad.layout");
       },
       "P", "name", said},
      {"a file with a caption of eight megabytes", [&] { return LoadLayout(file); }, "L", "Caption",
       said},
      {"more than 250000 components", [&] { return ParseLayout(labels(250001), "bad.layout"); },
       "L250000", "", "the layout has more than 250000 components"},
  };
  for (const Case& c : cases) {
    // Failures are marked with the case's name, since the texts are too long to print.
    SCOPED_TRACE(c.name);
    try {
      c.load();
      ADD_FAILURE() << "no error";
    } catch (const ELayoutError& e) {
      EXPECT_EQ(e.ComponentName(), c.component) << e.what();
      EXPECT_EQ(e.PropertyName(), c.property) << e.what();
      EXPECT_EQ(e.Detail(), c.detail) << e.what();
    }
    // The form and the labels made before the limit was met must be gone again.
    EXPECT_EQ(LiveCount::alive, 0);
  }
}

TEST_F(Streaming, SyntaxErrorsGiveTheirPlaceAndSetterErrorsTheirCause) {
  try {
    // The second comma in the third line is the fault: two spaces, "version" with its quotes, the
    // colon, a space, the 1 and the first comma fill 15 columns, so it stands in column 16.
    ParseLayout("{\n  \"format\": \"marquill-layout\",\n  \"version\": 1,,\n}", "slip.layout");
    FAIL() << "no error";
  } catch (const ELayoutError& e) {
    // Finding the text at position 0 means that the message starts with it. What follows is left
    // open.
    EXPECT_EQ(std::string(e.what()).rfind("slip.layout: not a valid layout file: parse error at "
                                          "line 3, column 16: syntax error",
                                          0),
              0u)
        << e.what();
  }
  try {
    // The number is readable as a colour, so it is the label's setter that refuses it, and the
    // loader wraps that error in its own.
    ParseLayout(Label(R"("FontColor": 536870911)"), "x");
    FAIL() << "no error";
  } catch (const ELayoutError& e) {
    // Must hold before the next line, as rethrowing an empty exception pointer is undefined.
    ASSERT_TRUE(e.Cause());
    EXPECT_THROW(std::rethrow_exception(e.Cause()), Exception);
  }
}

TEST_F(Streaming, TheWriterRefusesTreesItCouldNotLoadBack) {
  // Gives a class name that the registry does not know, so a file with it could not be loaded.
  struct TUnregistered : TTestLabel {
    std::string ClassName() const override { return "TUnregistered"; }
  };
  struct TForgetful : TTestLabel {};  // calls itself TTestLabel
  // Returns the error's text, or "no error" if the save went through, which then fails the
  // comparison with a readable result.
  auto message = [](const TComponent& root) {
    try {
      SaveLayoutToString(root, "out.layout");
    } catch (const ELayoutError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  {
    TTestForm form;
    auto& panel = Place<TTestPanel>(form, &form, u"P");
    Place<TUnregistered>(form, &panel, u"U");
    EXPECT_EQ(message(form),
              R"(out.layout: component "U": the class TUnregistered is not registered)");
  }
  {
    TTestForm form;
    auto& panel = Place<TTestPanel>(form, &form, u"P");
    // The name is known but stands for TTestLabel, so loading would bring back another class. The
    // writer therefore has to compare the object's real class and not the name alone.
    Place<TForgetful>(form, &panel, u"U");
    EXPECT_EQ(
        message(form),
        R"(out.layout: component "U": the class name TTestLabel is registered for another class)");
  }
  {
    TTestForm form;
    // The form owns this label, but it has no parent, so it has no place in the tree that the file
    // describes. A report without a parent is accepted, as it is not a control.
    Place<TTestLabel>(form, nullptr, u"Loose");
    EXPECT_EQ(
        message(form),
        R"(out.layout: component "Loose": is not placed on any control of the layout, so it cannot be stored)");
  }
}

TEST_F(Streaming, TheRegistryMakesComponentsByClassName) {
  TForm form;
  // With an owner given, the new component belongs to the form and a plain pointer comes back;
  // without one, as below, the caller gets a unique_ptr and owns it.
  TComponent* made = CreateComponentByClassName("TTestLabel", form);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), "TTestLabel");
  EXPECT_EQ(made->Owner(), &form);
  EXPECT_NE(dynamic_cast<TScrollBox*>(CreateComponentByClassName("TScrollBox").get()), nullptr);
  // This changes the shared registry; the next test gets the class back from the fixture.
  UnregisterComponentClass("TTestLabel");
  EXPECT_FALSE(IsComponentClassRegistered("TTestLabel"));
  // An unknown name gives null and not an exception, and the form's count stays at the one label
  // made before.
  EXPECT_EQ(CreateComponentByClassName("TTestLabel", form), nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);
}

// Units register their classes whenever they are used, while other threads
// may be making objects with the factory found: registering a name again for
// the same class leaves its factory in place; another class replaces it.
TEST_F(Streaming, RegisteringAClassAgainKeepsTheFactoryInUse) {
  // The factory names its labels "First", which shows later which factory made a component.
  RegisterComponentClass("TAgain", typeid(TTestLabel), [] {
    auto label = std::make_unique<TTestLabel>();
    label->SetName(u"First");
    return std::unique_ptr<TComponent>(std::move(label));
  });
  // Same name and same class, so the call changes nothing and the marked factory goes on being
  // used.
  RegisterComponentClass<TTestLabel>("TAgain");
  EXPECT_EQ(CreateComponentByClassName("TAgain")->Name(), u"First");
  // Another class under the same name does replace the factory.
  RegisterComponentClass<TTestPanel>("TAgain");
  EXPECT_EQ(CreateComponentByClassName("TAgain")->ClassName(), "TTestPanel");
  // The class differs from the panel now registered, so this replaces again. The label comes
  // without a name, since the marked factory went with the first replacement.
  RegisterComponentClass<TTestLabel>("TAgain");
  EXPECT_EQ(CreateComponentByClassName("TAgain")->ClassName(), "TTestLabel");
  EXPECT_EQ(CreateComponentByClassName("TAgain")->Name(), u"");
  // The registry outlives the test, so the extra name is taken out again.
  UnregisterComponentClass("TAgain");
}

TEST_F(Streaming, ASaveKeepsTheFilesLinkModeAndNeighbours) {
  const std::string dir = test::OutputDir("StreamingSaveTargets");
  std::filesystem::create_directory(dir + "/real");
  test::WriteFile(dir + "/real/slip.layout", "old");
  // Readable and writable by the owner alone, which a newly created file would not usually be, so
  // the check below shows that the mode was carried over.
  std::filesystem::permissions(dir + "/real/slip.layout", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
  // The target is relative to the directory of the link, not to the one the test runs in.
  std::filesystem::create_symlink("real/slip.layout", dir + "/slip.layout");
  // A file of the name earlier versions used for their temporary is
  // someone else's.
  test::WriteFile(dir + "/slip.layout.saving", "not mine");
  SaveLayout(*BuildSlipLike(), dir + "/slip.layout");
  // Replacing the path itself would put a plain file where the link was and leave the old text in
  // the real one.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/slip.layout"));
  EXPECT_EQ(test::ReadFile(dir + "/real/slip.layout"), SaveLayoutToString(*BuildSlipLike()));
  EXPECT_EQ(std::filesystem::status(dir + "/real/slip.layout").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(test::ReadFile(dir + "/slip.layout.saving"), "not mine");
}

TEST_F(Streaming, FilesAreReplacedWholeAndReadBackByClass) {
  const std::string dir = test::OutputDir("StreamingFiles");
  const std::string path = dir + "/slip.layout";
  test::WriteFile(path, "old");
  SaveLayout(*BuildSlipLike(), path);
  // Nothing of the old content may remain, and the file holds the same text that saving to a
  // string gives.
  EXPECT_EQ(test::ReadFile(path), SaveLayoutToString(*BuildSlipLike()));
  EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
  std::unique_ptr<TTestForm> form = LoadLayoutAs<TTestForm>(path);
  EXPECT_EQ(form->Name(), u"F_RPT");
  // Freed here so that the count at the end of the test can reach zero.
  form.reset();
  // The file is sound, but its root is a TTestForm. The tree loaded for the check has to be freed
  // as well.
  EXPECT_THROW(LoadLayoutAs<TTestPage>(path), ELayoutError);

  try {
    LoadLayout(dir + "/missing.layout");
    FAIL() << "no error";
  } catch (const ELayoutError& e) {
    // Only the start is compared; the reason after it is left open.
    EXPECT_EQ(std::string(e.what()).rfind(dir + "/missing.layout: cannot be read: ", 0), 0u)
        << e.what();
  }
  // A save does not create directories: it fails, and the next line checks that not even the first
  // of them was made.
  EXPECT_THROW(SaveLayout(*BuildSlipLike(), dir + "/no/such/dir/x.layout"), ELayoutError);
  EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
  EXPECT_EQ(LiveCount::alive, 0);
}

}  // namespace
}  // namespace marquill::platform
