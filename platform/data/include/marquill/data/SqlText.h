// Helpers for SQL texts: placeholders and identifiers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marquill::platform {

// A statement with its named placeholders replaced by "?". Qt's own
// placeholder parsing accepts ASCII names only, so names such as :伝票番号
// are found here and the values are bound by position.
struct TParsedSql {
  std::u16string sql;                 // with "?" in place of every placeholder
  std::vector<std::u16string> names;  // one per "?", in order; empty for a plain "?"
  bool severalStatements = false;     // more follows a ";" than blanks and comments
};

// Finds ":name" placeholders outside quoted texts, quoted identifiers and
// comments; "::" (a PostgreSQL cast) is left alone.
TParsedSql ParseSqlParameters(std::u16string_view sql);

// True for a name that can stand unquoted in SQL on both engines: a letter,
// "_" or a non-ASCII character, then also digits. Names of tables and fields
// come from the program, never from a user, but are checked all the same.
bool IsPlainIdentifier(std::u16string_view name);

// ASCII-only case folding, for matching field names (PostgreSQL folds
// unquoted names to lower case, "取引先ID" comes back as "取引先id").
std::u16string FoldCase(std::u16string_view name);
bool SameName(std::u16string_view a, std::u16string_view b);

// Splits "a;b;c" into its names (blanks trimmed, empties dropped).
std::vector<std::u16string> SplitFieldNames(std::u16string_view list);

}  // namespace marquill::platform
