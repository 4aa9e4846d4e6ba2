// Failures the PDF layer reports instead of passing over them: a save on a
// full disk, numbers no reader takes, calls made when they can no longer
// have their effect, and the page font and header version of files that are
// not the default profile's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "PdfTestUtil.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Stream.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {
namespace {

namespace fs = std::filesystem;
using marquill::test::OutputDir;
using marquill::test::ReadFile;
using marquill::test::SmallDisk;

// A document of many pages of text, far larger than the small disk.
void FillDocument(TPdfDoc& doc, int pages) {
  doc.NewDocument();
  for (int p = 0; p < pages; ++p) {
    doc.AddPage();
    TPdfCanvas& c = doc.Canvas();
    c.SetFont(u"Times-Roman", 12);
    for (int line = 0; line < 40; ++line) {
      c.TextRect(MakePdfRect(40, 800 - 18 * line, 556, 782 - 18 * line),
                 u"The quick brown fox jumps over the lazy dog, line after line.", taLeftJustify,
                 false);
    }
  }
}

TEST(PdfSaveToFile, AFullDiskRaisesAndKeepsTheFileThatWasThere) {
  const std::string dir = OutputDir("PdfSaveToFile_FullDisk");
  SmallDisk disk(dir, "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const fs::path target = fs::path(dir) / "out.pdf";
  TPdfDoc small;
  FillDocument(small, 1);
  small.SaveToFile(target);
  const std::string before = ReadFile(target);
  ASSERT_EQ(before.substr(0, 5), "%PDF-");

  TPdfDoc large;
  FillDocument(large, 60);
  const std::string message = MessageOf<platform::EFileError>([&] { large.SaveToFile(target); });
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_NE(message.find("out.pdf"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(target), before);  // the complete file that was there
  // Nothing else is left on the disk (no temporary).
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
}

// A file stream that is never closed cannot raise from its destructor; it
// must not leave half a document behind as if it were one.
TEST(PdfSaveToFile, AFileStreamWhoseWritesFailedLeavesNoHalfFile) {
  const std::string dir = OutputDir("PdfSaveToFile_HalfFile");
  SmallDisk disk(dir, "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string target = dir + "/out.pdf";
  TPdfDoc large;
  FillDocument(large, 60);
  {
    platform::TFileStream out(target);
    try {
      large.SaveToStream(out);
    } catch (const platform::EFileError&) {
      // The write that filled the disk raised; or the buffered rest fails at
      // the destructor's close.
    }
  }
  EXPECT_FALSE(fs::exists(target));
}

// Every drawing and text call refuses NaN, the infinities and numbers past
// what readers hold, naming the call: at once in the modern profile; in the
// default profile, whose content bytes stay as they always were, the save
// refuses the file.
TEST(PdfNumbers, NonFiniteOrHugeNumbersAreRefusedNamingTheCall) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    const char* call;
    std::function<void(TPdfCanvas&)> draw;
  };
  const Case cases[] = {
      {"MoveTo NaN", "MoveTo", [&](TPdfCanvas& c) { c.MoveTo(nan, 1); }},
      {"LineTo 1e30", "LineTo", [&](TPdfCanvas& c) { c.LineTo(1, 1e30f); }},
      {"LineTo 3e9", "LineTo", [&](TPdfCanvas& c) { c.LineTo(3e9f, 0); }},
      {"SetLineWidth inf", "SetLineWidth", [&](TPdfCanvas& c) { c.SetLineWidth(inf); }},
      {"MoveTextPosition -inf", "MoveTextPosition",
       [&](TPdfCanvas& c) { c.MoveTextPosition(-inf, 0); }},
      {"TextRect NaN", "TextRect",
       [&](TPdfCanvas& c) {
         c.TextRect({nan, 10, 100, 0}, u"x", taLeftJustify, false);
       }},
      {"TextRect 1e30", "TextRect",
       [&](TPdfCanvas& c) {
         c.TextRect({0, 1e30f, 100, 0}, u"x", taCenter, true);
       }},
      {"DrawForm NaN", "DrawForm",
       [&](TPdfCanvas& c) {
         c.DrawForm("f", {0, 1, 1, 0}, nan, 0, [] {});
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    {
      TPdfDoc doc;
      doc.SetOutputProfile(opModern);
      doc.NewDocument();
      doc.AddPage();
      const std::string message = MessageOf<EPdfInvalidValue>([&] { row.draw(doc.Canvas()); });
      EXPECT_EQ(message.rfind(std::string(row.call) + " --", 0), 0u) << message;
    }
    {
      TPdfDoc doc;
      doc.NewDocument();
      doc.AddPage();
      row.draw(doc.Canvas());
      platform::TMemoryStream out;
      const std::string message = MessageOf<EPdfInvalidValue>([&] { doc.SaveToStream(out); });
      EXPECT_NE(message.find(std::string(row.call) + " --the value"), std::string::npos) << message;
      EXPECT_EQ(out.Size(), 0);
    }
  }
  // The edge is accepted.
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().MoveTo(2147483520.0f, -2147483520.0f);
  platform::TMemoryStream out;
  EXPECT_NO_THROW(doc.SaveToStream(out));
}

// A saved document is finished: drawing on it would go into the next save
// of a file already handed on.
TEST(PdfDocState, DrawingAfterTheSaveIsRefusedUntilTheNextDocument) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().MoveTo(1, 1);
  platform::TMemoryStream first;
  doc.SaveToStream(first);
  struct Case {
    const char* call;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"LineTo", [&] { doc.Canvas().LineTo(5, 5); }},
      {"TextRect",
       [&] {
         doc.Canvas().TextRect({0, 10, 10, 0}, u"x", taLeftJustify, false);
       }},
      {"SetFont", [&] { doc.Canvas().SetFont(u"Arial", 12); }},
      {"SetRGBFillColor", [&] { doc.Canvas().SetRGBFillColor(0xFF); }},
      {"AddPage", [&] { doc.AddPage(); }},
  };
  for (const Case& row : cases) {
    const std::string message = MessageOf<EPdfInvalidOperation>(row.act);
    EXPECT_EQ(message.rfind(std::string(row.call) + " --the document was saved", 0), 0u) << message;
  }
  platform::TMemoryStream second;
  doc.SaveToStream(second);  // saving again is allowed, and adds nothing
  EXPECT_EQ(second.Size(), first.Size());
  doc.NewDocument();
  doc.AddPage();
  EXPECT_NO_THROW(doc.Canvas().LineTo(5, 5));
}

TEST(PdfDocState, SettingsChangedTooLateRaiseSayingWhenTheyTakeEffect) {
  struct Case {
    const char* name;
    std::function<void(TPdfDoc&)> change;
  };
  const Case cases[] = {
      {"SetCompressionMethod", [](TPdfDoc& d) { d.SetCompressionMethod(cmFlateDecode); }},
      {"SetOutputProfile", [](TPdfDoc& d) { d.SetOutputProfile(opModern); }},
      {"SetUseOutlines", [](TPdfDoc& d) { d.SetUseOutlines(true); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TPdfDoc doc;
    doc.NewDocument();
    doc.AddPage();
    const std::string message = MessageOf<EPdfInvalidOperation>([&] { row.change(doc); });
    EXPECT_EQ(message.rfind(std::string(row.name) + " --", 0), 0u) << message;
    EXPECT_NE(message.find("next NewDocument"), std::string::npos) << message;
  }
  // Before the first page compression still takes effect in this document.
  TPdfDoc doc;
  doc.NewDocument();
  doc.SetCompressionMethod(cmFlateDecode);
  doc.AddPage();
  EXPECT_TRUE(doc.Compresses());
  EXPECT_TRUE(doc.Canvas().Contents()->Deflate());
  // After a save, a setting is for the next document.
  platform::TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_NO_THROW(doc.SetOutputProfile(opModern));
}

TEST(PdfDocState, AFontSizeOutOfRangeIsReportedBySetFontInTheModernProfile) {
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  const std::size_t before = doc.Canvas().Contents()->Bytes().View().size();
  EXPECT_EQ(MessageOf<EPdfInvalidValue>([&] { doc.Canvas().SetFont(u"Arial", 1000); }),
            "SetFont --invalid font size 1000 (0 to 300 points).");
  EXPECT_EQ(doc.Canvas().Contents()->Bytes().View().size(), before);  // nothing written
}

// Outside the default profile a page names no font it does not use, and
// the header states the version the content needs.
TEST(PdfModernPages, APageSelectsOnlyTheFontItsTextUses) {
  const std::string dir = OutputDir("PdfModernPages_Font");
  TPdfDoc doc;
  doc.SetOutputProfile(opModern);
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().MoveTo(10, 10);
  doc.Canvas().LineTo(100, 100);
  doc.Canvas().Stroke();
  EXPECT_EQ(std::string(doc.Canvas().Contents()->Bytes().View()), "10 10 m\n100 100 l\nS\n");
  doc.AddPage();
  doc.Canvas().SetFont(u"Gothic", 12);
  doc.Canvas().TextRect({40, 800, 500, 780}, u"日本語", taLeftJustify, false);
  const std::string second(doc.Canvas().Contents()->Bytes().View());
  EXPECT_EQ(second.rfind("/F0 12 Tf\n", 0), 0u) << second;  // Gothic is the first font made
  doc.AddPage();
  // Text without a font chosen: the page's default, Arial at 10 points,
  // selected where the text needs it.
  doc.Canvas().TextRect({40, 800, 500, 780}, u"abc", taRightJustify, false);
  const std::string third(doc.Canvas().Contents()->Bytes().View());
  EXPECT_NE(third.find("/F1 10 Tf\n"), std::string::npos) << third;
  doc.SaveToFile(dir + "/modern.pdf");
  const std::string file = ReadFile(dir + "/modern.pdf");
  EXPECT_EQ(file.rfind("%PDF-1.7", 0), 0u);
  EXPECT_EQ(file.find("Helvetica"), std::string::npos);
  if (marquill::test::HaveTool("qpdf")) {
    EXPECT_EQ(
        marquill::test::Run("qpdf --check " + marquill::test::Quote(dir + "/modern.pdf")).exitCode,
        0);
  }
}

TEST(PdfModernPages, EmbeddedFontsInTheDefaultProfileDeclareTheirVersion) {
  const std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "IPA Gothic is not installed";
  const std::string dir = OutputDir("PdfModernPages_Version");
  TPdfDoc doc;
  doc.RegisterFontFile(u"Body", font);
  doc.NewDocument();
  doc.AddPage();
  doc.Canvas().SetFont(u"Body", 12);
  doc.Canvas().TextRect({40, 800, 500, 780}, u"請求書", taLeftJustify, false);
  doc.SaveToFile(dir + "/embedded.pdf");
  EXPECT_EQ(ReadFile(dir + "/embedded.pdf").substr(0, 11), "%PDF-1.3 \r\n");
  // Without such a font the header is the one it always was.
  TPdfDoc plain;
  plain.NewDocument();
  plain.AddPage();
  plain.SaveToFile(dir + "/plain.pdf");
  EXPECT_EQ(ReadFile(dir + "/plain.pdf").substr(0, 11), "%PDF-1.2 \r\n");
}

}  // namespace
}  // namespace marquill::pdf::test
