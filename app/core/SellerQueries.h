// Ours: the slip database's statements about the seller (TM_自社, the issuer of the invoices): the
// one place that names its table and columns in SQL. The invoice export, the seller's window, the
// invoice panel, the ledger and the demo data ask through these functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "marquill/data/DbConnection.h"

namespace marquill::app::seller_queries {

// The seller's row as stored; a column that is NULL reads as empty text (as 0 for
// `confirmed`). `rounding` is the stored text of 端数処理 ("切り捨て", ...).
struct TSellerRow {
  std::u16string name, registrationNumber, postalCode, address, phone, rounding;
  bool confirmed = false;  // 登録番号確認: the user said a doubtful number is right
};
// The seller (ID 1); nothing when there is no row.
std::optional<TSellerRow> ReadSeller(platform::TDbConnection& connection);
// The stored text of the seller's 端数処理, nothing when there is no row or no value.
std::optional<std::u16string> SellerRounding(platform::TDbConnection& connection);
// Whether the seller's issues are chained by SHA-256 (発行連鎖 = 1).
bool IssuesChained(platform::TDbConnection& connection, std::int64_t seller);

// What the seller's window saves; an unset value is stored as NULL.
struct TSellerEntry {
  std::optional<std::u16string> name, registrationNumber, postalCode, address, phone;
  std::u16string rounding;
  bool confirmed = false;
};
// Writes the seller's row (ID 1), adding it when there is none, in one transaction;
// `alsoWrite`, when given, writes more of the row (the bank account) in the same one.
void SaveSeller(platform::TDbConnection& connection, const TSellerEntry& entry,
                const std::function<void(platform::TDbConnection&)>& alsoWrite = {});
// Adds the seller's row (ID 1) without the confirmation, as a fresh database gets it.
void AddSeller(platform::TDbConnection& connection, const TSellerEntry& entry);

}  // namespace marquill::app::seller_queries
