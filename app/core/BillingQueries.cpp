// Ours: the billing cycle's reads and writes: customers' terms, the seller's account, closes,
// payments and the lines of a period, on both engines.
#include "BillingQueries.h"

#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Currency;
using platform::TDbConnection;
using platform::TDbEngine;
using platform::TVariant;
using TRow = std::vector<TVariant>;

namespace {

// The one test that picks between the two SQL dialects. Whatever is not SQLite is handled as
// PostgreSQL, so a third engine would need its own branch in Day, DayParam and Money.
bool IsSqlite(TDbConnection& c) {
  return c.Engine() == TDbEngine::deSQLite;
}

// A date column as 'YYYY-MM-DD' text, so that both engines compare and return one form.
std::u16string Day(TDbConnection& c, const std::u16string& column) {
  // The first ten characters drop a time of day: '2024-01-20 09:30:00' becomes '2024-01-20'. A
  // slip saved during the closing day therefore still meets `<= '2024-01-20'`; compared whole, the
  // longer text would sort after it. Year-first text sorts in date order, which the ranges and
  // ORDER BYs below rely on.
  return IsSqlite(c) ? u"substr(" + column + u", 1, 10)"
                     : u"to_char(" + column + u", 'YYYY-MM-DD')";
}

// A 'YYYY-MM-DD' parameter where a date column is written.
std::u16string DayParam(TDbConnection& c) {
  // PostgreSQL gets an explicit cast because the day is handed over as text while the column is a
  // date. Comparisons need none, as Day() has already turned the column into text.
  return IsSqlite(c) ? u"?" : u"CAST(? AS date)";
}

// NULL reads as 0 here and as an empty string in Text(). Where NULL has a meaning of its own, as
// for a closing day, a payment's close or a line's rate, the caller tests IsNull() before calling.
std::int64_t Int(const TVariant& v) {
  return v.IsNull() ? 0 : v.AsInteger();
}
std::u16string Text(const TVariant& v) {
  return v.IsNull() ? std::u16string() : v.AsString();
}

// Money as the engine hands it over: SQLite's stored ten-thousandths, PostgreSQL's numeric
// as text (or a number).
std::int64_t Money(TDbConnection& c, const TVariant& v) {
  using K = TVariant::Kind;
  // A NULL amount counts as zero on both engines, so a customer without an opening balance starts
  // from 0.
  if (v.IsNull()) return 0;
  if (IsSqlite(c)) {
    // SQLite's integer is already the raw count and must not be scaled again: 15000000 stands for
    // 1,500 yen and is returned as it is.
    if (v.kind() == K::kInteger) return v.AsInteger();
    if (v.kind() == K::kFloat) {
      return static_cast<std::int64_t>(v.AsFloat());
    }
    // Text in SQLite holds the raw count too, but Parse takes it for whole yen and scales it up;
    // dividing by kScale undoes that. '12500' parses to raw 125000000 and comes back as 12500.
    // Text that does not parse gives 0.
    return Currency::Parse(v.AsString()).value_or(Currency()).Raw() / Currency::kScale;
  }
  switch (v.kind()) {
    case K::kInteger:
      // Outside SQLite an integer means whole yen, so it is scaled: 1500 becomes raw 15000000.
      return Currency::FromInteger(v.AsInteger()).Raw();
    case K::kFloat:
      // A floating value is taken only when it converts exactly. Otherwise the read fails, so a
      // rounded amount never gets into a balance.
      if (auto m = Currency::FromExactDouble(v.AsFloat())) return m->Raw();
      throw platform::EDatabaseError("a stored amount is not exact money");
    default:
      if (auto m = Currency::Parse(v.AsString())) return m->Raw();
      throw platform::EDatabaseError("a stored amount '" + platform::Utf16ToUtf8(v.AsString()) +
                                     "' is not money");
  }
}

// Takes the raw ten-thousandths that Money() returns. Passing the bare integer instead would lose
// the mark that it is money, and 15000000 would read as yen on PostgreSQL.
TVariant MoneyParam(std::int64_t raw) {
  return TVariant(Currency::FromRaw(raw));
}
// No day is written as NULL, since PostgreSQL cannot cast an empty string to a date. Text() turns
// the NULL back into an empty string on reading.
TVariant DayValue(const std::u16string& day) {
  return day.empty() ? TVariant() : TVariant(day);
}

// The order of these columns is a contract: ClosingOf reads them by index, and callers sort by
// position, where 4 is 締日 and 2 the customer. A new column belongs at the end of the list. The
// LEFT JOIN keeps a close whose customer row is gone, with an empty name.
std::u16string ClosingColumns(TDbConnection& c) {
  return u"SELECT T_請求.請求ID, T_請求.取引先ID, TM_取引先.取引先名, " + Day(c, u"T_請求.締日") +
         u", " + Day(c, u"T_請求.支払期限") +
         u", T_請求.前回請求額, T_請求.入金額, T_請求.繰越額, T_請求.対象額10, T_請求.消費税10,"
         u" T_請求.対象額8, T_請求.消費税8, T_請求.今回請求額, T_請求.発行済 FROM T_請求"
         u" LEFT JOIN TM_取引先 ON TM_取引先.取引先ID = T_請求.取引先ID";
}

TClosing ClosingOf(TDbConnection& c, const TRow& r) {
  TClosing k;
  k.id = Int(r[0]);
  k.customer = Int(r[1]);
  k.customerName = Text(r[2]);
  k.date = Text(r[3]);
  k.due = Text(r[4]);
  TCloseFigures& f = k.figures;
  f.previous = Money(c, r[5]);
  f.payments = Money(c, r[6]);
  f.carried = Money(c, r[7]);
  f.base10 = Money(c, r[8]);
  f.tax10 = Money(c, r[9]);
  f.base8 = Money(c, r[10]);
  f.tax8 = Money(c, r[11]);
  f.billed = Money(c, r[12]);
  k.issued = Int(r[13]) != 0;
  return k;
}

// `where` and `order` go into the statement as they stand, so callers put only fixed SQL there and
// pass values through `params`, one for each `?` in the order of the text.
std::vector<TClosing> SelectClosings(TDbConnection& c, const std::u16string& where,
                                     const std::vector<TVariant>& params,
                                     const std::u16string& order = u" ORDER BY 4, 2") {
  std::vector<TClosing> out;
  for (const TRow& r : c.SelectRows(ClosingColumns(c) + where + order, params)) {
    out.push_back(ClosingOf(c, r));
  }
  return out;
}

// SelectLines reads these columns by index and its callers sort by position: 1 the slip, 2 its
// day, 3 the customer. The inner join starts from the lines, so a slip without lines gives no row.
// The left joins keep a line whose product or customer is missing, with empty names.
std::u16string LineColumns(TDbConnection& c) {
  return u"SELECT T_伝票.伝票番号, " + Day(c, u"T_伝票.年月日") +
         u", T_伝票.取引先ID, TM_取引先.取引先名, TM_商品.商品番号, TM_商品.商品名,"
         u" T_明細.価格, T_明細.数量, T_明細.価格 * T_明細.数量, T_明細.税率"
         u" FROM T_明細 JOIN T_伝票 ON T_伝票.伝票番号 = T_明細.伝票番号"
         u" LEFT JOIN TM_商品 ON TM_商品.商品ID = T_明細.商品ID"
         u" LEFT JOIN TM_取引先 ON TM_取引先.取引先ID = T_伝票.取引先ID";
}

std::vector<TBillLine> SelectLines(TDbConnection& c, const std::u16string& where,
                                   const std::vector<TVariant>& params,
                                   const std::u16string& order) {
  std::vector<TBillLine> out;
  for (const TRow& r : c.SelectRows(LineColumns(c) + where + order, params)) {
    TBillLine l;
    l.slip = Int(r[0]);
    l.date = Text(r[1]);
    l.customer = Int(r[2]);
    l.customerName = Text(r[3]);
    l.productNumber = Text(r[4]);
    l.productName = Text(r[5]);
    l.price = Money(c, r[6]);
    l.quantity = Int(r[7]);
    l.amount = Money(c, r[8]);
    // A line stored without a rate counts as 10%. Without the NULL test Int() would make it 0%, a
    // rate that the bill has no place for.
    l.rate = r[9].IsNull() ? 10 : static_cast<int>(Int(r[9]));
    out.push_back(std::move(l));
  }
  return out;
}

// The span (after, upTo] of a date column; `after` empty: no lower end.
std::u16string Span(TDbConnection& c, const std::u16string& column, const std::u16string& after,
                    std::vector<TVariant>& params, const std::u16string& upTo) {
  // Appends its values to `params` in the order of its own placeholders, so the returned text must
  // come after all the caller's other placeholders. With `after` 2024-01-20 and `upTo` 2024-02-20
  // it takes 21 January to 20 February. Leaving out the lower day keeps consecutive periods from
  // sharing one.
  std::u16string sql = u" AND " + Day(c, column) + u" <= ?";
  params.emplace_back(upTo);
  if (!after.empty()) {
    sql += u" AND " + Day(c, column) + u" > ?";
    params.emplace_back(after);
  }
  return sql;
}

std::vector<TPayment> SelectPayments(TDbConnection& c, const std::u16string& where,
                                     const std::vector<TVariant>& params) {
  std::vector<TPayment> out;
  for (const TRow& r :
       c.SelectRows(u"SELECT 入金ID, 取引先ID, " + Day(c, u"入金日") +
                        u", 金額, 区分, メモ, 請求ID FROM T_入金" + where + u" ORDER BY 3, 1",
                    params)) {
    TPayment p;
    p.id = Int(r[0]);
    p.customer = Int(r[1]);
    p.date = Text(r[2]);
    p.amount = Money(c, r[3]);
    p.method = Text(r[4]);
    p.memo = Text(r[5]);
    // Left unset while the payment is open. Int() alone would give close 0, and the payment would
    // look as if it belonged to one.
    if (!r[6].IsNull()) p.closing = Int(r[6]);
    out.push_back(std::move(p));
  }
  return out;
}

// The highest key is the row just inserted only while keys grow and no other connection inserts in
// between, so call it straight after the insert, in the same transaction.
std::int64_t LastId(TDbConnection& c, const std::u16string& table, const std::u16string& key) {
  return Int(c.SelectRows(u"SELECT MAX(" + key + u") FROM " + table).at(0).at(0));
}

TBillingCustomer CustomerOf(TDbConnection& c, const TRow& r) {
  TBillingCustomer k;
  k.id = Int(r[0]);
  k.name = Text(r[1]);
  k.postalCode = Text(r[2]);
  k.address = Text(r[3]);
  // An unset closing day stays distinct from a number; WriteCustomerBilling writes it back as
  // NULL.
  if (!r[4].IsNull()) k.closingDay = static_cast<int>(Int(r[4]));
  k.terms = Text(r[5]);
  k.openingBalance = Money(c, r[6]);
  k.openingDate = Text(r[7]);
  return k;
}

std::u16string CustomerColumns(TDbConnection& c) {
  return u"SELECT 取引先ID, 取引先名, 取引先郵便番号, 取引先住所, 締め日, 支払条件, 期首残高, " +
         Day(c, u"期首残高日") + u" FROM TM_取引先";
}

}  // namespace

std::optional<TBillingCustomer> ReadBillingCustomer(TDbConnection& c, std::int64_t id) {
  auto rows = c.SelectRows(CustomerColumns(c) + u" WHERE 取引先ID = ?", {TVariant(id)});
  if (rows.empty()) return std::nullopt;
  return CustomerOf(c, rows[0]);
}

std::vector<TBillingCustomer> ReadBillingCustomers(TDbConnection& c) {
  std::vector<TBillingCustomer> out;
  for (const TRow& r : c.SelectRows(CustomerColumns(c) + u" ORDER BY 取引先ID")) {
    out.push_back(CustomerOf(c, r));
  }
  return out;
}

// Strict, for documents that must name their issuer: a row with an empty name is refused just like
// a missing row. ReadIssuerBank reads the same row without that demand.
TBillingIssuer ReadBillingIssuer(TDbConnection& c) {
  auto rows = c.SelectRows(
      u"SELECT 自社名, 登録番号, 郵便番号, 住所, 電話番号, 端数処理, 振込銀行, 振込支店, 口座種別,"
      u" 口座番号, 口座名義, 印影, 登録番号確認 FROM TM_自社 WHERE ID = 1");
  if (rows.empty() || Text(rows[0][0]).empty()) {
    throw EBillingError(
        "自社情報 (TM_自社) が登録されていません。請求書には発行者名と登録番号が必要です。 "
        "(the seller is not set: an invoice needs the issuer's name and registration number)");
  }
  const TRow& r = rows[0];
  TBillingIssuer i;
  i.name = Text(r[0]);
  i.registrationNumber = Text(r[1]);
  i.postalCode = Text(r[2]);
  i.address = Text(r[3]);
  i.phone = Text(r[4]);
  // A rounding text that is empty or not known falls back to rounding down, the same default as in
  // OpenBalance.
  i.rounding = TaxRoundingFromText(Text(r[5])).value_or(TTaxRounding::trDown);
  i.bank = Text(r[6]);
  i.branch = Text(r[7]);
  i.accountType = Text(r[8]);
  i.accountNumber = Text(r[9]);
  i.accountHolder = Text(r[10]);
  i.seal = Text(r[11]);
  i.confirmed = !r[12].IsNull() && Int(r[12]) == 1;
  return i;
}

// Fills in only the bank fields and the seal. Name, registration number and rounding keep their
// defaults, so the result must not be used as the issuer of an invoice.
TBillingIssuer ReadIssuerBank(TDbConnection& c) {
  TBillingIssuer i;
  auto rows = c.SelectRows(
      u"SELECT 振込銀行, 振込支店, 口座種別, 口座番号, 口座名義, 印影 FROM TM_自社 WHERE ID = 1");
  if (rows.empty()) return i;
  const TRow& r = rows[0];
  i.bank = Text(r[0]);
  i.branch = Text(r[1]);
  i.accountType = Text(r[2]);
  i.accountNumber = Text(r[3]);
  i.accountHolder = Text(r[4]);
  i.seal = Text(r[5]);
  return i;
}

std::optional<TClosing> ReadClosing(TDbConnection& c, std::int64_t id) {
  auto rows = SelectClosings(c, u" WHERE T_請求.請求ID = ?", {TVariant(id)});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

std::vector<TClosing> ReadClosings(TDbConnection& c, std::optional<std::int64_t> customer,
                                   const std::u16string& date) {
  // The condition that is true for every row lets each optional filter start with AND, whichever
  // of them are given.
  std::u16string where = u" WHERE 1 = 1";
  std::vector<TVariant> params;
  if (customer) {
    where += u" AND T_請求.取引先ID = ?";
    params.emplace_back(*customer);
  }
  if (!date.empty()) {
    where += u" AND " + Day(c, u"T_請求.締日") + u" = ?";
    params.emplace_back(date);
  }
  return SelectClosings(c, where, params);
}

// Sorts by position 4, the closing day, rather than by key, so the latest period wins even if its
// row was not the last one inserted.
std::optional<TClosing> LastClosing(TDbConnection& c, std::int64_t customer) {
  auto rows = SelectClosings(c, u" WHERE T_請求.取引先ID = ?", {TVariant(customer)},
                             u" ORDER BY 4 DESC LIMIT 1");
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

// A slip must pass two tests: not tied to any close, and dated within the span. TieToClosing
// repeats both, so a change to one must be made in the other, or a close would hold slips that its
// figures leave out.
std::vector<TBillLine> OpenLines(TDbConnection& c, std::int64_t customer,
                                 const std::u16string& after, const std::u16string& upTo) {
  std::vector<TVariant> params{TVariant(customer)};
  std::u16string where =
      u" WHERE T_伝票.取引先ID = ? AND NOT EXISTS (SELECT 1 FROM T_請求伝票 WHERE"
      u" T_請求伝票.伝票番号 = T_伝票.伝票番号)";
  where += Span(c, u"T_伝票.年月日", after, params, upTo);
  return SelectLines(c, where, params, u" ORDER BY 2, 1, T_明細.伝票明細ID");
}

std::vector<TPayment> OpenPayments(TDbConnection& c, std::int64_t customer,
                                   const std::u16string& after, const std::u16string& upTo) {
  std::vector<TVariant> params{TVariant(customer)};
  std::u16string where = u" WHERE 取引先ID = ? AND 請求ID IS NULL";
  where += Span(c, u"入金日", after, params, upTo);
  return SelectPayments(c, where, params);
}

// Goes by the ties in T_請求伝票 and not by dates, so it returns the slips that this close took.
std::vector<TBillLine> ClosingLines(TDbConnection& c, std::int64_t closing) {
  return SelectLines(
      c, u" WHERE T_伝票.伝票番号 IN (SELECT 伝票番号 FROM T_請求伝票 WHERE 請求ID = ?)",
      {TVariant(closing)}, u" ORDER BY 2, 1, T_明細.伝票明細ID");
}

// Unlike OpenLines, both end days are included and billed slips count as well as open ones.
// Customer comes first in the sort, then day, slip and line.
std::vector<TBillLine> LinesBetween(TDbConnection& c, const std::u16string& from,
                                    const std::u16string& to,
                                    std::optional<std::int64_t> customer) {
  std::vector<TVariant> params{TVariant(from), TVariant(to)};
  std::u16string where =
      u" WHERE " + Day(c, u"T_伝票.年月日") + u" >= ? AND " + Day(c, u"T_伝票.年月日") + u" <= ?";
  if (customer) {
    where += u" AND T_伝票.取引先ID = ?";
    params.emplace_back(*customer);
  }
  return SelectLines(c, where, params, u" ORDER BY 3, 2, 1, T_明細.伝票明細ID");
}

std::vector<TPayment> ReadPayments(TDbConnection& c, std::optional<std::int64_t> customer,
                                   const std::u16string& from, const std::u16string& to) {
  std::u16string where = u" WHERE 1 = 1";
  std::vector<TVariant> params;
  if (customer) {
    where += u" AND 取引先ID = ?";
    params.emplace_back(*customer);
  }
  if (!from.empty()) {
    where += u" AND " + Day(c, u"入金日") + u" >= ?";
    params.emplace_back(from);
  }
  if (!to.empty()) {
    where += u" AND " + Day(c, u"入金日") + u" <= ?";
    params.emplace_back(to);
  }
  return SelectPayments(c, where, params);
}

// The subquery expects at most one close for a slip, which the NOT EXISTS in TieToClosing keeps.
// The table is looked for first so that slips can still be checked in a database without the
// billing tables, where the query itself would fail.
std::optional<TClosing> ClosingOfSlip(TDbConnection& c, std::int64_t slip) {
  if (!c.TableExists(u"T_請求伝票")) return std::nullopt;
  auto rows = SelectClosings(
      c, u" WHERE T_請求.請求ID = (SELECT 請求ID FROM T_請求伝票 WHERE 伝票番号 = ?)",
      {TVariant(slip)});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

// A close covers all days up to its own, with no lower end. With closes on 2024-01-20 and
// 2024-02-20, both 5 February and 10 January give the February close, while 21 February gives
// none.
std::optional<TClosing> ClosingCovering(TDbConnection& c, std::int64_t customer,
                                        const std::u16string& date) {
  if (!c.TableExists(u"T_請求")) return std::nullopt;
  auto rows =
      SelectClosings(c, u" WHERE T_請求.取引先ID = ? AND " + Day(c, u"T_請求.締日") + u" >= ?",
                     {TVariant(customer), TVariant(date)}, u" ORDER BY 4 DESC LIMIT 1");
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

// Works out the close that would be made if everything open were billed now, and writes nothing.
// With 110,000 yen last billed, 50,000 paid since and one open slip of 20,000 at 10%, the balance
// is 110,000 - 50,000 + 20,000 + 2,000 = 82,000.
std::int64_t OpenBalance(TDbConnection& c, std::int64_t customer) {
  std::int64_t previous = 0;
  std::u16string after;
  if (auto last = LastClosing(c, customer)) {
    previous = last->figures.billed;
    after = last->date;
  } else if (auto k = ReadBillingCustomer(c, customer)) {
    // A customer never closed starts from the opening balance. Its date becomes the lower end,
    // since what lies on or before that day is already in the balance; with no date, all open
    // slips and payments count.
    previous = k->openingBalance;
    after = k->openingDate;
  }
  std::vector<std::int64_t> payments;
  // The far end date takes in slips and payments dated ahead of today as well.
  for (const TPayment& p : OpenPayments(c, customer, after, u"9999-12-31")) {
    payments.push_back(p.amount);
  }
  std::vector<TInvoiceLine> lines;
  for (const TBillLine& l : OpenLines(c, customer, after, u"9999-12-31")) {
    lines.push_back({l.amount, l.rate});
  }
  TTaxRounding rounding = TTaxRounding::trDown;
  // Reads the rounding alone, because ReadBillingIssuer throws when no seller is set and a balance
  // can be worked out without one.
  auto seller = c.SelectRows(u"SELECT 端数処理 FROM TM_自社 WHERE ID = 1");
  if (!seller.empty()) {
    rounding = TaxRoundingFromText(Text(seller[0][0])).value_or(TTaxRounding::trDown);
  }
  return ComputeClose(previous, payments, lines, rounding).billed;
}

// Writes only the close's own row; `k.id` and `k.issued` are ignored, and a new close starts as
// not issued. The slips and payments still have to be tied with TieToClosing, using the id
// returned.
std::int64_t InsertClosing(TDbConnection& c, const TClosing& k) {
  const TCloseFigures& f = k.figures;
  c.ExecSQL(
      u"INSERT INTO T_請求 (取引先ID, 締日, 前回請求額, 入金額, 繰越額, 対象額10, 消費税10,"
      u" 対象額8, 消費税8, 今回請求額, 支払期限, 発行済) VALUES (?, " +
          DayParam(c) + u", ?, ?, ?, ?, ?, ?, ?, ?, " + DayParam(c) + u", 0)",
      {TVariant(k.customer), TVariant(k.date), MoneyParam(f.previous), MoneyParam(f.payments),
       MoneyParam(f.carried), MoneyParam(f.base10), MoneyParam(f.tax10), MoneyParam(f.base8),
       MoneyParam(f.tax8), MoneyParam(f.billed), DayValue(k.due)});
  // Finds the new key by customer and day, which depends on a customer having one close at most
  // for a day.
  auto rows =
      c.SelectRows(u"SELECT 請求ID FROM T_請求 WHERE 取引先ID = ? AND " + Day(c, u"締日") + u" = ?",
                   {TVariant(k.customer), TVariant(k.date)});
  return Int(rows.at(0).at(0));
}

// Must get the same `after` and `upTo` as the OpenLines and OpenPayments calls that the figures
// came from, in the same transaction, or the rows tied will differ from the amounts billed. A slip
// without lines is tied too, though it adds nothing to the figures.
void TieToClosing(TDbConnection& c, std::int64_t closing, std::int64_t customer,
                  const std::u16string& after, const std::u16string& upTo) {
  std::vector<TVariant> params{TVariant(closing), TVariant(customer)};
  std::u16string span = Span(c, u"年月日", after, params, upTo);
  c.ExecSQL(
      u"INSERT INTO T_請求伝票 (伝票番号, 請求ID) SELECT 伝票番号, ? FROM T_伝票"
      u" WHERE 取引先ID = ? AND NOT EXISTS (SELECT 1 FROM T_請求伝票 WHERE"
      u" T_請求伝票.伝票番号 = T_伝票.伝票番号)" +
          span,
      params);
  // Started afresh because Span has added its dates to the list; the second statement needs its
  // own list, in its own order.
  params = {TVariant(closing), TVariant(customer)};
  span = Span(c, u"入金日", after, params, upTo);
  c.ExecSQL(u"UPDATE T_入金 SET 請求ID = ? WHERE 取引先ID = ? AND 請求ID IS NULL" + span, params);
}

// The ties go first and the close last, so that no slip or payment is left pointing at a close
// that is gone. With its tie removed a slip passes the NOT EXISTS of OpenLines again, and a
// payment with a NULL 請求ID is open again. Whether the close may be undone is for the caller to
// check.
void DeleteClosing(TDbConnection& c, std::int64_t closing) {
  c.ExecSQL(u"DELETE FROM T_請求伝票 WHERE 請求ID = ?", {TVariant(closing)});
  c.ExecSQL(u"UPDATE T_入金 SET 請求ID = NULL WHERE 請求ID = ?", {TVariant(closing)});
  c.ExecSQL(u"DELETE FROM T_請求 WHERE 請求ID = ?", {TVariant(closing)});
}

void MarkClosingIssued(TDbConnection& c, std::int64_t closing) {
  c.ExecSQL(u"UPDATE T_請求 SET 発行済 = 1 WHERE 請求ID = ?", {TVariant(closing)});
}

// 請求ID is not among the columns written, so `p.closing` has no effect here; only TieToClosing puts
// a payment into a close.
std::int64_t InsertPayment(TDbConnection& c, const TPayment& p) {
  c.ExecSQL(u"INSERT INTO T_入金 (取引先ID, 入金日, 金額, 区分, メモ) VALUES (?, " + DayParam(c) +
                u", ?, ?, ?)",
            {TVariant(p.customer), TVariant(p.date), MoneyParam(p.amount), TVariant(p.method),
             p.memo.empty() ? TVariant() : TVariant(p.memo)});
  return LastId(c, u"T_入金", u"入金ID");
}

std::optional<TPayment> ReadPayment(TDbConnection& c, std::int64_t id) {
  auto rows = SelectPayments(c, u" WHERE 入金ID = ?", {TVariant(id)});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

// Leaves 請求ID alone and does not look whether the payment is in a close, so that check comes
// before the call. An id that matches no row changes nothing and raises no error.
void UpdatePayment(TDbConnection& c, const TPayment& p) {
  c.ExecSQL(u"UPDATE T_入金 SET 取引先ID = ?, 入金日 = " + DayParam(c) +
                u", 金額 = ?, 区分 = ?, メモ = ? WHERE 入金ID = ?",
            {TVariant(p.customer), TVariant(p.date), MoneyParam(p.amount), TVariant(p.method),
             p.memo.empty() ? TVariant() : TVariant(p.memo), TVariant(p.id)});
}

void DeletePaymentRow(TDbConnection& c, std::int64_t id) {
  c.ExecSQL(u"DELETE FROM T_入金 WHERE 入金ID = ?", {TVariant(id)});
}

// Call it before reading what is to be billed; a lock taken afterwards would not protect figures
// already worked out. The tables are locked in one fixed order, so that two callers do not each
// hold a table the other waits for.
void LockBilling(TDbConnection& c) {
  // The slips too: one saved while a close is made would otherwise land, unbilled, in the
  // period being closed.
  for (const char16_t* table : {u"T_請求", u"T_請求伝票", u"T_入金", u"T_伝票", u"T_明細"}) {
    c.LockAgainstWriters(table);
  }
}

// Overwrites all four billing columns, so start from what ReadBillingCustomer returned; a field
// left at its default clears the stored value. Name and address are not written.
void WriteCustomerBilling(TDbConnection& c, const TBillingCustomer& k) {
  c.ExecSQL(u"UPDATE TM_取引先 SET 締め日 = ?, 支払条件 = ?, 期首残高 = ?, 期首残高日 = " +
                DayParam(c) + u" WHERE 取引先ID = ?",
            {k.closingDay ? TVariant(*k.closingDay) : TVariant(),
             k.terms.empty() ? TVariant() : TVariant(k.terms), MoneyParam(k.openingBalance),
             DayValue(k.openingDate), TVariant(k.id)});
}

// Only updates: with no seller row nothing is stored. Empty fields become NULL, which
// ReadIssuerBank gives back as empty.
void WriteIssuerBank(TDbConnection& c, const TBillingIssuer& i) {
  auto text = [](const std::u16string& t) { return t.empty() ? TVariant() : TVariant(t); };
  c.ExecSQL(
      u"UPDATE TM_自社 SET 振込銀行 = ?, 振込支店 = ?, 口座種別 = ?, 口座番号 = ?,"
      u" 口座名義 = ?, 印影 = ? WHERE ID = 1",
      {text(i.bank), text(i.branch), text(i.accountType), text(i.accountNumber),
       text(i.accountHolder), text(i.seal)});
}

std::string ClosingName(const TClosing& k) {
  return "請求 No." + std::to_string(k.id) + "（取引先 " + std::to_string(k.customer) + " " +
         platform::Utf16ToUtf8(k.customerName) + "、" + platform::Utf16ToUtf8(k.date) + " 締め）";
}

}  // namespace marquill::app
