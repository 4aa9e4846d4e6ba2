// The exact bytes of a fixed multi-page report, held against a committed
// golden file. The writer is tuned for speed; this is what keeps every byte
// of its output where it was. Only the modification date (the time of
// saving) differs between runs; its fourteen digits are masked on both sides.
//
// After an intended change of the output, regenerate the golden file with
//   MARQUILL_UPDATE_GOLDEN=1 build/tests/report/report_test --gtest_filter='ReportBytes.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "marquill/platform/Text.h"
#include "report/SampleLayout.h"
#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

// Blanks the digits of "/ModDate (D:YYYYMMDDHHMMSS)"; the length stays, so
// every offset stays too.
std::string MaskModDate(std::string bytes) {
  const std::string key = "/ModDate (D:";
  std::size_t at = bytes.find(key);
  if (at != std::string::npos) {
    for (std::size_t i = at + key.size(); i < at + key.size() + 14 && i < bytes.size(); ++i) {
      bytes[i] = '#';
    }
  }
  return bytes;
}

// The sample layout plus a panel with a label in every face and style, every
// alignment, texts that need escaping or hex, and shapes in every dash style.
void AddFacesPanel(platform::TForm& form, TPRPage& page) {
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetParent(&page);
  panel.SetBounds(20, 640, 556, 150);
  const char16_t* const texts[] = {u"Caf\u00e9 \u20ac12 (a\\b)", u"漢字かなｶﾅ Ａ１",
                                   u"x\U0001F600y \t\r\n", u"均等 割付"};
  int n = 0;
  for (int font = fnFixedWidth; font <= fnPMincyo; ++font) {
    for (int style = 0; style < 4; ++style, ++n) {
      auto& label = form.Create<TPRLabel>();
      label.SetParent(&panel);
      label.SetBounds(4 + (n % 4) * 138, 4 + (n / 4) * 20, 134, 18);
      label.SetFontName(static_cast<TPRFontName>(font));
      label.SetFontBold((style & 1) != 0);
      label.SetFontItalic((style & 2) != 0);
      label.SetFontSize(7 + static_cast<float>(n % 5));
      label.SetFontColor(n * 0x050709);
      label.SetAlignment(static_cast<TAlignment>(n % 3));
      label.SetAlignJustified(n % 7 == 3);
      if (n % 5 == 4) label.SetCharSpace(0.75f);
      label.SetCaption(texts[n % 4]);
    }
  }
  const platform::TPenStyle styles[] = {platform::psSolid,      platform::psDash,
                                        platform::psDot,        platform::psDashDot,
                                        platform::psDashDotDot, platform::psClear};
  for (int i = 0; i < 6; ++i) {
    auto& line = form.Create<TPRLine>();
    line.SetParent(&panel);
    line.SetBounds(4 + i * 90, 4, 80, i == 0 ? 1 : 140);
    line.SetLineStyle(styles[i]);
    line.SetLineWidth(0.5f * static_cast<float>(i));
    line.SetLineColor(0x102030 * i);
    line.SetLineDirection(i % 2 == 0 ? prLeftTopToRightBottom : prLeftBottomToRightTop);
    auto& rect = form.Create<TPRRect>();
    rect.SetParent(&panel);
    rect.SetBounds(8 + i * 90, 100, i == 5 ? 1 : 70, 30);
    rect.SetLineStyle(styles[5 - i]);
    rect.SetFillColor(i % 2 == 0 ? 0x00FFEE : platform::clNone);
    rect.SetLineColor(i == 3 ? platform::clNone : 0x00A0B0);
  }
}

std::string PrintFixedReport(const std::string& path) {
  platform::TForm form;
  test::SampleLayout s = test::BuildSampleLayout(form);
  AddFacesPanel(form, *s.page);
  s.report->SetUseOutlines(true);
  s.report->SetTitle(u"Golden (bytes)");
  s.report->SetAuthor(u"Marquill \u30c6\u30b9\u30c8");
  s.report->SetModDate(40100.5);
  s.report->SetFileName(path);
  int row = 0;
  s.grid->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t, TRect) {
    ++row;
    s.rowLabel->SetCaption(row <= 25 ? u"品目 Row" + platform::AsciiToUtf16(std::to_string(row))
                                     : u"");
    s.amount->SetCaption(row <= 25 ? platform::AsciiToUtf16(std::to_string(row * 1250)) : u"");
  };
  s.report->BeginDoc();
  for (int p = 1; p <= 3; ++p) {
    s.pageNo->SetCaption(platform::AsciiToUtf16(std::to_string(p)));
    s.report->Print(*s.page);
    TPRDestination& dest = s.report->CreateDestination();
    if (p == 1) s.report->SetOpenAction(dest);
    TPROutlineEntry& entry = s.report->GetOutlineRoot().AddChild();
    entry.SetTitle(u"Page " + platform::AsciiToUtf16(std::to_string(p)));
    entry.SetDest(&dest);
  }
  s.report->EndDoc();
  return marquill::test::ReadFile(path);
}

std::string GoldenPath() {
  return std::string(MARQUILL_REPORT_GOLDEN_DIR) + "/fixed_report.pdf";
}

TEST(ReportBytes, FixedReportMatchesTheGoldenFileByteForByte) {
  const std::string dir = marquill::test::OutputDir("ReportBytes");
  const std::string bytes = PrintFixedReport(dir + "/fixed_report.pdf");
  ASSERT_TRUE(marquill::test::CheckPdfStructure(bytes).empty());
  if (std::getenv("MARQUILL_UPDATE_GOLDEN") != nullptr) {
    marquill::test::WriteFile(GoldenPath(), bytes);
    GTEST_SKIP() << "golden file written: " << GoldenPath();
  }
  ASSERT_TRUE(std::filesystem::exists(GoldenPath())) << GoldenPath();
  const std::string want = MaskModDate(marquill::test::ReadFile(GoldenPath()));
  const std::string got = MaskModDate(bytes);
  if (got != want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    FAIL() << "first difference at byte " << at << " (sizes " << got.size() << " and "
           << want.size() << ")\nwritten: " << got.substr(from, 120)
           << "\ngolden:  " << want.substr(from, 120) << "\nthe file: " << dir
           << "/fixed_report.pdf";
  }
}

TEST(ReportBytes, GoldenFileIsSoundForTheRealTools) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = marquill::test::Run("qpdf --check " + marquill::test::Quote(GoldenPath()));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

}  // namespace
}  // namespace marquill::report
