// Ours: the CSV transfer's reads and writes of the masters, slips and payments (part of the billing
// queries unit).
#include "BillingQueries.h"

#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Currency;
using platform::TDbConnection;
using platform::TDbEngine;
using platform::TVariant;

namespace {

bool IsSqlite(TDbConnection& c) {
  return c.Engine() == TDbEngine::deSQLite;
}

// On SQLite the column's text is cut to its first ten characters, so '2024-03-05 00:00:00' gives
// '2024-03-05'. The other engine formats the value itself, and both end in the same YYYY-MM-DD
// text.
std::u16string Day(TDbConnection& c, const std::u16string& column) {
  return IsSqlite(c) ? u"substr(" + column + u", 1, 10)"
                     : u"to_char(" + column + u", 'YYYY-MM-DD')";
}
// Unlike Day, this keeps the time. SQLite's column is selected as stored, while the other engine
// formats its value down to the second.
std::u16string Stamp(TDbConnection& c, const std::u16string& column) {
  return IsSqlite(c) ? column : u"to_char(" + column + u", 'YYYY-MM-DD HH24:MI:SS')";
}
// The day is bound as text (see InsertTransferRow), so outside SQLite the placeholder carries a
// cast to date.
std::u16string DayParam(TDbConnection& c) {
  return IsSqlite(c) ? u"?" : u"CAST(? AS date)";
}

// Which columns of a table's select are money, as Currency text.
struct TTransferSql {
  std::u16string select;
  // One flag for each selected column, in select order. ReadTransferRows looks a flag up by column
  // position, so a column added to the select needs its flag at the same place.
  std::vector<bool> money;
};

// The column order here is also that of the headings in TransferColumns and of the r[0], r[1], ...
// cells in InsertTransferRow. A column that is added or moved has to change in all three.
TTransferSql SelectOf(TDbConnection& c, TTransferTable t) {
  switch (t) {
    case TTransferTable::ttCustomers:
      return {
          u"SELECT 取引先ID, 取引先名, 取引先郵便番号, 取引先住所, 締め日, 支払条件, 期首残高, " +
              Day(c, u"期首残高日") + u" FROM TM_取引先 ORDER BY 取引先ID",
          {false, false, false, false, false, false, true, false}};
    case TTransferTable::ttProducts:
      return {u"SELECT 商品ID, 商品番号, 商品名, 標準価格, 税率 FROM TM_商品 ORDER BY 商品ID",
              {false, false, false, true, false}};
    case TTransferTable::ttSlips:
      // The LEFT JOIN keeps a slip that has no lines: it gives one row whose line columns are
      // NULL. A slip with three lines gives three rows that repeat its number, date and customer,
      // and the ordering keeps those rows together.
      return {u"SELECT T_伝票.伝票番号, " + Stamp(c, u"T_伝票.年月日") +
                  u", T_伝票.取引先ID, T_明細.伝票明細ID, T_明細.商品ID, T_明細.価格, T_明細.数量,"
                  u" T_明細.税率 FROM T_伝票 LEFT JOIN T_明細 ON T_明細.伝票番号 = T_伝票.伝票番号"
                  u" ORDER BY T_伝票.伝票番号, T_明細.伝票明細ID",
              {false, false, false, false, false, true, false, false}};
    case TTransferTable::ttPayments:
      return {u"SELECT 入金ID, 取引先ID, " + Day(c, u"入金日") +
                  u", 金額, 区分, メモ FROM T_入金 ORDER BY 入金ID",
              {false, false, false, true, false, false}};
  }
  return {};
}

// Turns a money value into Currency text according to how the engine delivered it. The tests run
// from the most specific to the general, and text that cannot be read as money is passed on
// unchanged instead of failing the whole read.
std::u16string MoneyText(TDbConnection& c, const TVariant& v) {
  using K = TVariant::Kind;
  if (v.IsNull()) return {};
  // An SQLite integer is taken as Currency's raw units, not as a whole amount. This has to come
  // before the parse below, which would read the same digits as the amount itself.
  if (IsSqlite(c) && v.kind() == K::kInteger) return Currency::FromRaw(v.AsInteger()).ToString();
  // A float counts as money only if it converts exactly; otherwise it goes on to the text parse.
  if (v.kind() == K::kFloat) {
    if (auto m = Currency::FromExactDouble(v.AsFloat())) return m->ToString();
  }
  if (auto m = Currency::Parse(v.AsString())) return m->ToString();
  return v.AsString();
}

bool Exists(TDbConnection& c, const std::u16string& sql, std::int64_t key) {
  return !c.SelectRows(sql, {TVariant(key)}).empty();
}

// An empty cell becomes NULL, not 0; Insert relies on this to notice a missing key. Text that does
// not start with a number, or is outside 64 bits, makes std::stoll throw.
TVariant Int(const std::u16string& text) {
  if (text.empty()) return TVariant();
  return TVariant(static_cast<std::int64_t>(std::stoll(platform::Utf16ToUtf8(text))));
}
// An empty cell is NULL. Text that does not parse raises an exception from value() rather than
// being stored as zero.
TVariant Money(const std::u16string& text) {
  if (text.empty()) return TVariant();
  return TVariant(Currency::Parse(text).value());
}
// ReadTransferRows writes NULL as an empty cell, and this turns it back into NULL. An empty string
// therefore also comes back as NULL.
TVariant Text(const std::u16string& text) {
  return text.empty() ? TVariant() : TVariant(text);
}

}  // namespace

// The lists are static, so the returned reference stays valid after the call. Payments leave the
// switch by break, which gives the function a return on its last line for every value.
const std::vector<std::u16string>& TransferColumns(TTransferTable t) {
  static const std::vector<std::u16string> customers = {
      u"取引先ID", u"取引先名", u"取引先郵便番号", u"取引先住所",
      u"締め日",   u"支払条件", u"期首残高",       u"期首残高日"};
  static const std::vector<std::u16string> products = {u"商品ID", u"商品番号", u"商品名",
                                                       u"標準価格", u"税率"};
  static const std::vector<std::u16string> slips = {
      u"伝票番号", u"年月日", u"取引先ID", u"伝票明細ID", u"商品ID", u"価格", u"数量", u"税率"};
  static const std::vector<std::u16string> payments = {u"入金ID", u"取引先ID", u"入金日",
                                                       u"金額",   u"区分",     u"メモ"};
  switch (t) {
    case TTransferTable::ttCustomers:
      return customers;
    case TTransferTable::ttProducts:
      return products;
    case TTransferTable::ttSlips:
      return slips;
    case TTransferTable::ttPayments:
      break;
  }
  return payments;
}

std::vector<std::vector<std::u16string>> ReadTransferRows(TDbConnection& c, TTransferTable t) {
  const TTransferSql sql = SelectOf(c, t);
  std::vector<std::vector<std::u16string>> rows;
  for (const auto& r : c.SelectRows(sql.select)) {
    std::vector<std::u16string> row;
    for (std::size_t i = 0; i < r.size(); ++i) {
      row.push_back(sql.money[i] ? MoneyText(c, r[i])
                                 : (r[i].IsNull() ? std::u16string() : r[i].AsString()));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool CustomerExists(TDbConnection& c, std::int64_t id) {
  return Exists(c, u"SELECT 1 FROM TM_取引先 WHERE 取引先ID = ?", id);
}
bool ProductExists(TDbConnection& c, std::int64_t id) {
  return Exists(c, u"SELECT 1 FROM TM_商品 WHERE 商品ID = ?", id);
}
bool SlipExists(TDbConnection& c, std::int64_t number) {
  return Exists(c, u"SELECT 1 FROM T_伝票 WHERE 伝票番号 = ?", number);
}
bool LineExists(TDbConnection& c, std::int64_t id) {
  return Exists(c, u"SELECT 1 FROM T_明細 WHERE 伝票明細ID = ?", id);
}
bool PaymentExists(TDbConnection& c, std::int64_t id) {
  return Exists(c, u"SELECT 1 FROM T_入金 WHERE 入金ID = ?", id);
}

namespace {

// INSERT INTO table (columns) VALUES (...), without the key when it is empty so that the
// database gives one.
void Insert(TDbConnection& c, const std::u16string& table, std::vector<std::u16string> columns,
            std::vector<std::u16string> marks, std::vector<TVariant> values) {
  // The key must be the first entry of all three lists, and the three are shortened together so
  // that each mark still meets its own value. A product without an ID goes from five columns to
  // four, starting at 商品番号.
  if (values[0].IsNull()) {
    columns.erase(columns.begin());
    marks.erase(marks.begin());
    values.erase(values.begin());
  }
  std::u16string names, places;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? u", " : u"") + columns[i];
    places += (i ? u", " : u"") + marks[i];
  }
  c.ExecSQL(u"INSERT INTO " + table + u" (" + names + u") VALUES (" + places + u")", values);
}

}  // namespace

// The row needs a cell for each of the table's TransferColumns, because cells are read by index
// with no length check here. A slip row can run up to three statements and no transaction is
// opened here, so keeping them together is up to the caller.
void InsertTransferRow(TDbConnection& c, TTransferTable t, const std::vector<std::u16string>& r,
                       bool newSlip) {
  const std::u16string day = DayParam(c);
  switch (t) {
    case TTransferTable::ttCustomers:
      // An empty opening balance is stored as zero, while the other empty cells become NULL. Only
      // the day's mark goes through DayParam.
      Insert(c, u"TM_取引先",
             {u"取引先ID", u"取引先名", u"取引先郵便番号", u"取引先住所", u"締め日", u"支払条件",
              u"期首残高", u"期首残高日"},
             {u"?", u"?", u"?", u"?", u"?", u"?", u"?", day},
             {Int(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Int(r[4]), Text(r[5]),
              r[6].empty() ? TVariant(Currency()) : Money(r[6]), Text(r[7])});
      return;
    case TTransferTable::ttProducts:
      // An empty tax rate becomes 10, whereas an empty price stays NULL.
      Insert(c, u"TM_商品", {u"商品ID", u"商品番号", u"商品名", u"標準価格", u"税率"},
             {u"?", u"?", u"?", u"?", u"?"},
             {Int(r[0]), Text(r[1]), Text(r[2]), Money(r[3]),
              r[4].empty() ? TVariant(10) : Int(r[4])});
      return;
    case TTransferTable::ttSlips:
      // The rows of one slip all carry its number, so the slip itself is inserted only for a row
      // the caller marks as new. The number is bound as given, not dropped when empty as Insert
      // does, since the line below refers to it.
      if (newSlip) {
        c.ExecSQL(u"INSERT INTO T_伝票 (伝票番号, 年月日, 取引先ID) VALUES (?, ?, ?)",
                  {Int(r[0]), Text(r[1]), Int(r[2])});
      }
      // A row with neither a line key nor a product is a slip without lines, as the LEFT JOIN
      // exports it. A price or quantity alone does not make a line.
      if (!r[4].empty() || !r[3].empty()) {
        Insert(c, u"T_明細", {u"伝票明細ID", u"伝票番号", u"商品ID", u"価格", u"数量"},
               {u"?", u"?", u"?", u"?", u"?"},
               {Int(r[3]), Int(r[0]), Int(r[4]), Money(r[5]), Int(r[6])});
        // The rate the line was made with, whatever its product's is now; a line given no
        // key got the highest.
        if (!r[7].empty()) {
          c.ExecSQL(
              u"UPDATE T_明細 SET 税率 = ? WHERE 伝票明細ID = COALESCE(?, (SELECT"
              u" MAX(伝票明細ID) FROM T_明細))",
              {Int(r[7]), Int(r[3])});
        }
      }
      return;
    case TTransferTable::ttPayments:
      Insert(c, u"T_入金", {u"入金ID", u"取引先ID", u"入金日", u"金額", u"区分", u"メモ"},
             {u"?", u"?", day, u"?", u"?", u"?"},
             {Int(r[0]), Int(r[1]), Text(r[2]), Money(r[3]), Text(r[4]), Text(r[5])});
      return;
  }
}

// Rows inserted with their own keys do not move the other engine's key counters. Without this step
// a later insert could be given a number that is already taken.
void RestartTransferKeys(TDbConnection& c) {
  // SQLite's AUTOINCREMENT follows inserted keys by itself.
  if (IsSqlite(c)) return;
  struct {
    const char16_t* table;
    const char16_t* key;
  } keys[] = {{u"TM_取引先", u"取引先ID"},
              {u"TM_商品", u"商品ID"},
              {u"T_伝票", u"伝票番号"},
              {u"T_明細", u"伝票明細ID"},
              {u"T_入金", u"入金ID"}};
  for (const auto& k : keys) {
    // With a highest key of 120 the counter restarts at 121. In an empty table MAX is NULL, so
    // COALESCE makes it 0 and the counter restarts at 1. The aggregate returns one row even then,
    // so at(0) finds it.
    const std::int64_t next =
        c.SelectRows(u"SELECT COALESCE(MAX(" + std::u16string(k.key) + u"), 0) + 1 FROM " + k.table)
            .at(0)
            .at(0)
            .AsInteger();
    // A number the program computed, not text from the file.
    c.ExecSQL(u"ALTER TABLE " + std::u16string(k.table) + u" ALTER COLUMN " + k.key +
              u" RESTART WITH " + platform::Utf8ToUtf16(std::to_string(next)));
  }
}

}  // namespace marquill::app
