// Two reports on two threads at once: each thread reads its own form from a
// layout text (the component registry is shared), prints three pages and
// writes its file; both files must be the one a report alone writes.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"
#include "report/SampleLayout.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

std::string Printed(const std::string& layout, const std::string& path) {
  RegisterReportClasses();  // idempotent, and safe beside another thread's lookups
  std::unique_ptr<platform::TForm> form = platform::LoadLayoutAs<platform::TForm>(layout);
  auto& report = platform::FindComponentAs<TPReport>(*form, u"Report1");
  auto& page = platform::FindComponentAs<TPRPage>(*form, u"Page1");
  auto& grid = platform::FindComponentAs<TPRGridPanel>(*form, u"Rows");
  auto& item = platform::FindComponentAs<TPRLabel>(*form, u"Item");
  report.SetFileName(path);
  int row = 0;
  grid.BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t, TRect) {
    item.SetCaption("品目 " + std::to_string(++row));
  };
  report.BeginDoc();
  for (int p = 0; p < 3; ++p) report.Print(page);
  report.EndDoc();
  std::string bytes = marquill::test::ReadFile(path);
  // The modification date is the time of writing.
  const std::size_t mod = bytes.find("/ModDate (D:");
  if (mod != std::string::npos) bytes.erase(mod, bytes.find(')', mod) - mod);
  return bytes;
}

TEST(ReportThreads, TwoReportsOnTwoThreadsWriteWhatOneWritesAlone) {
  RegisterReportClasses();
  std::string layout;
  {
    platform::TForm form;
    test::BuildSampleLayout(form);
    layout = marquill::test::OutputDir("ReportThreads") + "/sample.layout";
    platform::SaveLayout(form, layout);
  }
  const std::string dir = marquill::test::OutputDir("ReportThreadsFiles");
  const std::string alone = Printed(layout, dir + "/alone.pdf");
  std::string first, second;
  std::thread a([&] {
    for (int i = 0; i < 10; ++i) first = Printed(layout, dir + "/first.pdf");
  });
  std::thread b([&] {
    for (int i = 0; i < 10; ++i) second = Printed(layout, dir + "/second.pdf");
  });
  a.join();
  b.join();
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
}

}  // namespace
}  // namespace marquill::report
