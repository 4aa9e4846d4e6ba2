// An invoice written directly with the PDF layer: a JPEG logo placed as it
// is, Japanese and Latin text, a table whose amounts are right-aligned, a
// bookmark per page and "Page N of M" at the foot of each page.
//
//   invoice OUTPUT.pdf LOGO.jpg
//
// Coordinates are PDF points with the origin at the page's lower left corner.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/Stream.h"

using namespace marquill::pdf;

namespace {

struct Line {
  std::string item;  // UTF-8
  int quantity;
  long unitPrice;  // yen
};

// Japanese text in the Japanese faces, Latin text in the standard ones
// (whose spaces and punctuation every viewer draws the same).
bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The invoice's lines: enough for two pages.
std::vector<Line> Lines() {
  const char* products[] = {"A4コピー用紙（500枚）", "Ballpoint pen, blue", "クリアファイル10枚組",
                            "Stapler No.10",         "付箋75×75mm",         "Desk lamp LED"};
  const long prices[] = {480, 120, 350, 980, 210, 4800};
  std::vector<Line> lines;
  for (int i = 0; i < 42; ++i) lines.push_back({products[i % 6], 1 + (i * 7) % 12, prices[i % 6]});
  return lines;
}

// 1234567 as "1,234,567".
std::string Grouped(long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

constexpr int kRowsPerPage = 30;
constexpr float kLeft = 50, kRight = 546, kRowHeight = 18;
// Column edges: item | quantity | unit price | amount.
constexpr float kQuantityRight = 370, kPriceRight = 450;

void Rule(TPdfCanvas& canvas, float y, float width) {
  canvas.SetLineWidth(width);
  canvas.MoveTo(kLeft, y);
  canvas.LineTo(kRight, y);
  canvas.Stroke();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf LOGO.jpg\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<Line> lines = Lines();
    const int pageCount = static_cast<int>((lines.size() + kRowsPerPage - 1) / kRowsPerPage);

    TPdfDoc doc;
    doc.SetUseOutlines(true);
    doc.NewDocument();
    doc.Info().SetTitle("請求書 Invoice 2026-0042");
    doc.Info().SetAuthor("Marquill Stationery K.K.");
    // The logo's bytes go into the file once, however many pages show it.
    TPdfImage& logo = doc.AddImage(LoadJpegImage(argv[2]));

    long total = 0;
    std::size_t next = 0;
    for (int page = 1; page <= pageCount; ++page) {
      doc.AddPage();
      TPdfCanvas& canvas = doc.Canvas();
      TPdfOutlineEntry& mark = doc.OutlineRoot().AddChild();
      mark.SetTitle("Page " + std::to_string(page));
      mark.SetDest(&doc.CreateDestination());

      canvas.DrawImage(logo, MakePdfRect(kLeft, 800, kLeft + 80, 760));
      canvas.SetFont("Gothic,Bold", 20);
      canvas.TextRect(MakePdfRect(150, 800, 440, 776), "請求書", taRightJustify, false);
      canvas.SetFont("Arial-Bold", 20);
      canvas.TextRect(MakePdfRect(440, 800, kRight, 776), "Invoice", taRightJustify, false);
      canvas.SetFont("Gothic", 10);
      canvas.TextRect(MakePdfRect(150, 770, 440, 758), "株式会社マーキル文具", taRightJustify,
                      false);
      canvas.TextRect(MakePdfRect(kLeft, 745, 300, 733), "お客様：山田商店様", taLeftJustify,
                      false);
      canvas.SetFont("Arial", 10);
      canvas.TextRect(MakePdfRect(440, 770, kRight, 758), "No. 2026-0042", taRightJustify, false);

      // The table's head.
      float top = 720;
      canvas.SetFont("Arial-Bold", 10);
      canvas.TextRect(MakePdfRect(kLeft + 4, top, 300, top - 14), "Item", taLeftJustify, false);
      canvas.TextRect(MakePdfRect(300, top, kQuantityRight, top - 14), "Qty", taRightJustify,
                      false);
      canvas.TextRect(MakePdfRect(kQuantityRight, top, kPriceRight, top - 14), "Unit price",
                      taRightJustify, false);
      canvas.TextRect(MakePdfRect(kPriceRight, top, kRight - 4, top - 14), "Amount (JPY)",
                      taRightJustify, false);
      Rule(canvas, top - kRowHeight + 2, 1);

      for (int row = 0; row < kRowsPerPage && next < lines.size(); ++row, ++next) {
        const Line& line = lines[next];
        const long amount = line.quantity * line.unitPrice;
        total += amount;
        top -= kRowHeight;
        canvas.SetFont(IsAscii(line.item) ? "Arial" : "Gothic", 10);
        canvas.TextRect(MakePdfRect(kLeft + 4, top, 300, top - 14), line.item, taLeftJustify, true);
        canvas.SetFont("Arial", 10);
        canvas.TextRect(MakePdfRect(300, top, kQuantityRight, top - 14),
                        std::to_string(line.quantity), taRightJustify, false);
        canvas.TextRect(MakePdfRect(kQuantityRight, top, kPriceRight, top - 14),
                        Grouped(line.unitPrice), taRightJustify, false);
        canvas.TextRect(MakePdfRect(kPriceRight, top, kRight - 4, top - 14), Grouped(amount),
                        taRightJustify, false);
        Rule(canvas, top - kRowHeight + 2, 0.25f);
      }
      if (next == lines.size()) {
        top -= kRowHeight;
        canvas.SetFont("Gothic,Bold", 11);
        canvas.TextRect(MakePdfRect(kQuantityRight, top, kPriceRight, top - 14), "合計",
                        taRightJustify, false);
        canvas.SetFont("Arial-Bold", 11);
        canvas.TextRect(MakePdfRect(kPriceRight, top, kRight - 4, top - 14), Grouped(total),
                        taRightJustify, false);
      }

      canvas.SetFont("Arial", 9);
      canvas.TextRect(MakePdfRect(kLeft, 40, kRight, 30),
                      "Page " + std::to_string(page) + " of " + std::to_string(pageCount), taCenter,
                      false);
    }

    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice: %s\n", e.what());
    return 1;
  }
  return 0;
}
