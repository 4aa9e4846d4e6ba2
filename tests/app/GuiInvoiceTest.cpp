// The main window's invoice window, driven as a clerk would: open it with its button, read
// the selected slip's totals per rate, choose the invoice layout, and export with the main
// window's button; the file is a qualified invoice (pdftotext).
#include <QSettings>

#include "GuiTestFixture.h"

namespace marquill::app {
namespace {

TEST_F(GuiTest, TheInvoiceWindowShowsTotalsAndTheExportButtonsPrintInvoices) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // The layout choice is a setting: whatever this test chooses is put back.
  struct Restore {
    ~Restore() { QSettings().remove(QStringLiteral("export/layout")); }
  } restore;
  QSettings().remove(QStringLiteral("export/layout"));
  ClickCell(f1->DBGrid1, 1, 0);  // slip 2: ten lines, all at 10%
  QTest::mouseClick(f1->B_Invoice, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(f1->InvoiceWindow(), nullptr);
  EXPECT_TRUE(f1->InvoiceWindow()->isVisible());
  TInvoicePanel* panel = f1->InvoicePanel();
  EXPECT_GT(panel->Totals().Of(10).base, 0);
  EXPECT_EQ(panel->Totals().Of(8).base, 0);
  EXPECT_TRUE(panel->TotalsLabel->text().contains(QStringLiteral("合計")))
      << panel->TotalsLabel->text().toStdString();
  // Moving to another slip in the main window updates the open window.
  const std::int64_t slip2 = panel->Totals().total;
  ClickCell(f1->DBGrid1, 0, 0);  // slip 1: 23 lines
  EXPECT_NE(panel->Totals().total, slip2);
  // The invoice layout, chosen with the keyboard.
  panel->LayoutBox->setFocus();
  QTest::keyClick(panel->LayoutBox, Qt::Key_Down);
  EXPECT_TRUE(panel->InvoiceLayoutChosen());
  QTest::mouseClick(f1->B_MakePDF, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_FALSE(f1->LastExportFile().empty());
  const std::string text =
      test::Run("pdftotext -layout " + test::Quote(f1->LastExportFile()) + " -").output;
  EXPECT_NE(text.find("請求書"), std::string::npos) << text;
  EXPECT_NE(text.find("T9234567890123"), std::string::npos) << text;
  std::string compact = text;  // pdftotext sets its own blanks between the numbers
  std::erase(compact, ' ');
  EXPECT_NE(compact.find("1/3"), std::string::npos) << text;
  // Back to the slip layout: the button prints the slip again.
  QTest::keyClick(panel->LayoutBox, Qt::Key_Up);
  EXPECT_FALSE(panel->InvoiceLayoutChosen());
  QTest::mouseClick(f1->B_MakePDF, Qt::LeftButton);
  QApplication::processEvents();
  const std::string slip =
      test::Run("pdftotext -layout " + test::Quote(f1->LastExportFile()) + " -").output;
  EXPECT_EQ(slip.find("請求書"), std::string::npos);
  EXPECT_NE(slip.find("伝票番号"), std::string::npos) << slip;
}

}  // namespace
}  // namespace marquill::app
