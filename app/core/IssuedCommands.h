// Ours: the commands over the ledger of issued documents:
//   marquill [--database DB] reprint N [--output FILE]
//   marquill [--database DB] verify-archive [DIR]
//   marquill [--database DB] issued [--from DATE] [--to DATE] [--min N] [--max N] [--customer T]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "IssuedLedger.h"

namespace marquill::app {

// The issued document of `number` with its bytes, checked against its SHA-256; an
// EDatabaseError naming the number when there is none or its copy does not match.
TIssuedDocument ReprintableDocument(TIssuedLedger& ledger, std::int64_t number);
// What a reprint of `doc` tells the user: the program version or the layout that made it
// when that is not the one running (the bytes written are always those issued).
std::vector<std::string> ReprintNotes(const TIssuedDocument& doc);
// A date of the search as the ledger keeps it (YYYY-MM-DD) from 2024-04-05 or 2024/4/5;
// nothing when `text` is not one.
std::optional<std::u16string> IssuedSearchDate(const std::string& text);

// Each returns the process's exit code (0 done; 1 an error or, for verify-archive, a
// difference found), printing what went wrong on stderr. They only read the database.
int RunReprintCommand(const TCommandLine& commandLine);
int RunVerifyArchiveCommand(const TCommandLine& commandLine);
int RunIssuedCommand(const TCommandLine& commandLine);

}  // namespace marquill::app
