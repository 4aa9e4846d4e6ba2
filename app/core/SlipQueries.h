// Ours: the slip database's statements about slips and their lines (T_伝票, T_明細): the one place
// that names their tables and columns in SQL. The data module's queries, the exports, the print
// batches and the windows ask through these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Invoice.h"
#include "marquill/data/DbConnection.h"

namespace marquill::app::slip_queries {

// ADOQ_Slip: one row per slip with its customer (伝票番号, 年月日, 取引先ID, 取引先名,
// 取引先郵便番号, 取引先住所), in no fixed order.
std::vector<std::u16string> SlipsSql();
// The same rows by slip number, for one pass over all of them; `slipsSql` is ADOQ_Slip's text.
std::u16string SlipsInOrderSql(std::u16string_view slipsSql);
// ADOQ_Slip_Detail: the lines of the slip in the parameter :伝票番号 with their product
// (伝票明細ID, 伝票番号, 商品ID, 商品番号, 商品名, 価格, 数量, 価格数量).
std::vector<std::u16string> LinesOfSlipSql();
// The same columns for the lines of every slip, by slip and then in the order entered.
std::u16string AllSlipLinesSql();

// The invoice export's slips (伝票番号, 年月日, 取引先名): every slip, the one in the
// parameter :番号, or every slip by number.
std::u16string InvoiceSlipsSql();
std::u16string InvoiceSlipSql();
std::u16string InvoiceSlipsInOrderSql();
// The invoice export's lines (伝票明細ID, 商品番号, 商品名, 価格, 数量, 税率, 金額): of the slip
// in the parameter :番号, or of every slip (with 伝票番号 first) by slip and line.
std::u16string InvoiceLinesOfSlipSql();
std::u16string InvoiceAllLinesSql();

// How many slips the database has.
int SlipCount(platform::TDbConnection& connection);
// How many lines a slip has.
int LineCount(platform::TDbConnection& connection, const platform::TVariant& slip);
// Deletes the lines of a slip (the caller holds the transaction that deletes the slip).
void DeleteLinesOf(platform::TDbConnection& connection, const platform::TVariant& slip);
// The date of a slip (a day number with its time); nothing when the slip does not exist or
// has no date.
std::optional<double> SlipDate(platform::TDbConnection& connection, std::int64_t slip);
// The numbers of the slips dated on the day of `day` (its time is ignored), in number order.
std::vector<std::u16string> SlipsOfDay(platform::TDbConnection& connection, double day);
// The amounts (価格 x 数量) and rates of a slip's lines, for its totals.
std::vector<TInvoiceLine> LineAmountsOf(platform::TDbConnection& connection,
                                        const platform::TVariant& slip);

}  // namespace marquill::app::slip_queries
