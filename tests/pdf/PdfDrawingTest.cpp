// Vector drawing: the operators the calls write, and the drawing example's
// page rendered by poppler and MuPDF, compared with each other and at
// points whose colour the drawing decides.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "PdfTestUtil.h"
#include "marquill/pdf/PdfDoc.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {
namespace {

namespace mt = marquill::test;
using mt::Quote;

// Runs `draw` on a fresh page and returns just the bytes it added to the content stream. An
// exception from `draw` passes through to the caller, which the test of bad arguments relies on.
std::string Drawn(TPdfOutputProfile profile, const std::function<void(TPdfCanvas&)>& draw) {
  TPdfDoc doc;
  doc.SetOutputProfile(profile);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& c = doc.Canvas();
  // Measured after AddPage, so anything a new page already holds is left out of the result.
  const std::size_t start = c.Contents()->Bytes().View().size();
  draw(c);
  // Copied into a string because the view points into a stream that goes away with `doc`.
  return std::string(c.Contents()->Bytes().View().substr(start));
}

TEST(PdfDrawing, EachCallWritesItsOperator) {
  struct Case {
    const char* name;
    std::function<void(TPdfCanvas&)> draw;
    const char* want;
  };
  // Numbers come out with at most two decimals and no trailing zeros: 6.125 becomes 6.13. A
  // quarter circle is one Bézier curve whose control points lie 0.5523 of the radius along the
  // tangent, hence 5.52 for radius 10. In the rounded rectangle the radius 50 is cut to 5, half
  // the shorter side; its control points fall at 5 + 2.76 = 7.76 and 5 - 2.76 = 2.24, and the
  // bottom edge shrinks to the zero-length "5 0 l".
  const Case cases[] = {
      {"curve", [](TPdfCanvas& c) { c.CurveTo(1, 2, 3.5f, 4, 5, 6.125f); }, "1 2 3.5 4 5 6.13 c\n"},
      {"rectangle", [](TPdfCanvas& c) { c.Rectangle(10, 20, 30, 40); }, "10 20 30 40 re\n"},
      {"circle", [](TPdfCanvas& c) { c.Circle(0, 0, 10); },
       "10 0 m\n10 5.52 5.52 10 0 10 c\n-5.52 10 -10 5.52 -10 0 c\n-10 -5.52 -5.52 -10 0 -10 c\n"
       "5.52 -10 10 -5.52 10 0 c\nh\n"},
      {"quarter arc", [](TPdfCanvas& c) { c.Arc(0, 0, 10, 0, 90); },
       "10 0 m\n10 5.52 5.52 10 0 10 c\n"},
      {"rounded, radius capped at half the side",
       [](TPdfCanvas& c) { c.RoundedRectangle(0, 0, 10, 20, 50); },
       "5 0 m\n5 0 l\n7.76 0 10 2.24 10 5 c\n10 15 l\n10 17.76 7.76 20 5 20 c\n5 20 l\n"
       "2.24 20 0 17.76 0 15 c\n0 5 l\n0 2.24 2.24 0 5 0 c\nh\n"},
      {"caps joins miter",
       [](TPdfCanvas& c) {
         c.SetLineCap(lcRound);
         c.SetLineJoin(ljBevel);
         c.SetMiterLimit(4);
       },
       "1 J\n2 j\n4 M\n"},
      {"transforms",
       [](TPdfCanvas& c) {
         // Each call writes a cm of its own, and PDF applies a later one inside the earlier ones:
         // the rotation happens in the scaled and moved coordinates. The angle is in degrees,
         // counter-clockwise, so 90 gives cos 0 and sin 1, the matrix 0 1 -1 0.
         c.Translate(100, 50.5f);
         c.Scale(2, 0.5f);
         c.Rotate(90);
       },
       "1 0 0 1 100 50.5 cm\n2 0 0 0.5 0 0 cm\n0 1 -1 0 0 0 cm\n"},
      {"grey and CMYK",
       [](TPdfCanvas& c) {
         // The fill operators are lower case, the stroke operators upper case; swapping them would
         // colour the wrong part of a shape.
         c.SetGrayFillColor(0.25f);
         c.SetGrayStrokeColor(1);
         c.SetCMYKFillColor(0.1f, 0.2f, 0.3f, 0.4f);
         c.SetCMYKStrokeColor(0, 0, 0, 1);
       },
       "0.25 g\n1 G\n0.1 0.2 0.3 0.4 k\n0 0 0 1 K\n"},
      {"even-odd and both",
       [](TPdfCanvas& c) {
         // EvenOddClip writes W* alone. In PDF the clip takes effect with the path-painting
         // operator that follows, so that is left to the caller.
         c.EvenOddClip();
         c.EvenOddFill();
         c.FillAndStroke();
       },
       "W*\nf*\nB\n"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(Drawn(opDefault, row.draw), row.want) << row.name;
  }
}

// In the modern profile an RGB colour is written only when it changes; a
// grey or CMYK colour in between must not let the next RGB one be skipped.
TEST(PdfDrawing, AnRgbColourAfterAGreyOneIsWrittenAgain) {
  EXPECT_EQ(Drawn(opModern,
                  [](TPdfCanvas& c) {
                    // Red sits in the low byte of the colour value, so 0xFF is written as 1 0 0.
                    c.SetRGBFillColor(0xFF);
                    c.SetGrayFillColor(0.5f);
                    c.SetRGBFillColor(0xFF);
                  }),
            "1 0 0 rg\n0.5 g\n1 0 0 rg\n");
}

TEST(PdfDrawing, BadArgumentsAreRefusedNamingTheCall) {
  struct Case {
    const char* name;
    std::function<void(TPdfCanvas&)> draw;
    const char* prefix;
  };
  const Case cases[] = {
      {"curve NaN", [](TPdfCanvas& c) { c.CurveTo(0, 0, 0, 0, 0, NAN); }, "CurveTo --"},
      {"grey above 1", [](TPdfCanvas& c) { c.SetGrayFillColor(1.5f); }, "SetGrayFillColor --"},
      {"CMYK below 0", [](TPdfCanvas& c) { c.SetCMYKStrokeColor(0, -1, 0, 0); },
       "SetCMYKStrokeColor --"},
      {"miter below 1", [](TPdfCanvas& c) { c.SetMiterLimit(0.5f); }, "SetMiterLimit --"},
      {"rotate infinite", [](TPdfCanvas& c) { c.Rotate(INFINITY); }, "Rotate --"},
      {"negative radius", [](TPdfCanvas& c) { c.RoundedRectangle(0, 0, 9, 9, -1); },
       "RoundedRectangle --"},
      {"alpha above 1", [](TPdfCanvas& c) { c.SetFillAlpha(2); }, "SetFillAlpha --"},
  };
  for (const Case& row : cases) {
    // Refused at once in both profiles: these calls have no old bytes.
    for (TPdfOutputProfile profile : {opModern, opDefault}) {
      // Stays empty when nothing is thrown, and an empty message cannot start with the prefix, so
      // a call that accepts its bad argument fails the test.
      std::string message;
      try {
        Drawn(profile, row.draw);
      } catch (const std::exception& e) {
        message = e.what();
      }
      // rfind with position 0 matches at the very start only: the message has to begin with the
      // name of the call.
      EXPECT_EQ(message.rfind(row.prefix, 0), 0u) << row.name << ": " << message;
    }
  }
}

TEST(PdfDrawing, TransparencyIsAnExtGStateOfThePageInTheModernProfileOnly) {
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>(
                [] { Drawn(opDefault, [](TPdfCanvas& c) { c.SetFillAlpha(0.5f); }); }),
            "SetFillAlpha --transparency needs the modern profile (SetOutputProfile(opModern) "
            "before NewDocument).");
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  TPdfCanvas& c = doc.Canvas();
  c.SetFillAlpha(0.5f);
  c.SetStrokeAlpha(0.25f);
  c.SetFillAlpha(0.5f);
  // A state's name holds f for fill or s for stroke and the alpha in thousandths: 0.5 gives
  // GSf500, 0.25 gives GSs250. Setting the same alpha again still writes its gs operator.
  EXPECT_EQ(std::string(c.Contents()->Bytes().View()), "/GSf500 gs\n/GSs250 gs\n/GSf500 gs\n");
  TPdfDictionary* states = TPdfDoc::PageResource(c.GetPage(), u"ExtGState");
  ASSERT_NE(states, nullptr);
  // Three calls but two states: the repeated fill alpha reuses GSf500.
  EXPECT_EQ(states->ElementCount(), 2);
  // Only ca, the fill alpha, is in the dictionary, so selecting this state leaves the stroke alpha
  // as it was.
  EXPECT_EQ(Written(*states->ValueByKey(u"GSf500")), "<<\r\n/Type /ExtGState\r\n/ca 0.5\r\n>>");
}

// --- the example, rendered ---------------------------------------------------

struct Image {
  int width = 0;
  int height = 0;
  // Three bytes a pixel, row after row from the top of the page.
  std::string rgb;
  // The colour at page point (x, y) for a render at 36 dpi (half a pixel a
  // point) of an A4 page, y upward.
  std::array<int, 3> At(float x, float y) const {
    // Page point (80, 720) falls in column 40 and row (842 - 720) / 2 = 61. Nothing here checks
    // the range, so the point has to lie inside the page.
    const int col = static_cast<int>(x * 0.5f);
    const int row = static_cast<int>((842 - y) * 0.5f);
    const std::size_t i = (static_cast<std::size_t>(row) * width + col) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

// A binary PPM (P6, maxval 255).
Image ReadPpm(const std::string& path) {
  const std::string bytes = mt::ReadFile(path);
  Image image;
  std::size_t at = 0;
  std::string fields[4];
  // The four header fields are the magic number, width, height and maxval, split by white space; a
  // header with # comments would be misread.
  for (std::string& field : fields) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) {
      field.push_back(bytes[at++]);
    }
  }
  // Exactly one white-space byte ends the header. Skipping more could swallow first pixels whose
  // values happen to look like white space.
  ++at;
  EXPECT_EQ(fields[0], "P6") << path;
  image.width = std::stoi(fields[1]);
  image.height = std::stoi(fields[2]);
  image.rgb = bytes.substr(at);
  // Catches a truncated file, and also samples of two bytes, since the maxval field itself is not
  // looked at.
  EXPECT_EQ(image.rgb.size(), static_cast<std::size_t>(image.width) * image.height * 3) << path;
  return image;
}

// True when each channel is within the tolerance, limits included: for a wanted 128 the default
// accepts 104 to 152.
bool Near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 24) {
  for (int k = 0; k < 3; ++k) {
    if (std::abs(got[k] - want[k]) > tolerance) return false;
  }
  return true;
}

std::string Show(std::array<int, 3> c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST(DrawingExample, PopplerAndMuPdfDrawTheSamePage) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("mutool");
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string dir = mt::OutputDir("DrawingExample");
  const std::string file = dir + "/drawing.pdf";
  auto run = mt::Run(Quote(MARQUILL_DRAWING_EXAMPLE) + " " + Quote(file));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto check = mt::Run("qpdf --check " + Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // With -singlefile pdftoppm adds only ".ppm" to the given name, no page number, which gives the
  // poppler.ppm read below. Both renders use 36 dpi because Image::At counts on half a pixel a
  // point.
  ASSERT_EQ(
      mt::Run("pdftoppm -r 36 -singlefile " + Quote(file) + " " + Quote(dir + "/poppler")).exitCode,
      0);
  ASSERT_EQ(mt::Run("mutool draw -q -r 36 -c rgb -o " + Quote(dir + "/mupdf.ppm") + " " +
                    Quote(file) + " 2>/dev/null")
                .exitCode,
            0);
  const Image renders[] = {ReadPpm(dir + "/poppler.ppm"), ReadPpm(dir + "/mupdf.ppm")};
  // The loop below uses one index for both images, so unequal sizes must stop the test here.
  ASSERT_EQ(renders[0].width, renders[1].width);
  ASSERT_EQ(renders[0].height, renders[1].height);
  // The two renders differ at the edges of shapes (anti-aliasing) only.
  std::size_t differ = 0;
  const std::size_t pixels = renders[0].rgb.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int a = static_cast<unsigned char>(renders[0].rgb[3 * i + k]);
      const int b = static_cast<unsigned char>(renders[1].rgb[3 * i + k]);
      if (std::abs(a - b) > 64) {
        ++differ;
        // A pixel counts once, however many of its channels differ.
        break;
      }
    }
  }
  // At most about 2% may differ: for 298 x 421 pixels, 125458 in all, the count must stay below
  // 2509.
  EXPECT_LT(differ, pixels / 50) << differ << " of " << pixels << " pixels differ";

  struct Point {
    const char* what;
    float x, y;
    std::array<int, 3> colour;
  };
  // Half-transparent black halves what lies under it: red 255 becomes 128, and white becomes mid
  // grey.
  const Point points[] = {
      {"red circle", 80, 720, {255, 0, 0}},
      {"half-black over the circle", 150, 700, {128, 0, 0}},
      {"half-black over white", 200, 740, {128, 128, 128}},
      {"inside the ellipse outline", 320, 720, {255, 255, 255}},
      {"the ellipse outline", 420, 720, {0, 0, 255}},
      {"CMYK yellow rounded rectangle", 500, 720, {255, 250, 0}},
      {"outside its rounded corner", 443, 663, {255, 255, 255}},
      {"the pie", 450, 560, {255, 165, 0}},
      {"the pie's missing slice", 510, 560, {255, 255, 255}},
      {"grey wave", 60, 560, {102, 102, 102}},
      {"image clipped away outside the circle", 140 + 95, 160, {255, 255, 255}},
  };
  // Both renders are held against the expected colours, because a mistake in the file itself would
  // look the same in both and pass the comparison above.
  for (const Image& render : renders) {
    for (const Point& p : points) {
      EXPECT_TRUE(Near(render.At(p.x, p.y), p.colour))
          << p.what << ": " << Show(render.At(p.x, p.y));
    }
    // The image is turned by 45 degrees: two neighbouring cells along the
    // rotated axis, one black and one white.
    const auto a = render.At(140, 160 + 17.7f), b = render.At(140 + 17.7f, 160);
    EXPECT_TRUE(Near(a, {0, 0, 0}) || Near(a, {255, 255, 255})) << Show(a);
    // Which cell is black is left open. The points lie 17.7 above and 17.7 to the right of (140,
    // 160), about 25 points apart along the diagonal; as the first is black or white, a red
    // channel more than 200 away means the second is close to the opposite.
    EXPECT_GT(std::abs(a[0] - b[0]), 200) << Show(a) << " " << Show(b);
  }
}

}  // namespace
}  // namespace marquill::pdf::test
