// The window's printing on real widgets and events: the preview is poppler's rendering
// of the PDF that prints, and the system print dialog's choices reach the test's own
// CUPS scheduler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <regex>

#include "BillingCycle.h"
#include "DemoData.h"
#include "PrintWindow.h"
#include "QtTestApplication.h"
#include "Unit2.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
#include "support/CupsTestServer.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new test::QtTestApplication);

int PageCount(const std::string& pdf) {
  const std::string info = test::Run("pdfinfo " + test::Quote(pdf)).output;
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

TEST(PrintWindowTest, PreviewIsPopplersRenderingAndTheDialogPrintsIt) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  const std::string dir = test::OutputDir("print_window");
  test::CupsTestServer server(dir + "/cups");
  MARQUILL_REQUIRE_CUPS(server);
  // The queue is the default, as the dialog offers it first.
  ASSERT_EQ(server.Admin("lpadmin -d " + server.Queue()), 0);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  TDataModule1 dm(platform::Utf8ToUtf16(dir + "/demo.db"));
  FillDemoData(dm);

  TPrintWindow window(dm, u"1", false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The preview's pages are pdftoppm's, pixel for pixel, of the document that prints.
  const std::string stem = dir + "/reference";
  ASSERT_EQ(test::Run("pdftoppm -png -r " + std::to_string(TPrintWindow::kPreviewDpi) + " " +
                      test::Quote(window.Document().native()) + " " + test::Quote(stem))
                .exitCode,
            0);
  const int pages = PageCount(window.Document().native());
  ASSERT_GE(pages, 1);
  ASSERT_EQ(window.PreviewPages().size(), static_cast<std::size_t>(pages));
  for (int i = 0; i < pages; ++i) {
    const QImage reference(QString::fromStdString(stem + "-" + std::to_string(i + 1) + ".png"));
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(window.PreviewPages()[i].convertToFormat(QImage::Format_RGB32),
              reference.convertToFormat(QImage::Format_RGB32))
        << "page " << i + 1;
    auto* label = window.findChild<QWidget*>(QStringLiteral("PreviewPage%1").arg(i + 1));
    EXPECT_NE(label, nullptr);
  }

  // The print dialog: two copies typed into its copies box, then OK.
  bool dialogSeen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    for (int i = 0; modal == nullptr && i < 300; ++i) {
      QTest::qWait(10);
      modal = QApplication::activeModalWidget();
    }
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialogSeen = true;
    auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
    ASSERT_NE(copies, nullptr);
    copies->setFocus();
    QTest::keyClick(copies, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(copies, QStringLiteral("2"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  auto* print = window.findChild<QPushButton*>(QStringLiteral("PrintButton"));
  ASSERT_NE(print, nullptr);
  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(window.LastJob().state, "done");
  const std::vector<std::string> printed = server.WaitForPrinted(1);
  ASSERT_EQ(printed.size(), 1u) << server.Log();
  // The job carries the two copies (cups-pdf, a virtual printer, writes one file of them
  // and leaves the copies to the printer's hardware; the filters get the count).
  EXPECT_EQ(PageCount(printed[0]), pages);
  const std::string log = test::ReadFile(dir + "/cups/log/error_log");
  EXPECT_NE(log.find("[Job " + std::to_string(window.LastJob().id) + "] argv[4]=\"2\""),
            std::string::npos);
}

// What paper would show as 〓 is named under the preview, in Japanese, before anything prints.
TEST(PrintWindowTest, ThePreviewNamesACharacterNoFontDraws) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  const std::string dir = test::OutputDir("print_window_unprintable");
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  TDataModule1 dm(platform::Utf8ToUtf16(dir + "/demo.db"));
  FillDemoData(dm);
  dm.ADOConnection1.ExecSQL(u"UPDATE TM_取引先 SET 取引先名 = '㈱𠮷野商店'");
  TPrintWindow window(dm, u"1", false);
  const auto* status = window.findChild<QLabel*>(QStringLiteral("PrintStatus"));
  ASSERT_NE(status, nullptr);
  const QString text = status->text();
  EXPECT_TRUE(text.contains(QString::fromStdU16String(u"伝票番号 1: 「𠮷」(U+20BB7)")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("slip 1"))) << text.toStdString();
}

// A closing's summary invoices from the window: one job each in customer order with a
// summary, and Cancel in the progress dialog stops the rest.
TEST(PrintWindowTest, AClosingsInvoicesPrintOneJobEachAndCancelStopsTheRest) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const std::string dir = test::OutputDir("print_window_closing");
  test::CupsTestServer server(dir + "/cups");
  MARQUILL_REQUIRE_CUPS(server);
  ASSERT_EQ(server.Admin("lpadmin -d " + server.Queue()), 0);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  TDataModule1 dm(platform::Utf8ToUtf16(dir + "/demo.db"));
  FillDemoData(dm);
  const test::BillingFixture f = test::FillThreeMonths(dm.Connection(), u"切り捨て");
  const std::int64_t c = test::AddCustomer(dm.Connection(), u"合同会社佐藤物産", 20, u"翌月末払い");
  test::AddSlip(dm.Connection(), c, u"2024-04-12 00:00:00", {{f.f8, 1200, 2}});
  ASSERT_EQ(CloseBilling(dm.Connection(), *ParseDay(std::string_view("2024-04-20"))).size(), 2u);
  CloseBilling(dm.Connection(), *ParseDay(std::string_view("2024-04-30")));

  TPrintWindow window(dm, u"1", false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* dates = window.findChild<QComboBox*>(QStringLiteral("ClosingBox"));
  ASSERT_NE(dates, nullptr);
  ASSERT_EQ(dates->count(), 2);
  EXPECT_EQ(dates->itemText(0), QStringLiteral("2024-04-30"));  // the newest first
  dates->setFocus();
  QTest::keyClick(dates, Qt::Key_Down);
  ASSERT_EQ(dates->currentText(), QStringLiteral("2024-04-20"));
  auto* print = window.findChild<QPushButton*>(QStringLiteral("PrintClosingButton"));
  ASSERT_NE(print, nullptr);

  // The summary box is answered with OK once it shows; `cancelAt` clicks Cancel in the
  // progress dialog when its label reaches that item.
  QString summary;
  const auto run = [&](const QString& cancelAt) {
    summary.clear();
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal);
          box != nullptr && box->objectName() == QStringLiteral("PrintSummary")) {
        summary = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        watch.stop();
        return;
      }
      auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("PrintProgress"));
      if (!cancelAt.isEmpty() && progress != nullptr && progress->isVisible() &&
          progress->labelText().contains(cancelAt)) {
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
      }
    });
    watch.start();
    QTest::mouseClick(print, Qt::LeftButton);
  };

  run({});
  EXPECT_EQ(window.LastBatch().Printed(), 2) << summary.toStdString();
  EXPECT_TRUE(summary.startsWith(QStringLiteral("2 printed, 0 failed"))) << summary.toStdString();
  std::vector<std::string> files = server.WaitForPrinted(2);
  ASSERT_EQ(files.size(), 2u) << server.Log();
  const auto text = [](const std::string& pdf) {
    return test::Run("pdftotext " + test::Quote(pdf) + " -").output;
  };
  EXPECT_NE(text(files[0]).find("株式会社山田商事"), std::string::npos);
  EXPECT_NE(text(files[1]).find("合同会社佐藤物産"), std::string::npos);
  EXPECT_NE(text(files[1]).find("見本"), std::string::npos);

  run(QStringLiteral("（2 / 2）"));
  EXPECT_TRUE(window.LastBatch().cancelled);
  EXPECT_EQ(window.LastBatch().Printed(), 1);
  EXPECT_NE(summary.indexOf(QStringLiteral("the rest cancelled")), -1) << summary.toStdString();
  EXPECT_EQ(server.WaitForPrinted(3).size(), 3u);
  EXPECT_EQ(server.WaitForPrinted(4, 3).size(), 3u);
}

}  // namespace
}  // namespace marquill::app
