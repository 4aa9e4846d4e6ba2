// The slip database's tables, created when a database is first opened.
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

// Creates whatever of the schema is missing, in one transaction. Returns
// true when anything was created.
bool EnsureSchema(platform::TDbConnection& connection);

}  // namespace marquill::app
