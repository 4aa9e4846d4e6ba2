// Tests of the summary invoices of the billing cycle as JP PINT data: every close of the
// cycle's fixture under every rounding rule keeps the rules that matter and states the
// bill's figures, an issued bill keeps its data beside it with both hashes in the ledger,
// a bill written as PDF/A carries its data, and a signed bill is valid in pdfsig.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BillingCycle.h"
#include "EInvoiceChecks.h"
#include "IssuedLedger.h"
#include "Schema.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/BillingFixture.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using namespace einvoice_checks;
using test::DbKind;

// Drives the real export program and the billing code against one test database and holds their
// results together. A test fills three months of data, closes billing in this process, then starts
// the program on the same database to write the PDF and the XML. What comes out is compared with
// the stored close, with the ledger and archive, or with what pdftotext, qpdf, pdfsig and Python
// read from the files. The order matters: a close must exist before its id can be exported, and
// reprinting number 1 relies on exactly one issue having been made before it.
class BillEInvoiceTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    // Comes before the connection is opened, since everything below needs a usable database.
    MARQUILL_REQUIRE_DB(*db);
    connection.SetConnectionString(db->Setting16());
    connection.Open();
    EnsureSchema(connection);
    UpgradeSchema(connection);
  }
  // The arguments go into the shell command as they are, so callers quote their own paths. Error
  // output is merged into the result, which lets tests look for refusal messages in the same
  // string.
  test::CommandResult Run(const std::string& args) {
    return test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db->Setting()) + " " +
                     args + " 2>&1");
  }
  // Declared before the connection on purpose: members are destroyed in reverse order, so the
  // connection goes first and the database it is using outlives it.
  std::unique_ptr<test::TestDatabase> db;
  platform::TDbConnection connection;
};

TEST_P(BillEInvoiceTest, EveryCloseOfTheCycleStatesItsBillsFiguresUnderEveryRoundingRule) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  auto yen = [](std::int64_t v) { return platform::Utf16ToUtf8(FormatYen(v)) + "円"; };
  for (const char16_t* rule : {u"切り捨て", u"四捨五入", u"切り上げ"}) {
    const std::string r = platform::Utf16ToUtf8(rule);
    // The three rules share one database. Without clearing, the closes of the previous rule would
    // still be there and the count of six below would fail from the second rule on.
    test::ClearBilling(connection);
    test::FillThreeMonths(connection, rule);
    // Two closing days in each of three months, taken in date order; each has to yield exactly one
    // bill for the total to be six.
    for (const char* day :
         {"2024-04-20", "2024-04-30", "2024-05-20", "2024-05-31", "2024-06-20", "2024-06-30"}) {
      CloseBilling(connection, *ParseDay(std::string_view(day)), std::nullopt);
    }
    const std::vector<TClosing> closes = ReadClosings(connection, std::nullopt);
    ASSERT_EQ(closes.size(), 6u) << r;
    for (const TClosing& k : closes) {
      // Rule and bill id together name the files, so a later rule does not overwrite an earlier
      // one's output even if ids start again.
      const std::string tag = r + "-bill" + std::to_string(k.id);
      const std::string base = db->Folder() + "/" + tag;
      auto run =
          Run("export --bill " + std::to_string(k.id) + " --output " + test::Quote(base + ".pdf") +
              " --einvoice " + test::Quote(base + ".xml") + " --buyer-endpoint 0188:3210987654321");
      ASSERT_EQ(run.exitCode, 0) << tag << "\n" << run.output;
      const std::string xml = test::ReadFile(base + ".xml");
      const TXmlFigures f = CheckInvariants(xml, tag);
      // The close's own figures, per rate, and what the PDF prints of them.
      const TCloseFigures& g = k.figures;
      // A rate with neither base nor tax is left out, because whole maps are compared: with base10
      // 100000, tax10 10000 and nothing at 8 %, only the entry for 10 may appear in the data, and
      // a zero entry for 8 would fail.
      std::map<int, std::pair<std::int64_t, std::int64_t>> expected;
      if (g.base10 != 0 || g.tax10 != 0) expected[10] = {g.base10, g.tax10};
      if (g.base8 != 0 || g.tax8 != 0) expected[8] = {g.base8, g.tax8};
      EXPECT_EQ(f.byRate, expected) << tag;
      EXPECT_EQ(f.inclusive, g.Purchases() + g.Tax()) << tag;
      std::string text = test::Run("pdftotext -layout " + test::Quote(base + ".pdf") + " -").output;
      // The ideographic space takes three bytes in UTF-8, hence the count. It and the plain spaces
      // are removed because the layout mode pads columns, which would break up the label and
      // figures searched for below.
      for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
      // The printed minus is the font's non-breaking hyphen.
      for (std::size_t at; (at = text.find("\u2011")) != std::string::npos;)
        text.replace(at, 3, "-");
      std::erase(text, ' ');
      for (const auto& [rate, figures] : f.byRate) {
        // Label, base and tax are searched for as one run, so the two amounts must stand on the
        // line of their own rate; a right figure printed beside the other rate does not pass.
        EXPECT_NE(text.find(std::to_string(rate) + "%対象（税抜）" + yen(figures.first) + "消費税" +
                            yen(figures.second)),
                  std::string::npos)
            << tag << " " << rate << " %\n"
            << text;
      }
      // The bill asks the balance carried as well; the data says it beside the period's
      // purchases, whose whole yen it asks.
      EXPECT_EQ(f.inclusive + g.carried, g.billed) << tag;
      // The printed total includes the balance carried, unlike the data's payable amount: 110,000
      // for the period and 50,000 carried must print as 160,000.
      EXPECT_NE(text.find(platform::Utf16ToUtf8(FormatYen(g.billed))), std::string::npos) << tag;
      // Integer division drops the fraction of a yen towards zero, whatever rule the taxes were
      // rounded by: 2.5 yen becomes 2, and minus 2.5 becomes minus 2.
      EXPECT_EQ(f.payable, f.inclusive / kYen * kYen) << tag;
      // The payment: due on the close's date, into the seller's account.
      const TNode doc = Parse(xml);
      EXPECT_EQ(doc.At("cbc:DueDate"), platform::Utf16ToUtf8(k.due)) << tag;
      EXPECT_EQ(doc.At("cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"), "1234567") << tag;
      EXPECT_EQ(doc.At("cac:InvoicePeriod/cbc:EndDate"), platform::Utf16ToUtf8(k.date)) << tag;
      for (const TNode* line : doc.All("cac:InvoiceLine")) {
        // Searching backwards from position 0 can match only at the start, so this asks for a
        // prefix.
        EXPECT_EQ(line->At("cac:DocumentReference/cbc:ID").rfind("伝票", 0), 0u) << tag;
        const std::string day = line->At("cac:InvoicePeriod/cbc:StartDate");
        // Comparing the dates as text is enough, as year, month and day have fixed widths and
        // stand in that order.
        EXPECT_GE(day, doc.At("cac:InvoicePeriod/cbc:StartDate")) << tag << " ibr-085";
        EXPECT_LE(day, doc.At("cac:InvoicePeriod/cbc:EndDate")) << tag << " ibr-086";
      }
    }
  }
}

TEST_P(BillEInvoiceTest, AnIssuedBillKeepsItsDataBesideItAndTheLedgerHashesBoth) {
  test::FillThreeMonths(connection, u"切り捨て");
  // With no close returned, at(0) throws and the test fails here, not later on an invalid bill.
  const TClosing k =
      CloseBilling(connection, *ParseDay(std::string_view("2024-04-20")), std::nullopt).at(0);
  const std::string d = db->Folder();
  const std::string archive = d + "/archive";
  auto r =
      Run("export --bill " + std::to_string(k.id) + " --issue --archive " + test::Quote(archive) +
          " --output " + test::Quote(d + "/issued.pdf") + " --einvoice " +
          test::Quote(d + "/issued.xml") + " --buyer-endpoint 0188:3210987654321");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string pdf = test::ReadFile(d + "/issued.pdf");
  const std::string xml = test::ReadFile(d + "/issued.xml");
  const TXmlFigures f = CheckInvariants(xml, "issued bill");
  EXPECT_EQ(f.id, "1") << "the 発行番号";
  // Keyed by extension, so the test need not know how the archive names its files.
  std::map<std::string, std::string> kept;
  for (const auto& e : fs::directory_iterator(archive)) {
    kept[e.path().extension()] = test::ReadFile(e.path());
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[".pdf"], pdf);
  EXPECT_EQ(kept[".xml"], xml);
  const auto row = connection.SelectRows(u"SELECT SHA256, データSHA256 FROM T_発行");
  ASSERT_EQ(row.size(), 1u);
  // The hashes are taken from the exported files, which were just shown to equal the kept ones, so
  // one value vouches for both copies.
  EXPECT_EQ(row[0][0].AsString(), Sha256Hex(pdf));
  EXPECT_EQ(row[0][1].AsString(), Sha256Hex(xml));
  // Must pass while the archive is untouched; otherwise the failures below would not prove that
  // the change caused them.
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Data altered, or gone, is reported as the document's would be.
  fs::path data;
  for (const auto& e : fs::directory_iterator(archive)) {
    if (e.path().extension() == ".xml") data = e.path();
  }
  // One trailing space leaves the XML well formed with the same figures, so only a comparison of
  // the bytes can notice it.
  test::WriteFile(data.string(), xml + " ");
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("was altered"), std::string::npos) << r.output;
  fs::remove(data);
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("is missing"), std::string::npos) << r.output;
}

TEST_P(BillEInvoiceTest, ABillAsPdfACarriesItsDataSignedOrNotAndReadsAsWithEmbeddedFonts) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  test::FillThreeMonths(connection, u"四捨五入");
  const TClosing k =
      CloseBilling(connection, *ParseDay(std::string_view("2024-04-20")), std::nullopt).at(0);
  const std::string d = db->Folder();
  const std::string bill = "export --bill " + std::to_string(k.id);
  // Ends with the option that takes the XML path, so that path has to follow directly when the
  // command is put together.
  const std::string data = " --buyer-endpoint 0188:3210987654321 --einvoice ";
  // The ordinary PDF with embedded fonts is the yardstick for the draft's text at the end.
  auto r = Run(bill + " --embed-fonts --output " + test::Quote(d + "/fonts.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto keys = test::Run("cd " + test::Quote(d) +
                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                        "cert.pem -days 30 -subj '/CN=Marquill Test Seller' 2>&1"
                        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
                        " -passout pass: 2>&1");
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  const std::string checker = std::string(MARQUILL_SOURCE_DIR) + "/tests/support/pdfa_check.py";
  struct Case {
    const char* name;
    std::string tag, extra;
  };
  // Only the second case issues, so it gets number 1, which the reprint asks for. The tag names
  // the output files and also the attachment looked up inside the PDF.
  const std::vector<Case> cases = {
      {"a draft", "draft", ""},
      {"a signed issue", "issued", " --issue --sign " + test::Quote(d + "/seller.p12")},
  };
  for (const Case& c : cases) {
    const std::string pdf = d + "/" + c.tag + ".pdf", xml = d + "/" + c.tag + ".xml";
    r = Run(bill + c.extra + " --pdfa --output " + test::Quote(pdf) + data + test::Quote(xml));
    ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    CheckInvariants(test::ReadFile(xml), c.name);
    auto check = test::Run("/usr/bin/python3 " + test::Quote(checker) + " " + test::Quote(pdf));
    // The whole output is compared, so anything the checker prints besides its ok fails the case.
    EXPECT_EQ(check.output, "ok\n") << c.name;
    auto qpdf = test::Run("qpdf --check " + test::Quote(pdf) + " 2>&1");
    EXPECT_EQ(qpdf.exitCode, 0) << c.name << ": " << qpdf.output;
    // The attachment is written as raw bytes, so the comparison with the XML beside the PDF is
    // exact.
    auto inside = test::Run(
        "/usr/bin/python3 -c \"import sys, pikepdf; p = pikepdf.open(sys.argv[1]); "
        "sys.stdout.buffer.write(p.attachments[sys.argv[2]].get_file().read_bytes())\" " +
        test::Quote(pdf) + " " + c.tag + ".xml");
    ASSERT_EQ(inside.exitCode, 0) << c.name << ": " << inside.output;
    EXPECT_EQ(inside.output, test::ReadFile(xml)) << c.name;
    if (c.tag == "issued") {
      const std::string sig = test::Run("pdfsig " + test::Quote(pdf) + " 2>&1").output;
      EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
      EXPECT_NE(sig.find("Total document signed"), std::string::npos) << sig;
    }
  }
  // The draft reads as the bill does with the same fonts embedded.
  auto text = [](const std::string& f) {
    return test::Run("pdftotext -layout " + test::Quote(f) + " -").output;
  };
  EXPECT_EQ(text(d + "/draft.pdf"), text(d + "/fonts.pdf"));
  // The issued one is what the ledger keeps.
  r = Run("reprint 1 --output " + test::Quote(d + "/again.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Equal byte for byte, signature included, so a reprint may not differ even in its signing data.
  EXPECT_EQ(test::ReadFile(d + "/again.pdf"), test::ReadFile(d + "/issued.pdf"));
}

TEST_P(BillEInvoiceTest, ASignedBillIsValidWholeKeptSignedAndAChangedByteIsReported) {
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  test::FillThreeMonths(connection, u"切り捨て");
  const TClosing k =
      CloseBilling(connection, *ParseDay(std::string_view("2024-04-20")), std::nullopt).at(0);
  const std::string d = db->Folder();
  // Both password files end in a newline while the key store's password is plain secret, so
  // signing with pw also shows that the line end is not taken as part of the password.
  auto keys = test::Run("cd " + test::Quote(d) +
                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                        "cert.pem -days 30 -subj '/CN=Marquill Test Seller' 2>&1"
                        " && printf 'secret\\n' > pw && printf 'wrong\\n' > wrong"
                        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
                        " -passout pass:secret 2>&1");
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  const std::string bill = "export --bill " + std::to_string(k.id);
  const std::string sign = " --sign " + test::Quote(d + "/seller.p12") + " --sign-password-file ";
  auto pdfsig = [](const std::string& f) {
    return test::Run("pdfsig " + test::Quote(f) + " 2>&1").output;
  };
  // Refused before anything is written: a wrong password, and more than one bill.
  auto r = Run(bill + " --issue --output " + test::Quote(d + "/w.pdf") + sign +
               test::Quote(d + "/wrong"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("password is wrong"), std::string::npos) << r.output;
  // The password is right this time, so the refusal comes from choosing bills by date; the message
  // has to point to the option for a single bill.
  r = Run("export --billing-date 2024-04-20 --output " + test::Quote(d + "/w.pdf") + sign +
          test::Quote(d + "/pw"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("--bill N"), std::string::npos) << r.output;
  // Both refused runs named this same path, so one check covers them.
  EXPECT_FALSE(fs::exists(d + "/w.pdf"));
  // Has to be asked before the real issue below, which adds a row.
  EXPECT_TRUE(connection.SelectRows(u"SELECT 1 FROM T_発行").empty()) << "no number taken";
  // A draft and an issue, each signed over the whole file; the issue kept signed.
  r = Run(bill + " --output " + test::Quote(d + "/draft.pdf") + sign + test::Quote(d + "/pw"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = Run(bill + " --issue --archive " + test::Quote(d + "/archive") + " --output " +
          test::Quote(d + "/issued.pdf") + sign + test::Quote(d + "/pw"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* f : {"/draft.pdf", "/issued.pdf"}) {
    const std::string check = pdfsig(d + f);
    EXPECT_NE(check.find("Signature is Valid"), std::string::npos) << f << "\n" << check;
    // A signature can be valid and yet cover only part of a file; this line of pdfsig's says that
    // nothing lies outside it.
    EXPECT_NE(check.find("Total document signed"), std::string::npos) << f << "\n" << check;
  }
  r = Run("reprint 1 --output " + test::Quote(d + "/again.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::ReadFile(d + "/again.pdf"), test::ReadFile(d + "/issued.pdf"));
  // No XML was asked for in this issue, so whatever the archive holds must equal the signed PDF.
  for (const auto& e : fs::directory_iterator(d + "/archive")) {
    EXPECT_EQ(test::ReadFile(e.path()), test::ReadFile(d + "/issued.pdf"));
  }
  // One byte of the first page's content changed after signing.
  std::string bytes = test::ReadFile(d + "/issued.pdf");
  const std::size_t box = bytes.find("/MediaBox [0 0 ");
  ASSERT_NE(box, std::string::npos);
  // The searched text is 15 bytes long, so this is the first digit of the page width. It always
  // changes and the length stays the same: 595 becomes 695, 612 becomes 512. Offsets in the file
  // therefore still hold, and only the signed content differs.
  bytes[box + 15] = bytes[box + 15] == '5' ? '6' : '5';
  test::WriteFile(d + "/changed.pdf", bytes);
  EXPECT_EQ(pdfsig(d + "/changed.pdf").find("Signature is Valid"), std::string::npos);
}

// Runs every test above once on SQLite and once on PostgreSQL, with the engine's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, BillEInvoiceTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
