// The canvas and the fonts take shortcuts on the paths every page runs:
// a float formatter without extended arithmetic, widths measured a run of
// units at a time from tables, advances worked out once per distinct width,
// rounding without a library call. Each shortcut is held here against the
// plain algorithm it replaces, over many values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfFonts.h"
#include "marquill/pdf/PdfJpFonts.h"

namespace marquill::pdf {
namespace {

class FastPathTest : public ::testing::Test {
 protected:
  FastPathTest() {
    doc.NewDocument();
    doc.AddPage();
  }
  TPdfCanvas& canvas() { return doc.Canvas(); }
  // What one operation appends to the content stream.
  template <class F>
  std::string Lines(F f) {
    TMemoryStream& bytes = canvas().Contents()->Bytes();
    const auto before = static_cast<std::size_t>(bytes.Size());
    f(canvas());
    return std::string(bytes.View().substr(before));
  }
  TPdfDoc doc;
};

// Floats of every kind: page coordinates, fractions, huge and tiny values,
// negatives, halves on the rounding edge, NaN and the infinities.
std::vector<float> SampleFloats() {
  std::vector<float> v = {0.0f,   -0.0f,   0.005f,   -0.005f, 0.015f, -0.015f, 810.8f, 21.8f,
                          596.f,  842.f,   1e11f,    -1e11f,  1e12f,  3e12f,   1e30f,  -1e30f,
                          1e-30f, 12.345f, 100.004f, -1.234f, 0.125f, 0.375f,  2.675f, 999.995f};
  v.push_back(std::numeric_limits<float>::quiet_NaN());
  v.push_back(std::numeric_limits<float>::infinity());
  v.push_back(-std::numeric_limits<float>::infinity());
  v.push_back(std::numeric_limits<float>::max());
  v.push_back(std::numeric_limits<float>::denorm_min());
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    v.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    v.push_back(static_cast<float>(static_cast<int>(random() % 200000) - 100000) / 100.0f);
    v.push_back(static_cast<float>(static_cast<int>(random() % 2000000) - 1000000) / 1000.0f +
                0.005f);
  }
  return v;
}

TEST_F(FastPathTest, OperandsAreFormatPdfRealOfTheExactValue) {
  const std::vector<float> values = SampleFloats();
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const float x = values[i], y = values[i + 1];
    const std::string want = FormatPdfReal(x) + " " + FormatPdfReal(y) + " m\n";
    ASSERT_EQ(Lines([&](TPdfCanvas& c) { c.MoveTo(x, y); }), want) << x << " " << y;
    ASSERT_EQ(Lines([&](TPdfCanvas& c) { c.SetLineWidth(x); }), FormatPdfReal(x) + " w\n") << x;
  }
}

TEST_F(FastPathTest, ColoursAreTheirComponentsOverTwoHundredFiftyFive) {
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    const auto color = static_cast<TColor>(random());
    ASSERT_EQ(Lines([&](TPdfCanvas& c) { c.SetRGBFillColor(color); }),
              FormatPdfColor(color) + " rg\n")
        << color;
  }
}

// Every code unit, in every face: the run-at-a-time widths equal the
// unit-at-a-time ones, surrogates and neighbours included.
TEST_F(FastPathTest, RunWidthsEqualUnitWidthsInEveryFace) {
  std::u16string all(0x10000, u'\0');
  for (std::size_t u = 0; u < all.size(); ++u) all[u] = static_cast<char16_t>(u);
  all += u"\U0001F600\xD800x\xDC00";
  const char16_t* const faces[] = {u"Arial",       u"Times-BoldItalic", u"FixedWidth",    u"Gothic",
                                   u"Mincyo,Bold", u"PGothic",          u"PMincyo,Italic"};
  std::vector<std::int32_t> run(all.size());
  for (const char16_t* face : faces) {
    TPdfFont& font = doc.GetFont(face);
    font.GetCharWidths(all, 0, all.size(), run.data());
    for (std::size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(run[i], font.GetCharWidth(all, static_cast<int>(i) + 1))
          << std::u16string_view(face).size() << " unit " << i;
    }
    // A run starting inside the text.
    font.GetCharWidths(all, 0x3000, 7, run.data());
    for (std::size_t k = 0; k < 7; ++k) {
      ASSERT_EQ(run[k], font.GetCharWidth(all, static_cast<int>(0x3000 + k) + 1));
    }
  }
}

// A face derived further may measure in its own way: the canvas then asks it
// unit by unit instead of using the tables.
class TWideGothic : public TPdfGothic {
 public:
  TWideGothic(TPdfObjectMgr& m, std::u16string n) : TPdfGothic(m, std::move(n)) {}
  std::int32_t GetCharWidth(std::u16string_view, int) const override { return 2000; }
};
class TNarrowArial : public TPdfArial {
 public:
  using TPdfArial::TPdfArial;
  std::int32_t GetCharWidth(std::u16string_view, int) const override { return 100; }
};

TEST_F(FastPathTest, AFaceDerivedFurtherIsMeasuredByItsOwnWidths) {
  auto& classes = TPdfFontClasses::Instance();
  classes.Register(u"TestWideGothic",
                   [](TPdfObjectMgr& m, const std::u16string& n) -> std::unique_ptr<TPdfFont> {
                     return TPdfJpFont::Create<TWideGothic>(m, n);
                   });
  classes.Register(u"TestNarrowArial",
                   [](TPdfObjectMgr& m, const std::u16string& n) -> std::unique_ptr<TPdfFont> {
                     return std::make_unique<TNarrowArial>(m, n);
                   });
  canvas().SetFont(u"TestWideGothic", 10);
  EXPECT_FLOAT_EQ(canvas().TextWidth(u"ab\u3042"), 60);
  canvas().SetFont(u"TestNarrowArial", 10);
  EXPECT_FLOAT_EQ(canvas().TextWidth(u"abc"), 3);
  classes.Unregister(u"TestWideGothic");
  classes.Unregister(u"TestNarrowArial");
}

// The text width algorithm written out step by step, one unit at a time.
float ReferenceTextWidth(const TPdfCanvasAttribute& a, std::u16string_view text) {
  float total = 0;
  const int length = static_cast<int>(text.size());
  for (int i = 1; i <= length; ++i) {
    const std::int32_t g = a.Font()->GetCharWidth(text, i);
    float cw = static_cast<float>(static_cast<long double>(g) * a.FontSize() / 1000.0L);
    if (a.HorizontalScaling() != 100) {
      cw = static_cast<float>(static_cast<long double>(a.HorizontalScaling()) * cw / 100.0L);
    }
    cw = cw > 0 ? cw + a.CharSpace() : 0;
    if (text[static_cast<std::size_t>(i - 1)] == u' ' && a.WordSpace() > 0 && i != length) {
      cw = cw + a.WordSpace();
    }
    total = total + cw;
  }
  return total - a.CharSpace();
}

TEST_F(FastPathTest, TextWidthEqualsTheStepByStepSumBitForBit) {
  std::mt19937 random(99);
  const char16_t* const faces[] = {u"Arial", u"Times-Roman", u"Gothic", u"PGothic", u"PMincyo"};
  const char16_t pool[] = u" aZ09~\u00e9\u20ac\u3042\u6f22\uff71\uff21\\\xD83D\xDE00\u3000";
  for (int round = 0; round < 3000; ++round) {
    canvas().SetFont(faces[round % 5], static_cast<float>(random() % 3000) / 10.0f);
    TPdfCanvasAttribute& a = canvas().Attribute();
    a.SetCharSpace(static_cast<float>(static_cast<int>(random() % 3300) - 300) / 10.0f);
    a.SetWordSpace(static_cast<float>(random() % 500) / 7.0f);
    a.SetHorizontalScaling(static_cast<std::uint16_t>(10 + random() % 291));
    std::u16string text;
    const std::size_t length = random() % (round % 50 == 0 ? 2000 : 40);
    for (std::size_t i = 0; i < length; ++i) text += pool[random() % (std::size(pool) - 1)];
    const float want = ReferenceTextWidth(a, text);
    const float got = canvas().TextWidth(text);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
        << "round " << round << ": " << got << " vs " << want;
  }
}

// Right and centre alignment round the measured width to the nearest
// integer, halves to even; held against nearbyintl on widths that end in
// halves, quarters and arbitrary fractions.
TEST_F(FastPathTest, AlignedOffsetsRoundLikeNearbyint) {
  std::mt19937 random(5);
  canvas().SetFont(u"Arial", 10);
  for (int i = 0; i < 4000; ++i) {
    const float size = static_cast<float>(1 + random() % 2990) / 10.0f;
    canvas().SetFont(u"Arial", size);
    canvas().Attribute().SetCharSpace(static_cast<float>(random() % 64) / 8.0f);
    const std::u16string text(1 + random() % 12, u"il W"[random() % 4]);
    const float left = static_cast<float>(random() % 500);
    const float width = static_cast<float>(random() % 400) + (i % 2 == 0 ? 0.5f : 0.0f);
    const TPdfRect rect = MakePdfRect(left, 800, left + width, 780);
    const float w = canvas().TextWidth(text);
    for (TAlignment alignment : {taRightJustify, taCenter}) {
      const long double span = static_cast<long double>(rect.Right) - rect.Left;
      const long double offset = alignment == taRightJustify
                                     ? span - std::nearbyintl(static_cast<long double>(w))
                                     : std::nearbyintl((span - w) / 2.0L);
      const auto tx =
          static_cast<float>(static_cast<long double>(rect.Left) + static_cast<float>(offset));
      const std::string lines =
          Lines([&](TPdfCanvas& c) { c.TextRect(rect, text, alignment, false); });
      const std::string want = "BT\n" + FormatPdfReal(tx) + " ";
      ASSERT_EQ(lines.substr(0, want.size()), want) << w << " in " << width;
    }
  }
}

}  // namespace
}  // namespace marquill::pdf
