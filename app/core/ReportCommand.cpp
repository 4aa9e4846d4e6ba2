// Ours: the report command: the customer ledger and the sales summary as PDF files.
#include <chrono>
#include <cstdio>
#include <random>

#include "BillingCommand.h"
#include "BillingReports.h"
#include "ListReport.h"
#include "SlipExport.h"
#include "Unit2.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// Turns one command line into one PDF. The report's name and any option belonging to the other
// report are checked before the database is opened read-only. The figures are then gathered into a
// TListReport inside a read snapshot, and layout and output work from that copy once the snapshot
// has ended. Every std::exception on the way ends as one escaped line on standard error and exit
// code 1.
void PrintError(const char* what) {
  std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(what, true).c_str());
}

// Reads arguments.at(0) for its message, so the caller must have checked the report's name first.
// A missing customer gives "report ledger needs --customer ID".
std::u16string Required(const TCommandLine& commandLine, const char* name, const char* form) {
  auto value = commandLine.Value(name);
  if (!value) {
    throw ECommandLineError("report " + commandLine.arguments.at(0) + " needs --" + name + " " +
                            form);
  }
  return platform::Utf8ToUtf16(*value);
}

}  // namespace

int RunReportCommand(const TCommandLine& commandLine) {
  try {
    // No argument becomes an empty name, which fails the same test as a wrong one but leaves out
    // the "not '...'" part of the message.
    const std::string what = commandLine.arguments.empty() ? "" : commandLine.arguments[0];
    if (what != "ledger" && what != "sales") {
      throw ECommandLineError("report needs ledger or sales" +
                              (what.empty() ? std::string() : ", not '" + what + "'"));
    }
    const bool ledger = what == "ledger";
    // Held in a variable: the array behind a braced list lives only as long as its list.
    const std::vector<const char*> notHere =
        ledger ? std::vector<const char*>{"month"}
               : std::vector<const char*>{"customer", "from", "to"};
    // An option of the other report is refused, not ignored: "report sales --from 2024-01-01"
    // stops with "report sales takes no --from".
    for (const char* name : notHere) {
      if (commandLine.Has(name)) {
        throw ECommandLineError("report " + what + " takes no --" + std::string(name));
      }
    }
    TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadOnly,
                        TDataModule1::TQueriesOnly{});
    RequireBillingSchema(module.ADOConnection1);
    platform::TDbConnection& c = module.ADOConnection1;
    TListReport report;
    {
      // One snapshot spans all the reads of a report, so that its figures agree with each other
      // while others write.
      platform::TDbReadSnapshot snapshot(c);
      if (ledger) {
        const std::int64_t customer = ParseIdOption(
            "customer", platform::Utf16ToUtf8(Required(commandLine, "customer", "ID")));
        report = LedgerReport(BuildLedger(c, customer, Required(commandLine, "from", "YYYY-MM-DD"),
                                          Required(commandLine, "to", "YYYY-MM-DD")));
      } else {
        report = SalesReport(BuildSalesSummary(c, Required(commandLine, "month", "YYYY-MM")));
      }
      snapshot.End();
    }
    std::u16string issuer;
    // The issuer's name is optional: an EBillingError leaves it empty and the report is still
    // printed, while other exceptions fail the command.
    try {
      issuer = ReadBillingIssuer(c).name;
    } catch (const EBillingError&) {
    }
    std::string fileName;
    if (auto output = commandLine.Value("output")) {
      fileName = *output;
    } else {
      std::random_device device;
      std::mt19937 random(device());
      fileName = NewExportFilePath(platform::ExecutableFolder(), random).native();
    }
    std::unique_ptr<TF_List> layout =
        TF_List::Load(ledger ? "Ledger.layout" : "Sales.layout",
                      [](const std::exception& e) { PrintError(e.what()); });
    // The profile has to be set before PrintListReport writes the file.
    if (commandLine.Has("embed-fonts")) layout->PReport1->SetOutputProfile(pdf::opModern);
    PrintListReport(*layout, report, issuer, fileName, ExportOutputOptions(module, false));
    // Standard output gets just the path, so a script can read it; messages go to standard error.
    std::printf("%s\n", fileName.c_str());
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace marquill::app
