// A form holding a report, one page and whatever the test puts on it, and
// the content stream of the PDF page printed last.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "marquill/report/PReport.h"

namespace marquill::report::test {

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() : report(form.Create<TPReport>()), page(form.Create<TPRPage>()) {
    page.SetName(u"PRPage1");
  }

  // A layout panel on the page at (left, top).
  TPRLayoutPanel& Panel(int left, int top, int width, int height) {
    auto& panel = form.Create<TPRLayoutPanel>();
    panel.SetParent(&page);
    panel.SetBounds(left, top, width, height);
    return panel;
  }
  template <class T>
  T& Item(platform::TWinControl& parent, int left, int top, int width, int height) {
    auto& item = form.Create<T>();
    item.SetParent(&parent);
    item.SetBounds(left, top, width, height);
    return item;
  }
  // Prints the page once into a fresh document and returns what its content
  // stream holds after the page-start font line.
  std::string PrintOnce() {
    report.BeginDoc();
    report.Print(page);
    std::string content(report.Doc()->Canvas().Contents()->Bytes().View());
    report.Abort();
    const std::string start = "/F0 10 Tf\n";
    EXPECT_EQ(content.substr(0, start.size()), start);
    return content.substr(start.size());
  }

  platform::TForm form;
  TPReport& report;
  TPRPage& page;
};

}  // namespace marquill::report::test
