// Ours: the billing cycle's commands for batch use:
//   marquill billing close --date YYYY-MM-DD [--customer ID]
//   marquill billing undo --date YYYY-MM-DD [--customer ID]
//   marquill billing list [--customer ID]
//   marquill payment add --customer ID --date YYYY-MM-DD --amount N [--method M] [--memo T]
//   marquill payment list [--customer ID]
//   marquill payment edit --id N [--customer ID] [--date D] [--amount N] [--method M] [--memo T]
//   marquill payment delete --id N (both refused inside a closed period)
//   marquill report ledger --customer ID --from D --to D [--output FILE] [--embed-fonts]
//   marquill report sales --month YYYY-MM [--output FILE] [--embed-fonts]
// Each prints what it did (lists as tab-separated lines with a heading) and returns 0; on
// an error it prints the message on stderr, changes nothing and returns 1.
#pragma once

#include "CommandLine.h"
#include "marquill/pdf/PdfSign.h"

namespace marquill::app {
class TDataModule1;
}

namespace marquill::app {

int RunBillingCommand(const TCommandLine& commandLine);
int RunPaymentCommand(const TCommandLine& commandLine);
int RunReportCommand(const TCommandLine& commandLine);
//   marquill csv export --table T [--output FILE] [--encoding utf8|cp932]
//   marquill csv import --table T --input FILE [--encoding utf8|cp932]
// An import that refuses rows lists them (line number and reason) on stderr and changes
// nothing.
int RunCsvCommand(const TCommandLine& commandLine);

// For the export command: refuses options that do not go with --bill or --billing-date
// (one of the two, no slip options, no --layout), and writes the summary invoices to
// `fileName` (and the archive), saying on stderr which files were archived; signed with
// `signingKey` when one is given (one bill only).
void CheckBillExportOptions(const TCommandLine& commandLine);
void ExportBills(const TCommandLine& commandLine, TDataModule1& module, const std::string& fileName,
                 bool replaceReadOnly,
                 std::shared_ptr<const pdf::TPdfSigningKey> signingKey = nullptr);

// The whole yen of an amount given on the command line ("12000", "12,000", "-500");
// ECommandLineError otherwise.
std::int64_t ParseYenOption(const std::string& name, const std::string& text);
// A positive integer (an ID) given on the command line; ECommandLineError otherwise.
std::int64_t ParseIdOption(const std::string& name, const std::string& text);

}  // namespace marquill::app
