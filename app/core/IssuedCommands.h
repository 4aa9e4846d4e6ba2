// Ours: the commands over the ledger of issued documents:
//   marquill [--database DB] reprint N [--output FILE]
//   marquill [--database DB] verify-archive [DIR]
//   marquill [--database DB] issued [--from DATE] [--to DATE] [--min N] [--max N] [--customer T]
#pragma once

#include "CommandLine.h"

namespace marquill::app {

// Each returns the process's exit code (0 done; 1 an error or, for verify-archive, a
// difference found), printing what went wrong on stderr. They only read the database.
int RunReprintCommand(const TCommandLine& commandLine);
int RunVerifyArchiveCommand(const TCommandLine& commandLine);
int RunIssuedCommand(const TCommandLine& commandLine);

}  // namespace marquill::app
