// Ours: the statements about slips and their lines, and the typed reads over them.
#include "SlipQueries.h"

#include <cmath>

#include "marquill/data/DataSet.h"

namespace marquill::app::slip_queries {

using platform::TDbConnection;
using platform::TDbQuery;
using platform::TField;
using platform::TFieldType;
using platform::TVariant;

namespace {

// The invoice export's slips with their customer, and lines with their product: the export
// of one slip narrows them to it, the all-slips export reads every slip and every line once,
// both by slip number.
const std::u16string kInvoiceSlipSelect =
    u"SELECT T_伝票.伝票番号, T_伝票.年月日, TM_取引先.取引先名, TM_取引先.取引先郵便番号,"
    u" TM_取引先.取引先住所, T_伝票.取引先ID FROM T_伝票\n"
    u" LEFT JOIN TM_取引先 ON T_伝票.取引先ID = TM_取引先.取引先ID";
// Starts with a space and leaves out the SELECT, so that a caller can put a column of its own in
// front, as InvoiceAllLinesSql does. The LEFT JOIN keeps a line whose product is not found, with
// null product columns.
const std::u16string kInvoiceLineColumns =
    u" T_明細.伝票明細ID, TM_商品.商品番号, TM_商品.商品名, T_明細.価格, T_明細.数量,\n"
    u" T_明細.税率, T_明細.価格*T_明細.数量 AS 金額 FROM T_明細\n"
    u" LEFT JOIN TM_商品 ON T_明細.商品ID = TM_商品.商品ID";

// Shared by LinesOfSlipSql and AllSlipLinesSql, so that both give the same columns. It ends after
// the join: the caller adds its where or order by as the next piece.
std::vector<std::u16string> LinesSelect() {
  return {
      u"Select ",
      u" T_明細.伝票明細ID,",
      u" T_明細.伝票番号,",
      u" T_明細.商品ID,",
      u" TM_商品.商品番号,",
      u" TM_商品.商品名,",
      u" T_明細.価格,",
      u" T_明細.数量,",
      u" T_明細.価格*T_明細.数量 AS 価格数量",
      u" From T_明細",
      u" Left Join TM_商品 ON T_明細.商品ID=TM_商品.商品ID",
  };
}

// `sql` takes exactly one positional parameter, bound to `key`, and its count is read from the
// first column of the first row.
int CountOf(TDbConnection& connection, std::u16string_view sql, const TVariant& key) {
  auto rows = connection.SelectRows(sql, {key});
  return rows.empty() ? 0 : static_cast<int>(rows[0][0].AsInteger());
}

}  // namespace

std::vector<std::u16string> SlipsSql() {
  return {
      u"select",
      u" T_伝票.伝票番号,",
      u" T_伝票.年月日,",
      u" T_伝票.取引先ID,",
      u" TM_取引先.取引先名,",
      u" TM_取引先.取引先郵便番号,",
      u" TM_取引先.取引先住所",
      u" from T_伝票",
      u" LEFT JOIN TM_取引先 ON T_伝票.取引先ID=TM_取引先.取引先ID",
  };
}

// The clause goes on the end, so `slipsSql` must not bring an order by of its own.
std::u16string SlipsInOrderSql(std::u16string_view slipsSql) {
  return std::u16string(slipsSql) + u"\n order by T_伝票.伝票番号";
}

std::vector<std::u16string> LinesOfSlipSql() {
  std::vector<std::u16string> lines = LinesSelect();
  lines.push_back(u"Where T_明細.伝票番号 = :伝票番号");
  return lines;
}

// The all-slips export walks these lines beside the slips, so both must ascend by slip number.
// With slips 3 and 5 and lines of 3, 3, 4 and 5, the line of 4 ends slip 3 and is skipped once
// slip 5 is current; out of order, lines would be lost.
std::u16string AllSlipLinesSql() {
  std::u16string sql;
  for (const std::u16string& line : LinesSelect()) sql += line + u"\n";
  // By slip, and within a slip in the order entered, as ADOQ_Slip_Detail sorts them.
  return sql + u"order by T_明細.伝票番号, T_明細.伝票明細ID";
}

std::u16string InvoiceSlipsSql() {
  return kInvoiceSlipSelect;
}

std::u16string InvoiceSlipSql() {
  return kInvoiceSlipSelect + u"\n WHERE T_伝票.伝票番号 = :番号";
}

std::u16string InvoiceSlipsInOrderSql() {
  return kInvoiceSlipSelect + u"\n ORDER BY T_伝票.伝票番号";
}

std::u16string InvoiceLinesOfSlipSql() {
  return u"SELECT" + kInvoiceLineColumns + u"\n WHERE T_明細.伝票番号 = :番号";
}

// The slip number is added here because one pass over all lines has no parameter to tell whose
// line a row is.
std::u16string InvoiceAllLinesSql() {
  return u"SELECT T_明細.伝票番号," + kInvoiceLineColumns +
         u"\n ORDER BY T_明細.伝票番号, T_明細.伝票明細ID";
}

int SlipCount(TDbConnection& connection) {
  TDbQuery count(u"SlipCount");
  count.SetConnection(&connection);
  // PostgreSQL counts in a bigint; the cast brings the result to the ftInteger field declared for
  // it.
  count.SetSQL(u"select cast(count(*) as integer) AS 件数 from T_伝票");
  TField& slips = count.AddField(u"件数", TFieldType::ftInteger);
  count.Open();
  // A count without GROUP BY gives one row even for an empty table, so no check for an empty
  // result is needed.
  const auto result = static_cast<int>(slips.AsInteger());
  count.Close();
  return result;
}

int LineCount(TDbConnection& connection, const TVariant& slip) {
  return CountOf(connection, u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = ?", slip);
}

void DeleteLinesOf(TDbConnection& connection, const TVariant& slip) {
  connection.ExecSQL(u"DELETE FROM T_明細 WHERE 伝票番号 = ?", {slip});
}

std::optional<double> SlipDate(TDbConnection& connection, std::int64_t slip) {
  TDbQuery q(u"SlipDate");
  q.SetConnection(&connection);
  q.SetSQL(u"select 年月日 from T_伝票 where 伝票番号 = :番号");
  platform::TParam& p = q.ParamByName(u"番号");
  p.dataType = TFieldType::ftInteger;
  p.value = TVariant(slip);
  TField& date = q.AddField(u"年月日", TFieldType::ftDateTime);
  q.Open();
  std::optional<double> result;
  // IsEmpty comes first, since without a row there is no date to test.
  if (!q.IsEmpty() && !date.IsNull()) result = date.AsDateTime();
  q.Close();
  return result;
}

std::vector<std::u16string> SlipsOfDay(TDbConnection& connection, double day) {
  TDbQuery q(u"SlipsOfDay");
  q.SetConnection(&connection);
  q.SetSQL(u"select 伝票番号, 年月日 from T_伝票 order by 伝票番号");
  TField& number = q.AddField(u"伝票番号", TFieldType::ftInteger);
  TField& date = q.AddField(u"年月日", TFieldType::ftDateTime);
  q.Open();
  std::vector<std::u16string> slips;
  // The whole part of a date is its day: 45000.75 becomes 45000 and matches stored dates from
  // 45000.0 up to, but not including, 45001.0.
  const double wanted = std::floor(day);
  for (q.First(); !q.Eof(); q.Next()) {
    if (!date.IsNull() && std::floor(date.AsDateTime()) == wanted) {
      slips.push_back(number.AsString());
    }
  }
  q.Close();
  return slips;
}

std::vector<TInvoiceLine> LineAmountsOf(TDbConnection& connection, const TVariant& slip) {
  TDbQuery q(u"Slip_Totals");
  q.SetConnection(&connection);
  q.SetSQL(u"SELECT 伝票明細ID, 税率, 価格*数量 AS 金額 FROM T_明細 WHERE 伝票番号 = :番号");
  platform::TParam& p = q.ParamByName(u"番号");
  p.dataType = TFieldType::ftInteger;
  p.value = slip;
  q.AddField(u"伝票明細ID", TFieldType::ftInteger);
  auto& rate = q.AddField(u"税率", TFieldType::ftInteger);
  auto& amount = q.AddField(u"金額", TFieldType::ftBCD, 4);
  amount.SetPrecision(19);
  std::vector<TInvoiceLine> lines;
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    // In SQL a null price or quantity makes the product null, and such a line counts as 0. Only a
    // null rate becomes 10; a stored rate of 0 stays 0.
    lines.push_back({amount.IsNull() ? 0 : amount.AsCurrency().Raw(),
                     rate.IsNull() ? 10 : static_cast<int>(rate.AsInteger())});
  }
  q.Close();
  return lines;
}

}  // namespace marquill::app::slip_queries
