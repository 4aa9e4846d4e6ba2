// Tests of the canvas: operators, text state, measuring and TextRect.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using test::MessageOf;

// Pins down the exact bytes that canvas calls append to a page's content stream, along with the
// number and colour formatting inside them and the text state behind them. The fixture opens a
// document with one page and empties its stream; Lines then returns what a single call adds. Text
// state lives on between calls within a test, so the order of statements matters. Refused values
// are recognised by the exception's message through MessageOf, and where it matters the stream and
// the state are checked afterwards. The last tests switch pages, resize them and use a canvas that
// has no page.
TEST(FormatPdfReal, RoundsToHundredthsInExtendedPrecision) {
  struct Case {
    long double v;
    const char* written;
  };
  // The results follow floor(v * 100 + 0.5) / 100, so ties go up, also below zero: 0.125 gives
  // floor(13.0), written 0.13, and -0.006 gives floor(-0.1) = -1, written -0.01. Trailing zeros
  // are dropped. 1e20 lies beyond a 64-bit integer and must still come out in full digits, without
  // an exponent; NaN is written as 0.
  const Case cases[] = {
      {10, "10"},
      {0.5f, "0.5"},
      {12.345f, "12.35"},  // the float lies just above 12.345
      {0.1f, "0.1"},
      {2.0L / 3.0L, "0.67"},
      {-1.234f, "-1.23"},
      {100.004f, "100"},
      {0.004f, "0"},
      {-0.004f, "0"},  // never "-0"
      {-0.006f, "-0.01"},
      {-0.005L, "0"},  // floor(-0.5 + 0.5)
      {0.125f, "0.13"},
      {1.5f, "1.5"},
      {810.8f, "810.8"},
      {2147483647.0L, "2147483647"},
      {1e20L, "100000000000000000000"},
      {std::numeric_limits<long double>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPdfReal(c.v), c.written) << static_cast<double>(c.v);
  }
}

TEST(FormatPdfColor, ComponentsOverTwoHundredFiftyFive) {
  struct Case {
    TColor color;
    const char* written;
  };
  // Red is the lowest byte, blue the third: 0x804000 has red 0, green 64 / 255 = 0.25 and blue 128
  // / 255 = 0.5. A negative value is written as black without reading its bytes: -16777201 is
  // 0xFF00000F, whose low byte 15 would otherwise give 0.06. In a positive value such as
  // 0x7F0000FF the top byte is ignored.
  const Case cases[] = {
      {0xFFFFFF, "1 1 1"},
      {0x0000FF, "1 0 0"},
      {0xFF0000, "0 0 1"},
      {0x00FF00, "0 1 0"},
      {0x804000, "0 0.25 0.5"},
      {0x0001C0, "0.75 0 0"},
      {0, "0 0 0"},
      {-16777201, "0 0 0"},
      {0x7F0000FF, "1 0 0"},
      {platform::clNone, "1 1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPdfColor(c.color), c.written) << c.color;
}

// A document with one page, the page-start line taken off the stream.
class CanvasTest : public ::testing::Test {
 protected:
  // AddPage needs the document opened by NewDocument. Clearing removes bytes only: the attribute
  // keeps the page's starting font, Arial 10, on which several tests build.
  void SetUp() override {
    doc.NewDocument();
    doc.AddPage();
    Bytes().Clear();
  }
  // Looked up through the canvas on each call, so it follows the current page when a test changes
  // pages.
  TMemoryStream& Bytes() { return doc.Canvas().Contents()->Bytes(); }
  std::string Written() { return std::string(Bytes().View()); }
  // What `call` appends to the stream.
  std::string Lines(const std::function<void(TPdfCanvas&)>& call) {
    // Only the bytes start afresh. Font, spacing and other state set by an earlier call remain,
    // which is how the tests can see that a repeated setter writes nothing.
    Bytes().Clear();
    call(doc.Canvas());
    return Written();
  }
  TPdfCanvas& canvas() { return doc.Canvas(); }
  TPdfDoc doc;
};

TEST_F(CanvasTest, OperatorLines) {
  struct Case {
    const char* what;
    std::function<void(TPdfCanvas&)> call;
    const char* lines;
  };
  // The dash lambdas capture these by reference, so they must be declared before the table and
  // outlive it.
  const std::vector<std::uint8_t> p16_8{16, 8}, p3{3}, p0{0}, p0_3{0, 3}, p3_0{3, 0};
  // A dash pattern that is empty or starts with 0 is written as the solid line []. A zero in
  // second place is kept, so {0, 3} gives [] and {3, 0} gives [3 0 ].
  const Case cases[] = {
      {"q", [](TPdfCanvas& c) { c.SaveGraphicsState(); }, "q\n"},
      {"Q", [](TPdfCanvas& c) { c.RestoreGraphicsState(); }, "Q\n"},
      {"h", [](TPdfCanvas& c) { c.ClosePath(); }, "h\n"},
      {"n", [](TPdfCanvas& c) { c.EndPath(); }, "n\n"},
      {"S", [](TPdfCanvas& c) { c.Stroke(); }, "S\n"},
      {"s", [](TPdfCanvas& c) { c.CloseAndStroke(); }, "s\n"},
      {"f", [](TPdfCanvas& c) { c.Fill(); }, "f\n"},
      {"b", [](TPdfCanvas& c) { c.CloseFillAndStroke(); }, "b\n"},
      {"W", [](TPdfCanvas& c) { c.Clip(); }, "W\n"},
      {"BT", [](TPdfCanvas& c) { c.BeginText(); }, "BT\n"},
      {"ET", [](TPdfCanvas& c) { c.EndText(); }, "ET\n"},
      {"w", [](TPdfCanvas& c) { c.SetLineWidth(0.5f); }, "0.5 w\n"},
      // The float nearest 20.005 is 20.00499916..., so it rounds down.
      {"m", [](TPdfCanvas& c) { c.MoveTo(10.004f, 20.005f); }, "10 20 m\n"},
      {"m half", [](TPdfCanvas& c) { c.MoveTo(0.125f, 12.345f); }, "0.13 12.35 m\n"},
      {"l", [](TPdfCanvas& c) { c.LineTo(-3, 841.999f); }, "-3 842 l\n"},
      {"Td", [](TPdfCanvas& c) { c.MoveTextPosition(50, 810.8f); }, "50 810.8 Td\n"},
      {"Tf", [](TPdfCanvas& c) { c.SetTextFont(u"/F3", 10.5f); }, "/F3 10.5 Tf\n"},
      {"d 16 8", [&](TPdfCanvas& c) { c.SetDashPattern(p16_8, 0); }, "[16 8 ] 0 d\n"},
      {"d 3", [&](TPdfCanvas& c) { c.SetDashPattern(p3, 2); }, "[3 ] 2 d\n"},
      {"d 0", [&](TPdfCanvas& c) { c.SetDashPattern(p0, 0); }, "[] 0 d\n"},
      {"d empty", [](TPdfCanvas& c) { c.SetDashPattern({}, 0); }, "[] 0 d\n"},
      {"d 0 3", [&](TPdfCanvas& c) { c.SetDashPattern(p0_3, 0); }, "[] 0 d\n"},
      {"d 3 0", [&](TPdfCanvas& c) { c.SetDashPattern(p3_0, 0); }, "[3 0 ] 0 d\n"},
      {"rg", [](TPdfCanvas& c) { c.SetRGBFillColor(0xFF0000); }, "0 0 1 rg\n"},
      {"rg system", [](TPdfCanvas& c) { c.SetRGBFillColor(-2147483643); }, "0 0 0 rg\n"},
      {"RG", [](TPdfCanvas& c) { c.SetRGBStrokeColor(0x808080); }, "0.5 0.5 0.5 RG\n"},
      {"raw", [](TPdfCanvas& c) { c.WriteString(u"% caf\u00E9\n"); }, "% caf\xE9\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.call), c.lines) << c.what;
}

TEST_F(CanvasTest, ShowTextInAStandardFaceIsOneBytePerCharacter) {
  struct Case {
    std::u16string text;
    const char* line;
  };
  // The bytes are code page 1252: the euro sign becomes 80 and U+0152 becomes 8C. A character
  // outside the page becomes 3F, a question mark, and a surrogate pair gives two of them. U+0080
  // passes through as 80, the same byte as the euro sign.
  const Case cases[] = {
      {u"AB", "<4142> Tj\n"},
      {u"", "<> Tj\n"},
      {u"a\\b", "<615C62> Tj\n"},  // a single-byte font has its own backslash
      {u"\u00E9\u00A0\u00FF", "<E9A0FF> Tj\n"},
      {u"\u20AC\u201C\u201D\u2018\u2019\u2013\u2014", "<80939491929697> Tj\n"},
      {u"\u0152\u0161\u2122\u0080", "<8C9A9980> Tj\n"},
      {u"\u3042\u0100", "<3F3F> Tj\n"},  // not in code page 1252
      {u"\U0001F600", "<3F3F> Tj\n"},    // each surrogate unit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines([&](TPdfCanvas& cv) { cv.ShowText(c.text); }), c.line);
  }
}

// A two-byte font, as the composite fonts are: the base form of shown text.
class TTwoByteFont : public TPdfFont {
 public:
  TTwoByteFont(TPdfObjectMgr& mgr, const std::u16string& name) : TPdfFont(mgr, name) {
    // Ownership of the dictionary goes into RegisterObject with the unique_ptr; AttachData
    // receives a plain pointer to the same object.
    auto& data = RegisterObject(mgr, std::make_unique<TPdfDictionary>(&mgr));
    data.PutNameItem(u"Type", u"Font");
    data.PutNameItem(u"Subtype", u"Type0");
    AttachData(&data);
  }
  // Widths are in thousandths of the font size, so each character is as wide as the font is high:
  // two at size 10 measure 20.
  std::int32_t GetCharWidth(std::u16string_view, int) const override { return 1000; }
};

TEST_F(CanvasTest, ShowTextInATwoByteFontIsFourDigitsWithTheYenSign) {
  // SetFont below finds the font by this name, so registering has to come first.
  TPdfFontClasses::Instance().Register(
      u"TestTwoByte", [](TPdfObjectMgr& m, const std::u16string& n) -> std::unique_ptr<TPdfFont> {
        return std::make_unique<TTwoByteFont>(m, n);
      });
  canvas().SetFont(u"TestTwoByte", 10);
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.ShowText(u"AB"); }), "<00410042> Tj\n");
  // The backslash, U+005C, is written as 00A5, the yen sign; its neighbours keep their own codes.
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.ShowText(u"a\\b"); }), "<006100A50062> Tj\n");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.ShowText(u"\U0001F600"); }), "<D83DDE00> Tj\n");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.ShowText(u""); }), "<> Tj\n");
  EXPECT_FLOAT_EQ(canvas().TextWidth(u"\u3042\u3044"), 20);
  // The registry is a single shared instance, so the entry is taken out again for the tests that
  // follow. The checks above are EXPECTs, which do not leave the function early and skip this
  // line.
  TPdfFontClasses::Instance().Unregister(u"TestTwoByte");
}

TEST_F(CanvasTest, SetFontWritesOnlyOnChangeAndRegistersOnce) {
  TPdfDictionary* fonts = TPdfDoc::PageResource(canvas().GetPage(), u"Font");
  // The page already starts in Arial 10, so nothing has changed and nothing is written.
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetFont(u"Arial", 10); }), "");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetFont(u"Arial", 12); }), "/F0 12 Tf\n");
  // A new size of the same face reuses the resource name F0; only another face adds an entry.
  EXPECT_EQ(fonts->ElementCount(), 1);
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetFont(u"Times-Bold", 12); }), "/F1 12 Tf\n");
  EXPECT_EQ(fonts->ElementCount(), 2);
  // The page's resource entry is the very dictionary that the document's font holds, not a copy.
  EXPECT_EQ(fonts->ValueByKey(u"F1"), doc.GetFont(u"Times-Bold").Data());
  EXPECT_EQ(canvas().Attribute().Font(), &doc.GetFont(u"Times-Bold"));
  // A size out of range raises after the line and the font change.
  Bytes().Clear();
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { canvas().SetFont(u"Arial", 301); }),
            "SetCharSpace --invalid font size");
  EXPECT_EQ(Written(), "/F0 301 Tf\n");
  EXPECT_EQ(canvas().Attribute().Font(), &doc.GetFont(u"Arial"));
  // The size is checked last, so the 12 from the Times-Bold call is still there although the face
  // is Arial again.
  EXPECT_EQ(canvas().Attribute().FontSize(), 12);
}

TEST_F(CanvasTest, SpacingSettersWriteOnlyOnChange) {
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetCharSpace(0); }), "");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetCharSpace(2.5f); }), "2.5 Tc\n");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetCharSpace(2.5f); }), "");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetCharSpace(-30); }), "-30 Tc\n");
  // Unlike SetFont with a bad size, a refused spacing leaves no line behind. MessageOf does not
  // clear the stream, so it still holds the -30 line from the call before.
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { canvas().SetCharSpace(301); }),
            "SetCharSpace --invalid char space");
  EXPECT_EQ(Written(), "-30 Tc\n");  // nothing more
  EXPECT_EQ(canvas().Attribute().CharSpace(), -30);
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetWordSpace(0); }), "");
  EXPECT_EQ(Lines([](TPdfCanvas& c) { c.SetWordSpace(3); }), "3 Tw\n");
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { canvas().SetWordSpace(-1); }),
            "SetWordSpace --invalid word space");
  EXPECT_EQ(Written(), "3 Tw\n");
}

TEST(CanvasAttribute, SettersCheckTheirRangesBoundsIncluded) {
  // Comparisons with NaN are false, so a check written only as "below the minimum or above the
  // maximum" would let it through. These cases hold the setters to refusing it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One attribute serves all the cases and needs no document or page.
  TPdfCanvasAttribute a;
  struct Case {
    const char* what;
    std::function<void()> refused;
    std::function<void()> accepted;
    std::function<float()> value;
    const char* message;
  };
  // The accepted values mark the limits: character space -30 to 300, font size and leading 0 to
  // 300, horizontal scaling 10 to 300. Word space has a lower limit of 0 and takes 1000 as well.
  const Case cases[] = {
      {"word", [&] { a.SetWordSpace(-0.01f); }, [&] { a.SetWordSpace(0); },
       [&] { return a.WordSpace(); }, "SetWordSpace --invalid word space"},
      {"word NaN", [&] { a.SetWordSpace(nan); }, [&] { a.SetWordSpace(1000); },
       [&] { return a.WordSpace(); }, "SetWordSpace --invalid word space"},
      {"char low", [&] { a.SetCharSpace(-30.01f); }, [&] { a.SetCharSpace(-30); },
       [&] { return a.CharSpace(); }, "SetCharSpace --invalid char space"},
      {"char high", [&] { a.SetCharSpace(300.01f); }, [&] { a.SetCharSpace(300); },
       [&] { return a.CharSpace(); }, "SetCharSpace --invalid char space"},
      {"char NaN", [&] { a.SetCharSpace(nan); }, [&] { a.SetCharSpace(1); },
       [&] { return a.CharSpace(); }, "SetCharSpace --invalid char space"},
      {"size low", [&] { a.SetFontSize(-1); }, [&] { a.SetFontSize(0); },
       [&] { return a.FontSize(); }, "SetCharSpace --invalid font size"},
      {"size high", [&] { a.SetFontSize(300.5f); }, [&] { a.SetFontSize(300); },
       [&] { return a.FontSize(); }, "SetCharSpace --invalid font size"},
      {"scaling low", [&] { a.SetHorizontalScaling(9); }, [&] { a.SetHorizontalScaling(10); },
       [&] { return float(a.HorizontalScaling()); }, "SetHorizontalScaling --invalid font size"},
      {"scaling high", [&] { a.SetHorizontalScaling(301); }, [&] { a.SetHorizontalScaling(300); },
       [&] { return float(a.HorizontalScaling()); }, "SetHorizontalScaling --invalid font size"},
      {"leading low", [&] { a.SetLeading(-1); }, [&] { a.SetLeading(0); },
       [&] { return a.Leading(); }, "SetLeading --invalid font size"},
      {"leading high", [&] { a.SetLeading(301); }, [&] { a.SetLeading(300); },
       [&] { return a.Leading(); }, "SetLeading --invalid font size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The accepted value goes in first, so there is a known value to keep. For "char high" 300 is
    // stored, 300.01 is refused, and 300 must still be read back.
    EXPECT_NO_THROW(c.accepted());
    const float before = c.value();
    EXPECT_EQ(MessageOf<EPdfInvalidValue>(c.refused), c.message);
    EXPECT_EQ(c.value(), before);  // a refused value changes nothing
  }
}

TEST_F(CanvasTest, TextWidthFollowsTheStateInFloatSteps) {
  TPdfCanvasAttribute& a = canvas().Attribute();  // Arial 10
  // A and B are 667 thousandths wide each: 2 x 6.67 = 13.34 at size 10.
  EXPECT_FLOAT_EQ(a.TextWidth(u"AB"), 13.34f);
  a.SetCharSpace(2);
  // Each character adds its spacing and one spacing is taken off at the end, so that n characters
  // have n - 1 gaps. With no characters only the subtraction is left, giving -2.
  EXPECT_EQ(a.TextWidth(u""), -2);
  EXPECT_EQ(a.TextWidth(u"\t"), -2);  // no width, no spacing
  a.SetCharSpace(0);
  a.SetWordSpace(3);
  EXPECT_EQ(a.TextWidth(u" "), 2.78f);  // the last character gets no word space
  a.SetCharSpace(1);
  // a, blank, b: three widths + word space 3 + 2 x char space.
  EXPECT_EQ(a.TextWidth(u"a b"), ((5.56f + 1) + (2.78f + 1 + 3) + (5.56f + 1)) - 1);
  a.SetCharSpace(0);
  a.SetWordSpace(0);
  a.SetHorizontalScaling(50);
  a.SetCharSpace(1);
  // Scaling applies to the glyph width alone: 6.67 x 50% = 3.335, while the character space of 1
  // is added and taken off unscaled.
  EXPECT_EQ(a.TextWidth(u"A"), 3.335f + 1 - 1);
  // Every step is a 32-bit float: ten 5.56 added one by one are not 55.6.
  a.SetHorizontalScaling(100);
  a.SetCharSpace(0);
  float expected = 0;
  // Repeats the additions one at a time; 10 * 5.56f could round differently and miss the exact
  // match.
  for (int i = 0; i < 10; ++i) expected += 5.56f;
  EXPECT_EQ(a.TextWidth(u"aaaaaaaaaa"), expected);
  EXPECT_NE(static_cast<double>(expected), 55.6);
}

TEST_F(CanvasTest, TextRectPlacesTheBaselineAndRoundsHalvesToEven) {
  canvas().SetFont(u"Arial", 12);
  // The rectangle is given as left, top, right, bottom. The baseline lies 0.85 of the font size
  // below the top: 821 - 0.85 x 12 = 810.8.
  EXPECT_EQ(Lines([](TPdfCanvas& c) {
              c.TextRect(MakePdfRect(50, 821, 300, 800), u"Hi", taLeftJustify, false);
            }),
            "BT\n50 810.8 Td\n<4869> Tj\nET\n");
  // Courier at 10 points: 6 points a character; the character spacing
  // tunes the width w = 6n + (n - 1) c.
  canvas().SetFont(u"FixedWidth", 10);
  struct Case {
    TAlignment alignment;
    int chars;
    float charSpace;
    const char* tx;
  };
  // Only the x position varies; y stays at 100 - 8.5 = 91.5. The spacings are exact in binary, so
  // the halves are true ties: with c = 0.25, w = 30 + 4 x 0.25 = 31. Text wider than the box is
  // not pulled back inside: centred, 150 in 100 starts at -25, and left-aligned it starts at 0.
  const Case cases[] = {
      {taCenter, 5, 0.25f, "34"},         // w 31: (100 - 31) / 2 = 34.5 -> 34
      {taCenter, 5, -0.25f, "36"},        // w 29: 35.5 -> 36
      {taCenter, 25, 0, "-25"},           // w 150: wider than the box
      {taRightJustify, 5, 0.125f, "70"},  // w 30.5 -> 30
      {taRightJustify, 5, 0.375f, "68"},  // w 31.5 -> 32
      {taRightJustify, 5, 0, "70"},      {taLeftJustify, 25, 0, "0"},
  };
  for (const Case& c : cases) {
    // Set on the attribute, which changes the measured width without writing a Tc line.
    canvas().Attribute().SetCharSpace(c.charSpace);
    std::string lines = Lines([&](TPdfCanvas& cv) {
      cv.TextRect(MakePdfRect(0, 100, 100, 80), std::u16string(c.chars, u'x'), c.alignment, false);
    });
    // The search starts at 3, just past "BT\n", and so finds the end of the Td line. The text
    // itself is left out of the comparison.
    EXPECT_EQ(lines.substr(0, lines.find('\n', 3) + 1), std::string("BT\n") + c.tx + " 91.5 Td\n")
        << c.chars << " " << c.charSpace;
  }
}

TEST_F(CanvasTest, TextRectWithClippingDrawsThePathFirst) {
  canvas().SetFont(u"Arial", 10);
  // W only marks the path for clipping; n ends the path without painting it, and the clip applies
  // from there on, so both must precede the text. The surrounding q and Q confine the clip to this
  // one call.
  EXPECT_EQ(Lines([](TPdfCanvas& c) {
              c.TextRect(MakePdfRect(10, 50, 60.5f, 30), u"x", taLeftJustify, true);
            }),
            "q\n10 50 m\n10 30 l\n60.5 30 l\n60.5 50 l\nh\nW\nn\nBT\n10 41.5 Td\n<78> Tj\nET\nQ\n");
}

TEST_F(CanvasTest, PagesKeepTheirTextStateHiddenAndGetItBack) {
  canvas().SetFont(u"Times-Italic", 14);
  canvas().SetCharSpace(2);
  canvas().SetWordSpace(1.5f);
  canvas().Attribute().SetHorizontalScaling(80);
  canvas().Attribute().SetLeading(12);
  // This reference stays in use after AddPage makes another page current.
  TPdfDictionary& first = canvas().GetPage();
  doc.AddPage();
  // Leaving a page stores the text state in its dictionary under keys that begin with an
  // underscore.
  EXPECT_EQ(first.NameByKey(u"_Font")->Value(), u"Times-Italic");
  EXPECT_EQ(first.RealByKey(u"_Font_Size")->Value(), 14);
  EXPECT_EQ(first.RealByKey(u"_Word_Space")->Value(), 1.5);
  EXPECT_EQ(first.RealByKey(u"_Char_Space")->Value(), 2);
  EXPECT_EQ(first.NumberByKey(u"_HScalling")->Value(), 80);
  EXPECT_EQ(first.RealByKey(u"_Leading")->Value(), 12);
  // The stored state is for the canvas alone: keys with the underscore must not reach the written
  // file.
  EXPECT_EQ(test::Written(first).find("_"), std::string::npos);
  // The new page starts from the initial state.
  TPdfCanvasAttribute& a = canvas().Attribute();
  EXPECT_EQ(a.Font()->Name(), u"Arial");
  EXPECT_EQ(a.CharSpace(), 0);
  EXPECT_EQ(a.HorizontalScaling(), 100);
  // Going back restores the saved state and writes nothing.
  TPdfDictionary& second = canvas().GetPage();
  auto* firstContents = dynamic_cast<TPdfStream*>(first.ValueByKey(u"Contents"));
  // Copied into a string, so the later comparison has the earlier bytes even if the stream grows.
  const std::string firstBefore(firstContents->Bytes().View());
  canvas().SetPage(first);
  // SetPage saves the page being left before it loads the other, so the second page now carries
  // its own state too.
  EXPECT_EQ(second.NameByKey(u"_Font")->Value(), u"Arial");
  EXPECT_EQ(a.Font()->Name(), u"Times-Italic");
  EXPECT_EQ(a.FontSize(), 14);
  EXPECT_EQ(a.WordSpace(), 1.5f);
  EXPECT_EQ(a.CharSpace(), 2);
  EXPECT_EQ(a.HorizontalScaling(), 80);
  EXPECT_EQ(a.Leading(), 12);
  EXPECT_EQ(canvas().Contents(), firstContents);
  EXPECT_EQ(firstContents->Bytes().View(), firstBefore);
}

TEST_F(CanvasTest, PageSizeThroughTheMediaBox) {
  EXPECT_EQ(canvas().GetPageHeight(), 842);
  canvas().SetPageWidth(300);
  canvas().SetPageHeight(400);
  // Width and height replace the third and fourth numbers of the box; the origin stays 0 0.
  EXPECT_EQ(test::Written(*canvas().GetPage().ValueByKey(u"MediaBox")), "[0 0 300 400 ]");
  EXPECT_EQ(canvas().GetPageHeight(), 400);
  canvas().GetPage().DeleteItem(u"MediaBox");
  // Without a MediaBox the height falls back to 842, not to the 400 set before, while the setters
  // have no box to change and raise.
  EXPECT_EQ(canvas().GetPageHeight(), 842);
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { canvas().SetPageWidth(1); }),
            "Can not chenge width of this page..");
  EXPECT_EQ(MessageOf<EPdfInvalidOperation>([&] { canvas().SetPageHeight(1); }),
            "Can not chenge width of this page..");
}

TEST(Canvas, WithoutAPageEveryPageOperationRaises) {
  TPdfDoc doc;
  // The document is open but AddPage is left out, so the canvas exists without a current page.
  doc.NewDocument();
  TPdfCanvas& canvas = doc.Canvas();
  for (auto call : std::vector<std::function<void()>>{
           [&] { canvas.GetPage(); }, [&] { canvas.SetPageWidth(1); },
           [&] { canvas.GetPageHeight(); }, [&] { canvas.SetFont(u"Arial", 10); }}) {
    EXPECT_EQ(MessageOf<EPdfInvalidOperation>(call), "GetPage --the Page is nil");
  }
  // Operators without a page write nowhere and do not fail.
  EXPECT_NO_THROW(canvas.MoveTo(1, 1));
  // The spacing differs from the initial 0, so this call does reach the point of writing its line
  // and must cope with having no stream.
  EXPECT_NO_THROW(canvas.SetCharSpace(1));
}

}  // namespace
}  // namespace marquill::pdf
