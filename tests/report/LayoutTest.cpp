// Tests of report layouts saved and loaded as layout files.
#include <gtest/gtest.h>

#include <regex>

#include "marquill/platform/Streaming.h"
#include "report/SampleLayout.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

// Checks how a form of report components is saved to text and loaded back. The text comes from
// SaveLayoutToString and goes into ParseLayout: unchanged for the round trip, or with one piece
// replaced to make it unloadable. The round trip compares the saved texts and also the PDF bytes
// printed from the built and the loaded form. The edited texts must raise ELayoutError with enough
// detail to find the fault in the file.
class LayoutTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, so the classes are registered
  // before a layout is parsed.
  static void SetUpTestSuite() { RegisterReportClasses(); }
};

// The bytes a layout prints over two pages, with the time of writing blanked.
std::string PrintedBytes(platform::TComponent& root, const std::string& path) {
  // Both lookups go by name, so the root has to hold a Report1 and a Page1, whether it was built
  // in code or loaded.
  auto& report = platform::FindComponentAs<TPReport>(root, u"Report1");
  auto& page = platform::FindComponentAs<TPRPage>(root, u"Page1");
  report.SetFileName(path);
  report.BeginDoc();
  report.Print(page);
  report.Print(page);
  report.EndDoc();
  // The file is read only after EndDoc. The pattern takes digits alone between "D:" and the
  // closing bracket; without the replacement, two prints in different seconds would not compare
  // equal.
  return std::regex_replace(marquill::test::ReadFile(path), std::regex(R"(/ModDate \(D:\d+\))"),
                            "/ModDate ()");
}

TEST_F(LayoutTest, SaveLoadSaveGivesTheSameTextAndTheSamePdf) {
  platform::TForm form;
  test::BuildSampleLayout(form);
  const std::string text = platform::SaveLayoutToString(form);
  std::unique_ptr<platform::TComponent> loaded = platform::ParseLayout(text, "sample.layout");
  EXPECT_EQ(platform::SaveLayoutToString(*loaded), text);
  // The grid's child panel is not stored; its items stand under the grid.
  EXPECT_EQ(text.find("TPRChildPanel"), std::string::npos);
  auto& grid = platform::FindComponentAs<TPRGridPanel>(*loaded, u"Rows");
  auto& item = platform::FindComponentAs<TPRLabel>(*loaded, u"Item");
  // The text lists the label under the grid, so loading has to pass it on to the child panel just
  // as placing it in code does.
  EXPECT_EQ(item.Parent(), &grid.ChildPanel());
  // With no child panel in the text, this height has to be worked out again from the loaded grid.
  EXPECT_EQ(grid.ChildPanel().Height(), 60);

  std::string dir = marquill::test::OutputDir("LayoutRoundTrip");
  EXPECT_EQ(PrintedBytes(*loaded, dir + "/loaded.pdf"), PrintedBytes(form, dir + "/built.pdf"));
  // Written even when a comparison above failed, because the EXPECT macros carry on.
  marquill::test::WriteFile(dir + "/sample.layout", text);
}

TEST_F(LayoutTest, DefaultsAreNotStored) {
  platform::TForm form;
  auto& page = form.Create<TPRPage>();
  page.SetParent(&form);
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetParent(&page);
  auto& label = form.Create<TPRLabel>();
  label.SetName(u"L");
  label.SetParent(&panel);
  const std::string text = platform::SaveLayoutToString(form);
  // The closing quote in the Alignment entry ties the match to a name ending there, so a longer
  // name that merely begins with Alignment does not count.
  for (const char* absent : {"FontColor", "FontBold", "FontItalic", "Alignment\"", "AlignJustified",
                             "Printable", "CharSpace"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  }
  // These are written although the test never sets them.
  for (const char* present : {"FontName", "FontSize", "MarginTop"}) {
    EXPECT_NE(text.find(present), std::string::npos) << present;
  }
}

// One replacement and the error it must cause. The component and property are compared exactly
// with those of the exception, while the detail only has to occur somewhere in its message.
struct BadLayout {
  const char* name;
  std::string from, to;  // a change to the saved text
  std::string component, property, detail;
};

TEST_F(LayoutTest, BadFilesAreRefusedWithTheirPlaceAndBuildNothing) {
  platform::TForm form;
  test::BuildSampleLayout(form);
  const std::string text = platform::SaveLayoutToString(form);
  const BadLayout cases[] = {
      {"unknown class", "\"TPRLine\"", "\"TPRCircle\"", "Rule", "", "TPRCircle"},
      {"unknown property", "\"LineStyle\"", "\"LineStile\"", "Box", "LineStile", ""},
      {"wrong type", "\"RowCount\": 10", "\"RowCount\": \"ten\"", "Rows", "RowCount", ""},
      {"refused by the setter", "\"RowCount\": 10", "\"RowCount\": 61", "Rows", "RowCount",
       "invalid rowcount"},
      {"out of range", "\"FontName\": \"fnMincyo\"", "\"FontName\": \"fnComic\"", "Centre",
       "FontName", ""},
      {"colour not allowed", "\"FontColor\": \"$000000C0\"", "\"FontColor\": \"clNone\"", "Latin",
       "FontColor", "the color you selected is not allowed."},
  };
  for (const BadLayout& c : cases) {
    std::string bad = text;
    // Only the first occurrence is changed, so the expected component is the first one in the
    // saved text that holds this piece. Reordering the sample layout can move the error to another
    // component.
    std::size_t at = bad.find(c.from);
    // Stops when the sample no longer contains the piece; replace() at npos would throw
    // std::out_of_range without telling which case is stale.
    ASSERT_NE(at, std::string::npos) << c.name << ": " << c.from << "\n" << text;
    bad.replace(at, c.from.size(), c.to);
    try {
      platform::ParseLayout(bad, "slip.layout");
      // Reached only when parsing succeeded. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const platform::ELayoutError& e) {
      EXPECT_EQ(e.FileName(), "slip.layout") << c.name;
      EXPECT_EQ(e.ComponentName(), c.component) << c.name << ": " << e.what();
      EXPECT_EQ(e.PropertyName(), c.property) << c.name << ": " << e.what();
      std::string message = e.what();
      EXPECT_NE(message.find("slip.layout"), std::string::npos) << message;
      EXPECT_NE(message.find(c.component), std::string::npos) << message;
      EXPECT_NE(message.find(c.detail), std::string::npos) << c.name << ": " << message;
    }
  }
}

TEST_F(LayoutTest, APlacementTheComponentRefusesIsAnError) {
  // A label listed directly under the page: items live on panels only.
  platform::TForm form;
  auto& page = form.Create<TPRPage>();
  page.SetName(u"Page1");
  page.SetParent(&form);
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetName(u"Panel");
  panel.SetParent(&page);
  auto& label = form.Create<TPRLabel>();
  label.SetName(u"Lost");
  label.SetParent(&panel);
  // The tree is valid up to here; the wrong placement is made in the text, so that the refusal
  // happens while loading.
  std::string text = platform::SaveLayoutToString(form);
  // Swap the panel's class for a plain form-level container that is not a report panel.
  std::size_t at = text.find("\"TPRLayoutPanel\"");
  ASSERT_NE(at, std::string::npos);
  // 16 is the length of the class name, 14 characters, plus its two quotes. The label keeps its
  // place in the text and so ends up under the scroll box.
  text.replace(at, 16, "\"TScrollBox\"");
  try {
    platform::ParseLayout(text, "bad.layout");
    FAIL();
  } catch (const platform::ELayoutError& e) {
    std::string message = e.what();
    // The component's own refusal text has to survive inside the ELayoutError, next to the name of
    // the label concerned.
    EXPECT_NE(message.find("this component must set on TPRPanel"), std::string::npos) << message;
    EXPECT_NE(message.find("Lost"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace marquill::report
