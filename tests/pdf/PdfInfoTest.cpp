// Tests of document information, the catalog and viewer settings.
#include <gtest/gtest.h>

#include "marquill/pdf/PdfDoc.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using test::Body;

// The tests set entries of the catalog and the information dictionary and compare the written
// text, order of keys included. The fixture opens a new document for each catalog test, whose
// catalog starts with only Type and Pages. Most setters change the dictionary at once, but the
// open action is put there during saving, so tests that expect it must save first. Setting a
// catalog layout again keeps its place, while a repeated information key moves to the end.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { doc.NewDocument(); }
  TPdfCatalog& catalog() { return doc.Root(); }
  std::string CatalogBody() { return Body(*catalog().Data()); }
  TPdfDoc doc;
};

TEST_F(CatalogTest, LayoutAndModeKeepTheirPlaceWhenSetAgain) {
  catalog().SetPageLayout(plTwoColumnLeft);
  catalog().SetPageMode(pmUseNone);
  // The second layout replaces the first where it stood, so PageLayout still comes before
  // PageMode.
  catalog().SetPageLayout(plOneColumn);
  EXPECT_EQ(CatalogBody(),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageLayout /OneColumn\r\n"
            "/PageMode /UseNone\r\n>>");
  // Every value has its name, the first of each table included.
  const std::pair<TPdfPageLayout, const char16_t*> layouts[] = {
      {plSinglePage, u"SinglePage"},
      {plOneColumn, u"OneColumn"},
      {plTwoColumnLeft, u"TwoColumnLeft"},
      {plTwoColumnRight, u"TwoColumnRight"}};
  for (auto [value, name] : layouts) {
    catalog().SetPageLayout(value);
    EXPECT_EQ(catalog().Data()->NameByKey(u"PageLayout")->Value(), name);
  }
  const std::pair<TPdfPageMode, const char16_t*> modes[] = {{pmUseNone, u"UseNone"},
                                                            {pmUseOutlines, u"UseOutlines"},
                                                            {pmUseThumbs, u"UseThumbs"},
                                                            {pmFullScreen, u"FullScreen"}};
  for (auto [value, name] : modes) {
    catalog().SetPageMode(value);
    EXPECT_EQ(catalog().Data()->NameByKey(u"PageMode")->Value(), name);
  }
}

TEST_F(CatalogTest, NonFullScreenModeLivesInViewerPreferences) {
  catalog().SetNonFullScreenPageMode(pmUseOutlines);
  EXPECT_EQ(CatalogBody(),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/ViewerPreferences <<\r\n"
            "/NonFullScreenPageMode /UseOutlines\r\n>>\r\n>>");
  catalog().SetNonFullScreenPageMode(pmUseThumbs);
  EXPECT_NE(CatalogBody().find("/NonFullScreenPageMode /UseThumbs"), std::string::npos);
  // Full screen cannot be the mode to use after leaving full screen, so this value removes the
  // entry. The dictionary that held it stays, now empty.
  catalog().SetNonFullScreenPageMode(pmFullScreen);
  EXPECT_EQ(CatalogBody(),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/ViewerPreferences <<\r\n>>\r\n>>");
  TPdfDoc other;
  other.NewDocument();
  other.Root().SetNonFullScreenPageMode(pmUseNone);  // still makes the dictionary
  EXPECT_NE(Body(*other.Root().Data()).find("/ViewerPreferences <<\r\n>>"), std::string::npos);
}

TEST_F(CatalogTest, ViewerPreferencesWriteOnlyTheSetOnes) {
  // An empty set creates no dictionary when there is none, unlike the page mode setter in the test
  // above.
  catalog().SetViewerPreference({});
  EXPECT_EQ(catalog().Data()->ValueByKey(u"ViewerPreferences"), nullptr);
  // The set is given in the opposite order to show that the written order is fixed and does not
  // follow the call.
  catalog().SetViewerPreference({vpCenterWindow, vpHideToolbar});
  EXPECT_EQ(CatalogBody(),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/ViewerPreferences <<\r\n"
            "/HideToolbar true\r\n/CenterWindow true\r\n>>\r\n>>");
  // 0x1F has the five lowest bits set, one for each of the five preferences expected below.
  catalog().SetViewerPreference(TPdfViewerPreferences::FromBits(0x1F));
  EXPECT_NE(CatalogBody().find("/HideToolbar true\r\n/HideMenubar true\r\n/HideWindowUI true\r\n"
                               "/FitWindow true\r\n/CenterWindow true\r\n"),
            std::string::npos);
  // Clearing removes the entries written before, but not the dictionary itself.
  catalog().SetViewerPreference({});
  EXPECT_EQ(CatalogBody(),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/ViewerPreferences <<\r\n>>\r\n>>");
}

TEST_F(CatalogTest, SetPagesTakesOnlyAPageTreeNode) {
  TPdfXref& xref = *doc.ObjectMgr();
  // Registration gives the dictionary an object number, so the catalog could refer to it; what
  // decides here is the Type entry alone.
  auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  page.PutNameItem(u"Type", u"Page");
  auto& untyped = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  const std::string before = CatalogBody();
  // A wrong or missing Type is ignored without an error, and the old page tree stays in place.
  catalog().SetPages(page);
  catalog().SetPages(untyped);
  EXPECT_EQ(CatalogBody(), before);
  auto& node = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  node.PutNameItem(u"Type", u"Pages");
  catalog().SetPages(node);
  EXPECT_EQ(catalog().Data()->ValueByKey(u"Pages"), &node);
}

TEST_F(CatalogTest, OpenActionIsPutAtSaveAndRemovedWhenCleared) {
  // The destination points to a page, which appears as 4 0 R in the saved array, so the page has
  // to be added first.
  doc.AddPage();
  TPdfDestination& dest = doc.CreateDestination();
  dest.SetDestinationType(dtFit);
  catalog().SetOpenAction(&dest);
  EXPECT_EQ(catalog().Data()->ValueByKey(u"OpenAction"), nullptr);  // not before saving
  platform::TMemoryStream first;
  doc.SaveToStream(first);
  EXPECT_NE(first.View().find("/OpenAction [4 0 R /Fit ]\r\n>>"), std::string_view::npos);
  // The first save left the entry in the dictionary, so the second save has to remove it, not
  // merely skip adding it.
  catalog().SetOpenAction(nullptr);
  platform::TMemoryStream second;
  doc.SaveToStream(second);
  EXPECT_EQ(second.View().find("OpenAction"), std::string_view::npos);
}

TEST_F(CatalogTest, ReportOrderOfTheCatalogKeys) {
  TPdfDoc outlined;
  // This has to come before NewDocument, which creates the outline object. That object takes
  // number 2 and stands before Pages, which moves from 3 to 4.
  outlined.SetUseOutlines(true);
  outlined.NewDocument();
  outlined.AddPage();
  TPdfCatalog& c = outlined.Root();
  c.SetPageMode(pmUseOutlines);
  c.SetPageLayout(plSinglePage);
  c.SetNonFullScreenPageMode(pmUseThumbs);
  // This goes into the dictionary that the previous call created, behind the page mode already
  // there.
  c.SetViewerPreference({vpFitWindow});
  // The destination keeps its defaults, which are written as /XYZ 0 0 1.
  c.SetOpenAction(&outlined.CreateDestination());
  platform::TMemoryStream s;
  outlined.SaveToStream(s);
  EXPECT_EQ(Body(*c.Data()),
            "<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 4 0 R\r\n/PageMode /UseOutlines\r\n"
            "/PageLayout /SinglePage\r\n/ViewerPreferences <<\r\n/NonFullScreenPageMode "
            "/UseThumbs\r\n/FitWindow true\r\n>>\r\n/OpenAction [5 0 R /XYZ 0 0 1 ]\r\n>>");
}

TEST(Info, SettersPutTextsAndMoveRepeatedKeysToTheEnd) {
  TPdfDoc doc;
  doc.NewDocument();
  TPdfInfo& info = doc.Info();
  info.SetAuthor(u"A");
  info.SetCreator(u"C");
  // An empty title is still written, as an empty string, and does not remove the key.
  info.SetTitle(u"");
  // Characters outside ASCII switch the text to UTF-16 in hex: the byte order mark FEFF, then 4F1D
  // and 7968.
  info.SetSubject(u"\u4F1D\u7968");
  info.SetKeywords(u"k (1)");
  // The old author is dropped and the new one added at the end, so Author follows Keywords in the
  // result.
  info.SetAuthor(u"B");
  platform::DateTimeParts parts;
  parts.year = 2009;
  parts.month = 8;
  parts.day = 2;
  parts.hour = 21;
  parts.minute = 39;
  parts.second = 11;
  // Date parts are padded to two digits, month 8 as 08 and day 2 as 02, and no time zone follows
  // the seconds.
  info.SetCreationDate(platform::EncodeDateTime(parts));
  info.SetModDate(platform::EncodeDateTime(parts));
  EXPECT_EQ(Body(*info.Data()),
            "<<\r\n/Producer (Marquill version 0.9)\r\n/Creator (C)\r\n/Title ()\r\n"
            "/Subject <FEFF4F1D7968>\r\n/Keywords (k \\(1\\))\r\n/Author (B)\r\n"
            "/CreationDate (D:20090802213911)\r\n/ModDate (D:20090802213911)\r\n>>");
}

}  // namespace
}  // namespace marquill::pdf
