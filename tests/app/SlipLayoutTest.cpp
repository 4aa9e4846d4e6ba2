// The slip layout: the built-in tree, the shipped layout file beside the
// program, and what happens when that file is missing or broken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "U_RPT.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"
#include "support/Watchdog.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using report::TPRLabel;

// Pins the tree that CreateBuiltIn() makes in code, without reading a file. Position in a parent
// is checked as well as name and bounds, so adding, removing or reordering a control breaks this
// test and the tables below must follow.
TEST(SlipLayoutTest, BuiltInTreeHoldsEveryItemInOrder) {
  auto f = TF_RPT::CreateBuiltIn();
  EXPECT_EQ(f->Caption(), u"F_RPT");
  EXPECT_EQ(f->Width(), 699);
  EXPECT_EQ(f->Height(), 587);
  EXPECT_EQ(f->ScrollBox1->BoundsRect(), platform::Bounds(8, 55, 633, 473));
  EXPECT_EQ(f->PRPage1->Parent(), f->ScrollBox1);
  EXPECT_EQ(f->PRPage1->BoundsRect(), platform::Bounds(5, 5, 596, 842));
  EXPECT_EQ(f->PReport1->FileName(), "default.pdf");
  EXPECT_DOUBLE_EQ(f->PReport1->CreationDate(), 40026.9022188542);
  EXPECT_EQ(f->PReport1->PageLayout(), pdf::plOneColumn);
  EXPECT_FALSE(f->PReport1->UseOutlines());
  EXPECT_EQ(f->PReport1->PageMode(), pdf::pmUseNone);

  // Fatal on purpose: the three lookups by index below need exactly these children, and a wrong
  // count ends the test before they run.
  ASSERT_EQ(f->PRPage1->ControlCount(), 3);
  EXPECT_EQ(&f->PRPage1->Controls(0), f->PRLayoutPanel2);
  EXPECT_EQ(&f->PRPage1->Controls(1), f->PRGridPanel1);
  EXPECT_EQ(&f->PRPage1->Controls(2), f->PRLayoutPanel1);
  EXPECT_EQ(f->PRLayoutPanel2->BoundsRect(), platform::Bounds(40, 16, 529, 185));
  EXPECT_EQ(f->PRGridPanel1->BoundsRect(), platform::Bounds(40, 199, 530, 600));
  EXPECT_EQ(f->PRGridPanel1->RowCount(), 10);
  EXPECT_EQ(f->PRGridPanel1->ColCount(), 1);
  // The cell size agrees with the panel's: 530 wide over 1 column gives 530, and 600 high over 10
  // rows gives 60. A change of RowCount or of the panel's height has to keep the three figures in
  // step.
  EXPECT_EQ(f->PRGridPanel1->ChildPanel().Width(), 530);
  EXPECT_EQ(f->PRGridPanel1->ChildPanel().Height(), 60);
  EXPECT_EQ(f->PRLayoutPanel1->BoundsRect(), platform::Bounds(0, 800, 593, 43));

  struct Item {
    const char16_t* name;
    int l, t, w, h;
  };
  // Compares children by index, so the order of the items counts. ASSERT_EQ returns from the
  // lambda alone: a wrong count skips that panel's items and keeps the index in range, while the
  // checks of the other panels still run.
  auto check = [](platform::TWinControl& panel, std::vector<Item> items) {
    ASSERT_EQ(panel.ControlCount(), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto& c = panel.Controls(static_cast<int>(i));
      EXPECT_EQ(c.Name(), items[i].name) << i;
      // Labelled with the expected name, whereas a name mismatch above is labelled with the index.
      EXPECT_EQ(c.BoundsRect(), platform::Bounds(items[i].l, items[i].t, items[i].w, items[i].h))
          << platform::Utf16ToUtf8(items[i].name);
    }
  };
  // The five boxes at top 124 form the table's heading. Neighbours overlap by one unit so that
  // their borders coincide: PRRect1 covers 0 to 111 and PRRect4 starts at 110. The same holds
  // downwards: the panel's top 16 plus 124 plus 60 puts the heading's lower edge at 200, and the
  // grid panel starts at 199.
  check(*f->PRLayoutPanel2, {{u"PRL_Comp_Nm", 10, 75, 290, 17},
                             {u"PRL_Comp_Add", 10, 48, 290, 21},
                             {u"PRL_Date", 416, 21, 124, 17},
                             {u"PRLine1", 410, 38, 113, 1},
                             {u"PRRect1", 0, 124, 111, 60},
                             {u"PRL_No", 10, 21, 193, 21},
                             {u"PRRect4", 110, 124, 161, 60},
                             {u"PRRect5", 270, 124, 91, 60},
                             {u"PRRect7", 360, 124, 61, 60},
                             {u"PRRect8", 420, 124, 101, 60},
                             {u"PRLabel2", 19, 147, 70, 22},
                             {u"PRLabel3", 155, 147, 70, 22},
                             {u"PRLabel4", 277, 147, 70, 22},
                             {u"PRLabel5", 367, 147, 47, 22},
                             {u"PRLabel6", 427, 147, 86, 22}});
  // The boxes repeat the lefts and widths of the heading (0, 110, 270, 360, 420). As both panels
  // stand at left 40, the columns line up; moving a column means changing both lists.
  check(f->PRGridPanel1->ChildPanel(), {{u"PRRect2", 0, 0, 111, 60},
                                        {u"PRRect3", 110, 0, 161, 60},
                                        {u"PRRect6", 270, 0, 91, 60},
                                        {u"PRRect9", 360, 0, 61, 60},
                                        {u"PRRect10", 420, 0, 101, 60},
                                        {u"PRL_ItemNo", 11, 24, 93, 17},
                                        {u"PRL_ItemName", 117, 24, 147, 17},
                                        {u"PRL_ItemPrice", 277, 24, 77, 17},
                                        {u"PRL_ItemCount", 367, 24, 47, 17},
                                        {u"PRL_Price", 427, 24, 86, 17}});
  check(*f->PRLayoutPanel1, {{u"PRL_Page", 240, 10, 100, 20}});

  // Fonts, sizes and alignments.
  struct LabelLook {
    TPRLabel* label;
    float size;
    platform::TAlignment alignment;
  };
  for (const auto& l : std::vector<LabelLook>{{f->PRL_Comp_Nm, 14, platform::taLeftJustify},
                                              {f->PRL_Comp_Add, 14, platform::taLeftJustify},
                                              {f->PRL_Date, 12, platform::taLeftJustify},
                                              {f->PRL_No, 12, platform::taLeftJustify},
                                              {f->PRL_ItemPrice, 12, platform::taRightJustify},
                                              {f->PRL_ItemCount, 12, platform::taRightJustify},
                                              {f->PRL_Price, 12, platform::taRightJustify},
                                              {f->PRL_Page, 12, platform::taCenter}}) {
    EXPECT_EQ(l.label->FontName(), report::fnGothic);
    EXPECT_FLOAT_EQ(l.label->FontSize(), l.size);
    EXPECT_EQ(l.label->Alignment(), l.alignment);
    EXPECT_EQ(l.label->Caption(), l.label->Name());  // placeholders
  }
}

// The layout in the source tree, as opposed to the copy under MARQUILL_APP_DIR that the test below
// loads as well.
std::string ShippedLayout() {
  return std::string(MARQUILL_SOURCE_DIR) + "/app/U_RPT.layout";
}

// The comparison is of the whole text, so a difference in formatting or key order fails it just as
// a moved label does. After an intended change to the built-in tree, the shipped file has to be
// brought in line too.
TEST(SlipLayoutTest, ShippedFileIsTheBuiltInLayout) {
  std::string expected = platform::SaveLayoutToString(*TF_RPT::CreateBuiltIn());
  std::string out = test::OutputDir("ShippedLayout") + "/U_RPT.layout";
  // Written before the comparison, so the file named in the failure message already exists when
  // someone goes to look at it.
  test::WriteFile(out, expected);
  EXPECT_EQ(test::ReadFile(ShippedLayout()), expected)
      << "app/U_RPT.layout differs from the built-in layout; the built-in one is in " << out;
  // And the copy beside the program loads into the same tree.
  int errors = 0;
  auto loaded = TF_RPT::Load(std::string(MARQUILL_APP_DIR) + "/U_RPT.layout",
                             [&](const std::exception&) { ++errors; });
  // Needed beside the comparison below: a file that fails to load yields the built-in tree, which
  // would compare equal, and the error count alone tells the two apart.
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(platform::SaveLayoutToString(*loaded), expected);
}

TEST(SlipLayoutTest, AChangedFileIsUsed) {
  std::string dir = test::OutputDir("ChangedLayout");
  auto f = TF_RPT::CreateBuiltIn();
  // The built-in size is 12, so reading back 10 proves that the value came from the file and not
  // from the fallback.
  f->PRL_Date->SetFontSize(10);
  platform::SaveLayout(*f, dir + "/U_RPT.layout");
  auto loaded = TF_RPT::Load(dir + "/U_RPT.layout",
                             [](const std::exception& e) { ADD_FAILURE() << e.what(); });
  EXPECT_FLOAT_EQ(loaded->PRL_Date->FontSize(), 10);
}

TEST(SlipLayoutTest, MissingOrBrokenFileGivesTheBuiltInLayout) {
  std::string dir = test::OutputDir("BrokenLayout");
  std::string expected = platform::SaveLayoutToString(*TF_RPT::CreateBuiltIn());
  std::vector<std::string> messages;
  auto collect = [&](const std::exception& e) { messages.push_back(e.what()); };

  // A missing file is no error: the fallback is silent here, while the broken files below must
  // give one message apiece.
  auto absent = TF_RPT::Load(dir + "/none.layout", collect);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(platform::SaveLayoutToString(*absent), expected);

  // Bad syntax, and a sound file without a label the exports fill.
  test::WriteFile(dir + "/bad.layout", "{ not json");
  auto f = TF_RPT::CreateBuiltIn();
  // Renaming the label gives a file that is well formed and yet has no PRL_Price, the second way
  // for a layout to be unusable.
  f->PRL_Price->SetName(u"PRL_Amount");
  platform::SaveLayout(*f, dir + "/renamed.layout");
  for (const char* name : {"/bad.layout", "/renamed.layout"}) {
    // The collector appends to one shared vector, so it is emptied before each load for the count
    // of 1 to mean this file.
    messages.clear();
    auto loaded = TF_RPT::Load(dir + name, collect);
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_NE(messages[0].find(dir + name), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("the built-in layout is used"), std::string::npos);
    EXPECT_EQ(platform::SaveLayoutToString(*loaded), expected);
  }
  // The vector still holds the message of the last pass, which is renamed.layout; reordering the
  // names in the loop would break this check. The message has to give the name that was looked
  // for, not PRL_Amount, which the file contains.
  EXPECT_NE(messages[0].find("PRL_Price"), std::string::npos) << messages[0];
}

using Json = nlohmann::ordered_json;

// The component entry of that name in a layout text's tree.
Json* Entry(Json& node, const std::string& name) {
  // Depth first, starting with the node itself. The result points into the tree, so edits through
  // it change the layout, and it must not be kept across changes to the array that holds it. It is
  // null when the name is absent; the callers below dereference it directly, so they must pass
  // names the shipped layout has.
  if (node.value("name", "") == name) return &node;
  // Tested first because operator[] on a non-const object would add an empty "children" key to a
  // leaf, and the search would then alter the layout it reads.
  if (!node.contains("children")) return nullptr;
  for (Json& child : node["children"]) {
    if (Json* found = Entry(child, name)) return found;
  }
  return nullptr;
}

// Takes the entry of that name out of the tree and returns it.
Json Detach(Json& node, const std::string& name) {
  // Looks at the children and below, never at the node passed in, so the root cannot be detached.
  // Not found is a null Json, which the recursive call tests for.
  if (!node.contains("children")) return nullptr;
  Json& children = node["children"];
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->value("name", "") == name) {
      // Copied before the erase, which destroys the element and invalidates the iterator; the
      // function returns at once, so the loop does not go on with it.
      Json entry = *it;
      children.erase(it);
      return entry;
    }
    if (Json found = Detach(*it, name); !found.is_null()) return found;
  }
  return nullptr;
}

// Writes the shipped layout, changed, to `path`.
using LayoutMaker = std::function<void(const std::string& path)>;
LayoutMaker Changed(std::function<void(Json& root)> change) {
  // Nothing is read until the maker is called, and each call parses the shipped file afresh, so
  // one case's change cannot leak into another. The change is captured by value because the maker
  // outlives this call.
  return [change](const std::string& path) {
    Json layout = Json::parse(test::ReadFile(ShippedLayout()));
    // Passed by reference into the parsed document, so the edits are part of what is dumped below.
    change(layout["root"]);
    test::WriteFile(path, layout.dump(2));
  };
}
LayoutMaker Set(std::string component, std::string property, Json value) {
  // Adds the property if the entry has none, else replaces it. The JSON number type is kept, which
  // shows in the messages: 301 is reported as 301, but 1e6, a double, as 1000000.0.
  return Changed([=](Json& root) { (*Entry(root, component))["properties"][property] = value; });
}
// A second page beside PRPage1, which the exports do not print, holding `component`.
LayoutMaker OnSecondPage(std::string component) {
  return Changed([=](Json& root) {
    // Moved rather than copied, so the name still occurs once in the tree and the refusal is about
    // its place, not about a duplicate.
    Json moved = Detach(root, component);
    // A label gets a layout panel of its own on the new page, while the grid panel goes on the
    // page directly. The braces around the entry make a "children" array of one.
    if (moved["class"] == "TPRLabel") {
      moved = Json{{"class", "TPRLayoutPanel"}, {"name", "Holder"}, {"children", {moved}}};
    }
    // PRPage1 ends at 5 + 842 = 847, so a top of 900 puts this page below it without overlap.
    Json page = {{"class", "TPRPage"},
                 {"name", "PRPage2"},
                 {"properties", {{"Left", 5}, {"Top", 900}, {"Width", 596}, {"Height", 842}}},
                 {"children", {moved}}};
    (*Entry(root, "ScrollBox1"))["children"].push_back(page);
  });
}

struct RefusedLayout {
  const char* name;
  LayoutMaker make;
  // The parts of the expected message. An empty component or property means the message leaves
  // that part out, as for the FIFO, where the file itself is at fault.
  std::string component, property, detail;
};

// Layouts that loaded but could not print (an export failing without the
// fallback, a PDF readers reject, a page that is no page, integer overflow,
// pages printed without end) or could not be read (a FIFO blocked for ever):
// each is refused when loaded, naming file, component and property, and the
// built-in layout is used.
TEST(SlipLayoutTest, LayoutsTheExportsCannotPrintAreRefusedWithTheirPlace) {
  // Opening a FIFO for reading blocks until a writer appears, and none does here, so a loader that
  // opened it would hang the run. The limit covers all the cases together.
  test::Watchdog watchdog(std::chrono::seconds(60), "loading the refused layouts");
  const std::string dir = test::OutputDir("RefusedLayouts");
  const std::string expected = platform::SaveLayoutToString(*TF_RPT::CreateBuiltIn());
  // Several values sit just past a limit, such as 301 against 300 and 14401 against 14400, so a
  // loosened range shows up. The details are matched as part of the message: the one for
  // CreationDate stops within the upper limit.
  const RefusedLayout cases[] = {
      {"font size 301", Set("PRL_Date", "FontSize", 301), "PRL_Date", "FontSize",
       "the value 301 is out of range (0 to 300)"},
      {"font size 1e6", Set("PRL_ItemName", "FontSize", 1e6), "PRL_ItemName", "FontSize",
       "the value 1000000.0 is out of range (0 to 300)"},
      {"font size below 0", Set("PRL_No", "FontSize", -12), "PRL_No", "FontSize",
       "the value -12 is out of range (0 to 300)"},
      {"character spacing 301", Set("PRLabel2", "CharSpace", 301), "PRLabel2", "CharSpace",
       "the value 301 is out of range (-30 to 300)"},
      {"line width 1e30", Set("PRLine1", "LineWidth", 1e30), "PRLine1", "LineWidth",
       "the value 1e+30 is out of range (0 to 14400)"},
      {"page width 0", Set("PRPage1", "Width", 0), "PRPage1", "Width",
       "the value 0 is out of range (3 to 14400)"},
      {"page height negative", Set("PRPage1", "Height", -842), "PRPage1", "Height",
       "the value -842 is out of range (3 to 14400)"},
      {"page larger than a PDF page", Set("PRPage1", "Height", 14401), "PRPage1", "Height",
       "the value 14401 is out of range (3 to 14400)"},
      {"position near 2^31", Set("PRL_ItemNo", "Left", 2147483600), "PRL_ItemNo", "Left",
       "the value 2147483600 is out of range (-1000000 to 1000000)"},
      {"size near 2^31", Set("PRRect2", "Width", 2147483000), "PRRect2", "Width",
       "the value 2147483000 is out of range (0 to 1000000)"},
      {"negative size", Set("PRLayoutPanel1", "Height", -1), "PRLayoutPanel1", "Height",
       "the value -1 is out of range (0 to 1000000)"},
      {"negative margin", Set("PRPage1", "MarginTop", -5), "PRPage1", "MarginTop",
       "the value -5 is out of range (0 to 7199)"},
      {"creation date past year 9999", Set("PReport1", "CreationDate", 1e300), "PReport1",
       "CreationDate", "the value 1e+300 is out of range (-693593 to 2958465.99998"},
      {"grid panel on page 2", OnSecondPage("PRGridPanel1"), "PRGridPanel1", "Parent",
       "the grid panel is on PRPage2, but the exports print PRPage1"},
      {"page number on page 2", OnSecondPage("PRL_Page"), "PRL_Page", "Parent",
       "the label is filled for every page of PRPage1, but it is on PRPage2"},
      {"item label in the header", Changed([](Json& root) {
         (*Entry(root, "PRLayoutPanel2"))["children"].push_back(Detach(root, "PRL_ItemNo"));
       }),
       "PRL_ItemNo", "Parent",
       "the label shows one detail line, so it must lie in the cells of PRGridPanel1; it is "
       "outside them, on PRPage1"},
      {"footer of another class",
       Changed([](Json& root) { (*Entry(root, "PRLayoutPanel1"))["class"] = "TPRPanel"; }),
       "PRLayoutPanel1", "", "is a TPRPanel; the exports need a TPRLayoutPanel of this name"},
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; },
       "", "", "cannot be read: it is a FIFO, not a layout file"},
      {"directory", [](const std::string& path) { fs::create_directory(path); }, "", "",
       "cannot be read: it is a directory, not a layout file"},
  };
  int n = 0;
  for (const RefusedLayout& c : cases) {
    // Numbered files give every case a path of its own, which mkfifo and create_directory need
    // because they do not replace an existing entry.
    const std::string path = dir + "/" + std::to_string(++n) + ".layout";
    c.make(path);
    std::vector<std::string> messages;
    auto loaded =
        TF_RPT::Load(path, [&](const std::exception& e) { messages.push_back(e.what()); });
    EXPECT_EQ(messages.size(), 1u) << c.name << ": loaded without a word";
    // Goes on to the next case instead of ending the test, so one run reports all the layouts that
    // fail; it also guards messages[0] below.
    if (messages.size() != 1) continue;
    const std::string& m = messages[0];
    // Builds the place as the message words it. The first case gives the path ending in /1.layout,
    // then: component "PRL_Date", property "FontSize", and after a colon the detail.
    std::string place = path;
    if (!c.component.empty()) place += ": component \"" + c.component + "\"";
    if (!c.property.empty()) place += ", property \"" + c.property + "\"";
    EXPECT_NE(m.find("the built-in layout is used instead: " + place + ": " + c.detail),
              std::string::npos)
        << c.name << ": " << m;
    // The fallback must be the complete built-in tree, with nothing left over from the part of the
    // refused file that was read.
    EXPECT_EQ(platform::SaveLayoutToString(*loaded), expected) << c.name;
  }
}

}  // namespace
}  // namespace marquill::app
