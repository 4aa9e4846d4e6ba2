// Ours: the statements about the seller (TM_自社).
#include "SellerQueries.h"

#include <vector>

#include "marquill/data/DataSet.h"

namespace marquill::app::seller_queries {

using platform::TDbConnection;
using platform::TDbQuery;
using platform::TFieldType;
using platform::TVariant;

namespace {

// Keeps the seller as a single row with ID 1: the functions either read that row or part of it, or
// bind a TSellerEntry's values into it. Unset texts pass through one helper that makes them NULL.
// SaveSeller runs a transaction of its own and may update or insert, whereas AddSeller is a bare
// insert that leaves any transaction to its caller.
TVariant ValueOf(const std::optional<std::u16string>& text) {
  return text ? TVariant(*text) : TVariant();
}

}  // namespace

// The fields are declared before Open, with the sizes the schema allows, and their values are
// taken into the row before Close. The query names 登録番号確認, so the database must already have been
// upgraded with that column.
std::optional<TSellerRow> ReadSeller(TDbConnection& connection) {
  TDbQuery q(u"TM_自社");
  q.SetConnection(&connection);
  q.SetSQL(
      u"SELECT 自社名, 登録番号, 郵便番号, 住所, 電話番号, 端数処理, 登録番号確認 FROM TM_自社"
      u" WHERE ID = 1");
  auto& name = q.AddField(u"自社名", TFieldType::ftWideString, 50);
  auto& number = q.AddField(u"登録番号", TFieldType::ftWideString, 14);
  auto& postal = q.AddField(u"郵便番号", TFieldType::ftWideString, 8);
  auto& address = q.AddField(u"住所", TFieldType::ftWideString, 100);
  auto& phone = q.AddField(u"電話番号", TFieldType::ftWideString, 20);
  auto& rounding = q.AddField(u"端数処理", TFieldType::ftWideString, 8);
  auto& confirmed = q.AddField(u"登録番号確認", TFieldType::ftInteger);
  q.Open();
  std::optional<TSellerRow> row;
  if (!q.IsEmpty()) {
    // Filled by position: the order must follow TSellerRow's members. The first six are all texts,
    // so a swapped pair would still compile.
    row = TSellerRow{name.AsString(),
                     number.AsString(),
                     postal.AsString(),
                     address.AsString(),
                     phone.AsString(),
                     rounding.AsString(),
                     !confirmed.IsNull() && confirmed.AsInteger() == 1};
  }
  q.Close();
  return row;
}

std::optional<std::u16string> SellerRounding(TDbConnection& connection) {
  const auto rows = connection.SelectRows(u"SELECT 端数処理 FROM TM_自社 WHERE ID = 1");
  // The emptiness test comes first because rows[0] exists only when a row was found.
  if (rows.empty() || rows[0][0].IsNull()) return std::nullopt;
  return rows[0][0].AsString();
}

// A missing row or a NULL counts as not chained. The schema admits no ID but 1, so another seller
// number gives false.
bool IssuesChained(TDbConnection& connection, std::int64_t seller) {
  const auto rows =
      connection.SelectRows(u"SELECT 発行連鎖 FROM TM_自社 WHERE ID = ?", {TVariant(seller)});
  return !rows.empty() && !rows[0][0].IsNull() && rows[0][0].AsInteger() == 1;
}

void SaveSeller(TDbConnection& connection, const TSellerEntry& entry,
                const std::function<void(TDbConnection&)>& alsoWrite) {
  // The order is that of :a to :g, which both statements below share; a new column must be added
  // to the list and to both statements at the same place.
  const std::vector<TVariant> values = {ValueOf(entry.name),
                                        ValueOf(entry.registrationNumber),
                                        ValueOf(entry.postalCode),
                                        ValueOf(entry.address),
                                        ValueOf(entry.phone),
                                        TVariant(entry.rounding),
                                        TVariant(entry.confirmed ? 1 : 0)};
  connection.BeginTrans();
  try {
    const int changed = connection.ExecSQL(
        u"UPDATE TM_自社 SET 自社名 = :a, 登録番号 = :b, 郵便番号 = :c, 住所 = :d, 電話番号 = :e,"
        u" 端数処理 = :f, 登録番号確認 = :g WHERE ID = 1",
        values);
    // No row matched, so the seller is not there yet and is inserted with the same values.
    if (changed == 0) {
      connection.ExecSQL(
          u"INSERT INTO TM_自社 (ID, 自社名, 登録番号, 郵便番号, 住所, 電話番号, 端数処理,"
          u" 登録番号確認) VALUES (1, :a, :b, :c, :d, :e, :f, :g)",
          values);
    }
    // Called when the row is sure to exist, so an UPDATE in it finds ID 1, and before the commit,
    // so an exception from it undoes the seller's row as well.
    if (alsoWrite) alsoWrite(connection);
    connection.CommitTrans();
  } catch (...) {
    if (connection.InTransaction()) connection.RollbackTrans();
    throw;
  }
}

// Ignores entry.confirmed: 登録番号確認 is left to its column default, 0. A second call fails on the
// primary key, as the ID is fixed at 1.
void AddSeller(TDbConnection& connection, const TSellerEntry& entry) {
  connection.ExecSQL(
      u"INSERT INTO TM_自社 (ID, 自社名, 登録番号, 郵便番号, 住所, 電話番号, 端数処理)"
      u" VALUES (1, :name, :number, :postal, :address, :phone, :rounding)",
      {ValueOf(entry.name), ValueOf(entry.registrationNumber), ValueOf(entry.postalCode),
       ValueOf(entry.address), ValueOf(entry.phone), TVariant(entry.rounding)});
}

}  // namespace marquill::app::seller_queries
