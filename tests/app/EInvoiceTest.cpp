// Tests of the invoices as JP PINT data: the rules that matter checked on every file the
// export writes (identifiers, JPY, tax per rate and its rounding, the sums, the amount
// due), the same figures as the PDF's, and the invoices that cannot be valid refused with
// the rule named and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EInvoice.h"
#include "EInvoiceChecks.h"
#include "IssuedLedger.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using test::DbKind;

using namespace einvoice_checks;

// ---- Invoices that cannot be valid ----

TEInvoice ValidInvoice() {
  // The starting point of the tests below: each takes its own copy and changes what it is about.
  // No period is set, so it is a plain invoice and not a summary.
  TEInvoice inv;
  inv.number = u"12";
  inv.issueDate = u"2024-04-05";
  inv.deliveryDate = u"2024-04-01";
  inv.seller = {u"マーキル文具株式会社",
                u"T9234567890123",
                u"150-0001",
                u"東京都渋谷区",
                u"",
                SellerEndpointOf(u"T9234567890123")};
  // The buyer has only a name and an electronic address; the empty fields are allowed, as the
  // first test shows.
  inv.buyer = {u"株式会社山田商事", u"", u"", u"", u"", TEndpoint{u"0188", u"3210987654321"}};
  // Price, quantity and amount have to agree, as CheckInvariants multiplies them again: 120 x 12 =
  // 1440 and 128 x 24 = 3072.
  inv.lines = {{u"A1", u"ボールペン", 120 * kYen, 12, 1440 * kYen, 10, u"", u""},
               {u"F1", u"緑茶", 128 * kYen, 24, 3072 * kYen, 8, u"", u""}};
  // The figures are kept beside the lines and do not follow them, so a test that adds a line has
  // to compute them again. Cut down, 3072 x 8 % = 245.76 gives 245.
  inv.figures = ComputeInvoiceFigures({{1440 * kYen, 10}, {3072 * kYen, 8}}, TTaxRounding::trDown);
  inv.dueDate = u"2024-05-31";
  inv.payee = TEInvoicePayee{u"みずほ銀行", u"渋谷支店", u"普通", u"1234567", u"ﾔﾏﾀﾞｼｮｳｼﾞ"};
  inv.paymentTerms = u"2024-04-30締め、2024-05-31までにお支払いください";
  return inv;
}

// Runs the shared rules first, then what they leave open: the exact tax under a known rounding
// rule, the payment details and the order of the elements. The amount due is 1440 + 144 + 3072 +
// 245 = 4901 yen.
TEST(EInvoice, AValidInvoiceKeepsEveryRule) {
  const std::string xml = WriteJpPintInvoice(ValidInvoice());
  const TXmlFigures f = CheckInvariants(xml, "ValidInvoice");
  EXPECT_EQ(f.byRate.at(10), std::make_pair(1440 * kYen, 144 * kYen));
  EXPECT_EQ(f.byRate.at(8), std::make_pair(3072 * kYen, 245 * kYen));
  EXPECT_EQ(f.payable, (1440 + 144 + 3072 + 245) * kYen);
  // The payment: due date, a credit transfer to the seller's account, the terms.
  const TNode doc = Parse(xml);
  EXPECT_EQ(doc.At("cbc:DueDate"), "2024-05-31");
  const TNode* means = doc.Child("cac:PaymentMeans");
  // Stops the test here, because the pointer is used in the lines below.
  ASSERT_NE(means, nullptr);
  EXPECT_EQ(means->At("cbc:PaymentMeansCode"), "30") << "UNCL4461 credit transfer";
  // The bank, branch and kind of account have no elements of their own in these checks; they are
  // expected joined by spaces in the name attribute.
  EXPECT_EQ(means->Child("cbc:PaymentMeansCode")->attributes.at("name"),
            "振込 みずほ銀行 渋谷支店 普通");
  EXPECT_EQ(means->At("cac:PayeeFinancialAccount/cbc:ID"), "1234567");
  EXPECT_EQ(means->At("cac:PayeeFinancialAccount/cbc:Name"), "ﾔﾏﾀﾞｼｮｳｼﾞ");
  EXPECT_EQ(doc.At("cac:PaymentTerms/cbc:Note"),
            "2024-04-30締め、2024-05-31までにお支払いください");
  // UBL's order: the due date after the issue date, payment before the tax total.
  std::vector<std::string> order;
  for (const TNode& c : doc.children) order.push_back(c.name);
  // Gives the position among the document's direct children. A difference of 1 means directly
  // after, while the less-than check lets other elements stand between.
  auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n); };
  EXPECT_EQ(at("cbc:DueDate") - at("cbc:IssueDate"), 1);
  EXPECT_LT(at("cac:AccountingCustomerParty"), at("cac:PaymentMeans"));
  EXPECT_EQ(at("cac:PaymentTerms") - at("cac:PaymentMeans"), 1);
  EXPECT_EQ(at("cac:TaxTotal") - at("cac:PaymentTerms"), 1);
  // Without an account number nothing says where to pay: no payment instruction.
  TEInvoice none = ValidInvoice();
  // The bank, branch and holder stay filled in, so it is the missing account number alone that
  // drops the payment means. The terms and the due date are cleared so that their own elements go
  // too.
  none.payee->account.clear();
  none.paymentTerms.clear();
  none.dueDate.clear();
  const TNode bare = Parse(WriteJpPintInvoice(none));
  EXPECT_EQ(bare.Child("cac:PaymentMeans"), nullptr);
  EXPECT_EQ(bare.Child("cac:PaymentTerms"), nullptr);
  EXPECT_EQ(bare.Child("cbc:DueDate"), nullptr);
}

// Each case breaks one thing in an invoice that is otherwise valid, so the rule named by the
// refusal can only come from that change.
TEST(EInvoice, AnInvoiceThatCannotBeValidIsRefusedNamingTheRule) {
  struct Case {
    const char* name;
    std::function<void(TEInvoice&)> change;
    const char* rule;
  };
  // The registration numbers miss the form, T and 13 digits, in one way each: one has 12 digits
  // after the T, the other has 14 digits and no T.
  const std::vector<Case> cases = {
      {"no recipient", [](TEInvoice& i) { i.buyer.name = u""; }, "ibr-007"},
      {"a recipient of blanks only", [](TEInvoice& i) { i.buyer.name = u"  "; }, "ibr-007"},
      {"no seller name", [](TEInvoice& i) { i.seller.name.clear(); }, "ibr-006"},
      {"no registration number", [](TEInvoice& i) { i.seller.registrationNumber.clear(); },
       "aligned-ibr-jp-04"},
      {"a registration number of 12 digits",
       [](TEInvoice& i) { i.seller.registrationNumber = u"T923456789012"; }, "aligned-ibr-jp-01"},
      {"a registration number without T",
       [](TEInvoice& i) { i.seller.registrationNumber = u"92345678901234"; }, "aligned-ibr-jp-01"},
      {"a rate of 5 %", [](TEInvoice& i) { i.lines[0].rate = 5; }, "ibt-152"},
      {"a line without a product name", [](TEInvoice& i) { i.lines[1].name.clear(); }, "ibr-025"},
      {"no lines", [](TEInvoice& i) { i.lines.clear(); }, "ibr-016"},
      {"no buyer electronic address", [](TEInvoice& i) { i.buyer.endpoint.reset(); }, "ibr-080"},
      {"an electronic address scheme outside the EAS list",
       [](TEInvoice& i) { i.buyer.endpoint->scheme = u"1234"; }, "ibr-cl-25"},
      {"a control character in the buyer's name",
       [](TEInvoice& i) { i.buyer.name = u"株式会社\u0007山田"; }, "XML 1.0 Char"},
      {"an unpaired surrogate in an item name",
       [](TEInvoice& i) { i.lines[0].name = std::u16string(u"ペン") + char16_t(0xD800); },
       "XML 1.0 Char"},
      {"a transaction date that is no date", [](TEInvoice& i) { i.deliveryDate = u"2024-02-30"; },
       "ibr-073"},
      {"a due date that is no date", [](TEInvoice& i) { i.dueDate = u"2024/05/31"; }, "ibr-073"},
      {"a summary's period that starts after it ends",
       [](TEInvoice& i) { i.periodStart = u"2024-06-01"; }, "ibr-029"},
      {"a summary's line dated outside the period",
       [](TEInvoice& i) {
         // Setting a period start makes the invoice a summary. Only the line's date, one day
         // before that start, is meant to break a rule.
         i.periodStart = u"2024-04-01";
         i.lines[0].date = u"2024-03-31";
       },
       "ibr-085"},
      {"a control character in the account holder",
       [](TEInvoice& i) { i.payee->holder = u"ﾔﾏﾀﾞ\u0001"; }, "XML 1.0 Char"},
      {"a total with a fraction of a sen",
       [](TEInvoice& i) {
         // Adds 5 ten-thousandths, so the total at 10 % is 1440.0005 yen and needs four decimals
         // where two are allowed. The lines keep their amounts; only the figures change.
         i.figures =
             ComputeInvoiceFigures({{1440 * kYen + 5, 10}, {3072 * kYen, 8}}, TTaxRounding::trDown);
       },
       "ibr-123"},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so that one change does not carry over into the next.
    TEInvoice inv = ValidInvoice();
    c.change(inv);
    try {
      WriteJpPintInvoice(inv);
      // Reached only when nothing was thrown. The failure does not stop the loop, so the remaining
      // cases still run.
      ADD_FAILURE() << c.name << ": written";
    } catch (const EEInvoiceRefused& e) {
      // The rule has to be in the exception's own field and in its message as well; the export
      // tests below find it in the program's output.
      EXPECT_EQ(e.Rule(), c.rule) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.rule), std::string::npos) << c.name;
    }
  }
}

// A credit comes in as a negative price with a positive quantity, -120 x 2. A written price may
// not be negative (ibr-027), so the sign has to move to the quantity, and the line's amount stays
// -240.
TEST(EInvoice, TextIsEscapedAndCreditsAreNegativeQuantities) {
  TEInvoice inv = ValidInvoice();
  inv.buyer.name = u"A&B <商事> \"本店\"";
  inv.lines.push_back({u"R1", u"返品", -120 * kYen, 2, -240 * kYen, 10, u"", u""});
  // Two of the pairs share the 10 % rate and must end in one breakdown: 1440 - 240 = 1200 yen
  // taxable, with a tax of 120.
  inv.figures = ComputeInvoiceFigures({{1440 * kYen, 10}, {3072 * kYen, 8}, {-240 * kYen, 10}},
                                      TTaxRounding::trDown);
  const std::string xml = WriteJpPintInvoice(inv);
  // Called for its expectations alone. An ampersand or angle bracket left unescaped would already
  // fail in Parse.
  CheckInvariants(xml, "credit");
  const TNode doc = Parse(xml);
  EXPECT_EQ(
      doc.At("cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName"),
      "A&B <商事> \"本店\"");
  // The credit was added last, and the lines are read back in document order.
  const TNode* credit = doc.All("cac:InvoiceLine").back();
  EXPECT_EQ(credit->At("cbc:InvoicedQuantity"), "-2");
  EXPECT_EQ(credit->At("cac:Price/cbc:PriceAmount"), "120");
}

// ---- The export: every invoice of the fixtures, against its PDF ----

class EInvoiceExportTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    // The database is named after the running test. It has to exist before Run is called, since
    // Run passes its setting on the command line.
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    auto r = Run("init --demo --invoices");
    // A fatal failure in SetUp keeps the test's body from running, so no test works on a database
    // that was only partly filled.
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  test::CommandResult Run(const std::string& args) {
    // The error stream is joined to the output, so tests can look for refusal messages there. The
    // arguments go to the shell as they are, so callers have to quote their paths.
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " " + args + " 2>&1");
  }
  void Sql(const std::u16string& sql) {
    // A connection for this statement only; the fixture keeps none open while Run starts the
    // program on the same database.
    platform::TDbConnection c;
    c.SetConnectionString(db->Setting16());
    c.Open();
    c.ExecSQL(sql);
  }
  // A price in the engine's money column.
  std::u16string Money(std::int64_t tenThousandths) {
    // SQLite gets the count of ten-thousandths itself, PostgreSQL a decimal. 25.5 yen is 255000
    // for the one and "25.5000" for the other. Adding 10000 and dropping the first digit keeps
    // leading zeros: 500 becomes 10500, then "0500". The price must not be negative.
    const std::string text = GetParam() == DbKind::kSQLite
                                 ? std::to_string(tenThousandths)
                                 : std::to_string(tenThousandths / kYen) + "." +
                                       std::to_string(10000 + tenThousandths % kYen).substr(1);
    return platform::Utf8ToUtf16(text);
  }
  // A slip of the first customer with `lines` lines of (price, quantity, rate).
  std::int64_t AddSlip(const std::vector<std::tuple<std::int64_t, int, int>>& lines) {
    Sql(u"INSERT INTO T_伝票 (年月日, 取引先ID) VALUES ('2024-05-01 00:00:00', 1)");
    platform::TDbConnection c;
    c.SetConnectionString(db->Setting16());
    c.Open();
    // The slip just inserted is taken to have the highest number, which holds while nothing else
    // adds slips to this test's database.
    const std::int64_t slip =
        c.SelectRows(u"SELECT max(伝票番号) FROM T_伝票").at(0).at(0).AsInteger();
    // A line takes its tax rate from its product, so the first product with the wanted rate is
    // used, at the price given here. There must be a product with that rate.
    for (const auto& [price, quantity, rate] : lines) {
      c.ExecSQL(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (" +
                platform::Utf8ToUtf16(std::to_string(slip)) +
                u", (SELECT min(商品ID) FROM TM_商品 WHERE 税率 = " +
                platform::Utf8ToUtf16(std::to_string(rate)) + u"), " + Money(price) + u", " +
                platform::Utf8ToUtf16(std::to_string(quantity)) + u")");
    }
    return slip;
  }
  std::string Pdf(const std::string& pdf) {
    // The layout option keeps a row's label and amounts on one line, which the searches rely on;
    // the dash sends the text to the output instead of a file.
    return test::Run("pdftotext -layout " + test::Quote(pdf) + " -").output;
  }
  // Exports the slip with its data; checks the rules and that the XML states the PDF's
  // figures. Returns the XML's figures.
  TXmlFigures ExportAndCompare(std::int64_t slip, const std::string& tag,
                               const std::string& extra = "") {
    // The tag names both files and labels the failures. A tag used twice in one test would
    // overwrite the earlier files.
    const std::string base = db->Folder() + "/" + tag;
    auto r = Run("export --slip " + std::to_string(slip) + " --layout invoice --output " +
                 test::Quote(base + ".pdf") + " --einvoice " + test::Quote(base + ".xml") +
                 " --buyer-endpoint 0188:3210987654321 " + extra);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string xml = test::ReadFile(base + ".xml");
    const TXmlFigures f = CheckInvariants(xml, tag);
    std::string text = Pdf(base + ".pdf");
    // The ideographic space is three bytes in UTF-8, hence the 3. It goes along with the plain
    // spaces because the layout pads the columns, which would part the labels from their amounts.
    // Line breaks stay.
    for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
    std::erase(text, ' ');
    auto yen = [](std::int64_t v) { return platform::Utf16ToUtf8(FormatYen(v)) + "円"; };
    // The PDF is expected to print a row for both rates, with zeros for a rate the slip does not
    // have, while the XML has no breakdown for such a rate.
    for (int rate : {10, 8}) {
      const auto it = f.byRate.find(rate);
      const std::int64_t taxable = it == f.byRate.end() ? 0 : it->second.first;
      const std::int64_t tax = it == f.byRate.end() ? 0 : it->second.second;
      EXPECT_NE(
          text.find(std::to_string(rate) + "%対象（税抜）" + yen(taxable) + "消費税" + yen(tax)),
          std::string::npos)
          << tag << " " << rate << " %: " << yen(taxable) << " / " << yen(tax) << "\n"
          << text;
    }
    EXPECT_NE(text.find(yen(f.payable)), std::string::npos) << tag << " " << yen(f.payable);
    return f;
  }
  std::unique_ptr<test::TestDatabase> db;
};

// The demo slips are exported under the settings as they come, the added slips under each rounding
// rule. Those were chosen for their fractions, where the XML and the PDF would differ if they did
// not round alike.
TEST_P(EInvoiceExportTest, EveryFixtureInvoiceKeepsTheRulesAndStatesThePdfsFigures) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // Every demo slip with lines and a customer.
  for (int slip : {1, 2, 5, 6, 7}) ExportAndCompare(slip, "demo" + std::to_string(slip));
  // 60 lines over three pages, both rates, prices with sen.
  std::vector<std::tuple<std::int64_t, int, int>> long_;
  for (int i = 0; i < 60; ++i)
    long_.emplace_back((99 + i) * kYen + 5000 * (i % 2), i % 7 + 1, i % 3 ? 10 : 8);
  const std::int64_t longSlip = AddSlip(long_);
  // The slip comes to 333 + 25.5 x 3 = 409.5 yen. Its tax is 32.76, so the rules give 32 or 33,
  // and the total still has half a yen to round.
  const std::int64_t reducedOnly = AddSlip({{333 * kYen, 1, 8}, {25 * kYen + 5000, 3, 8}});
  const std::int64_t standardOnly = AddSlip({{105 * kYen, 1, 10}});
  // From here the seller row keeps an account: the data says where to pay.
  Sql(u"UPDATE TM_自社 SET 振込銀行 = 'みずほ銀行', 振込支店 = '渋谷支店', 口座種別 = '普通',"
      u" 口座番号 = '7654321', 口座名義 = 'ﾏｰｷﾙｼｮｳｶｲ'");
  // Every rounding rule, on slips whose tax has a fraction at both rates (slip 6: 234.25
  // and 583.4) and a 合計 with half a yen (slip 6's 10,452... + the long slip's).
  for (const char16_t* rule : {u"切り捨て", u"四捨五入", u"切り上げ"}) {
    // The rule is a setting in the seller's row, so the same slips are exported again under each
    // one. The rule's name in the tags keeps the files apart.
    Sql(u"UPDATE TM_自社 SET 端数処理 = '" + std::u16string(rule) + u"'");
    const std::string r = platform::Utf16ToUtf8(rule);
    const TXmlFigures six = ExportAndCompare(6, "six-" + r);
    ExportAndCompare(longSlip, "long-" + r);
    ExportAndCompare(reducedOnly, "reduced-" + r);
    const TXmlFigures standard = ExportAndCompare(standardOnly, "standard-" + r);
    // 105 x 10 % = 10.5: cut, rounded, raised.
    const std::int64_t expected = std::u16string(rule) == u"切り捨て" ? 10 : 11;
    EXPECT_EQ(standard.byRate.at(10).second, expected * kYen) << r;
    const TNode doc = Parse(test::ReadFile(db->Folder() + "/standard-" + r + ".xml"));
    EXPECT_EQ(doc.At("cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"), "7654321") << r;
    EXPECT_EQ(doc.At("cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:Name"), "ﾏｰｷﾙｼｮｳｶｲ") << r;
    // The tax of 234.25 is 234 both cut and rounded, and 235 only when raised. Together with the
    // 10.5 above, this tells all three rules apart.
    EXPECT_EQ(six.byRate.at(10).second, (std::u16string(rule) == u"切り上げ" ? 235 : 234) * kYen);
  }
}

TEST_P(EInvoiceExportTest, AnIssuedInvoiceIsNumberedByTheLedgerAndRefusalsWriteNothing) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // The first issue in a new database, so the invoice's number must be the ledger's 1 and not the
  // slip's 6.
  const TXmlFigures issued = ExportAndCompare(6, "issued", "--issue");
  EXPECT_EQ(issued.id, "1");
  // Refused: no buyer address, a slip without customer, a rate of 5 % in the data.
  struct Case {
    const char* name;
    std::string args;
    const char* rule;
  };
  // Takes the customer from slip 2 only, so that the case below with a valid buyer address fails
  // for the missing name alone.
  Sql(u"UPDATE T_伝票 SET 取引先ID = NULL WHERE 伝票番号 = 2");
  const std::vector<Case> cases = {
      {"no buyer electronic address", "--slip 5", "ibr-080"},
      {"no recipient", "--slip 2 --buyer-endpoint 0188:3210987654321", "ibr-007"},
      {"an address scheme outside the list", "--slip 5 --buyer-endpoint 12:3", "ibr-cl-25"},
  };
  for (const Case& c : cases) {
    // The cases share one pair of file names. That works because a refusal must leave neither file
    // behind for the next case to find.
    const std::string base = db->Folder() + "/refused";
    auto r = Run("export " + c.args + " --layout invoice --output " + test::Quote(base + ".pdf") +
                 " --einvoice " + test::Quote(base + ".xml"));
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.rule), std::string::npos) << c.name << "\n" << r.output;
    // The PDF must be missing too, although only the data breaks a rule: either both files are
    // written or neither.
    EXPECT_FALSE(fs::exists(base + ".pdf")) << c.name;
    EXPECT_FALSE(fs::exists(base + ".xml")) << c.name;
  }
  // The same file for both is refused before anything is read.
  const std::string same = db->Folder() + "/same";
  // The same slip and buyer address were accepted at the start of this test, so only the shared
  // path can be the reason for the refusal.
  auto r = Run("export --slip 6 --layout invoice --output " + test::Quote(same) + " --einvoice " +
               test::Quote(same) + " --buyer-endpoint 0188:3210987654321");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_FALSE(fs::exists(same));
}

TEST_P(EInvoiceExportTest, ASignedIssueIsKeptSignedAndAKeyThatCannotSignWritesNothing) {
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  const std::string d = db->Folder();
  // Makes a self-signed certificate and packs it with its key. The key is left unencrypted so that
  // the second openssl command does not stop to ask. Both password files end in a line break,
  // which the export must not take as part of the password.
  auto keys = test::Run("cd " + test::Quote(d) +
                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                        "cert.pem -days 30 -subj '/CN=Marquill Test Seller' 2>&1"
                        " && printf 'secret\\n' > pw && printf 'wrong\\n' > wrong"
                        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
                        " -passout pass:secret 2>&1");
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  // Ends with the option's name; each run below adds the password file it wants.
  const std::string sign = " --sign " + test::Quote(d + "/seller.p12") + " --sign-password-file ";
  // Refused before anything is read: no file, no number taken.
  auto r = Run("export --slip 6 --layout invoice --issue --output " + test::Quote(d + "/w.pdf") +
               sign + test::Quote(d + "/wrong"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("password is wrong"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(d + "/w.pdf"));
  r = Run("export --slip 6 --layout invoice --issue --embed-fonts --archive " +
          test::Quote(d + "/archive") + " --output " + test::Quote(d + "/signed.pdf") + sign +
          test::Quote(d + "/pw"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Number 1 also shows that the failed attempt above took no number from the ledger.
  EXPECT_NE(r.output.find("issued No. 1"), std::string::npos) << r.output;
  const std::string check = test::Run("pdfsig " + test::Quote(d + "/signed.pdf") + " 2>&1").output;
  EXPECT_NE(check.find("Signature is Valid"), std::string::npos) << check;
  // The signature has to cover the whole file, with nothing added after it.
  EXPECT_NE(check.find("Total document signed"), std::string::npos) << check;
  // The ledger keeps the signed file: a reprint is it, byte for byte, and so is the archive's.
  r = Run("reprint 1 --output " + test::Quote(d + "/again.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The reprint command is given no key, so equal bytes can only come from the file as it was
  // kept.
  EXPECT_EQ(test::ReadFile(d + "/again.pdf"), test::ReadFile(d + "/signed.pdf"));
  for (const auto& e : fs::directory_iterator(d + "/archive")) {
    EXPECT_EQ(test::ReadFile(e.path()), test::ReadFile(d + "/signed.pdf"));
  }
}

// Runs the same export as a draft and as a signed issue, because signing changes the PDF after its
// contents are made and must leave the attached data as it was.
TEST_P(EInvoiceExportTest, APdfAInvoiceCarriesItsDataByteForByteSignedOrNot) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  const std::string d = db->Folder();
  // This key serves the signed case; the export there is given no password file.
  auto keys = test::Run("cd " + test::Quote(d) +
                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                        "cert.pem -days 30 -subj '/CN=Marquill Test Seller' 2>&1"
                        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
                        " -passout pass: 2>&1");
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  const std::string checker = std::string(MARQUILL_SOURCE_DIR) + "/tests/support/pdfa_check.py";
  struct Case {
    const char* name;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"a draft", ""},
      {"a signed issue", "--issue --sign " + test::Quote(d + "/seller.p12")},
  };
  for (const Case& c : cases) {
    // The tag is also the name of the attachment: it is looked up in the PDF under the name of the
    // --einvoice file.
    const std::string tag = c.extra.empty() ? "pdfa" : "pdfa-signed";
    const TXmlFigures f = ExportAndCompare(6, tag, "--pdfa " + c.extra);
    const std::string pdf = d + "/" + tag + ".pdf", xml = d + "/" + tag + ".xml";
    auto check = test::Run("/usr/bin/python3 " + test::Quote(checker) + " " + test::Quote(pdf));
    // The script's whole output is compared, so one line of complaint is enough to fail.
    EXPECT_EQ(check.output, "ok\n") << c.name;
    auto qpdf = test::Run("qpdf --check " + test::Quote(pdf) + " 2>&1");
    EXPECT_EQ(qpdf.exitCode, 0) << c.name << ": " << qpdf.output;
    // The data inside is the --einvoice file, byte for byte.
    auto inside = test::Run(
        "/usr/bin/python3 -c \"import sys, pikepdf; p = pikepdf.open(sys.argv[1]); "
        "sys.stdout.buffer.write(p.attachments[sys.argv[2]].get_file().read_bytes())\" " +
        test::Quote(pdf) + " " + tag + ".xml");
    // The script fails when there is no attachment of that name. It writes raw bytes and adds no
    // line break, so its output can be compared with the file directly.
    ASSERT_EQ(inside.exitCode, 0) << c.name << ": " << inside.output;
    EXPECT_EQ(inside.output, test::ReadFile(xml)) << c.name;
    // Only the issued file has a signature and a number from the ledger.
    if (!c.extra.empty()) {
      const std::string sig = test::Run("pdfsig " + test::Quote(pdf) + " 2>&1").output;
      EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
      EXPECT_NE(sig.find("Total document signed"), std::string::npos) << sig;
      EXPECT_EQ(f.id, "1");
    }
  }
}

// Follows a billing run from start to end: payment, close, then each bill exported as PDF and
// data. A bill gathers several slips, so its lines have to say which slip and day they belong to.
TEST_P(EInvoiceExportTest, ASummaryInvoiceListsThePeriodsSlipsWithTheClosesFigures) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // There is no condition, so every customer gets the same closing day and the single close below
  // can bill them together.
  Sql(u"UPDATE TM_取引先 SET 締め日 = 99");
  // Has to come before the close, which takes the payment into the balance carried for customer 1.
  // The amount may have a grouping comma.
  auto r = Run("payment add --customer 1 --date 2024-04-15 --amount 1,000");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = Run("billing close --date 2024-04-30");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string d = db->Folder();
  auto yen = [](std::int64_t v) { return platform::Utf16ToUtf8(FormatYen(v)) + "円"; };
  // Closes 1, 2 and 4 have slips; close 3 has none.
  for (const std::string bill : {"1", "2", "4"}) {
    const std::string base = d + "/bill" + bill;
    r = Run("export --bill " + bill + " --output " + test::Quote(base + ".pdf") + " --einvoice " +
            test::Quote(base + ".xml") + " --buyer-endpoint 0188:3210987654321");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string xml = test::ReadFile(base + ".xml");
    const TXmlFigures f = CheckInvariants(xml, "bill " + bill);
    // Each line names its slip and its date inside the period.
    const TNode doc = Parse(xml);
    for (const TNode* line : doc.All("cac:InvoiceLine")) {
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the text begins with the word.
      EXPECT_EQ(line->At("cac:DocumentReference/cbc:ID").rfind("伝票", 0), 0u);
      const std::string day = line->At("cac:InvoicePeriod/cbc:StartDate");
      // Dates written as year, month and day with leading zeros sort as text in the order of the
      // calendar.
      EXPECT_GE(day, doc.At("cac:InvoicePeriod/cbc:StartDate")) << "ibr-085";
      EXPECT_LE(day, doc.At("cac:InvoicePeriod/cbc:EndDate")) << "ibr-086";
    }
    EXPECT_EQ(doc.At("cac:InvoicePeriod/cbc:EndDate"), "2024-04-30");
    std::string text = Pdf(base + ".pdf");
    for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
    std::erase(text, ' ');
    // Only the rates found in the data are looked for here, unlike ExportAndCompare, which expects
    // a row for both.
    for (const auto& [rate, figures] : f.byRate) {
      EXPECT_NE(text.find(std::to_string(rate) + "%対象（税抜）" + yen(figures.first) + "消費税" +
                          yen(figures.second)),
                std::string::npos)
          << "bill " << bill << " " << rate << " %\n"
          << text;
    }
    // The bill's amount billed is the balance carried (the payment: -1,000 for customer 1)
    // plus what the data states; the data's payable amount is that, in whole yen.
    const std::int64_t carried = bill == "1" ? -1000 * kYen : 0;
    const std::string billed = platform::Utf16ToUtf8(FormatYen(f.inclusive + carried));
    EXPECT_NE(text.find(billed), std::string::npos) << "bill " << bill << " " << billed << "\n"
                                                    << text;
    // Whole division and multiplying back drop the fraction: 4901.5 yen is 49015000 and becomes
    // 49010000.
    EXPECT_EQ(f.payable, f.inclusive / kYen * kYen) << "切り捨て";
    // The payable amount leaves the carried balance out, so the data has to state it in words,
    // also when it is 0.
    EXPECT_NE(xml.find("差引繰越額 " + platform::Utf16ToUtf8(FormatYen(carried))),
              std::string::npos);
  }
  // A close without slips is no qualified invoice; an issued one is numbered by the ledger.
  r = Run("export --bill 3 --output " + test::Quote(d + "/bill3.pdf") + " --einvoice " +
          test::Quote(d + "/bill3.xml") + " --buyer-endpoint 0188:3210987654321");
  EXPECT_EQ(r.exitCode, 1);
  // With no slips there are no lines, and the rule that an invoice needs at least one is the one
  // named.
  EXPECT_NE(r.output.find("ibr-016"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(d + "/bill3.pdf"));
  EXPECT_FALSE(fs::exists(d + "/bill3.xml"));
  r = Run("export --bill 1 --issue --output " + test::Quote(d + "/issued-bill.pdf") +
          " --einvoice " + test::Quote(d + "/issued-bill.xml") +
          " --buyer-endpoint 0188:3210987654321");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The bills above were exported without --issue, so this is the first number the ledger gives.
  EXPECT_EQ(CheckInvariants(test::ReadFile(d + "/issued-bill.xml"), "issued bill").id, "1");
}

TEST_P(EInvoiceExportTest, ALedgerFromBeforeTheDataHashIsReadAsItIsAndGainsItOnWriting) {
  const std::string d = db->Folder();
  // This invoice is issued before the column is dropped, so the ledger has an old row to read. It
  // is exported without --einvoice, so there is no data file to hash.
  auto r = Run("export --slip 6 --layout invoice --issue --output " + test::Quote(d + "/1.pdf") +
               " --archive " + test::Quote(d + "/archive"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The ledger as the version before this column made it.
  Sql(u"ALTER TABLE T_発行 DROP COLUMN データSHA256");
  // Opened only to read: exports, the list, reprints and the check work as before.
  for (const std::string& args :
       {"export --slip 5 --layout invoice --output " + test::Quote(d + "/draft.pdf"),
        std::string("issued"), "reprint 1 --output " + test::Quote(d + "/again.pdf"),
        std::string("verify-archive")}) {
    // Nothing here issues an invoice, so each command meets the ledger without the column. They
    // have to run before the issue below, which brings it back.
    r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << args << "\n" << r.output;
  }
  EXPECT_EQ(test::ReadFile(d + "/again.pdf"), test::ReadFile(d + "/1.pdf"));
  // Issuing opens it to write: the column comes back, and the new row has the hash.
  r = Run("export --slip 5 --layout invoice --issue --output " + test::Quote(d + "/2.pdf") +
          " --archive " + test::Quote(d + "/archive") + " --einvoice " + test::Quote(d + "/2.xml") +
          " --buyer-endpoint 0188:3210987654321");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  platform::TDbConnection c;
  c.SetConnectionString(db->Setting16());
  c.Open();
  // The query itself would fail if the column had not come back. The order by number puts the old
  // invoice in the first row.
  const auto rows = c.SelectRows(u"SELECT 発行番号, データSHA256 FROM T_発行 ORDER BY 発行番号");
  ASSERT_EQ(rows.size(), 2u);
  // Bringing the column back does not fill in the old row; it stays null.
  EXPECT_TRUE(rows[0][1].IsNull());
  // The hash is taken over the bytes of the file as written, so hashing the file again must give
  // the same text.
  EXPECT_EQ(rows[1][1].AsString(), Sha256Hex(test::ReadFile(d + "/2.xml")));
  // The archive now has one invoice with a data hash and one without, and the check has to accept
  // both.
  r = Run("verify-archive " + test::Quote(d + "/archive"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Each TEST_P above runs once per engine, and GetParam tells the fixture which one. The plain TEST
// cases need no database and run once.
INSTANTIATE_TEST_SUITE_P(Engines, EInvoiceExportTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
