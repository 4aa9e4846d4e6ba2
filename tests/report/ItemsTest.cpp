// Tests of the items for invoices: line breaking by the Japanese rules, the wrapping label,
// page numbers "N / M", summaries of printed values and pictures, printed into real PDF
// files read back with pdftotext and pdfimages, painted in the design view, and kept in
// layout files.
#include <gtest/gtest.h>

#include <png.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "marquill/platform/RecordingSurface.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReportItems.h"
#include "support/BmpBytes.h"
#include "support/PdfStructure.h"
#include "support/PngBytes.h"
#include "support/TestSupport.h"

namespace marquill::report {
namespace {

using platform::Utf16ToUtf8;

// A simple measure: ASCII half as wide as everything else.
float TestWidth(std::u16string_view unit) {
  // The first code unit alone decides, so both halves of a surrogate pair count together as one
  // character 10 wide, and half-width katakana are 10 wide too. The unit must not be empty, since
  // unit[0] is read unchecked.
  return unit[0] < 0x80 ? 5.0f : 10.0f;
}

// Cuts the lines out of the text by the start and length BreakLines gives, which count UTF-16 code
// units and not characters. Line feeds and dropped blanks lie between the lines, so they show up
// in no result.
std::vector<std::string> Broken(const std::u16string& text, float width) {
  std::vector<std::string> lines;
  for (const TTextLine& line : BreakLines(text, width, TestWidth)) {
    lines.push_back(Utf16ToUtf8(std::u16string_view(text).substr(line.start, line.length)));
  }
  return lines;
}

// The width is in the units of TestWidth: 50 holds five kana or ten ASCII characters. The expected
// lines are UTF-8, as Broken returns them.
struct BreakCase {
  const char* name;
  std::u16string text;
  float width;
  std::vector<std::string> lines;
};

// Each width is picked so that the rule under test decides the break. A full stop may hang: five
// kana and the stop measure 60 on a line of 50 and still stay together. A closing bracket may not
// hang or start a line, so the kana before it moves down with it. With the digits, 20 for the two
// kanji and 40 for the number with its unit exceed 40, so the break falls before the number, which
// then fills its own line exactly.
TEST(BreakLines, FollowTheJapaneseRules) {
  const std::vector<BreakCase> cases = {
      {"kana wrap anywhere", u"あいうえおかきくけこ", 50, {"あいうえお", "かきくけこ"}},
      {"a full stop hangs past the edge", u"あいうえお。かき", 50, {"あいうえお。", "かき"}},
      {"a comma hangs past the edge", u"あいうえお、かき", 50, {"あいうえお、", "かき"}},
      {"a closing bracket takes the character before it along",
       u"あいうえお」かき",
       50,
       {"あいうえ", "お」かき"}},
      {"no line ends with an opening bracket", u"あいうえ「おか」", 50, {"あいうえ", "「おか」"}},
      {"small kana do not start a line", u"あいうえおっと", 50, {"あいうえ", "おっと"}},
      {"the long vowel mark does not start a line",
       u"コーヒーコーヒー",
       30,
       {"コー", "ヒー", "コー", "ヒー"}},
      {"digits stay together", u"価格１２０円です", 40, {"価格", "１２０円", "です"}},
      {"a katakana word stays whole",
       u"東京都マーキルビル３階",
       60,
       {"東京都", "マーキルビル", "３階"}},
      {"half-width katakana stay whole", u"ｱｲｳｴｵ漢字ｶｷｸｹｺ", 50, {"ｱｲｳｴｵ", "漢字", "ｶｷｸｹｺ"}},
      {"a katakana word breaks after its middle dot",
       u"ヤマダ・インター",
       50,
       {"ヤマダ・", "インター"}},
      {"a katakana word longer than a line breaks inside",
       u"インターナショナル",
       40,
       {"インター", "ナショナ", "ル"}},
      {"Latin words break at blanks", u"hello world foo", 60, {"hello world", "foo"}},
      {"a word longer than a line breaks inside", u"abcdefghij", 30, {"abcdef", "ghij"}},
      {"blanks at a wrapped line's start are dropped", u"aaaa    bbbb", 25, {"aaaa", "bbbb"}},
      {"line feeds always break", u"ab\ncd\r\nef\rgh", 100, {"ab", "cd", "ef", "gh"}},
      {"an empty line between two line feeds", u"ab\n\ncd", 100, {"ab", "", "cd"}},
      {"Japanese after Latin breaks between them", u"ABCあいう", 30, {"ABCあ", "いう"}},
      {"a surrogate pair is one character",
       u"\U0002000B\U0002000B\U0002000B",
       20,
       {"\U0002000B\U0002000B", "\U0002000B"}},
      {"a line too narrow for one character still takes one", u"あい", 5, {"あ", "い"}},
      {"the text fits", u"あいう", 100, {"あいう"}},
      {"nothing", u"", 100, {}},
  };
  // Compares whole lists, so a line too many fails as well as a wrong break; an empty text has to
  // give no line at all, not one empty line. The case name tells which row of the table failed.
  for (const BreakCase& c : cases) {
    EXPECT_EQ(Broken(c.text, c.width), c.lines) << c.name;
  }
}

TEST(BreakLines, CharacterClasses) {
  // The loop runs over the array of the literal, which includes its closing zero, so c == 0 has to
  // pass without being asked of the rule.
  for (char32_t c : U"」）。、ーっャ！？") EXPECT_TRUE(c == 0 || IsNoLineStart(c)) << int(c);
  for (char32_t c : U"「（【") EXPECT_TRUE(c == 0 || IsNoLineEnd(c)) << int(c);
  // Ordinary kana, kanji, letters and digits belong to neither class. The zero at the literal's
  // end is left out here by c != 0.
  for (char32_t c : U"あ漢A1") EXPECT_FALSE(c != 0 && (IsNoLineStart(c) || IsNoLineEnd(c)));
}

// The value is a whole number of ten-thousandths, so 180.5 is 1805000 and no binary fraction takes
// part in a sum. An empty optional means the text is refused, and formatted is then not looked at.
struct AmountCase {
  const char* name;
  std::u16string text;
  std::optional<std::int64_t> value;
  std::u16string formatted;
};

// Reads each text and writes the amount back. Marks around the number are dropped on the way, so a
// yen sign and a unit come back as plain 1,200, while separators are put in even where the text
// had none. 0.00001 is a tenth of the smallest step and is refused, not rounded; twenty nines do
// not fit in 64 bits even before scaling.
TEST(SummaryAmounts, ReadAndWriteExactly) {
  const std::vector<AmountCase> cases = {
      {"whole", u"1200", 12000000, u"1,200"},
      {"separators", u"1,234,567", 12345670000, u"1,234,567"},
      {"fraction kept as printed", u"180.5", 1805000, u"180.5"},
      {"ten-thousandths", u"0.0001", 1, u"0.0001"},
      {"negative", u"-12", -120000, u"-12"},
      {"currency mark before, unit after", u"¥1,200円", 12000000, u"1,200"},
      {"no number", u"abc", std::nullopt, u""},
      {"finer than ten-thousandths", u"0.00001", std::nullopt, u""},
      {"too large", u"99999999999999999999", std::nullopt, u""},
  };
  for (const AmountCase& c : cases) {
    EXPECT_EQ(ParseSummaryAmount(c.text), c.value) << c.name;
    // A refused text has no amount to write back, and reading the empty optional would be
    // undefined.
    if (c.value) {
      EXPECT_EQ(Utf16ToUtf8(FormatSummaryAmount(*c.value)), Utf16ToUtf8(c.formatted)) << c.name;
    }
  }
  // Zero must give a digit and not an empty text: a summary to which nothing was added prints it
  // after its prefix.
  EXPECT_EQ(Utf16ToUtf8(FormatSummaryAmount(0)), "0");
}

// A form with a report, a page, a header panel and a grid of `rows` rows whose cells hold
// a rate label and a price label, as an invoice's lines do.
struct InvoiceForm {
  // The form has to stay the first member. Members are initialised in the order they are declared,
  // and the initialisers of the references below call Create on it.
  platform::TForm form;
  TPReport& report = form.Create<TPReport>();
  TPRPage& page = form.Create<TPRPage>();
  TPRLayoutPanel& header = form.Create<TPRLayoutPanel>();
  TPRGridPanel& grid = form.Create<TPRGridPanel>();
  TPRLayoutPanel& footer = form.Create<TPRLayoutPanel>();
  TPRLabel& rate = form.Create<TPRLabel>();
  TPRLabel& price = form.Create<TPRLabel>();

  // The grid gets 40 of height for each row and starts at 150, so four rows end at 310. The footer
  // starts at 700, which leaves room for 13 rows (ending at 670) before the two would overlap.
  explicit InvoiceForm(int rows) {
    header.SetParent(&page);
    header.SetBounds(40, 40, 500, 100);
    grid.SetParent(&page);
    grid.SetBounds(40, 150, 500, 40 * rows);
    grid.SetRowCount(rows);
    footer.SetParent(&page);
    footer.SetBounds(40, 700, 500, 100);
    // The names matter: a summary finds the labels it reads through SetSource and SetGroupBy by
    // these texts.
    rate.SetName(u"PRL_Rate");
    rate.SetParent(&grid);
    rate.SetBounds(0, 10, 100, 20);
    price.SetName(u"PRL_Price");
    price.SetParent(&grid);
    price.SetBounds(200, 10, 100, 20);
    price.SetAlignment(platform::taRightJustify);
  }
  // Prints one page whose grid rows show `lines` (rate, price).
  void PrintPage(const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
    // The handler below refers to this counter and to the caller's lines, both of which last only
    // as long as this call. Printing therefore happens before the return, and each call sets a new
    // handler that counts from zero.
    std::size_t next = 0;
    // One pair of labels serves all rows of the grid, so their captions are changed just before
    // each row is printed. Rows past the end of lines get empty captions; without that they would
    // repeat the last row and its price would be added again.
    grid.BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t, TRect) {
      const bool any = next < lines.size();
      rate.SetCaption(any ? lines[next].first : u"");
      price.SetCaption(any ? lines[next].second : u"");
      ++next;
    };
    report.Print(page);
  }
};

// The lone dash makes pdftotext write to standard output, where Run picks it up. The tool ends
// each page with a form feed, which lets a test split the text into pages.
std::string TextOf(const std::string& pdf) {
  return test::Run("pdftotext -layout " + test::Quote(pdf) + " -").output;
}

TEST(Summaries, AddUpThePrintedValuesPerKeyAndGroup) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  InvoiceForm f(4);
  // Makes a summary in the footer that adds up the prices of the rows whose rate caption equals
  // the key. The prefix is built from the key, as in "8% total ", so the printed text tells which
  // sum it is. The totals expected below include the rows of their own page, so the grid has to be
  // printed before the footer.
  auto summary = [&](const char16_t* name, const char16_t* key, TPRSummaryReset reset, int top) {
    auto& s = f.form.Create<TPRSummary>();
    s.SetName(name);
    s.SetParent(&f.footer);
    s.SetBounds(0, top, 400, 20);
    s.SetSource(u"PRL_Price");
    s.SetGroupBy(u"PRL_Rate");
    s.SetKey(key);
    s.SetPrefix(std::u16string(key) + u" total ");
    s.SetReset(reset);
    return &s;
  };
  summary(u"S10", u"10%", srGroup, 0);
  summary(u"S8", u"8%", srGroup, 25);
  // Has the same key and prefix as S8 and differs in its reset, so on a later page the two are
  // told apart by their amounts.
  summary(u"All8", u"8%", srDocument, 50);
  const std::string file = test::OutputDir("Summaries") + "/summaries.pdf";
  f.report.SetFileName(file);
  f.report.BeginDoc();
  // The first group has two pages and the second has one. For 8% the first page gives 180.5 + 0.5
  // = 181. For 10% the second page carries the group on: 1,000 + 2,000 = 3,000.
  f.report.BeginPageGroup();
  f.PrintPage({{u"10%", u"1,000"}, {u"8%", u"180.5"}, {u"8%", u"0.5"}});
  f.PrintPage({{u"10%", u"2,000"}});
  f.report.BeginPageGroup();
  // The caption "x" holds no number, so it adds nothing and the 10% sum of this group stays 0
  // without an error.
  f.PrintPage({{u"8%", u"1,234,567"}, {u"10%", u"x"}});
  f.report.EndDoc();
  const std::string text = TextOf(file);
  // Takes the text up to each form feed as one page and drops what follows the last one, so three
  // printed pages give exactly three entries.
  const std::vector<std::string> pages = [&] {
    std::vector<std::string> out;
    std::size_t at = 0, ff;
    while ((ff = text.find('\f', at)) != std::string::npos) {
      out.push_back(text.substr(at, ff - at));
      at = ff + 1;
    }
    return out;
  }();
  // Has to stop the test when it fails, because the checks below index the pages directly.
  ASSERT_EQ(pages.size(), 3u) << text;
  EXPECT_NE(pages[0].find("10% total 1,000"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("8% total 181"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("10% total 3,000"), std::string::npos) << pages[1];
  // A new group starts again; the document's sum goes on.
  EXPECT_NE(pages[2].find("10% total 0"), std::string::npos) << pages[2];
  // S8 started afresh with the second group, so it shows this page's amount alone.
  EXPECT_NE(pages[2].find("8% total 1,234,567"), std::string::npos) << pages[2];
  // All8 kept the 181 of the first group: 181 + 1,234,567 = 1,234,748.
  EXPECT_NE(pages[2].find("8% total 1,234,748"), std::string::npos) << pages[2];
  EXPECT_TRUE(test::CheckPdfStructure(test::ReadFile(file)).empty());
}

// Puts both kinds of counter on the same pages. The first keeps the default format, "N / M", and
// counts within its group; the second keeps the default scope, the document, and has its own
// format.
TEST(PageNumbers, CountTheDocumentOrTheGroup) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  InvoiceForm f(1);
  auto& inGroup = f.form.Create<TPRPageNumber>();
  inGroup.SetParent(&f.footer);
  inGroup.SetBounds(0, 0, 200, 20);
  inGroup.SetScope(psGroup);
  auto& inDocument = f.form.Create<TPRPageNumber>();
  inDocument.SetParent(&f.footer);
  inDocument.SetBounds(250, 0, 200, 20);
  inDocument.SetFormat(u"page {N} of {M}");
  const std::string file = test::OutputDir("PageNumbers") + "/numbers.pdf";
  f.report.SetFileName(file);
  f.report.BeginDoc();
  // Three pages of the first group and one of the second. The total has to be given before
  // printing, because the first page already shows it while the other pages do not exist yet.
  f.report.SetDocumentPageCount(4);
  f.report.BeginPageGroup(3);
  for (int i = 0; i < 3; ++i) f.PrintPage({});
  f.report.BeginPageGroup();  // its length not said
  // The fourth page is the first of its group, so the two items show "1 / ?" and "page 4 of 4"
  // side by side.
  f.PrintPage({});
  f.report.EndDoc();
  const std::string text = TextOf(file);
  for (const char* expected :
       {"1 / 3", "2 / 3", "3 / 3", "1 / ?", "page 1 of 4", "page 3 of 4", "page 4 of 4"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // A page count of 0 stands for unknown and gives a question mark. The text is built from the two
  // numbers passed in, with no document open.
  EXPECT_EQ(Utf16ToUtf8(inDocument.TextFor(12, 0)), "page 12 of ?");
}

TEST(WrapLabel, PrintsItsLinesInTheBoxAndPaintsThem) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  InvoiceForm f(1);
  auto& note = f.form.Create<TPRWrapLabel>();
  note.SetParent(&f.header);
  note.SetBounds(0, 0, 120, 40);  // room for two lines of 12-point text (14.4 apart)
  note.SetFontSize(12);
  note.SetCaption(u"お支払いは月末までにお願いいたします。振込手数料はご負担ください。");
  // Asks for the lines at the box's own width, so they are the ones the print should show. At
  // least three are needed: the first two fit in 40 (28.8), the third would need 43.2, and
  // lineText(2) below reads it.
  const std::vector<TTextLine> lines = note.Lines(120);
  ASSERT_GE(lines.size(), 3u);
  const std::string file = test::OutputDir("WrapLabel") + "/wrap.pdf";
  f.report.SetFileName(file);
  f.report.BeginDoc();
  f.PrintPage({});
  f.report.EndDoc();
  const std::string text = TextOf(file);
  const std::u16string caption = note.Caption();
  // Cuts line k out of the caption for the search in the PDF text; k must be below lines.size().
  auto lineText = [&](std::size_t k) {
    return Utf16ToUtf8(std::u16string_view(caption).substr(lines[k].start, lines[k].length));
  };
  const std::size_t first = text.find(lineText(0));
  const std::size_t second = text.find(lineText(1));
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  // The order in the extracted text stands for the order on the page, top line first.
  EXPECT_LT(first, second);
  EXPECT_EQ(text.find(lineText(2)), std::string::npos) << "the third line does not fit";
  // No line of the print starts with a character the rules keep off a line's start.
  for (const TTextLine& line : lines) {
    EXPECT_FALSE(IsNoLineStart(caption[line.start])) << Utf16ToUtf8(caption.substr(line.start));
  }
  platform::TRecordingSurface surface;
  // The design view has to cut off at the same place as the print: one text operation for each
  // line that fits, so two and not three.
  platform::PaintControl(note, surface);
  int texts = 0;
  for (const platform::TSurfaceOp& op : surface.Ops()) texts += op.Kind == op.soText;
  EXPECT_EQ(texts, 2);
}

// Prints the same logo twice from each of two file kinds, then reads the PDF back to see that the
// pixels were stored once and used twice. The last part covers a file that does not exist.
TEST(ImageItem, PrintsOnePictureObjectOnEveryPageAndPaintsIt) {
  MARQUILL_REQUIRE_TOOL("pdfimages");
  const std::string dir = test::OutputDir("ImageItem");
  test::BmpLayout bmp = test::Bmp(4, 2, 24);
  // Each row is 4 pixels of 3 bytes, 12 in all, which is already a multiple of four as BMP rows
  // must be.
  bmp.rows = {std::vector<std::uint8_t>(12, 0x20), std::vector<std::uint8_t>(12, 0xE0)};
  test::WriteFile(dir + "/logo.bmp", test::BmpBytes(bmp));
  test::PngLayout png;
  png.width = 4;
  png.height = 2;
  png.rows = {{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
              {0, 0, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6}};
  test::WriteFile(dir + "/logo.png", test::PngBytes(png));

  for (const char* name : {"logo.bmp", "logo.png"}) {
    InvoiceForm f(1);
    auto& logo = f.form.Create<TPRImage>();
    logo.SetParent(&f.header);
    // The square box makes the fit easy to follow: 4 x 2 pixels scale by 25 to 100 x 50, and the
    // 50 left over is split into 25 above and 25 below.
    logo.SetBounds(0, 0, 100, 100);
    logo.SetFileName(dir + "/" + name);
    // Proportional: a 4 x 2 picture fills the width and is centred in the height.
    EXPECT_EQ(logo.PictureRect({0, 0, 100, 100}), (TRect{0, 25, 100, 75})) << name;
    const std::string file = dir + "/" + name + ".pdf";
    f.report.SetFileName(file);
    f.report.BeginDoc();
    f.PrintPage({});
    f.PrintPage({});
    f.report.EndDoc();
    const std::string list = test::Run("pdfimages -list " + test::Quote(file)).output;
    // Two uses on two pages, one object.
    int rows = 0;
    std::set<std::string> objects;
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string page, num, type;
      fields >> page >> num >> type;
      // Skips the heading, whose third field is the word "type", and the line of dashes, which has
      // no third field.
      if (type != "image") continue;
      ++rows;
      std::string width, height, color, comp, bpc, enc, interp, object;
      // The columns in between are read just to reach the object number, which tells whether two
      // rows share one picture.
      fields >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
      objects.insert(object);
    }
    // One row for each page that uses the picture; the set then holds a single number if both
    // pages refer to the same object.
    EXPECT_EQ(rows, 2) << name << "\n" << list;
    EXPECT_EQ(objects.size(), 1u) << name << "\n" << list;
    EXPECT_TRUE(test::CheckPdfStructure(test::ReadFile(file)).empty()) << name;

    platform::TRecordingSurface surface;
    platform::PaintControl(logo, surface);
    // Stops here when nothing was painted, because front() on an empty list is undefined.
    ASSERT_FALSE(surface.Ops().empty());
    EXPECT_EQ(surface.Ops().front().Kind, platform::TSurfaceOp::soPicture) << surface.Dump();
  }

  InvoiceForm f(1);
  auto& missing = f.form.Create<TPRImage>();
  missing.SetParent(&f.header);
  missing.SetFileName(dir + "/none.png");
  f.report.SetFileName(dir + "/missing.pdf");
  // The missing file raises no error when its name is set or the document is begun. The error is
  // expected from printing the page, and its text must name the file.
  f.report.BeginDoc();
  try {
    f.PrintPage({});
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("none.png"), std::string::npos) << e.what();
  }
}

// A logo named in a layout file prints from that file: pdfimages lists it.
TEST(ItemsInLayoutFiles, AnImageItemPrintsItsPicture) {
  MARQUILL_REQUIRE_TOOL("pdfimages");
  // Has to come before ParseLayout, which creates the components from the class names written in
  // the text.
  RegisterReportClasses();
  const std::string dir = test::OutputDir("ImageFromLayout");
  test::BmpLayout bmp = test::Bmp(2, 2, 24);
  bmp.rows = {std::vector<std::uint8_t>(6, 0x40), std::vector<std::uint8_t>(6, 0xC0)};
  test::WriteFile(dir + "/logo.bmp", test::BmpBytes(bmp));
  // The raw string is closed and opened again around dir, so the layout names the picture by the
  // path it was just written to. The page stands before the report here; both are looked up by
  // name, so their order does not matter.
  const std::string text = R"({"format": "marquill-layout", "version": 1, "root": {
    "class": "TForm", "name": "Form", "properties": {},
    "children": [
      {"class": "TPRPage", "name": "PRPage1", "properties": {}, "children": [
        {"class": "TPRLayoutPanel", "name": "Panel", "properties": {"Width": 300, "Height": 200},
         "children": [
          {"class": "TPRImage", "name": "Logo",
           "properties": {"Left": 10, "Top": 10, "Width": 80, "Height": 40,
                          "FileName": ")" +
                           dir + R"(/logo.bmp"}}]}]},
      {"class": "TPReport", "name": "PReport1", "properties": {}}]}})";
  // The form owns the loaded tree. The report and the page below are references into it, so it has
  // to live until printing is done.
  std::unique_ptr<platform::TComponent> form = platform::ParseLayout(text);
  auto& report = platform::FindComponentAs<TPReport>(*form, u"PReport1");
  auto& page = platform::FindComponentAs<TPRPage>(*form, u"PRPage1");
  const std::string file = dir + "/layout-logo.pdf";
  report.SetFileName(file);
  report.BeginDoc();
  report.Print(page);
  report.EndDoc();
  const std::string list = test::Run("pdfimages -list " + test::Quote(file)).output;
  // The blanks around the word keep it to the type column; the heading has no such word.
  EXPECT_NE(list.find(" image "), std::string::npos) << list;
  EXPECT_NE(list.find("     2     2 "), std::string::npos) << list;  // its 2 x 2 pixels
}

// Saves one item of each kind, loads the text and saves it again. The values are chosen to differ
// from the defaults, such as Proportional off and the group scope, so a property that was not
// loaded back would show.
TEST(ItemsInLayoutFiles, KeepEveryProperty) {
  RegisterReportClasses();
  platform::TForm form;
  auto& page = form.Create<TPRPage>();
  page.SetName(u"PRPage1");
  page.SetParent(&form);
  auto& panel = form.Create<TPRLayoutPanel>();
  panel.SetName(u"Panel");
  panel.SetParent(&page);
  auto& image = form.Create<TPRImage>();
  image.SetName(u"Logo");
  image.SetParent(&panel);
  image.SetFileName("logo.png");
  image.SetProportional(false);
  auto& wrap = form.Create<TPRWrapLabel>();
  wrap.SetName(u"Note");
  wrap.SetParent(&panel);
  wrap.SetCaption(u"※は軽減税率対象");
  wrap.SetLineSpacing(15);
  wrap.SetAlignment(platform::taCenter);
  auto& number = form.Create<TPRPageNumber>();
  number.SetName(u"PageNo");
  number.SetParent(&panel);
  number.SetFormat(u"{N}/{M}");
  number.SetScope(psGroup);
  auto& sum = form.Create<TPRSummary>();
  sum.SetName(u"Sum8");
  sum.SetParent(&panel);
  sum.SetSource(u"PRL_Price");
  sum.SetGroupBy(u"PRL_Rate");
  sum.SetKey(u"8%");
  sum.SetPrefix(u"8%対象 ");
  sum.SetSuffix(u"円");
  sum.SetReset(srDocument);
  const std::string text = platform::SaveLayoutToString(form);
  std::unique_ptr<platform::TComponent> loaded = platform::ParseLayout(text);
  // Equal texts prove that nothing written was lost in loading. A property left out of both texts
  // would still pass, which is why the getters are asked one by one below.
  EXPECT_EQ(platform::SaveLayoutToString(*loaded), text);
  auto& i = platform::FindComponentAs<TPRImage>(*loaded, u"Logo");
  EXPECT_EQ(i.FileName(), "logo.png");
  EXPECT_FALSE(i.Proportional());
  auto& w = platform::FindComponentAs<TPRWrapLabel>(*loaded, u"Note");
  EXPECT_EQ(w.Caption(), u"※は軽減税率対象");
  EXPECT_FLOAT_EQ(w.LineSpacing(), 15);
  EXPECT_EQ(w.Alignment(), platform::taCenter);
  auto& n = platform::FindComponentAs<TPRPageNumber>(*loaded, u"PageNo");
  EXPECT_EQ(n.Format(), u"{N}/{M}");
  EXPECT_EQ(n.Scope(), psGroup);
  auto& s = platform::FindComponentAs<TPRSummary>(*loaded, u"Sum8");
  EXPECT_EQ(s.Key(), u"8%");
  EXPECT_EQ(s.Suffix(), u"円");
  EXPECT_EQ(s.Reset(), srDocument);

  // A line spacing beyond the largest page is refused, naming the label.
  std::string far = text;
  const std::size_t at = far.find("\"LineSpacing\": 15.0");
  // Without a match, replace would throw for a position past the end; this shows the saved text
  // instead.
  ASSERT_NE(at, std::string::npos) << text;
  // 19 is the length of the text searched for, from the opening quote through 15.0. The new value
  // still fits in a float, so it is the range check that has to refuse it and not the reading of
  // the number.
  far.replace(at, 19, "\"LineSpacing\": 1e30");
  try {
    platform::ParseLayout(far, "items.layout");
    ADD_FAILURE() << "loaded";
  } catch (const platform::ELayoutError& e) {
    // The error carries the component, the property and the reason separately, so a caller can
    // point to the place without taking the message apart.
    EXPECT_EQ(e.ComponentName(), "Note");
    EXPECT_EQ(e.PropertyName(), "LineSpacing");
    EXPECT_EQ(e.Detail(), "the value 1e+30 is out of range (0 to 14400)");
  }
}

}  // namespace
}  // namespace marquill::report
