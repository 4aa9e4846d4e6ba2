// The main window's invoice window, driven as a clerk would: open it with its button, read
// the selected slip's totals per rate, choose the invoice layout, and export with the main
// window's button; the file is a qualified invoice (pdftotext).
#include <QSettings>

#include "GuiTestFixture.h"
#include "IssuedLedger.h"

namespace marquill::app {
namespace {

TEST_F(GuiTest, TheInvoiceWindowShowsTotalsAndTheExportButtonsPrintInvoices) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // The layout choice is a setting: whatever this test chooses is put back.
  struct Restore {
    ~Restore() {
      QSettings().remove(QStringLiteral("export/layout"));
      QSettings().remove(QStringLiteral("export/archiveFolder"));
    }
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
  // Invoices are also kept in the archive folder, when one is set.
  const std::string archive = dir + "/archive";
  QSettings().setValue(QStringLiteral("export/archiveFolder"), QString::fromStdString(archive));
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
  int kept = 0;
  for (const auto& e : fs::directory_iterator(archive)) {
    kept += e.path().filename().string().ends_with("_No1.pdf");
  }
  EXPECT_EQ(kept, 1);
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

TEST_F(GuiTest, TheSettingsAskForTheDataAndPdfAAndTheArchiveKeepsBoth) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  const QStringList keys = {QStringLiteral("export/layout"), QStringLiteral("export/archiveFolder"),
                            QStringLiteral("export/einvoice"), QStringLiteral("export/pdfa")};
  struct Restore {
    QStringList keys;
    ~Restore() {
      for (const QString& key : keys) QSettings().remove(key);
      QSettings().remove(QStringLiteral("einvoice/buyer"));
    }
  } restore{keys};
  QSettings settings;
  settings.setValue(QStringLiteral("export/layout"), QStringLiteral("invoice"));
  settings.setValue(QStringLiteral("export/einvoice"), true);
  settings.setValue(QStringLiteral("export/pdfa"), true);
  for (int customer = 1; customer <= 10; ++customer) {
    settings.setValue(QStringLiteral("einvoice/buyer/%1").arg(customer),
                      QStringLiteral("0188:3210987654321"));
  }
  const std::string archive = dir + "/archive-data";
  settings.setValue(QStringLiteral("export/archiveFolder"), QString::fromStdString(archive));
  settings.sync();
  ClickCell(f1->DBGrid1, 0, 0);  // slip 1
  QTest::mouseClick(f1->B_MakePDF, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const fs::path pdf = f1->LastExportFile();
  fs::path xml = pdf;
  xml.replace_extension(".xml");
  ASSERT_TRUE(fs::exists(xml)) << xml;
  const std::string data = test::ReadFile(xml);
  EXPECT_NE(data.find("urn:peppol:pint:billing-1@jp-1"), std::string::npos);
  EXPECT_NE(data.find("<cbc:ID>1</cbc:ID>"), std::string::npos) << "issued as No. 1";
  // The PDF/A file carries the same bytes and keeps the requirements checked.
  const std::string checker = std::string(MARQUILL_SOURCE_DIR) + "/tests/support/pdfa_check.py";
  EXPECT_EQ(test::Run("/usr/bin/python3 " + test::Quote(checker) + " " + test::Quote(pdf)).output,
            "ok\n");
  auto inside = test::Run(
      "/usr/bin/python3 -c \"import sys, pikepdf; p = pikepdf.open(sys.argv[1]); "
      "sys.stdout.buffer.write(p.attachments[sys.argv[2]].get_file().read_bytes())\" " +
      test::Quote(pdf) + " " + test::Quote(xml.filename()));
  EXPECT_EQ(inside.output, data);
  // The archive keeps both, side by side, the PDF being the issued one.
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(archive)) kept.push_back(e.path().filename());
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(fs::path(kept[0]).stem(), fs::path(kept[1]).stem());
  EXPECT_EQ(test::ReadFile(archive + "/" + kept[0]), test::ReadFile(pdf));
  EXPECT_EQ(test::ReadFile(archive + "/" + kept[1]), data);
  // The ledger records the hashes of both, and finds them as kept.
  const auto row = dm->ADOConnection1.SelectRows(u"SELECT SHA256, データSHA256 FROM T_発行");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].AsString(), Sha256Hex(test::ReadFile(pdf)));
  EXPECT_EQ(row[0][1].AsString(), Sha256Hex(data));
  EXPECT_TRUE(TIssuedLedger(dm->ADOConnection1).Verify(fs::path(archive)).empty());
}

}  // namespace
}  // namespace marquill::app
