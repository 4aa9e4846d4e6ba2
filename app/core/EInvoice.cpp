// JP PINT invoices: the rules checked on the data, then the UBL 2.1 Invoice written.
#include "EInvoice.h"

#include <algorithm>
#include <array>

#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Utf16ToUtf8;

namespace {

// Turns invoice data into the text of a UBL XML document, or throws EEInvoiceRefused naming the
// broken rule. WriteJpPintInvoice runs Check before it writes anything, and the writing relies on
// that: it dereferences both endpoints and takes dates and rates as valid. Amounts stay integers
// in ten-thousandths of a yen until Decimal prints them, while the amount due arrives in whole yen
// and is scaled by kYen. ParseEndpoint, SellerEndpointOf and IsoDate prepare values for the
// invoice beforehand.
constexpr std::int64_t kYen = 10000;  // ten-thousandths

// The electronic address schemes the rules accept (the EAS code list, as of JP PINT 1.1.3).
constexpr std::array<std::u16string_view, 83> kEasSchemes = {
    u"0002", u"0007", u"0009", u"0037", u"0060", u"0088", u"0096", u"0097", u"0106", u"0130",
    u"0135", u"0142", u"0151", u"0154", u"0158", u"0177", u"0183", u"0184", u"0188", u"0190",
    u"0191", u"0192", u"0193", u"0195", u"0196", u"0198", u"0199", u"0200", u"0201", u"0202",
    u"0204", u"0208", u"0209", u"0210", u"0211", u"0212", u"0213", u"0215", u"0216", u"0218",
    u"0221", u"0230", u"0235", u"0240", u"0242", u"0244", u"0245", u"0246", u"0248", u"9910",
    u"9913", u"9914", u"9915", u"9918", u"9919", u"9920", u"9922", u"9923", u"9924", u"9925",
    u"9926", u"9927", u"9928", u"9929", u"9930", u"9931", u"9932", u"9933", u"9934", u"9935",
    u"9936", u"9937", u"9938", u"9939", u"9940", u"9941", u"9942", u"9943", u"9944", u"9945",
    u"9946", u"9947", u"9948"};
// The declared sizes must equal the number of entries: a spare element would be an empty view, and
// KnownScheme would then accept an empty scheme.
constexpr std::array<std::u16string_view, 6> kEasSchemesMore = {u"9949", u"9950", u"9951",
                                                                u"9952", u"9953", u"9957"};

// Compares the whole text, without trimming or padding: "0188" is known, "188" and " 0188" are
// not.
bool KnownScheme(std::u16string_view scheme) {
  return std::find(kEasSchemes.begin(), kEasSchemes.end(), scheme) != kEasSchemes.end() ||
         std::find(kEasSchemesMore.begin(), kEasSchemesMore.end(), scheme) !=
             kEasSchemesMore.end() ||
         scheme == u"9959";
}

// Empty text is blank too, since all_of holds for an empty range. Only these four characters count
// as space; the ideographic space U+3000 counts as text.
bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
  });
}

// Refuses text XML 1.0 cannot carry (control characters, unpaired surrogates, U+FFFE and
// U+FFFF): the file would not even be read.
void CheckCharacters(std::u16string_view text, const std::string& what) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    bool bad = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
    // A high surrogate is good only with a low one right behind it. The pair is then stepped over
    // together: for D83D DE00 the loop goes on after DE00.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
      } else {
        bad = true;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // Low halves of proper pairs were skipped above, so one met here stands alone.
      bad = true;
    }
    if (bad) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      throw EEInvoiceRefused("XML 1.0 Char", what + " holds the character " + code +
                                                 ", which an XML document cannot carry");
    }
  }
}

bool IsDate(std::u16string_view d) {
  // The length is tested first, so the fixed positions read here and below exist.
  if (d.size() != 10 || d[4] != u'-' || d[7] != u'-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < u'0' || d[i] > u'9') return false;
  }
  // Plain digit arithmetic is enough, as the loop above let only 0 to 9 through.
  const int month = (d[5] - u'0') * 10 + (d[6] - u'0');
  const int day = (d[8] - u'0') * 10 + (d[9] - u'0');
  const int year = (d[0] - u'0') * 1000 + (d[1] - u'0') * 100 + (d[2] - u'0') * 10 + (d[3] - u'0');
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table allows 29 days in February and the second test takes the last one back outside leap
  // years: 2024-02-29 passes, 2023-02-29 does not, and 1900 is no leap year while 2000 is.
  return day <= kDays[month - 1] && !(month == 2 && day == 29 && !leap);
}

// Checks the form only: a capital T and 13 ASCII digits. Full-width digits, hyphens or spaces make
// it fail, and no check digit is computed.
bool IsRegistrationNumber(std::u16string_view n) {
  return n.size() == 14 && n[0] == u'T' &&
         std::all_of(n.begin() + 1, n.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Ten-thousandths of a yen as a decimal: "1234", "-180.5".
std::string Decimal(std::int64_t value) {
  const bool negative = value < 0;
  // Negated as unsigned, because negating the smallest 64-bit value as signed would overflow.
  const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
  std::string text = std::to_string(magnitude / kYen);
  unsigned long long fraction = magnitude % kYen;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Restores the leading zeros that to_string drops: 500 ten-thousandths become "0500", then
    // "05" once the trailing zeros are gone, so the result is "0.05" and not "0.5".
    digits.insert(0, 4 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

// Going byte by byte over UTF-8 is sound because the bytes of multi-byte characters are never
// ASCII. Quotes are replaced since the result also goes into attributes, and a carriage return is
// written as a reference because an XML reader would turn a raw one into a line feed. Characters
// XML forbids are not handled here but by CheckCharacters.
std::string Escape(std::u16string_view text) {
  std::string out;
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The tax category of a rate: standard (S) and reduced (AA) are the two rates there are.
std::string_view Category(int rate) {
  // Any rate but 8 yields S, so this counts on Check having refused line rates other than 10 and
  // 8.
  return rate == 8 ? "AA" : "S";
}

// Stops at the first broken rule, so the order decides which one is reported, and some later steps
// need earlier ones to have passed.
void Check(const TEInvoice& inv) {
  auto need = [](bool ok, const char* rule, const std::string& message) {
    if (!ok) throw EEInvoiceRefused(rule, message);
  };
  auto text = [](std::u16string_view t, const std::string& what) { CheckCharacters(t, what); };
  const TEInvoiceParty& s = inv.seller;
  const TEInvoiceParty& b = inv.buyer;
  for (const auto& [value, what] :
       std::initializer_list<std::pair<std::u16string_view, const char*>>{
           {inv.number, "the invoice number"},
           {s.name, "the seller's name"},
           {s.postalCode, "the seller's postal code"},
           {s.address, "the seller's address"},
           {s.phone, "the seller's phone number"},
           {b.name, "the buyer's name"},
           {b.postalCode, "the buyer's postal code"},
           {b.address, "the buyer's address"},
           {inv.paymentTerms, "the payment terms"}}) {
    text(value, what);
  }
  need(!IsBlank(inv.number), "ibr-002", "an invoice needs an invoice number (ibt-001)");
  need(IsDate(inv.issueDate), "ibr-073",
       "the issue date (ibt-002) '" + Utf16ToUtf8(inv.issueDate) + "' is not a YYYY-MM-DD date");
  // Comparing as text gives date order because year, month and day are zero-padded and stand in
  // that order. The delivery date itself is not checked until below, where a malformed one that
  // got past this comparison is still refused.
  need(inv.periodStart.empty() || (IsDate(inv.periodStart) && inv.periodStart <= inv.deliveryDate),
       "ibr-029",
       "the invoicing period's start '" + Utf16ToUtf8(inv.periodStart) +
           "' is not a date on or before its end");
  need(
      inv.dueDate.empty() || IsDate(inv.dueDate), "ibr-073",
      "the payment due date (ibt-009) '" + Utf16ToUtf8(inv.dueDate) + "' is not a YYYY-MM-DD date");
  need(IsDate(inv.deliveryDate), "ibr-073",
       "the transaction date '" + Utf16ToUtf8(inv.deliveryDate) + "' is not a YYYY-MM-DD date");
  need(!IsBlank(s.name), "ibr-006", "an invoice must name the seller (ibt-027, TM_自社.自社名)");
  // An empty number is refused under its own rule before the form is tested, so the message says
  // it is missing and not malformed.
  need(!s.registrationNumber.empty(), "aligned-ibr-jp-04",
       "an invoice must carry the seller's registration number (ibt-031, TM_自社.登録番号)");
  need(IsRegistrationNumber(s.registrationNumber), "aligned-ibr-jp-01",
       "the seller's registration number (ibt-031) '" + Utf16ToUtf8(s.registrationNumber) +
           "' is not T followed by 13 digits");
  need(!IsBlank(b.name), "ibr-007",
       "an invoice must name the buyer (ibt-044): the slip has no customer");
  // Both endpoints must be known to exist before the loop below dereferences them.
  need(s.endpoint.has_value(), "ibr-081", "the seller's electronic address (ibt-034) is missing");
  need(b.endpoint.has_value(), "ibr-080",
       "the buyer's electronic address (ibt-049, its Peppol ID) is needed: give it as "
       "SCHEME:ID (for example 0188:1234567890123)");
  for (const auto& [party, what] :
       {std::pair{&s, std::string("seller's")}, std::pair{&b, std::string("buyer's")}}) {
    const TEndpoint& e = *party->endpoint;
    // The scheme needs no character check of its own, since it has to equal a list entry; the
    // identifier is free text and gets one.
    need(KnownScheme(e.scheme), "ibr-cl-25",
         "the " + what + " electronic address scheme '" + Utf16ToUtf8(e.scheme) +
             "' is not in the EAS code list");
    need(!IsBlank(e.id), "ibr-079", "the " + what + " electronic address is empty");
    text(e.id, "the " + what + " electronic address");
  }
  // The account is optional and none of its parts is required here; only their characters are
  // checked.
  if (inv.payee) {
    const TEInvoicePayee& p = *inv.payee;
    for (const auto& [value, what] :
         std::initializer_list<std::pair<std::u16string_view, const char*>>{
             {p.bank, "the bank's name"},
             {p.branch, "the bank branch's name"},
             {p.accountType, "the account type"},
             {p.account, "the account number"},
             {p.holder, "the account holder"}}) {
      text(value, what);
    }
  }
  need(!inv.lines.empty(), "ibr-016", "an invoice needs at least one line (ibg-25)");
  for (std::size_t i = 0; i < inv.lines.size(); ++i) {
    const TEInvoiceLine& l = inv.lines[i];
    // Counted from 1, like the line IDs in the written document, so a message points to the same
    // line.
    const std::string n = "line " + std::to_string(i + 1);
    need(l.rate == 10 || l.rate == 8, "ibt-152",
         n + ": the tax rate " + std::to_string(l.rate) +
             " % is not a Japanese consumption tax rate (10 % standard, 8 % reduced)");
    need(!IsBlank(l.name), "ibr-025", n + " has no item name (ibt-153): the line has no product");
    text(l.name, n + "'s item name");
    text(l.productNumber, n + "'s product number");
    text(l.document, n + "'s delivery");
    need(l.date.empty() || IsDate(l.date), "ibr-073", n + ": the date is not a YYYY-MM-DD date");
    // Without a period start the transaction date is both first and last day, so a dated line must
    // carry exactly that date. In a summary from 2024-04-01 to 2024-04-30, a line of 2024-05-01 is
    // refused.
    const std::u16string start = inv.periodStart.empty() ? inv.deliveryDate : inv.periodStart;
    need(l.date.empty() || l.date >= start, "ibr-085",
         n + ": its date " + Utf16ToUtf8(l.date) + " is before the invoicing period");
    need(l.date.empty() || l.date <= inv.deliveryDate, "ibr-086",
         n + ": its date " + Utf16ToUtf8(l.date) + " is after the invoicing period");
  }
  std::int64_t base = 0;
  for (const auto& [rate, t] : inv.figures.totals.byRate) base += t.base;
  // The document's totals carry at most two decimals: lines whose sum has a finer
  // fraction of a yen cannot be stated.
  need(base % 100 == 0, "ibr-123",
       "the invoice total without tax (ibt-109) " + Decimal(base) + " has more than two decimals");
}

}  // namespace

TEndpoint ParseEndpoint(std::u16string_view text) {
  const std::size_t colon = text.find(u':');
  // Refuses a missing colon, an empty scheme and an empty identifier. The first colon is the one
  // that splits, so "0188:a:b" gives the identifier "a:b".
  if (colon == std::u16string_view::npos || colon == 0 || colon + 1 == text.size()) {
    throw EEInvoiceRefused(
        "ibr-080",
        "an electronic address is SCHEME:ID (0188:1234567890123), not '" + Utf16ToUtf8(text) + "'");
  }
  TEndpoint e{std::u16string(text.substr(0, colon)), std::u16string(text.substr(colon + 1))};
  if (!KnownScheme(e.scheme)) {
    throw EEInvoiceRefused("ibr-cl-25", "the electronic address scheme '" + Utf16ToUtf8(e.scheme) +
                                            "' is not in the EAS code list");
  }
  CheckCharacters(e.id, "the electronic address");
  return e;
}

TEndpoint SellerEndpointOf(std::u16string_view registrationNumber) {
  // The number is taken as it is, with its T; its form is not tested until Check.
  return {u"0221", std::u16string(registrationNumber)};
}

std::u16string IsoDate(std::u16string_view slipDate) {
  // Ten characters drop a time that follows: "2024/04/05 14:30" gives "2024-04-05". Shorter text
  // comes through whole and nothing is validated, which is left to IsDate in Check.
  std::u16string d(slipDate.substr(0, 10));
  for (char16_t& c : d) {
    if (c == u'/') c = u'-';
  }
  return d;
}

std::string WriteJpPintInvoice(const TEInvoice& inv) {
  // Has to come first: the code below has no error handling of its own for missing endpoints or
  // malformed dates.
  Check(inv);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""
      " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
      " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n";
  // Nothing tracks the open elements, so each open needs a close with the same tag and depth. The
  // UBL schema also fixes the order of elements, so the calls below cannot be rearranged freely.
  auto open = [&](int depth, std::string_view tag) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "<" + std::string(tag) + ">\n";
  };
  auto close = [&](int depth, std::string_view tag) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "</" + std::string(tag) + ">\n";
  };
  // Writes value and attributes as they are: text from the data must go through Escape first.
  auto leaf = [&](int depth, std::string_view tag, const std::string& value,
                  std::string_view attributes = {}) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "<" + std::string(tag) + (attributes.empty() ? "" : " " + std::string(attributes)) +
           ">" + value + "</" + std::string(tag) + ">\n";
  };
  // Takes ten-thousandths of a yen; a figure in whole yen must be multiplied by kYen before it is
  // passed.
  auto amount = [&](int depth, std::string_view tag, std::int64_t value) {
    leaf(depth, tag, Decimal(value), "currencyID=\"JPY\"");
  };
  leaf(1, "cbc:CustomizationID", "urn:peppol:pint:billing-1@jp-1");
  leaf(1, "cbc:ProfileID", "urn:peppol:bis:billing");
  leaf(1, "cbc:ID", Escape(inv.number));
  leaf(1, "cbc:IssueDate", Escape(inv.issueDate));
  // Left out when unset, since an empty element would not be a valid date.
  if (!inv.dueDate.empty()) leaf(1, "cbc:DueDate", Escape(inv.dueDate));
  leaf(1, "cbc:InvoiceTypeCode", "380");
  bool reduced = false;
  for (const TEInvoiceLine& l : inv.lines) reduced |= l.rate == 8;
  std::u16string note;
  if (inv.draft) note += u"見本（未発行）";
  // Each part puts a space before itself only if something is already there, so the note never
  // starts with one. The conversion to a string is needed because two literals cannot be added.
  if (reduced) note += std::u16string(note.empty() ? u"" : u" ") + u"税率8%の明細は軽減税率対象";
  if (!inv.extraNote.empty()) note += (note.empty() ? u"" : u" ") + inv.extraNote;
  if (!note.empty()) leaf(1, "cbc:Note", Escape(note));
  leaf(1, "cbc:DocumentCurrencyCode", "JPY");
  const std::string delivery = Escape(inv.deliveryDate);
  open(1, "cac:InvoicePeriod");
  // For a single transaction the period is one day, starting and ending on the delivery date.
  leaf(2, "cbc:StartDate", inv.periodStart.empty() ? delivery : Escape(inv.periodStart));
  leaf(2, "cbc:EndDate", delivery);
  close(1, "cac:InvoicePeriod");
  if (inv.replaces) {
    open(1, "cac:BillingReference");
    open(2, "cac:InvoiceDocumentReference");
    leaf(3, "cbc:ID", Escape(*inv.replaces));
    close(2, "cac:InvoiceDocumentReference");
    close(1, "cac:BillingReference");
  }
  // Both parties share this layout. The seller flag adds the tax scheme with the registration
  // number, so a number set on the buyer is not written. Blank postal code, address and phone are
  // left out with their wrapping elements, while the country is fixed to JP.
  auto party = [&](std::string_view role, const TEInvoiceParty& p, bool seller) {
    open(1, role);
    open(2, "cac:Party");
    leaf(3, "cbc:EndpointID", Escape(p.endpoint->id),
         "schemeID=\"" + Escape(p.endpoint->scheme) + "\"");
    open(3, "cac:PostalAddress");
    if (!IsBlank(p.postalCode)) leaf(4, "cbc:PostalZone", Escape(p.postalCode));
    if (!IsBlank(p.address)) {
      open(4, "cac:AddressLine");
      leaf(5, "cbc:Line", Escape(p.address));
      close(4, "cac:AddressLine");
    }
    open(4, "cac:Country");
    leaf(5, "cbc:IdentificationCode", "JP");
    close(4, "cac:Country");
    close(3, "cac:PostalAddress");
    if (seller) {
      open(3, "cac:PartyTaxScheme");
      leaf(4, "cbc:CompanyID", Escape(p.registrationNumber));
      open(4, "cac:TaxScheme");
      leaf(5, "cbc:ID", "VAT");
      close(4, "cac:TaxScheme");
      close(3, "cac:PartyTaxScheme");
    }
    open(3, "cac:PartyLegalEntity");
    leaf(4, "cbc:RegistrationName", Escape(p.name));
    close(3, "cac:PartyLegalEntity");
    if (!IsBlank(p.phone)) {
      open(3, "cac:Contact");
      leaf(4, "cbc:Telephone", Escape(p.phone));
      close(3, "cac:Contact");
    }
    close(2, "cac:Party");
    close(1, role);
  };
  party("cac:AccountingSupplierParty", inv.seller, true);
  party("cac:AccountingCustomerParty", inv.buyer, false);
  // A summary has no single delivery day: its days are given by the period above and by the dates
  // on its lines.
  if (inv.periodStart.empty()) {
    open(1, "cac:Delivery");
    leaf(2, "cbc:ActualDeliveryDate", delivery);
    close(1, "cac:Delivery");
  }
  // Without an account number there is nothing to pay into: no payment instruction.
  if (inv.payee && !IsBlank(inv.payee->account)) {
    const TEInvoicePayee& p = *inv.payee;
    std::u16string means = u"振込";
    // Blank parts are skipped along with their space, so an account with only a bank name gives 振込
    // and that name.
    for (const std::u16string* part : {&p.bank, &p.branch, &p.accountType}) {
      if (!IsBlank(*part)) means += u" " + *part;
    }
    open(1, "cac:PaymentMeans");
    leaf(2, "cbc:PaymentMeansCode", "30", "name=\"" + Escape(means) + "\"");
    open(2, "cac:PayeeFinancialAccount");
    leaf(3, "cbc:ID", Escape(p.account));
    if (!IsBlank(p.holder)) leaf(3, "cbc:Name", Escape(p.holder));
    close(2, "cac:PayeeFinancialAccount");
    close(1, "cac:PaymentMeans");
  }
  if (!IsBlank(inv.paymentTerms)) {
    open(1, "cac:PaymentTerms");
    leaf(2, "cbc:Note", Escape(inv.paymentTerms));
    close(1, "cac:PaymentTerms");
  }

  const TInvoiceTotals& totals = inv.figures.totals;
  std::int64_t base = 0, tax = 0;
  // The totals are summed from the per-rate figures, not from the lines, so they agree with the
  // subtotals written below.
  for (const auto& [rate, t] : totals.byRate) {
    base += t.base;
    tax += t.tax;
  }
  // Used for the subtotals and for the lines, which differ only in the outer tag. Rate 10 gives S
  // with 10 percent, rate 8 gives AA with 8.
  auto category = [&](int depth, std::string_view tag, int rate) {
    open(depth, tag);
    leaf(depth + 1, "cbc:ID", std::string(Category(rate)));
    leaf(depth + 1, "cbc:Percent", std::to_string(rate));
    open(depth + 1, "cac:TaxScheme");
    leaf(depth + 2, "cbc:ID", "VAT");
    close(depth + 1, "cac:TaxScheme");
    close(depth, tag);
  };
  open(1, "cac:TaxTotal");
  amount(2, "cbc:TaxAmount", tax);
  // Highest rate first, as the printed invoice lists them.
  for (auto it = totals.byRate.rbegin(); it != totals.byRate.rend(); ++it) {
    open(2, "cac:TaxSubtotal");
    amount(3, "cbc:TaxableAmount", it->second.base);
    amount(3, "cbc:TaxAmount", it->second.tax);
    category(3, "cac:TaxCategory", it->first);
    close(2, "cac:TaxSubtotal");
  }
  close(1, "cac:TaxTotal");
  open(1, "cac:LegalMonetaryTotal");
  amount(2, "cbc:LineExtensionAmount", base);
  // Equal to the line total because no allowances or charges are written at document level.
  amount(2, "cbc:TaxExclusiveAmount", base);
  amount(2, "cbc:TaxInclusiveAmount", base + tax);
  // The amount due is whole yen, rounded once by the seller's rule; what the rounding
  // took or added is stated, so that the totals add up.
  const std::int64_t rounding = inv.figures.due * kYen - (base + tax);
  if (rounding != 0) amount(2, "cbc:PayableRoundingAmount", rounding);
  amount(2, "cbc:PayableAmount", inv.figures.due * kYen);
  close(1, "cac:LegalMonetaryTotal");

  for (std::size_t i = 0; i < inv.lines.size(); ++i) {
    const TEInvoiceLine& l = inv.lines[i];
    // A price is never negative in the data: a credit line is a negative quantity.
    const bool credit = l.price < 0;
    open(1, "cac:InvoiceLine");
    leaf(2, "cbc:ID", std::to_string(i + 1));
    leaf(2, "cbc:InvoicedQuantity", std::to_string(credit ? -l.quantity : l.quantity),
         "unitCode=\"H87\"");
    amount(2, "cbc:LineExtensionAmount", l.amount);
    // A dated line covers a single day, so start and end are the same.
    if (!l.date.empty()) {
      open(2, "cac:InvoicePeriod");
      leaf(3, "cbc:StartDate", Escape(l.date));
      leaf(3, "cbc:EndDate", Escape(l.date));
      close(2, "cac:InvoicePeriod");
    }
    if (!l.document.empty()) {
      open(2, "cac:DocumentReference");
      leaf(3, "cbc:ID", Escape(l.document));
      close(2, "cac:DocumentReference");
    }
    open(2, "cac:Item");
    leaf(3, "cbc:Name", Escape(l.name));
    if (!IsBlank(l.productNumber)) {
      open(3, "cac:SellersItemIdentification");
      leaf(4, "cbc:ID", Escape(l.productNumber));
      close(3, "cac:SellersItemIdentification");
    }
    // Uses the line's own rate, which Check has limited to 10 or 8.
    category(3, "cac:ClassifiedTaxCategory", l.rate);
    close(2, "cac:Item");
    open(2, "cac:Price");
    amount(3, "cbc:PriceAmount", credit ? -l.price : l.price);
    close(2, "cac:Price");
    close(1, "cac:InvoiceLine");
  }
  out += "</Invoice>\n";
  return out;
}

}  // namespace marquill::app
