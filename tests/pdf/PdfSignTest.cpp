// Tests of signing: a signed document is valid and whole in poppler's pdfsig and clean in
// qpdf, a byte changed afterwards is reported, keys that cannot sign are refused with a
// message that says why. The keys and certificates are made with openssl at test time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "PdfTestUtil.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfSign.h"
#include "support/TestSupport.h"

namespace marquill::pdf {
namespace {

using marquill::test::Quote;
// gtest's fixture has a Run of its own.
marquill::test::CommandResult Shell(const std::string& line) {
  return marquill::test::Run(line);
}

// Each test works in its own folder with freshly made keys. SetUp makes the keys and certificates,
// Document gives the unsigned bytes, and Pdfsig puts signed bytes on disk and returns what the
// outside verifier says of them.
class PdfSignTest : public testing::Test {
 protected:
  void SetUp() override {
    MARQUILL_REQUIRE_TOOL("openssl");
    MARQUILL_REQUIRE_TOOL("pdfsig");
    // Named after the running test, so that one test's keys and PDFs don't replace another's.
    dir = marquill::test::OutputDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string d = Quote(dir);
    // The steps are joined by &&, so the first failure ends the chain and its message lands in
    // r.output. cert.pem belongs to key.pem, and seller.p12 holds both. nokey.p12 has the
    // certificate alone, and other.pem is a sound key that doesn't match cert.pem. -nodes leaves
    // the PEM keys unencrypted, so they open without a password.
    auto r =
        Shell("cd " + d +
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
              " -days 30 -subj '/CN=Marquill Test Seller/O=Test' 2>&1"
              " && printf 'secret\\n' > pw"
              " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
              " -passout pass:secret 2>&1"
              " && openssl pkcs12 -export -nokeys -in cert.pem -out nokey.p12"
              " -passout pass:secret 2>&1"
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.pem -out other-cert.pem"
              " -days 30 -subj '/CN=Someone Else' 2>&1");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with half of its
    // keys.
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // A small document of two pages as the library writes it.
  static std::string Document(TPdfOutputProfile profile = opDefault) {
    TPdfDoc doc;
    doc.SetOutputProfile(profile);
    doc.NewDocument();
    for (int i = 0; i < 2; ++i) {
      doc.AddPage();
      TPdfCanvas& c = doc.Canvas();
      c.SetFont(u"Times-Roman", 12);
      c.BeginText();
      c.MoveTextPosition(72, 720);
      // Gives "Invoice page 1" and "Invoice page 2"; the first test looks for the second of these
      // after signing. The sum is one character, so it holds for single digits only.
      c.ShowText(u"Invoice page " + std::u16string(1, char16_t(u'1' + i)));
      c.EndText();
    }
    platform::TMemoryStream s;
    doc.SaveToStream(s);
    return std::string(s.View());
  }
  // Returns the printed text only, not the exit code, so callers judge by pdfsig's wording. The
  // file stays in the folder, where the first test hands it on to other tools.
  std::string Pdfsig(const std::string& bytes, const std::string& name) {
    const std::string file = dir + "/" + name;
    marquill::test::WriteFile(file, bytes);
    return Shell("pdfsig " + Quote(file) + " 2>&1").output;
  }
  // Kept unquoted, for the library calls that take a path; shell lines must pass it through Quote.
  std::string dir;
};

TEST_F(PdfSignTest, ASignedDocumentIsValidWholeAndUnchangedBeforeItsSignature) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  for (TPdfOutputProfile profile : {opDefault, opModern}) {
    SCOPED_TRACE(std::string(OutputProfileName(profile)));
    const std::string original = Document(profile);
    const TPdfSigningKey key = TPdfSigningKey::FromPkcs12(dir + "/seller.p12", "secret");
    EXPECT_NE(key.SubjectName().find("Marquill Test Seller"), std::string::npos);
    // The last value is the room kept for the signature; the last test sets it to 64 and is
    // refused.
    const std::string signedBytes = SignPdf(original, key, {u"請求書の発行", u"東京", {}, 32768});
    // An incremental update: the document's bytes come first, unchanged.
    ASSERT_GT(signedBytes.size(), original.size());
    EXPECT_EQ(signedBytes.substr(0, original.size()), original);
    const std::string out = Pdfsig(signedBytes, std::string(OutputProfileName(profile)) + ".pdf");
    EXPECT_NE(out.find("Signature is Valid"), std::string::npos) << out;
    // pdfsig prints this when the signed ranges reach over the whole file, leaving out only the
    // signature value itself.
    EXPECT_NE(out.find("Total document signed"), std::string::npos) << out;
    EXPECT_NE(out.find("ETSI.CAdES.detached"), std::string::npos) << out;
    EXPECT_NE(out.find("Marquill Test Seller"), std::string::npos) << out;
    EXPECT_NE(out.find("SHA-256"), std::string::npos) << out;
    // The same path that Pdfsig wrote above.
    const std::string file = dir + "/" + std::string(OutputProfileName(profile)) + ".pdf";
    auto check = Shell("qpdf --check " + Quote(file) + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Both pages are still there for a reader.
    EXPECT_NE(Shell("pdftotext " + Quote(file) + " -").output.find("Invoice page 2"),
              std::string::npos);
    // The signed attributes carry the signing certificate's digest and the signing time.
    auto cms = Shell(
        "python3 -c \"import sys,re;d=open(sys.argv[1],'rb').read();"
        "h=re.search(rb'/Contents <([0-9A-F]+)>',d).group(1).rstrip(b'0');"
        "h=h+b'0'*(len(h)%2);sys.stdout.buffer.write(bytes.fromhex(h.decode()))\" " +
        Quote(file) + " > " + Quote(file + ".p7s") + " && openssl cms -cmsout -print" +
        " -inform DER -in " + Quote(file + ".p7s") + " 2>&1");
    // The script above cuts the zero padding off the /Contents hex before openssl parses it. That
    // can also take the last digit of the final byte: AB100000 becomes AB1, whose odd length gets
    // one zero back, giving AB10.
    EXPECT_NE(cms.output.find("id-smime-aa-signingCertificateV2"), std::string::npos)
        << cms.output.substr(0, 2000);
    EXPECT_NE(cms.output.find("signingTime"), std::string::npos);
  }
}

TEST_F(PdfSignTest, AByteChangedAfterSigningIsReported) {
  const TPdfSigningKey key = TPdfSigningKey::FromPkcs12(dir + "/seller.p12", "secret");
  const std::string signedBytes = SignPdf(Document(), key);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  // The changes fall in the original bytes, in the appended signature dictionary and at the very
  // end. Each replaces one byte by another, so the length and all offsets stay as they were.
  const std::vector<Case> cases = {
      {"a byte of the first page's media box",
       [](std::string& d) {
         // The searched text is 15 characters long, so box + 15 is the first digit of the page
         // width.
         const std::size_t box = d.find("/MediaBox [0 0 ");
         // A failed ASSERT here leaves only the lambda; the comparison in the loop below then ends
         // the test.
         ASSERT_NE(box, std::string::npos);
         d[box + 15] = d[box + 15] == '5' ? '6' : '5';
       }},
      {"a byte of the signature dictionary's date",
       [](std::string& d) {
         // "/M (D:" is six characters long, so m + 8 is the third digit of the year: 2024 would
         // become 2094.
         const std::size_t m = d.find("/M (D:");
         d[m + 8] = d[m + 8] == '9' ? '8' : '9';
       }},
      {"the last byte of the file",
       [](std::string& d) { d.back() = d.back() == '\n' ? ' ' : '\n'; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes don't add up.
    std::string changed = signedBytes;
    c.change(changed);
    // Without a real change, the check below would be testing the intact document.
    ASSERT_NE(changed, signedBytes) << c.name;
    const std::string out = Pdfsig(changed, "changed.pdf");
    EXPECT_EQ(out.find("Signature is Valid"), std::string::npos) << c.name << "\n" << out;
  }
}

TEST_F(PdfSignTest, KeysThatCannotSignAreRefusedSayingWhy) {
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* says;
  };
  // Each input is wrong in one way only, so the message must name that cause. cert.pem, for
  // example, can be read but isn't PKCS#12.
  const std::vector<Case> cases = {
      {"a wrong password", [&] { TPdfSigningKey::FromPkcs12(dir + "/seller.p12", "wrong"); },
       "password is wrong"},
      {"a PKCS#12 file without a key",
       [&] { TPdfSigningKey::FromPkcs12(dir + "/nokey.p12", "secret"); }, "no private key"},
      {"a missing file", [&] { TPdfSigningKey::FromPkcs12(dir + "/none.p12", "secret"); },
       "Cannot read"},
      {"a file that is not PKCS#12",
       [&] { TPdfSigningKey::FromPkcs12(dir + "/cert.pem", "secret"); }, "not a PKCS#12 file"},
      {"a key that is not the certificate's",
       [&] { TPdfSigningKey::FromPem(dir + "/other.pem", dir + "/cert.pem"); },
       "not the certificate's"},
  };
  for (const Case& c : cases) {
    // MessageOf also fails the test when nothing is raised or when the exception is of another
    // class, even one derived from EPdfSignError.
    const std::string message = test::MessageOf<EPdfSignError>(c.open);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
  }
}

TEST_F(PdfSignTest, PemKeysSignAndDocumentsThatCannotBeSignedAreRefused) {
  const TPdfSigningKey key = TPdfSigningKey::FromPem(dir + "/key.pem", dir + "/cert.pem");
  // Serves twice: as proof that a PEM key signs, and as the already signed input of the first
  // refusal below.
  const std::string once = SignPdf(Document(), key);
  EXPECT_NE(Pdfsig(once, "pem.pdf").find("Signature is Valid"), std::string::npos);
  struct Case {
    const char* name;
    std::function<void()> sign;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a document with a form already", [&] { SignPdf(once, key); }, "/AcroForm"},
      {"bytes that are no PDF", [&] { SignPdf("hello", key); }, "startxref"},
      {"too little room for the signature",
       [&] {
         // The RSA value of a 2048-bit key alone takes 256 bytes, before any certificate is added.
         SignPdf(Document(), key, {u"", u"", {}, 64});
       },
       "does not fit"},
  };
  for (const Case& c : cases) {
    const std::string message = test::MessageOf<EPdfSignError>(c.sign);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
  }
}

}  // namespace
}  // namespace marquill::pdf
