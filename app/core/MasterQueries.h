// Ours: the slip database's statements about the masters, customers (TM_取引先) and products
// (TM_商品): the one place that names their tables and columns in SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "marquill/data/DbConnection.h"

namespace marquill::app::master_queries {

bool CustomerExists(platform::TDbConnection& connection, const platform::TVariant& customer);
bool ProductExists(platform::TDbConnection& connection, const platform::TVariant& product);
// How many slips name the customer, and how many have a line of the product.
int SlipsOfCustomer(platform::TDbConnection& connection, const platform::TVariant& customer);
int SlipsOfProduct(platform::TDbConnection& connection, const platform::TVariant& product);
// Sets a product's consumption tax rate in percent (10 or 8).
void SetProductRate(platform::TDbConnection& connection, const platform::TVariant& product,
                    int rate);

// A customer's row as it stands.
struct TCustomerRow {
  std::int64_t id = 0;
  std::u16string name, postalCode, address;
};
// The customer a slip names; nothing when it names none that exists.
std::optional<TCustomerRow> CustomerOfSlip(platform::TDbConnection& connection, std::int64_t slip);

}  // namespace marquill::app::master_queries
