// The design view of a report page painted through the Qt surface: the
// sheet with its half-centimetre grid and rulers, the panel frames and the
// label texts. The image is kept with the test output for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include "QtTestApplication.h"

#include "marquill/qt/QtSurface.h"
#include "report/SampleLayout.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new test::QtTestApplication);

bool NearlyIs(QRgb pixel, QRgb wanted) {
  return std::abs(qRed(pixel) - qRed(wanted)) < 40 &&
         std::abs(qGreen(pixel) - qGreen(wanted)) < 40 &&
         std::abs(qBlue(pixel) - qBlue(wanted)) < 40;
}

TEST(ReportDesignView, PageShowsGridRulersFramesAndTexts) {
  platform::TForm form;
  report::test::SampleLayout s = report::test::BuildSampleLayout(form);
  QImage image = RenderControl(*s.page);
  ASSERT_EQ(image.width(), 596);
  ASSERT_EQ(image.height(), 842);
  const std::string dir = marquill::test::OutputDir("ReportDesignView");
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "/page.png")));

  // A whole-centimetre grid line (i = 2 at 28.4 -> x 28) runs silver down the margin.
  int silver = 0;
  for (int y = 20; y < 140; ++y) silver += NearlyIs(image.pixel(28, y), qRgb(0xC0, 0xC0, 0xC0));
  EXPECT_GT(silver, 100);
  // The footer panel's dotted green frame along its top edge (page y 800).
  int green = 0;
  for (int x = 0; x < 593; ++x) green += NearlyIs(image.pixel(x, 800), qRgb(0, 0x80, 0));
  EXPECT_GT(green, 100);
  // The grid panel's dotted blue row boundaries: y = 150 + 60.
  int blue = 0;
  for (int x = 40; x < 570; ++x) blue += NearlyIs(image.pixel(x, 210), qRgb(0, 0, 0xFF));
  EXPECT_GT(blue, 50);
  // Some ink where the title's text stands (its first character at 50, 36).
  int ink = 0;
  for (int y = 36; y < 52; ++y) {
    for (int x = 50; x < 66; ++x) ink += qGray(image.pixel(x, y)) < 100;
  }
  EXPECT_GT(ink, 10);
}

}  // namespace
}  // namespace marquill::app
