// Tests of PDF/A-3b documents: the requirements of ISO 19005-3 the writer touches, checked
// by tests/support/pdfa_check.py (pikepdf) and qpdf; an attachment comes back byte for
// byte; every reader extracts the text it extracts from the same document without PDF/A;
// what PDF/A forbids is refused.
#include <gtest/gtest.h>

#include <string>

#include "PdfReaderSupport.h"
#include "PdfTestUtil.h"
#include "marquill/pdf/PdfArchive.h"
#include "marquill/pdf/PdfDoc.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

namespace mt = marquill::test;
using mt::Quote;

// The RGB profile behind each PDF/A document here; a test that turns PDF/A on needs this file
// installed at exactly this path.
constexpr const char* kIcc = "/usr/share/color/icc/ghostscript/srgb.icc";

std::string Checker() {
  return std::string(MARQUILL_SOURCE_DIR) + "/tests/support/pdfa_check.py";
}

// A document of two pages in Japanese and Latin faces, as PDF/A when `pdfa`, carrying
// `attachment` when it has a name.
void WriteDocument(const std::string& file, bool pdfa, TPdfOutputProfile profile = opModern,
                   const TPdfAttachment& attachment = {}) {
  TPdfDoc doc;
  // Profile and PDF/A options are set before NewDocument because that call checks them against
  // each other; the last test gets its refusals from it.
  doc.SetOutputProfile(profile);
  if (pdfa) doc.SetPdfA(PdfAOptionsFromIccFile(kIcc));
  doc.NewDocument();
  doc.Info().SetTitle(u"請求書");
  for (const char16_t* text : {u"請求書 No. 12", u"Total 10,452 yen"}) {
    doc.AddPage();
    TPdfCanvas& c = doc.Canvas();
    // The first UTF-16 unit picks the face: 'T' (0x54) takes Times-Roman, 請 lies above 0x80 and
    // takes Mincyo, so the document uses one Latin and one Japanese face.
    c.SetFont(text[0] < 0x80 ? u"Times-Roman" : u"Mincyo", 14);
    c.BeginText();
    c.MoveTextPosition(40, 780);
    c.ShowText(text);
    c.EndText();
  }
  // The default argument has an empty name, which stands for no attachment.
  if (!attachment.FileName.empty()) doc.AttachFile(attachment);
  platform::TFileStream out(file);
  doc.SaveToStream(out);
}

TEST(PdfArchive, APdfADocumentKeepsTheRequirementsAndCarriesItsFileByteForByte) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string dir = mt::OutputDir("PdfArchive.Requirements");
  const std::string file = dir + "/archive.pdf";
  TPdfAttachment xml;
  xml.FileName = u"請求書-12.xml";
  // The byte 0xFF never occurs in UTF-8 and 0x01 is not allowed in XML 1.0, so a text conversion
  // on the way in or out would spoil the comparison below.
  xml.Bytes = "<?xml version=\"1.0\"?>\n<Invoice>\x01\xff binary-safe</Invoice>\n";
  xml.MimeType = "text/xml";
  xml.Description = u"the invoice's data";
  WriteDocument(file, true, opModern, xml);
  // Standard error is merged in, so a Python traceback or a stray message breaks the exact match
  // with "ok" as well.
  auto check = mt::Run("/usr/bin/python3 " + Quote(Checker()) + " " + Quote(file) + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "ok\n");
  auto qpdf = mt::Run("qpdf --check " + Quote(file) + " 2>&1");
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
  // The script looks the attachment up by its name and writes its bytes through stdout.buffer,
  // which applies no encoding. After them come the relationship, the MIME type and the name found
  // through the catalog's AF array, split by bars. Standard error stays out of the captured bytes
  // here.
  auto read = mt::Run(
      "/usr/bin/python3 -c \"import sys, pikepdf; p = pikepdf.open(sys.argv[1]); "
      "a = p.attachments['請求書-12.xml']; "
      "sys.stdout.buffer.write(a.get_file().read_bytes()); "
      "print('|' + str(a.obj.AFRelationship) + '|' + str(a.obj.EF.F.Subtype) + '|' + "
      "str(p.Root.AF[0].UF))\" " +
      Quote(file));
  ASSERT_EQ(read.exitCode, 0) << read.output;
  // The test never sets a relationship, so "/Alternative" also pins the default of TPdfAttachment.
  EXPECT_EQ(read.output, xml.Bytes + "|/Alternative|/text/xml|請求書-12.xml\n");
}

// The counterpart of the test above: a checker that passed everything would make its "ok"
// worthless, so here it must fail on documents written without PDF/A.
TEST(PdfArchive, TheCheckerFindsWhatAnOrdinaryDocumentLacks) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  const std::string dir = mt::OutputDir("PdfArchive.Checker");
  struct Case {
    const char* name;
    TPdfOutputProfile profile;
    // Substrings that must occur in the checker's output; it may report more than these.
    std::vector<const char*> failures;
  };
  const std::vector<Case> cases = {
      {"the modern profile", opModern, {"FAIL 6.2.3 no OutputIntents", "FAIL 6.6.2.1 no XMP"}},
      {"the default profile",
       opDefault,
       {"FAIL 6.1.2 header", "FAIL 6.1.3 no /ID", "not embedded", "FAIL 6.6.2.1 no XMP"}},
  };
  for (const Case& c : cases) {
    const std::string file = dir + "/plain.pdf";
    WriteDocument(file, false, c.profile);
    auto check = mt::Run("/usr/bin/python3 " + Quote(Checker()) + " " + Quote(file) + " 2>&1");
    // Python also exits with 1 on an uncaught exception, so it takes the messages below to show
    // that the checks really ran.
    EXPECT_EQ(check.exitCode, 1) << c.name << "\n" << check.output;
    for (const char* failure : c.failures) {
      EXPECT_NE(check.output.find(failure), std::string::npos) << c.name << ": " << failure << "\n"
                                                               << check.output;
    }
  }
}

TEST(PdfArchive, EveryReaderExtractsTheSameTextAsWithoutPdfA) {
  const std::string dir = mt::OutputDir("PdfArchive.Readers");
  const std::string plain = dir + "/plain.pdf", archive = dir + "/archive.pdf";
  WriteDocument(plain, false);
  // The archive carries an attachment while the plain file has none, so attachment text leaking
  // into a reader's output would show up as a difference.
  TPdfAttachment xml{u"data.xml", "<Invoice/>\n", "text/xml", "Alternative", u"", 0};
  WriteDocument(archive, true, opModern, xml);
  for (const test::Reader& reader : test::Readers()) {
    MARQUILL_REQUIRE_TOOL(reader.Tool);
    const auto a = mt::Run(reader.Command(Quote(plain)));
    const auto b = mt::Run(reader.Command(Quote(archive)));
    EXPECT_EQ(b.exitCode, 0) << reader.Name << ": " << b.output;
    EXPECT_EQ(test::Lines(b.output), test::Lines(a.output)) << reader.Name;
    // Two empty outputs would be equal too; finding the amount proves that the reader extracted
    // the page text.
    EXPECT_NE(b.output.find("10,452"), std::string::npos) << reader.Name << ": " << b.output;
  }
}

TEST(PdfArchive, WhatPdfAForbidsIsRefusedBeforeTheDocumentBegins) {
  TPdfDoc doc;
  doc.SetPdfA(PdfAOptionsFromIccFile(kIcc));
  // No profile has been chosen yet, so the default one is refused. The same document is then
  // corrected and tried again, which relies on a refused NewDocument leaving it usable.
  EXPECT_NE(test::MessageOf<EPdfInvalidOperation>([&] { doc.NewDocument(); }).find("modern"),
            std::string::npos);
  doc.SetOutputProfile(opModern);
  TPdfEncryption encryption;
  encryption.UserPassword = "a";
  doc.SetEncryption(encryption);
  EXPECT_NE(test::MessageOf<EPdfInvalidOperation>([&] { doc.NewDocument(); }).find("encryption"),
            std::string::npos);
  // A profile that is not RGB is no output intent for these documents.
  const std::string dir = mt::OutputDir("PdfArchive.Refused");
  // Despite its name the file is no real grey profile, just 128 zero bytes; not declaring RGB is
  // enough to be refused, and no document is involved.
  mt::WriteFile(dir + "/gray.icc", std::string(128, '\0'));
  EXPECT_NE(test::MessageOf<EPdfInvalidValue>([&] {
              PdfAOptionsFromIccFile(dir + "/gray.icc");
            }).find("not an RGB"),
            std::string::npos);
}

}  // namespace
}  // namespace marquill::pdf
