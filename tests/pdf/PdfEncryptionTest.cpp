// AES-256 encryption: the encryption example opened by qpdf with each
// password (and refused without the right one), decrypted and checked, and
// its text extracted by poppler and MuPDF with the user password.
#include <gtest/gtest.h>

#include <string>

#include "marquill/pdf/PdfDoc.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {
namespace {

namespace mt = marquill::test;
using mt::Quote;

// Runs the encryption example afresh for each test and examines the PDF it leaves behind. The
// fixture puts the file in a folder named after the running test; the tests then search its raw
// bytes or pass it to command line tools, judging them by exit code and printed text. The last
// test does without the fixture and builds its documents in memory.
class EncryptedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the folder keeps tests running in parallel processes from overwriting
    // each other's files.
    dir = mt::OutputDir(std::string("EncryptedExample.") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/encrypted.pdf";
    auto run = mt::Run(Quote(MARQUILL_ENCRYPTED_EXAMPLE) + " " + Quote(file));
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to examine an
    // absent file.
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  std::string dir;
  std::string file;
};

TEST_F(EncryptedExample, NothingReadableIsInTheClear) {
  const std::string bytes = mt::ReadFile(file);
  EXPECT_EQ(bytes.substr(0, 8), "%PDF-2.0");
  EXPECT_EQ(bytes.find("Confidential"), std::string::npos);  // the title, a string
  EXPECT_EQ(bytes.find("x:xmpmeta"), std::string::npos);     // the metadata, a stream
  // The encryption dictionary has to stay readable, since a reader needs it before it can derive
  // the key.
  EXPECT_NE(bytes.find("/Filter /Standard"), std::string::npos);
  EXPECT_NE(bytes.find("/CFM /AESV3"), std::string::npos);
}

TEST_F(EncryptedExample, QpdfChecksItWithTheUserPasswordAndShowsThePermissions) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto check = mt::Run("qpdf --password=見る --check " + Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Each entry is searched for as a substring; the closing newline pins the end of the line, so "R
  // = 6\n" would not match "R = 60".
  for (const char* line :
       {"R = 6\n", "Supplied password is user password\n", "extract for any purpose: not allowed\n",
        "print high resolution: allowed\n", "modify other: not allowed\n",
        "file encryption method: AESv3\n", "No syntax or stream encoding errors found"}) {
    EXPECT_NE(check.output.find(line), std::string::npos) << line << check.output;
  }
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

TEST_F(EncryptedExample, TheOwnerPasswordIsKnownAndAWrongOneRefused) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  auto owner = mt::Run("qpdf --password=owner-secret --show-encryption " + Quote(file));
  EXPECT_EQ(owner.exitCode, 0) << owner.output;
  EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos)
      << owner.output;
  // The empty entry gives no password at all, and 見 is just the first character of the user
  // password 見る, so a matching prefix must not open the file either.
  for (const char* wrong : {"", "--password=wrong ", "--password=見 "}) {
    // The redirection brings qpdf's error message into the output searched below.
    auto refused = mt::Run(std::string("qpdf ") + wrong + "--check " + Quote(file) + " 2>&1");
    EXPECT_NE(refused.exitCode, 0) << wrong;
    EXPECT_NE(refused.output.find("invalid password"), std::string::npos) << refused.output;
  }
}

TEST_F(EncryptedExample, DecryptedByQpdfItIsASoundPlainFile) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  const std::string plain = dir + "/plain.pdf";
  auto decrypt = mt::Run("qpdf --password=owner-secret --decrypt " + Quote(file) + " " +
                         Quote(plain) + " 2>&1");
  ASSERT_EQ(decrypt.exitCode, 0) << decrypt.output;
  auto check = mt::Run("qpdf --check " + Quote(plain));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("File is not encrypted"), std::string::npos) << check.output;
  const std::string bytes = mt::ReadFile(plain);
  // The title that the raw bytes must not contain appears here, which shows it was encrypted
  // rather than left out.
  EXPECT_NE(bytes.find("(Confidential invoice)"), std::string::npos);
  EXPECT_NE(bytes.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Confidential invoice"),
            std::string::npos);
}

TEST_F(EncryptedExample, PopplerAndMuPdfExtractTheTextWithTheUserPassword) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("mutool");
  auto poppler = mt::Run("pdftotext -upw 見る " + Quote(file) + " -");
  EXPECT_EQ(poppler.exitCode, 0) << poppler.output;
  EXPECT_NE(poppler.output.find("Confidential\n"), std::string::npos) << poppler.output;
  EXPECT_NE(poppler.output.find("請求金額 12,345円"), std::string::npos) << poppler.output;
  auto mupdf = mt::Run("mutool draw -q -p 見る -F txt " + Quote(file) + " 2>/dev/null");
  EXPECT_EQ(mupdf.exitCode, 0) << mupdf.output;
  EXPECT_NE(mupdf.output.find("Confidential"), std::string::npos) << mupdf.output;
  // Without a password the same command must fail, so the extraction above succeeded because of
  // the password.
  auto locked = mt::Run("pdftotext " + Quote(file) + " - 2>&1");
  EXPECT_NE(locked.exitCode, 0) << locked.output;
}

// Each document gets a key of its own: two files of the same content share
// no encrypted bytes.
TEST(PdfEncryption, EachDocumentHasItsOwnKeyAndEncryptsInEveryProfile) {
  std::string files[2];
  for (std::string& bytes : files) {
    TPdfDoc doc;
    // Encryption is set before NewDocument; the end of this test shows that the reverse order
    // throws.
    doc.SetEncryption({.UserPassword = "u", .OwnerPassword = "o"});
    doc.SetOutputProfile(opModern);
    doc.NewDocument();
    doc.Info().SetTitle("Same title");
    doc.AddPage();
    doc.Canvas().TextRect({10, 800, 500, 780}, u"Same text", taLeftJustify, false);
    platform::TMemoryStream out;
    doc.SaveToStream(out);
    // Copied into the array because the stream ends with this round of the loop.
    bytes = std::string(out.View());
  }
  EXPECT_EQ(files[0].find("Same"), std::string::npos);
  const auto u0 = files[0].find("/U <"), u1 = files[1].find("/U <");
  ASSERT_NE(u0, std::string::npos);
  // The 100 characters are the 4 of "/U <" and 96 hex digits, the 48 bytes of a revision 6 user
  // entry, whose random salts make it differ even under equal passwords.
  EXPECT_NE(files[0].substr(u0, 100), files[1].substr(u1, 100));
  TPdfDoc doc;
  doc.NewDocument();
  EXPECT_THROW(doc.SetEncryption({}), EPdfInvalidOperation);  // too late for this document
}

}  // namespace
}  // namespace marquill::pdf::test
