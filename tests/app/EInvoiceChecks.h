// Reading back the invoices written as JP PINT data: a small XML tree, and the rules that
// matter checked on a file (identifiers, JPY, tax per rate and its rounding, the sums, the
// amount due), each failure naming its rule.
#pragma once

#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace marquill::app::einvoice_checks {

// Turns invoice XML into a TNode tree and asserts on it with gtest expectations. Parse builds the
// tree, CheckInvariants looks values up in it by path, and Amount turns their text into integers,
// so that sums and products compare exactly without floating point. Amounts are counted in
// ten-thousandths of a yen: 1 yen is 10000 and "120.5" is 1205000. The expectations do not stop
// the test, so one run can report several broken rules, and the figures read so far still go back
// to the caller.
inline constexpr std::int64_t kYen = 10000;  // ten-thousandths

// An element of the parsed document: its name, text, attributes and children.
struct TNode {
  // The element's own character runs joined together; runs of whitespace alone are dropped by
  // Parse, and the children's text is not included.
  std::string name, text;
  std::map<std::string, std::string> attributes;
  std::vector<TNode> children;
  // The first direct child of that name, prefix included, or null. The pointer goes into this
  // node's own vector, so it is good only while the tree lives unchanged.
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
  // Takes the first matching child at each step. A missing element gives a text that holds the
  // path, so a failed comparison shows what was looked for.
  std::string At(const std::string& path) const {  // "cac:A/cbc:B"
    const TNode* node = this;
    std::size_t at = 0;
    while (node != nullptr && at <= path.size()) {
      const std::size_t slash = path.find('/', at);
      // With no slash left the count is far too large and substr stops at the end, which takes the
      // last name whole. "cac:A/cbc:B" gives "cac:A", then at becomes 6 and gives "cbc:B".
      node = node->Child(path.substr(at, slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    return node == nullptr ? std::string("<missing " + path + ">") : node->text;
  }
};

inline TNode Parse(const std::string& xml) {
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  // The stack starts with a nameless holder, so that the document element too has a parent to be
  // added to.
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
      // Appended, because an element's text can arrive in more than one token.
      stack.back().text += reader.text().toString().toStdString();
    } else if (reader.isEndElement()) {
      // Moved out before the pop destroys it; after the pop, the back of the stack is its parent.
      TNode done = std::move(stack.back());
      stack.pop_back();
      stack.back().children.push_back(std::move(done));
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  // Input that breaks off before the document element closes leaves the holder without children,
  // so the caller gets an empty node after the failure above.
  return stack.front().children.empty() ? TNode{} : stack.front().children.front();
}

// A decimal amount in ten-thousandths; a fraction finer than that fails the test.
inline std::int64_t Amount(const std::string& text) {
  // Grouping commas, a plus sign and a fifth decimal do not match, and neither does the text At
  // gives for a missing element.
  static const std::regex form(R"((-?)(\d+)(?:\.(\d{1,4}))?)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) {
    ADD_FAILURE() << "not an amount: '" << text << "'";
    return 0;
  }
  // Padded to four digits, so "-2.5" gives "5000", then 2 x 10000 + 5000 = 25000, negated last.
  // Keeping the sign apart makes "-0.5" come out as -5000, although its whole part is 0.
  std::string fraction = m[3].str();
  fraction.append(4 - fraction.size(), '0');
  const std::int64_t v = std::stoll(m[2].str()) * kYen + std::stoll(fraction);
  return m[1].length() ? -v : v;
}
// Counts the digits as written, trailing zeros too: "144.00" has 2, which Amount cannot tell from
// "144".
inline int Decimals(const std::string& text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// What the file's rules require, checked here rather than with the published rule files:
// each row names the rule. Returns the figures for comparison with the PDF.
struct TXmlFigures {
  std::map<int, std::pair<std::int64_t, std::int64_t>> byRate;  // taxable, tax
  // The total before and after the rounding to whole yen; both stay 0 when the check ends early
  // for want of a TaxTotal.
  std::int64_t payable = 0, inclusive = 0;
  std::string id;
};
inline TXmlFigures CheckInvariants(const std::string& xml, const std::string& file) {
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
    // Parse drops the whitespace between elements, so a parent has no text and passes by its
    // children.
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
    // stoi throws when the percent is missing, which ends the test here.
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
    // The wider type keeps the product from overflowing. 105 yen at 10 % is 1050000 x 10 =
    // 10500000, in millionths of a yen.
    const __int128 exact = static_cast<__int128>(taxable) * rate;  // ten-thousandths x 100
    // Division cuts toward zero, so a negative value is first lowered by the divisor less one:
    // -10500000 becomes -11499999 and gives -11, the floor of -10.5.
    const __int128 floorYen = (exact >= 0 ? exact : exact - (100 * kYen - 1)) / (100 * kYen);
    // The rounding rule is not known here, so both neighbours pass; tests that know the rule
    // compare the exact tax.
    EXPECT_TRUE(tax / kYen == floorYen || tax / kYen == floorYen + 1) << "aligned-ibrp-051-jp";
    EXPECT_EQ(taxable, linesByRate[rate]) << "4.3.1 taxable amount of " << rate << " %";
    // Asked before the assignment below, which would overwrite an earlier breakdown of the same
    // rate.
    EXPECT_FALSE(f.byRate.count(rate)) << "one breakdown per rate";
    f.byRate[rate] = {taxable, tax};
    taxSum += tax;
  }
  // Looking up a rate above also adds it to linesByRate, so a difference in size means that a rate
  // found on the lines has no breakdown.
  EXPECT_EQ(f.byRate.size(), linesByRate.size());
  EXPECT_EQ(Amount(taxTotal->At("cbc:TaxAmount")), taxSum) << "ibr-co-14";
  const std::string m = "cac:LegalMonetaryTotal/";
  const std::int64_t net = Amount(doc.At(m + "cbc:LineExtensionAmount"));
  const std::int64_t exclusive = Amount(doc.At(m + "cbc:TaxExclusiveAmount"));
  const std::int64_t inclusive = Amount(doc.At(m + "cbc:TaxInclusiveAmount"));
  // The rounding element is optional and counts as 0 when absent. An inclusive total of 441.5
  // needs -0.5 here for an amount due of 441.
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

}  // namespace marquill::app::einvoice_checks
