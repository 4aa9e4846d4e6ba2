// Tests of the invoices as JP PINT data: the rules that matter checked on every file the
// export writes (identifiers, JPY, tax per rate and its rounding, the sums, the amount
// due), the same figures as the PDF's, and the invoices that cannot be valid refused with
// the rule named and nothing written.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "BillingCycle.h"
#include "EInvoice.h"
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
using test::DbKind;

constexpr std::int64_t kYen = 10000;

// An element of the parsed document: its name, text, attributes and children.
struct TNode {
  std::string name, text;
  std::map<std::string, std::string> attributes;
  std::vector<TNode> children;
  const TNode* Child(const std::string& n) const {
    for (const TNode& c : children) {
      if (c.name == n) return &c;
    }
    return nullptr;
  }
  std::vector<const TNode*> All(const std::string& n) const {
    std::vector<const TNode*> found;
    for (const TNode& c : children) {
      if (c.name == n) found.push_back(&c);
    }
    return found;
  }
  std::string At(const std::string& path) const {  // "cac:A/cbc:B"
    const TNode* node = this;
    std::size_t at = 0;
    while (node != nullptr && at <= path.size()) {
      const std::size_t slash = path.find('/', at);
      node = node->Child(path.substr(at, slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    return node == nullptr ? std::string("<missing " + path + ">") : node->text;
  }
};

TNode Parse(const std::string& xml) {
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  std::vector<TNode> stack{{}};
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      TNode n;
      n.name = reader.qualifiedName().toString().toStdString();
      for (const auto& a : reader.attributes()) {
        n.attributes[a.qualifiedName().toString().toStdString()] =
            a.value().toString().toStdString();
      }
      stack.push_back(std::move(n));
    } else if (reader.isCharacters() && !reader.isWhitespace()) {
      stack.back().text += reader.text().toString().toStdString();
    } else if (reader.isEndElement()) {
      TNode done = std::move(stack.back());
      stack.pop_back();
      stack.back().children.push_back(std::move(done));
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return stack.front().children.empty() ? TNode{} : stack.front().children.front();
}

// A decimal amount in ten-thousandths; a fraction finer than that fails the test.
std::int64_t Amount(const std::string& text) {
  static const std::regex form(R"((-?)(\d+)(?:\.(\d{1,4}))?)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) {
    ADD_FAILURE() << "not an amount: '" << text << "'";
    return 0;
  }
  std::string fraction = m[3].str();
  fraction.append(4 - fraction.size(), '0');
  const std::int64_t v = std::stoll(m[2].str()) * kYen + std::stoll(fraction);
  return m[1].length() ? -v : v;
}
int Decimals(const std::string& text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// What the file's rules require, checked here rather than with the published rule files:
// each row names the rule. Returns the figures for comparison with the PDF.
struct TXmlFigures {
  std::map<int, std::pair<std::int64_t, std::int64_t>> byRate;  // taxable, tax
  std::int64_t payable = 0, inclusive = 0;
  std::string id;
};
TXmlFigures CheckInvariants(const std::string& xml, const std::string& file) {
  SCOPED_TRACE(file);
  TXmlFigures f;
  const TNode doc = Parse(xml);
  EXPECT_EQ(doc.name, "Invoice");
  EXPECT_EQ(doc.At("cbc:CustomizationID"), "urn:peppol:pint:billing-1@jp-1")
      << "aligned-ibrp-001-jp";
  EXPECT_EQ(doc.At("cbc:ProfileID"), "urn:peppol:bis:billing") << "aligned-ibrp-002-jp";
  EXPECT_EQ(doc.At("cbc:InvoiceTypeCode"), "380") << "aligned-ibrp-cl-02-jp";
  EXPECT_EQ(doc.At("cbc:DocumentCurrencyCode"), "JPY") << "ibr-cl-04";
  f.id = doc.At("cbc:ID");
  EXPECT_FALSE(f.id.empty()) << "ibr-002";
  const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  for (const std::string& d : {doc.At("cbc:IssueDate"), doc.At("cac:InvoicePeriod/cbc:StartDate"),
                               doc.At("cac:InvoicePeriod/cbc:EndDate")}) {
    EXPECT_TRUE(std::regex_match(d, date)) << "ibr-073 " << d;
  }
  const std::string seller = "cac:AccountingSupplierParty/cac:Party/";
  const std::string buyer = "cac:AccountingCustomerParty/cac:Party/";
  EXPECT_TRUE(std::regex_match(doc.At(seller + "cac:PartyTaxScheme/cbc:CompanyID"),
                               std::regex("T[0-9]{13}")))
      << "aligned-ibr-jp-01";
  EXPECT_EQ(doc.At(seller + "cac:PartyTaxScheme/cac:TaxScheme/cbc:ID"), "VAT")
      << "aligned-ibr-jp-03";
  EXPECT_FALSE(doc.At(seller + "cac:PartyLegalEntity/cbc:RegistrationName").empty()) << "ibr-006";
  EXPECT_FALSE(doc.At(buyer + "cac:PartyLegalEntity/cbc:RegistrationName").empty()) << "ibr-007";
  EXPECT_FALSE(doc.At(seller + "cbc:EndpointID").empty()) << "ibr-081";
  EXPECT_FALSE(doc.At(buyer + "cbc:EndpointID").empty()) << "ibr-080";
  EXPECT_EQ(doc.At(seller + "cac:PostalAddress/cac:Country/cbc:IdentificationCode"), "JP")
      << "ibr-009";
  EXPECT_EQ(doc.At(buyer + "cac:PostalAddress/cac:Country/cbc:IdentificationCode"), "JP")
      << "ibr-011";
  // ibr-079 and ibr-126: no empty element, every amount in JPY.
  std::function<void(const TNode&)> walk = [&](const TNode& n) {
    EXPECT_TRUE(!n.text.empty() || !n.children.empty()) << "ibr-079 empty " << n.name;
    if (n.attributes.count("currencyID")) {
      EXPECT_EQ(n.attributes.at("currencyID"), "JPY") << "ibr-126";
    }
    for (const TNode& c : n.children) walk(c);
  };
  walk(doc);

  // Lines: category S at 10 % or AA at 8 %, a name, a price that is not negative.
  std::int64_t lineSum = 0;
  std::map<int, std::int64_t> linesByRate;
  const auto lines = doc.All("cac:InvoiceLine");
  EXPECT_FALSE(lines.empty()) << "ibr-016";
  for (const TNode* l : lines) {
    EXPECT_FALSE(l->At("cbc:ID").empty()) << "ibr-021";
    EXPECT_EQ(l->Child("cbc:InvoicedQuantity")->attributes.count("unitCode"), 1u) << "ibr-023";
    EXPECT_FALSE(l->At("cac:Item/cbc:Name").empty()) << "ibr-025";
    EXPECT_GE(Amount(l->At("cac:Price/cbc:PriceAmount")), 0) << "ibr-027";
    const std::string category = l->At("cac:Item/cac:ClassifiedTaxCategory/cbc:ID");
    const int rate = std::stoi(l->At("cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"));
    EXPECT_TRUE((category == "S" && rate == 10) || (category == "AA" && rate == 8))
        << "aligned-ibrp-cl-01-jp " << category << " " << rate;
    const std::int64_t amount = Amount(l->At("cbc:LineExtensionAmount"));
    // The line's amount is its price times its quantity.
    EXPECT_EQ(amount, Amount(l->At("cac:Price/cbc:PriceAmount")) *
                          std::stoll(l->At("cbc:InvoicedQuantity")));
    lineSum += amount;
    linesByRate[rate] += amount;
  }
  // Tax per rate: taxable = the lines' sum, tax whole yen between floor and ceiling.
  const TNode* taxTotal = doc.Child("cac:TaxTotal");
  if (taxTotal == nullptr) {
    ADD_FAILURE() << "aligned-ibrp-053-jp: no TaxTotal";
    return f;
  }
  EXPECT_EQ(doc.All("cac:TaxTotal").size(), 1u) << "aligned-ibrp-053-jp";
  std::int64_t taxSum = 0;
  for (const TNode* s : taxTotal->All("cac:TaxSubtotal")) {
    const int rate = std::stoi(s->At("cac:TaxCategory/cbc:Percent"));
    const std::int64_t taxable = Amount(s->At("cbc:TaxableAmount"));
    const std::string taxText = s->At("cbc:TaxAmount");
    const std::int64_t tax = Amount(taxText);
    EXPECT_EQ(Decimals(taxText), 0) << "aligned-ibr-jp-06 " << taxText;
    const __int128 exact = static_cast<__int128>(taxable) * rate;  // ten-thousandths x 100
    const __int128 floorYen = (exact >= 0 ? exact : exact - (100 * kYen - 1)) / (100 * kYen);
    EXPECT_TRUE(tax / kYen == floorYen || tax / kYen == floorYen + 1) << "aligned-ibrp-051-jp";
    EXPECT_EQ(taxable, linesByRate[rate]) << "4.3.1 taxable amount of " << rate << " %";
    EXPECT_FALSE(f.byRate.count(rate)) << "one breakdown per rate";
    f.byRate[rate] = {taxable, tax};
    taxSum += tax;
  }
  EXPECT_EQ(f.byRate.size(), linesByRate.size());
  EXPECT_EQ(Amount(taxTotal->At("cbc:TaxAmount")), taxSum) << "ibr-co-14";
  const std::string m = "cac:LegalMonetaryTotal/";
  const std::int64_t net = Amount(doc.At(m + "cbc:LineExtensionAmount"));
  const std::int64_t exclusive = Amount(doc.At(m + "cbc:TaxExclusiveAmount"));
  const std::int64_t inclusive = Amount(doc.At(m + "cbc:TaxInclusiveAmount"));
  const TNode* roundingNode =
      doc.Child("cac:LegalMonetaryTotal")->Child("cbc:PayableRoundingAmount");
  const std::int64_t rounding = roundingNode ? Amount(roundingNode->text) : 0;
  f.payable = Amount(doc.At(m + "cbc:PayableAmount"));
  f.inclusive = inclusive;
  EXPECT_EQ(net, lineSum) << "ibr-co-10";
  EXPECT_EQ(exclusive, net) << "ibr-co-13";
  EXPECT_EQ(inclusive, exclusive + taxSum) << "ibr-co-15";
  EXPECT_EQ(f.payable, inclusive + rounding) << "ibr-co-16";
  for (const char* t : {"cbc:TaxExclusiveAmount", "cbc:TaxInclusiveAmount", "cbc:PayableAmount"}) {
    EXPECT_LE(Decimals(doc.At(m + t)), 2) << "ibr-123/125/091 " << t;
  }
  EXPECT_EQ(f.payable % kYen, 0) << "the amount due is whole yen";
  return f;
}

// ---- Invoices that cannot be valid ----

TEInvoice ValidInvoice() {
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
  inv.buyer = {u"株式会社山田商事", u"", u"", u"", u"", TEndpoint{u"0188", u"3210987654321"}};
  inv.lines = {{u"A1", u"ボールペン", 120 * kYen, 12, 1440 * kYen, 10, u"", u""},
               {u"F1", u"緑茶", 128 * kYen, 24, 3072 * kYen, 8, u"", u""}};
  inv.figures = ComputeInvoiceFigures({{1440 * kYen, 10}, {3072 * kYen, 8}}, TTaxRounding::trDown);
  inv.dueDate = u"2024-05-31";
  inv.payee = TEInvoicePayee{u"みずほ銀行", u"渋谷支店", u"普通", u"1234567", u"ﾔﾏﾀﾞｼｮｳｼﾞ"};
  inv.paymentTerms = u"2024-04-30締め、2024-05-31までにお支払いください";
  return inv;
}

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
  ASSERT_NE(means, nullptr);
  EXPECT_EQ(means->At("cbc:PaymentMeansCode"), "30") << "UNCL4461 credit transfer";
  EXPECT_EQ(means->Child("cbc:PaymentMeansCode")->attributes.at("name"),
            "振込 みずほ銀行 渋谷支店 普通");
  EXPECT_EQ(means->At("cac:PayeeFinancialAccount/cbc:ID"), "1234567");
  EXPECT_EQ(means->At("cac:PayeeFinancialAccount/cbc:Name"), "ﾔﾏﾀﾞｼｮｳｼﾞ");
  EXPECT_EQ(doc.At("cac:PaymentTerms/cbc:Note"),
            "2024-04-30締め、2024-05-31までにお支払いください");
  // UBL's order: the due date after the issue date, payment before the tax total.
  std::vector<std::string> order;
  for (const TNode& c : doc.children) order.push_back(c.name);
  auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n); };
  EXPECT_EQ(at("cbc:DueDate") - at("cbc:IssueDate"), 1);
  EXPECT_LT(at("cac:AccountingCustomerParty"), at("cac:PaymentMeans"));
  EXPECT_EQ(at("cac:PaymentTerms") - at("cac:PaymentMeans"), 1);
  EXPECT_EQ(at("cac:TaxTotal") - at("cac:PaymentTerms"), 1);
  // Without an account number nothing says where to pay: no payment instruction.
  TEInvoice none = ValidInvoice();
  none.payee->account.clear();
  none.paymentTerms.clear();
  none.dueDate.clear();
  const TNode bare = Parse(WriteJpPintInvoice(none));
  EXPECT_EQ(bare.Child("cac:PaymentMeans"), nullptr);
  EXPECT_EQ(bare.Child("cac:PaymentTerms"), nullptr);
  EXPECT_EQ(bare.Child("cbc:DueDate"), nullptr);
}

TEST(EInvoice, AnInvoiceThatCannotBeValidIsRefusedNamingTheRule) {
  struct Case {
    const char* name;
    std::function<void(TEInvoice&)> change;
    const char* rule;
  };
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
         i.periodStart = u"2024-04-01";
         i.lines[0].date = u"2024-03-31";
       },
       "ibr-085"},
      {"a control character in the account holder",
       [](TEInvoice& i) { i.payee->holder = u"ﾔﾏﾀﾞ\u0001"; }, "XML 1.0 Char"},
      {"a total with a fraction of a sen",
       [](TEInvoice& i) {
         i.figures =
             ComputeInvoiceFigures({{1440 * kYen + 5, 10}, {3072 * kYen, 8}}, TTaxRounding::trDown);
       },
       "ibr-123"},
  };
  for (const Case& c : cases) {
    TEInvoice inv = ValidInvoice();
    c.change(inv);
    try {
      WriteJpPintInvoice(inv);
      ADD_FAILURE() << c.name << ": written";
    } catch (const EEInvoiceRefused& e) {
      EXPECT_EQ(e.Rule(), c.rule) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.rule), std::string::npos) << c.name;
    }
  }
}

TEST(EInvoice, TextIsEscapedAndCreditsAreNegativeQuantities) {
  TEInvoice inv = ValidInvoice();
  inv.buyer.name = u"A&B <商事> \"本店\"";
  inv.lines.push_back({u"R1", u"返品", -120 * kYen, 2, -240 * kYen, 10, u"", u""});
  inv.figures = ComputeInvoiceFigures({{1440 * kYen, 10}, {3072 * kYen, 8}, {-240 * kYen, 10}},
                                      TTaxRounding::trDown);
  const std::string xml = WriteJpPintInvoice(inv);
  CheckInvariants(xml, "credit");
  const TNode doc = Parse(xml);
  EXPECT_EQ(
      doc.At("cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName"),
      "A&B <商事> \"本店\"");
  const TNode* credit = doc.All("cac:InvoiceLine").back();
  EXPECT_EQ(credit->At("cbc:InvoicedQuantity"), "-2");
  EXPECT_EQ(credit->At("cac:Price/cbc:PriceAmount"), "120");
}

// ---- The export: every invoice of the fixtures, against its PDF ----

class EInvoiceExportTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    auto r = Run("init --demo --invoices");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  test::CommandResult Run(const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " " + args + " 2>&1");
  }
  void Sql(const std::u16string& sql) {
    platform::TDbConnection c;
    c.SetConnectionString(db->Setting16());
    c.Open();
    c.ExecSQL(sql);
  }
  // A price in the engine's money column.
  std::u16string Money(std::int64_t tenThousandths) {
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
    const std::int64_t slip =
        c.SelectRows(u"SELECT max(伝票番号) FROM T_伝票").at(0).at(0).AsInteger();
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
    return test::Run("pdftotext -layout " + test::Quote(pdf) + " -").output;
  }
  // Exports the slip with its data; checks the rules and that the XML states the PDF's
  // figures. Returns the XML's figures.
  TXmlFigures ExportAndCompare(std::int64_t slip, const std::string& tag,
                               const std::string& extra = "") {
    const std::string base = db->Folder() + "/" + tag;
    auto r = Run("export --slip " + std::to_string(slip) + " --layout invoice --output " +
                 test::Quote(base + ".pdf") + " --einvoice " + test::Quote(base + ".xml") +
                 " --buyer-endpoint 0188:3210987654321 " + extra);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string xml = test::ReadFile(base + ".xml");
    const TXmlFigures f = CheckInvariants(xml, tag);
    std::string text = Pdf(base + ".pdf");
    for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
    std::erase(text, ' ');
    auto yen = [](std::int64_t v) { return platform::Utf16ToUtf8(FormatYen(v)) + "円"; };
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

TEST_P(EInvoiceExportTest, EveryFixtureInvoiceKeepsTheRulesAndStatesThePdfsFigures) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // Every demo slip with lines and a customer.
  for (int slip : {1, 2, 5, 6, 7}) ExportAndCompare(slip, "demo" + std::to_string(slip));
  // 60 lines over three pages, both rates, prices with sen.
  std::vector<std::tuple<std::int64_t, int, int>> long_;
  for (int i = 0; i < 60; ++i)
    long_.emplace_back((99 + i) * kYen + 5000 * (i % 2), i % 7 + 1, i % 3 ? 10 : 8);
  const std::int64_t longSlip = AddSlip(long_);
  const std::int64_t reducedOnly = AddSlip({{333 * kYen, 1, 8}, {25 * kYen + 5000, 3, 8}});
  const std::int64_t standardOnly = AddSlip({{105 * kYen, 1, 10}});
  // Every rounding rule, on slips whose tax has a fraction at both rates (slip 6: 234.25
  // and 583.4) and a 合計 with half a yen (slip 6's 10,452... + the long slip's).
  for (const char16_t* rule : {u"切り捨て", u"四捨五入", u"切り上げ"}) {
    Sql(u"UPDATE TM_自社 SET 端数処理 = '" + std::u16string(rule) + u"'");
    const std::string r = platform::Utf16ToUtf8(rule);
    const TXmlFigures six = ExportAndCompare(6, "six-" + r);
    ExportAndCompare(longSlip, "long-" + r);
    ExportAndCompare(reducedOnly, "reduced-" + r);
    const TXmlFigures standard = ExportAndCompare(standardOnly, "standard-" + r);
    // 105 x 10 % = 10.5: cut, rounded, raised.
    const std::int64_t expected = std::u16string(rule) == u"切り捨て" ? 10 : 11;
    EXPECT_EQ(standard.byRate.at(10).second, expected * kYen) << r;
    EXPECT_EQ(six.byRate.at(10).second, (std::u16string(rule) == u"切り上げ" ? 235 : 234) * kYen);
  }
}

TEST_P(EInvoiceExportTest, AnIssuedInvoiceIsNumberedByTheLedgerAndRefusalsWriteNothing) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const TXmlFigures issued = ExportAndCompare(6, "issued", "--issue");
  EXPECT_EQ(issued.id, "1");
  // Refused: no buyer address, a slip without customer, a rate of 5 % in the data.
  struct Case {
    const char* name;
    std::string args;
    const char* rule;
  };
  Sql(u"UPDATE T_伝票 SET 取引先ID = NULL WHERE 伝票番号 = 2");
  const std::vector<Case> cases = {
      {"no buyer electronic address", "--slip 5", "ibr-080"},
      {"no recipient", "--slip 2 --buyer-endpoint 0188:3210987654321", "ibr-007"},
      {"an address scheme outside the list", "--slip 5 --buyer-endpoint 12:3", "ibr-cl-25"},
  };
  for (const Case& c : cases) {
    const std::string base = db->Folder() + "/refused";
    auto r = Run("export " + c.args + " --layout invoice --output " + test::Quote(base + ".pdf") +
                 " --einvoice " + test::Quote(base + ".xml"));
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.rule), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_FALSE(fs::exists(base + ".pdf")) << c.name;
    EXPECT_FALSE(fs::exists(base + ".xml")) << c.name;
  }
  // The same file for both is refused before anything is read.
  const std::string same = db->Folder() + "/same";
  auto r = Run("export --slip 6 --layout invoice --output " + test::Quote(same) + " --einvoice " +
               test::Quote(same) + " --buyer-endpoint 0188:3210987654321");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_FALSE(fs::exists(same));
}

TEST_P(EInvoiceExportTest, ASignedIssueIsKeptSignedAndAKeyThatCannotSignWritesNothing) {
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  const std::string d = db->Folder();
  auto keys = test::Run("cd " + test::Quote(d) +
                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                        "cert.pem -days 30 -subj '/CN=Marquill Test Seller' 2>&1"
                        " && printf 'secret\\n' > pw && printf 'wrong\\n' > wrong"
                        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out seller.p12"
                        " -passout pass:secret 2>&1");
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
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
  EXPECT_NE(r.output.find("issued No. 1"), std::string::npos) << r.output;
  const std::string check = test::Run("pdfsig " + test::Quote(d + "/signed.pdf") + " 2>&1").output;
  EXPECT_NE(check.find("Signature is Valid"), std::string::npos) << check;
  EXPECT_NE(check.find("Total document signed"), std::string::npos) << check;
  // The ledger keeps the signed file: a reprint is it, byte for byte, and so is the archive's.
  r = Run("reprint 1 --output " + test::Quote(d + "/again.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::ReadFile(d + "/again.pdf"), test::ReadFile(d + "/signed.pdf"));
  for (const auto& e : fs::directory_iterator(d + "/archive")) {
    EXPECT_EQ(test::ReadFile(e.path()), test::ReadFile(d + "/signed.pdf"));
  }
}

TEST_P(EInvoiceExportTest, APdfAInvoiceCarriesItsDataByteForByteSignedOrNot) {
  MARQUILL_REQUIRE_TOOL("/usr/bin/python3");
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("openssl");
  MARQUILL_REQUIRE_TOOL("pdfsig");
  const std::string d = db->Folder();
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
    const std::string tag = c.extra.empty() ? "pdfa" : "pdfa-signed";
    const TXmlFigures f = ExportAndCompare(6, tag, "--pdfa " + c.extra);
    const std::string pdf = d + "/" + tag + ".pdf", xml = d + "/" + tag + ".xml";
    auto check = test::Run("/usr/bin/python3 " + test::Quote(checker) + " " + test::Quote(pdf));
    EXPECT_EQ(check.output, "ok\n") << c.name;
    auto qpdf = test::Run("qpdf --check " + test::Quote(pdf) + " 2>&1");
    EXPECT_EQ(qpdf.exitCode, 0) << c.name << ": " << qpdf.output;
    // The data inside is the --einvoice file, byte for byte.
    auto inside = test::Run(
        "/usr/bin/python3 -c \"import sys, pikepdf; p = pikepdf.open(sys.argv[1]); "
        "sys.stdout.buffer.write(p.attachments[sys.argv[2]].get_file().read_bytes())\" " +
        test::Quote(pdf) + " " + tag + ".xml");
    ASSERT_EQ(inside.exitCode, 0) << c.name << ": " << inside.output;
    EXPECT_EQ(inside.output, test::ReadFile(xml)) << c.name;
    if (!c.extra.empty()) {
      const std::string sig = test::Run("pdfsig " + test::Quote(pdf) + " 2>&1").output;
      EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
      EXPECT_NE(sig.find("Total document signed"), std::string::npos) << sig;
      EXPECT_EQ(f.id, "1");
    }
  }
}

TEST_P(EInvoiceExportTest, ASummaryInvoiceListsThePeriodsSlipsWithTheClosesFigures) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  Sql(u"UPDATE TM_取引先 SET 締め日 = 99");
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
      EXPECT_EQ(line->At("cac:DocumentReference/cbc:ID").rfind("伝票", 0), 0u);
      const std::string day = line->At("cac:InvoicePeriod/cbc:StartDate");
      EXPECT_GE(day, doc.At("cac:InvoicePeriod/cbc:StartDate")) << "ibr-085";
      EXPECT_LE(day, doc.At("cac:InvoicePeriod/cbc:EndDate")) << "ibr-086";
    }
    EXPECT_EQ(doc.At("cac:InvoicePeriod/cbc:EndDate"), "2024-04-30");
    std::string text = Pdf(base + ".pdf");
    for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
    std::erase(text, ' ');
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
    EXPECT_EQ(f.payable, f.inclusive / kYen * kYen) << "切り捨て";
    EXPECT_NE(xml.find("差引繰越額 " + platform::Utf16ToUtf8(FormatYen(carried))),
              std::string::npos);
  }
  // A close without slips is no qualified invoice; an issued one is numbered by the ledger.
  r = Run("export --bill 3 --output " + test::Quote(d + "/bill3.pdf") + " --einvoice " +
          test::Quote(d + "/bill3.xml") + " --buyer-endpoint 0188:3210987654321");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("ibr-016"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(d + "/bill3.pdf"));
  EXPECT_FALSE(fs::exists(d + "/bill3.xml"));
  r = Run("export --bill 1 --issue --output " + test::Quote(d + "/issued-bill.pdf") +
          " --einvoice " + test::Quote(d + "/issued-bill.xml") +
          " --buyer-endpoint 0188:3210987654321");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(CheckInvariants(test::ReadFile(d + "/issued-bill.xml"), "issued bill").id, "1");
}

// ---- The summary invoices of the billing cycle's fixture, every rounding rule ----

class BillEInvoiceTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    connection.SetConnectionString(db->Setting16());
    connection.Open();
    EnsureSchema(connection);
    UpgradeSchema(connection);
  }
  test::CommandResult Run(const std::string& args) {
    return test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db->Setting()) + " " +
                     args + " 2>&1");
  }
  std::unique_ptr<test::TestDatabase> db;
  platform::TDbConnection connection;
};

TEST_P(BillEInvoiceTest, EveryCloseOfTheCycleStatesItsBillsFiguresUnderEveryRoundingRule) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  auto yen = [](std::int64_t v) { return platform::Utf16ToUtf8(FormatYen(v)) + "円"; };
  for (const char16_t* rule : {u"切り捨て", u"四捨五入", u"切り上げ"}) {
    const std::string r = platform::Utf16ToUtf8(rule);
    test::ClearBilling(connection);
    test::FillThreeMonths(connection, rule);
    for (const char* day :
         {"2024-04-20", "2024-04-30", "2024-05-20", "2024-05-31", "2024-06-20", "2024-06-30"}) {
      CloseBilling(connection, *ParseDay(std::string_view(day)), std::nullopt);
    }
    const std::vector<TClosing> closes = ReadClosings(connection, std::nullopt);
    ASSERT_EQ(closes.size(), 6u) << r;
    for (const TClosing& k : closes) {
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
      std::map<int, std::pair<std::int64_t, std::int64_t>> expected;
      if (g.base10 != 0 || g.tax10 != 0) expected[10] = {g.base10, g.tax10};
      if (g.base8 != 0 || g.tax8 != 0) expected[8] = {g.base8, g.tax8};
      EXPECT_EQ(f.byRate, expected) << tag;
      EXPECT_EQ(f.inclusive, g.Purchases() + g.Tax()) << tag;
      std::string text = test::Run("pdftotext -layout " + test::Quote(base + ".pdf") + " -").output;
      for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
      // The printed minus is the font's non-breaking hyphen.
      for (std::size_t at; (at = text.find("\u2011")) != std::string::npos;)
        text.replace(at, 3, "-");
      std::erase(text, ' ');
      for (const auto& [rate, figures] : f.byRate) {
        EXPECT_NE(text.find(std::to_string(rate) + "%対象（税抜）" + yen(figures.first) + "消費税" +
                            yen(figures.second)),
                  std::string::npos)
            << tag << " " << rate << " %\n"
            << text;
      }
      // The bill asks the balance carried as well; the data says it beside the period's
      // purchases, whose whole yen it asks.
      EXPECT_EQ(f.inclusive + g.carried, g.billed) << tag;
      EXPECT_NE(text.find(platform::Utf16ToUtf8(FormatYen(g.billed))), std::string::npos) << tag;
      EXPECT_EQ(f.payable, f.inclusive / kYen * kYen) << tag;
      // The payment: due on the close's date, into the seller's account.
      const TNode doc = Parse(xml);
      EXPECT_EQ(doc.At("cbc:DueDate"), platform::Utf16ToUtf8(k.due)) << tag;
      EXPECT_EQ(doc.At("cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"), "1234567") << tag;
      EXPECT_EQ(doc.At("cac:InvoicePeriod/cbc:EndDate"), platform::Utf16ToUtf8(k.date)) << tag;
      for (const TNode* line : doc.All("cac:InvoiceLine")) {
        EXPECT_EQ(line->At("cac:DocumentReference/cbc:ID").rfind("伝票", 0), 0u) << tag;
        const std::string day = line->At("cac:InvoicePeriod/cbc:StartDate");
        EXPECT_GE(day, doc.At("cac:InvoicePeriod/cbc:StartDate")) << tag << " ibr-085";
        EXPECT_LE(day, doc.At("cac:InvoicePeriod/cbc:EndDate")) << tag << " ibr-086";
      }
    }
  }
}

TEST_P(BillEInvoiceTest, AnIssuedBillKeepsItsDataBesideItAndTheLedgerHashesBoth) {
  test::FillThreeMonths(connection, u"切り捨て");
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
  std::map<std::string, std::string> kept;
  for (const auto& e : fs::directory_iterator(archive)) {
    kept[e.path().extension()] = test::ReadFile(e.path());
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[".pdf"], pdf);
  EXPECT_EQ(kept[".xml"], xml);
  const auto row = connection.SelectRows(u"SELECT SHA256, データSHA256 FROM T_発行");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].AsString(), Sha256Hex(pdf));
  EXPECT_EQ(row[0][1].AsString(), Sha256Hex(xml));
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Data altered, or gone, is reported as the document's would be.
  fs::path data;
  for (const auto& e : fs::directory_iterator(archive)) {
    if (e.path().extension() == ".xml") data = e.path();
  }
  test::WriteFile(data.string(), xml + " ");
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("was altered"), std::string::npos) << r.output;
  fs::remove(data);
  r = Run("verify-archive " + test::Quote(archive));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("is missing"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Engines, BillEInvoiceTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

INSTANTIATE_TEST_SUITE_P(Engines, EInvoiceExportTest,
                         testing::Values(DbKind::kSQLite, DbKind::kPostgres), test::DbKindName);

}  // namespace
}  // namespace marquill::app
