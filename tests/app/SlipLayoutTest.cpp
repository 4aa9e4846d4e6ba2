// The slip layout: the built-in tree, the shipped layout file beside the
// program, and what happens when that file is missing or broken.
#include <gtest/gtest.h>

#include <filesystem>

#include "U_RPT.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using report::TPRLabel;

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

  ASSERT_EQ(f->PRPage1->ControlCount(), 3);
  EXPECT_EQ(&f->PRPage1->Controls(0), f->PRLayoutPanel2);
  EXPECT_EQ(&f->PRPage1->Controls(1), f->PRGridPanel1);
  EXPECT_EQ(&f->PRPage1->Controls(2), f->PRLayoutPanel1);
  EXPECT_EQ(f->PRLayoutPanel2->BoundsRect(), platform::Bounds(40, 16, 529, 185));
  EXPECT_EQ(f->PRGridPanel1->BoundsRect(), platform::Bounds(40, 199, 530, 600));
  EXPECT_EQ(f->PRGridPanel1->RowCount(), 10);
  EXPECT_EQ(f->PRGridPanel1->ColCount(), 1);
  EXPECT_EQ(f->PRGridPanel1->ChildPanel().Width(), 530);
  EXPECT_EQ(f->PRGridPanel1->ChildPanel().Height(), 60);
  EXPECT_EQ(f->PRLayoutPanel1->BoundsRect(), platform::Bounds(0, 800, 593, 43));

  struct Item {
    const char16_t* name;
    int l, t, w, h;
  };
  auto check = [](platform::TWinControl& panel, std::vector<Item> items) {
    ASSERT_EQ(panel.ControlCount(), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto& c = panel.Controls(static_cast<int>(i));
      EXPECT_EQ(c.Name(), items[i].name) << i;
      EXPECT_EQ(c.BoundsRect(), platform::Bounds(items[i].l, items[i].t, items[i].w, items[i].h))
          << platform::Utf16ToUtf8(items[i].name);
    }
  };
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

std::string ShippedLayout() {
  return std::string(MARQUILL_SOURCE_DIR) + "/app/U_RPT.layout";
}

TEST(SlipLayoutTest, ShippedFileIsTheBuiltInLayout) {
  std::string expected = platform::SaveLayoutToString(*TF_RPT::CreateBuiltIn());
  std::string out = test::OutputDir("ShippedLayout") + "/U_RPT.layout";
  test::WriteFile(out, expected);
  EXPECT_EQ(test::ReadFile(ShippedLayout()), expected)
      << "app/U_RPT.layout differs from the built-in layout; the built-in one is in " << out;
  // And the copy beside the program loads into the same tree.
  int errors = 0;
  auto loaded = TF_RPT::Load(std::string(MARQUILL_APP_DIR) + "/U_RPT.layout",
                             [&](const std::exception&) { ++errors; });
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(platform::SaveLayoutToString(*loaded), expected);
}

TEST(SlipLayoutTest, AChangedFileIsUsed) {
  std::string dir = test::OutputDir("ChangedLayout");
  auto f = TF_RPT::CreateBuiltIn();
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

  auto absent = TF_RPT::Load(dir + "/none.layout", collect);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(platform::SaveLayoutToString(*absent), expected);

  // Bad syntax, and a sound file without a label the exports fill.
  test::WriteFile(dir + "/bad.layout", "{ not json");
  auto f = TF_RPT::CreateBuiltIn();
  f->PRL_Price->SetName(u"PRL_Amount");
  platform::SaveLayout(*f, dir + "/renamed.layout");
  for (const char* name : {"/bad.layout", "/renamed.layout"}) {
    messages.clear();
    auto loaded = TF_RPT::Load(dir + name, collect);
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_NE(messages[0].find(dir + name), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("the built-in layout is used"), std::string::npos);
    EXPECT_EQ(platform::SaveLayoutToString(*loaded), expected);
  }
  EXPECT_NE(messages[0].find("PRL_Price"), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace marquill::app
