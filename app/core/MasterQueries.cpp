// Ours: the statements about customers and products.
#include "MasterQueries.h"

namespace marquill::app::master_queries {

using platform::TDbConnection;
using platform::TVariant;

namespace {

// Runs the statements on customers and products over the caller's connection, passing values as
// parameters and never joining them into the SQL. Exists and CountOf run the single-key queries
// for the public functions; the rate update and the customer lookup run their own. No state is
// kept between calls.
bool Exists(TDbConnection& connection, std::u16string_view sql, const TVariant& key) {
  return !connection.SelectRows(sql, {key}).empty();
}

int CountOf(TDbConnection& connection, std::u16string_view sql, const TVariant& key) {
  auto rows = connection.SelectRows(sql, {key});
  return rows.empty() ? 0 : static_cast<int>(rows[0][0].AsInteger());
}

}  // namespace

bool CustomerExists(TDbConnection& connection, const TVariant& customer) {
  return Exists(connection, u"SELECT 1 FROM TM_取引先 WHERE 取引先ID = ?", customer);
}

bool ProductExists(TDbConnection& connection, const TVariant& product) {
  return Exists(connection, u"SELECT 1 FROM TM_商品 WHERE 商品ID = ?", product);
}

int SlipsOfCustomer(TDbConnection& connection, const TVariant& customer) {
  return CountOf(connection, u"SELECT count(*) FROM T_伝票 WHERE 取引先ID = ?", customer);
}

int SlipsOfProduct(TDbConnection& connection, const TVariant& product) {
  // A slip can hold several lines of one product and must count once: lines on slips 6, 6 and 9
  // give 2.
  return CountOf(connection, u"SELECT count(DISTINCT 伝票番号) FROM T_明細 WHERE 商品ID = ?",
                 product);
}

void SetProductRate(TDbConnection& connection, const TVariant& product, int rate) {
  // The values carry no names, so their order has to follow the statement: rate first, then the
  // key.
  connection.ExecSQL(u"UPDATE TM_商品 SET 税率 = :rate WHERE 商品ID = :id",
                     {TVariant(static_cast<std::int64_t>(rate)), product});
}

std::optional<TCustomerRow> CustomerOfSlip(TDbConnection& connection, std::int64_t slip) {
  const auto rows = connection.SelectRows(
      u"SELECT TM_取引先.取引先ID, 取引先名, 取引先郵便番号, 取引先住所 FROM T_伝票"
      u" JOIN TM_取引先 ON T_伝票.取引先ID = TM_取引先.取引先ID WHERE T_伝票.伝票番号 = ?",
      {TVariant(slip)});
  // The inner join gives no row for an unknown slip, a slip without a customer or a customer ID
  // that matches none, so the caller sees all three alike.
  if (rows.empty()) return std::nullopt;
  return TCustomerRow{rows[0][0].AsInteger(), rows[0][1].AsString(), rows[0][2].AsString(),
                      rows[0][3].AsString()};
}

}  // namespace marquill::app::master_queries
