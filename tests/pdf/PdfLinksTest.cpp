// Links, named destinations, page labels and XMP metadata: the links
// example read back by poppler (pdfinfo), MuPDF (mutool), qpdf and pikepdf.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "PdfTestUtil.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfXmp.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {
namespace {

namespace mt = marquill::test;
using mt::Quote;

// Each test runs the example program once for itself and then reads the PDF it wrote back through
// an outside tool, so the checks rest on how other readers see the file and not on this library's
// own objects.
class LinksExample : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name goes into the directory name, as in LinksExample.QpdfFindsNoFault,
    // so two tests never write the same links.pdf or script.
    dir = mt::OutputDir(std::string("LinksExample.") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/links.pdf";
    auto run = mt::Run(Quote(MARQUILL_LINKS_EXAMPLE) + " " + Quote(file));
    // A fatal failure in SetUp keeps the test body from running, so the bodies can take it that
    // the example ended with exit code 0.
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  std::string dir;
  std::string file;
};

TEST_F(LinksExample, QpdfFindsNoFault) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = mt::Run("qpdf --check " + Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // The eleven characters are the nine of "%PDF-1.4 " with its trailing space, then CR and LF. Of
  // the two versions the content needs, the higher one is declared.
  EXPECT_EQ(mt::ReadFile(file).substr(0, 11), "%PDF-1.4 \r\n");  // labels 1.3, metadata 1.4
}

TEST_F(LinksExample, PopplerFindsTheUriAndTheNamedDestination) {
  MARQUILL_REQUIRE_TOOL("pdfinfo");
  auto urls = mt::Run("pdfinfo -url " + Quote(file));
  ASSERT_EQ(urls.exitCode, 0) << urls.output;
  // The leading number is pdfinfo's page column, so this also pins the link to page 4; the spaces
  // are part of the match.
  EXPECT_NE(urls.output.find("   4  Annotation    https://example.com/marquill"), std::string::npos)
      << urls.output;
  auto dests = mt::Run("pdfinfo -dests " + Quote(file));
  EXPECT_NE(dests.output.find("   3 [ XYZ"), std::string::npos) << dests.output;
  EXPECT_NE(dests.output.find("\"terms\""), std::string::npos) << dests.output;
}

TEST_F(LinksExample, MuPdfFindsTheThreeLinksWithTheirTargets) {
  MARQUILL_REQUIRE_TOOL("mutool");
  // mutool run: the links of page 4 as MuPDF resolves them.
  const std::string script = dir + "/links.js";
  // loadPage counts from 0, so 3 is the fourth page. scriptArgs[0] is the PDF's path, the argument
  // after the script's.
  mt::WriteFile(script,
                "var doc = new PDFDocument(scriptArgs[0]);\n"
                "var links = doc.loadPage(3).getLinks();\n"
                "for (var i = 0; i < links.length; ++i)\n"
                "  print(links[i].bounds + ' ' + links[i].uri);\n");
  auto run = mt::Run("mutool run " + Quote(script) + " " + Quote(file) + " 2>&1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // MuPDF's bounds count from the top of the page; the named destination
  // and the page link resolve to pages 3 and 4.
  EXPECT_NE(run.output.find("72,142,300,162 https://example.com/marquill\n"), std::string::npos)
      << run.output;
  // The match stops at the ampersand: it keeps page=3 from matching page=30, and leaves the view
  // parameters after it unchecked.
  EXPECT_NE(run.output.find("72,182,300,202 #page=3&"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("72,222,300,242 #page=4&"), std::string::npos) << run.output;
}

TEST_F(LinksExample, PikepdfReadsTheLabelsAndTheXmp) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  const std::string script = dir + "/read.py";
  // Only the first two characters of the creation date are printed, so the "dated 20" check below
  // holds for any year from 2000 to 2099.
  mt::WriteFile(script,
                "import sys, pikepdf\n"
                "pdf = pikepdf.open(sys.argv[1])\n"
                "print('labels', ' '.join(p.label for p in pdf.pages))\n"
                "meta = pdf.open_metadata()\n"
                "print('title', meta['dc:title'])\n"
                "print('creator', meta['dc:creator'][0])\n"
                "print('producer', meta['pdf:Producer'])\n"
                "print('dated', meta['xmp:CreateDate'][:2])\n"
                "print('info', str(pdf.docinfo['/Title']))\n");
  auto run = mt::Run("/usr/bin/python3 " + Quote(script) + " " + Quote(file) + " 2>&1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Four pages in two label ranges: lower-case roman for the first two, then decimal starting
  // again at 1.
  EXPECT_NE(run.output.find("labels i ii 1 2\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("title Links and labels\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("creator Marquill 見本\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("producer Marquill version 0.9\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dated 20\n"), std::string::npos) << run.output;
  // The title is checked in the document information as well as in the XMP above; the two must
  // agree.
  EXPECT_NE(run.output.find("info Links and labels\n"), std::string::npos) << run.output;
}

TEST_F(LinksExample, QpdfReadsThePageLabelsBack) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto json = mt::Run("qpdf --json --json-key=pagelabels " + Quote(file));
  ASSERT_EQ(json.exitCode, 0) << json.output;
  // Page indexes count from 0, so the ranges start at the first and third pages, with styles /r
  // and /D. The line breaks and indentation are matched too, which ties the check to qpdf's JSON
  // layout.
  EXPECT_NE(json.output.find("\"index\": 0,\n      \"label\": {\n        \"/S\": \"/r\""),
            std::string::npos)
      << json.output;
  EXPECT_NE(json.output.find("\"index\": 2,\n      \"label\": {\n        \"/S\": \"/D\""),
            std::string::npos)
      << json.output;
}

TEST(PdfLinks, WrongNamesRangesAndDestinationsAreRefused) {
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  TPdfDestination& dest = doc.CreateDestination();
  TPdfDoc other;
  other.NewDocument();
  other.AddPage();
  TPdfDestination& foreign = other.CreateDestination();
  // Taken before the cases run, so that the first of them meets a name already in use.
  doc.AddNamedDestination("a", dest);
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* prefix;
  };
  const Case cases[] = {
      {"name taken", [&] { doc.AddNamedDestination("a", dest); }, "AddNamedDestination --"},
      {"non-ASCII name", [&] { doc.AddNamedDestination("名前", dest); }, "AddNamedDestination --"},
      {"foreign destination",
       [&] {
         // The other document is still alive here, so the refusal is about which document owns the
         // destination, not about one that is gone.
         doc.Canvas().AddPageLink({0, 9, 9, 0}, foreign);
       },
       "AddPageLink --"},
      {"empty URI",
       [&] {
         doc.Canvas().AddUriLink({0, 9, 9, 0}, "");
       },
       "AddUriLink --"},
      {"NaN rectangle",
       [&] {
         // The URI is not empty, so only the NaN can be the cause; the message prefix alone would
         // not tell this case from the empty URI.
         doc.Canvas().AddUriLink({NAN, 9, 9, 0}, "x:y");
       },
       "AddUriLink --"},
      {"first label range not at 0", [&] { doc.AddPageLabel(1, plDecimal); }, "AddPageLabel --"},
  };
  for (const Case& row : cases) {
    // Starts empty for each row: if the call does not throw, the message stays empty and the
    // prefix check below fails.
    std::string message;
    try {
      row.act();
    } catch (const std::exception& e) {
      message = e.what();
    }
    // rfind with position 0 can match only at the start, so the message has to begin with the name
    // of the refused call.
    EXPECT_EQ(message.rfind(row.prefix, 0), 0u) << row.name << ": " << message;
  }
}

TEST(PdfXmp, ThePacketEscapesTextAndConvertsDates) {
  TXmpMetadata m;
  m.Title = "A & B <c>";
  m.CreateDate = XmpDateFromPdfDate("D:20240405123456+09'00'");
  // This is ready-made XML, not text: it has to appear in the packet unescaped, as the last thing
  // before the closing rdf:RDF tag.
  m.ExtraDescriptions.push_back("<rdf:Description rdf:about=\"\" xmlns:x=\"urn:x\"/>");
  const std::string packet = BuildXmpPacket(m);
  EXPECT_NE(packet.find(">A &amp; B &lt;c&gt;<"), std::string::npos);
  EXPECT_NE(packet.find("<xmp:CreateDate>2024-04-05T12:34:56+09:00</xmp:CreateDate>"),
            std::string::npos);
  EXPECT_NE(packet.find("xmlns:x=\"urn:x\"/>\n</rdf:RDF>"), std::string::npos);
  EXPECT_EQ(XmpDateFromPdfDate("D:20240405123456Z"), "2024-04-05T12:34:56Z");
  // A date with nothing after the year gives an empty string, not a shortened date.
  EXPECT_EQ(XmpDateFromPdfDate("D:2024"), "");
  EXPECT_TRUE(packet.ends_with("<?xpacket end=\"w\"?>"));
}

}  // namespace
}  // namespace marquill::pdf::test
