// Every reader extracts exactly the text drawn, in files of the modern
// profile; titles and document information read back exactly in both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PdfReaderSupport.h"

namespace marquill::pdf::test {
namespace {

using marquill::test::OutputDir;
using marquill::test::Quote;

struct Document {
  const char* Name;
  std::vector<std::vector<TextLine>> Pages;
};

std::vector<Document> Documents() {
  return {
      {"japanese_faces",
       {{{u"Gothic", u"伝票番号：1 株式会社山田商事"},
         {u"Mincyo", u"東京都千代田区丸の内一丁目1番1号"},
         {u"PGothic", u"ボールペン（黒） 180.5 ２２５０"},
         {u"PMincyo", u"ひらがな カタカナ 漢字 〒100-0005"}},
        {{u"Gothic,Bold", u"2024/04/05 14:30:00"}, {u"Mincyo,Italic", u"付箋 75×75mm"}}}},
      {"half_width_kana", {{{u"Gothic", u"ｱｲｳｴｵ ｶﾞｷﾞ ﾊﾟﾋﾟ ｰ｡｢｣､･"}, {u"PGothic", u"ﾎﾞｰﾙﾍﾟﾝ(ｸﾛ)"}}}},
      // Characters that share one CID in the Adobe-Japan1 faces: each
      // is its own code in the embedded font.
      {"shared_symbols",
       {{{u"Gothic", u"A～B〜C"},
         {u"Gothic", u"D—E―F"},
         {u"Mincyo", u"G¦H｜I"},
         {u"Gothic", u"J−K－L-M"}}}},
      {"latin",
       {{{u"Arial", u"Hello, World! 180.5"},
         {u"Times-Roman", u"naïve café Ørsted"},
         {u"FixedWidth", u"A-1001 (x) [y] {z}"},
         {u"Arial-Bold", u"Bold 2,250"}}}},
  };
}

std::string Expected(const std::vector<TextLine>& page) {
  std::string text;
  for (const TextLine& line : page) text += platform::Utf16ToUtf8(line.Text) + "\n";
  return text;
}

// pdf.js reports every white space character as U+0020: so compare the
// ideographic space as a space there.
std::string Normalised(const char* reader, std::string text) {
  if (std::string(reader) != "pdf.js") return text;
  for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

TEST(PdfReaders, EveryReaderExtractsTheTextDrawn) {
  const std::string dir = OutputDir("PdfReaders.Extract");
  for (const Document& document : Documents()) {
    const std::string file = dir + "/" + document.Name + ".pdf";
    WriteLinesDocument(file, opModern, document.Pages);
    std::vector<std::string> expected;
    for (const auto& page : document.Pages) {
      for (const auto& line : Lines(Expected(page))) expected.push_back(line);
    }
    for (const Reader& reader : Readers()) {
      MARQUILL_REQUIRE_TOOL(reader.Tool);
      const auto result = marquill::test::Run(reader.Command(Quote(file)));
      EXPECT_EQ(result.exitCode, 0)
          << reader.Name << " on " << document.Name << ": " << result.output;
      std::vector<std::string> wanted;
      for (const auto& line : expected) wanted.push_back(Normalised(reader.Name, line));
      EXPECT_EQ(Lines(Normalised(reader.Name, result.output)), wanted)
          << reader.Name << " on " << document.Name << ":\n"
          << result.output;
    }
  }
}

// Every code unit from 0 to 0xFF, and wider ones, in the title, the other
// information texts and a bookmark, back exactly through pikepdf (qpdf's
// reading) and pdfinfo (poppler's), in both profiles.
TEST(PdfReaders, TitlesAndInformationRoundTripEveryCodeUnit) {
  MARQUILL_REQUIRE_TOOL("pdfinfo");
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  struct Case {
    std::string Name;
    std::u16string Text;
  };
  std::vector<Case> cases = {
      {"ascii", u"Slip 1: (A\\B) 100%"},
      {"pdfdoc_differs", u"\u00A0\u0085\u0095\u0018\u001F\u00AD\u007F"},
      {"latin1_upper", u"\u00A1\u00C9\u00E9\u00FF"},
      {"wide", u"伝票 €\u2011\u3000\uFF5E"},
      {"beyond_bmp", u"\U0001F600\U00020B9F"},
      {"tab_and_breaks", u"a\tb\nc\rd"},
  };
  // Every unit from 1 to 0xFF, sixteen to a case (U+0000 has a case of its
  // own: it ends a C string in pdfinfo).
  for (int block = 0; block < 16; ++block) {
    std::u16string text;
    for (int k = 0; k < 16; ++k) {
      const char16_t unit = static_cast<char16_t>(block * 16 + k);
      if (unit != 0) text.push_back(unit);
    }
    cases.push_back({"units_" + std::to_string(block * 16), text});
  }
  cases.push_back({"nul", std::u16string(u"a") + u'\0' + u"b"});

  const std::string dir = OutputDir("PdfReaders.Info");
  for (TPdfOutputProfile profile : {opDefault, opModern}) {
    for (const Case& c : cases) {
      const std::string file =
          dir + "/" + c.Name + "_" + std::string(OutputProfileName(profile)) + ".pdf";
      {
        TPdfDoc doc;
        doc.SetOutputProfile(profile);
        doc.SetUseOutlines(true);
        doc.NewDocument();
        doc.AddPage();
        doc.Info().SetTitle(c.Text);
        doc.Info().SetSubject(c.Text);
        doc.Info().SetAuthor(c.Text);
        TPdfOutlineEntry& entry = doc.OutlineRoot().AddChild();
        entry.SetTitle(c.Text);
        entry.SetDest(&doc.CreateDestination());
        platform::TFileStream out(file);
        doc.SaveToStream(out);
      }
      const std::string want = platform::Utf16ToUtf8(c.Text);
      // pikepdf: the decoded strings, as JSON (escapes keep every unit).
      const auto pike = marquill::test::Run(
          "/usr/bin/python3 -c \"import sys, json, pikepdf; p = pikepdf.open(sys.argv[1]); "
          "i = p.docinfo; o = p.open_outline().root[0].title; "
          "print(json.dumps([str(i['/Title']), str(i['/Subject']), str(i['/Author']), o]))\" " +
          Quote(file));
      ASSERT_EQ(pike.exitCode, 0) << pike.output;
      const auto values = nlohmann::json::parse(pike.output);
      for (const auto& v : values) {
        EXPECT_EQ(v.template get<std::string>(), want)
            << c.Name << " (" << OutputProfileName(profile) << ") through pikepdf";
      }
      if (c.Text.find(u'\0') != std::u16string::npos) continue;
      // pdfinfo prints the title up to the next field.
      const auto info = marquill::test::Run("pdfinfo -enc UTF-8 " + Quote(file));
      ASSERT_EQ(info.exitCode, 0) << info.output;
      // The value starts in column 17, after the padded label.
      const auto start = info.output.find("Title:") + 17;
      const auto end = info.output.find("\nSubject:");
      ASSERT_NE(end, std::string::npos) << info.output;
      EXPECT_EQ(info.output.substr(start, end - start), want)
          << c.Name << " (" << OutputProfileName(profile) << ") through pdfinfo";
    }
  }
}

}  // namespace
}  // namespace marquill::pdf::test
