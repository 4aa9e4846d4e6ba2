// Measuring without a document gives the numbers a document's page gives.
#include <gtest/gtest.h>

#include <string>

#include "marquill/pdf/PdfEmbeddedFont.h"
#include "marquill/pdf/PdfTextMetrics.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

// The tests read both fonts from these system paths. RegisterFontFile throws EPdfFontFileError for
// a file that is not there, so on a machine lacking either font the tests that register it fail
// rather than skip.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// One text state, applied unchanged to the page and to the metrics. The scaling is a percentage,
// so 100 leaves the glyph widths as they are.
struct Case {
  const char* name;
  const char16_t* font;
  float size;
  float charSpace;
  float wordSpace;
  std::uint16_t scaling;
  const char16_t* text;
};

// Both sides get the same registrations and the same state, then the widths are compared with
// EXPECT_EQ. There is no tolerance, so even a difference in the order of floating-point steps
// could fail a case.
TEST(PdfTextMetrics, WidthsAreThoseOfAPageInEveryStateAndFont) {
  const Case cases[] = {
      {"latin", u"Arial", 10, 0, 0, 100, u"Invoice 2027"},
      {"bold italic", u"Times-BoldItalic", 10.5f, 0, 0, 100, u"Total due"},
      {"fixed with spacing", u"FixedWidth", 9, 1.25f, 3, 100, u"a b  c"},
      {"japanese", u"Gothic", 12, 0, 0, 100, u"請求書　株式会社"},
      {"proportional japanese", u"PMincyo,Bold", 8, -0.5f, 0, 100, u"ｶﾀｶﾅと漢字、。"},
      {"scaled", u"Arial", 11, 0.5f, 1, 80, u"narrow text"},
      {"registered file", u"Deja", 10, 0.3f, 2, 100, u"Ünïcode text 𝄞"},
      {"registered japanese", u"Ipa", 10, 0, 0, 100, u"日本語のテキスト"},
  };
  TPdfDoc doc;
  doc.RegisterFontFile(u"Deja", kDejaVu);
  doc.RegisterFontFile(u"Ipa", kIpaGothic);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& page = doc.Canvas();
  TPdfTextMetrics metrics;
  metrics.RegisterFontFile(u"Deja", kDejaVu);
  metrics.RegisterFontFile(u"Ipa", kIpaGothic);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetFont(c.font, c.size);
    page.SetCharSpace(c.charSpace);
    page.SetWordSpace(c.wordSpace);
    page.Attribute().SetHorizontalScaling(c.scaling);
    metrics.SetFont(c.font, c.size);
    metrics.SetCharSpace(c.charSpace);
    metrics.SetWordSpace(c.wordSpace);
    metrics.SetHorizontalScaling(c.scaling);
    const std::u16string text = c.text;
    EXPECT_EQ(metrics.TextWidth(text), page.TextWidth(text));
    // The characters' advances add up to the text's width (the width counts the
    // spacing after every character but the last).
    long double sum = 0;
    // Advance is asked once per character, at its first unit. The 𝄞 in the registered file case is
    // the pair D834 DD1E: its advance is taken at D834, and DD1E is skipped so that it is not
    // counted twice.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
      if (!low) sum += metrics.Advance(text, i);
    }
    // Six characters in "a b  c" add six spacings of 1.25 to the sum where the width has five, so
    // one is taken off. It is taken off as set, not multiplied by the scaling: the scaled case
    // removes 0.5, not 0.4.
    const long double last = c.charSpace + (text.back() == u' ' ? c.wordSpace : 0);
    EXPECT_NEAR(static_cast<double>(sum - last), page.TextWidth(text), 0.01);
  }
}

TEST(PdfTextMetrics, AnUnknownNameOrSizeIsRefusedAsOnAPage) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  TPdfTextMetrics metrics;
  const std::string onPage =
      test::MessageOf<platform::Exception>([&] { doc.Canvas().SetFont(u"NoSuchFont", 10); });
  EXPECT_EQ(test::MessageOf<platform::Exception>([&] { metrics.SetFont(u"NoSuchFont", 10); }),
            onPage);
  EXPECT_NE(onPage.find("InvalidFontName:NoSuchFont"), std::string::npos) << onPage;
  EXPECT_THROW(metrics.SetFont(u"Arial", 301), EPdfInvalidValue);
  // This also checks that the two refused SetFont calls above left no font behind; otherwise a
  // width would come back instead of the exception.
  EXPECT_THROW(metrics.TextWidth(u"x"), EPdfInvalidOperation);  // no font yet, a state not a 0
  EXPECT_THROW(metrics.RegisterFontFile(u"Bad", "/nonexistent/font.ttf"), EPdfFontFileError);
}

// SetFont binds the file registered at that moment. Registering a name again changes what the next
// SetFont finds, not the font already in use.
TEST(PdfTextMetrics, AFileRegisteredAgainUnderANameMeasuresFromThen) {
  TPdfTextMetrics metrics;
  metrics.RegisterFontFile(u"Body", kDejaVu);
  metrics.SetFont(u"Body", 10);
  const float deja = metrics.TextWidth(u"Wide text");
  metrics.RegisterFontFile(u"Body", kIpaGothic);
  EXPECT_EQ(metrics.TextWidth(u"Wide text"), deja);  // the font set stays until set again
  metrics.SetFont(u"Body", 10);
  EXPECT_NE(metrics.TextWidth(u"Wide text"), deja);
}

}  // namespace
}  // namespace marquill::pdf
