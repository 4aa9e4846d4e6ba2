// Ours: the slip database's tables, created when a database is first opened.
#pragma once

#include <string>
#include <vector>

#include "marquill/data/DbConnection.h"

namespace marquill::app {

// The statements that create the four tables and their indexes on an
// engine, in order. Money is INTEGER ten-thousandths in SQLite and
// NUMERIC(19,4) in PostgreSQL; dates are TEXT 'YYYY-MM-DD HH:MM:SS' and
// timestamp(0).
std::vector<std::u16string> SchemaStatements(platform::TDbEngine engine);

// The tables of the slip database, in the order they are created.
const std::vector<std::u16string>& SchemaTables();

// Creates whatever of the schema is missing, in one transaction. Returns
// true when anything was created.
bool EnsureSchema(platform::TDbConnection& connection);

// For a database that is only read: raises EDatabaseError naming the
// database and the missing tables when any of the slip tables is not
// there, and changes nothing.
void RequireSchema(platform::TDbConnection& connection);

// Upgrades a database of the first version for invoices (税率 on products and lines, a
// trigger that copies a product's rate into a line when its product is set, the seller's
// table TM_自社, the ledger of issued documents T_発行) and for the billing cycle (the tables
// of BillingQueries.h), and adds the indexes by which one slip or one customer's slips are
// read (T_明細 by 伝票番号, T_伝票 by 取引先ID), in one transaction: everything or, with an
// EDatabaseError that says why, nothing. Returns true when anything changed; running it again
// changes nothing.
bool UpgradeSchema(platform::TDbConnection& connection);

// What opening a database for writing does (init, the windows): creates the missing tables,
// upgrades a database of the first version and makes the indexes the windows open their
// tables by, all in one transaction: everything or, with an EDatabaseError that says why,
// nothing. Returns true when anything changed.
bool PrepareSchema(platform::TDbConnection& connection);

// Inside the transaction that issues a document: keeps other issuers out until it ends, so
// that the next 発行番号 is taken by one of them only.
void LockForIssue(platform::TDbConnection& connection);

// Whether the database lacks what invoices need (a database of the first version).
bool NeedsUpgrade(platform::TDbConnection& connection);

}  // namespace marquill::app
