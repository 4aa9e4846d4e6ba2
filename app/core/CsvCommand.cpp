// Ours: the csv command: the masters, slips and payments out to and in from CSV files.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BillingCommand.h"
#include "CsvTransfer.h"
#include "Unit2.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// Runs "csv export" and "csv import" from a parsed command line: it checks the words and options,
// opens the database and hands the work to ExportCsv or ImportCsv. The checks come before the
// database is opened, so a mistyped option touches no data. Errors and refused rows go to stderr
// through PrintError, which leaves stdout free for the exported CSV.
void PrintError(const std::string& what) {
  std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(what, true).c_str());
}

}  // namespace

// Returns 0 on success and 1 for refused rows or a std::exception, which is caught and printed
// here.
int RunCsvCommand(const TCommandLine& commandLine) {
  try {
    const std::string what = commandLine.arguments.empty() ? "" : commandLine.arguments[0];
    if (what != "export" && what != "import") {
      throw ECommandLineError("csv needs export or import" +
                              (what.empty() ? std::string() : ", not '" + what + "'"));
    }
    const std::string tableName = commandLine.Value("table").value_or("");
    const std::optional<TTransferTable> table = TransferTableNamed(tableName);
    if (!table) {
      throw ECommandLineError("--table is customers, products, slips or payments" +
                              (tableName.empty() ? std::string() : ", not '" + tableName + "'"));
    }
    // Left empty when --encoding is absent: the export then writes UTF-8 with a byte order mark,
    // and the import works the encoding out from the bytes.
    std::optional<TCsvEncoding> encoding;
    if (auto e = commandLine.Value("encoding")) {
      if (*e == "utf8") {
        encoding = TCsvEncoding::ceUtf8Bom;
      } else if (*e == "cp932") {
        encoding = TCsvEncoding::ceCp932;
      } else {
        throw ECommandLineError("--encoding is utf8 or cp932, not '" +
                                platform::EscapeForMessage(*e) + "'");
      }
    }
    if (what == "export") {
      if (commandLine.Has("input")) throw ECommandLineError("csv export takes no --input");
      TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadOnly,
                          TDataModule1::TQueriesOnly{});
      RequireBillingSchema(module.ADOConnection1);
      std::string bytes;
      {
        // The rows are read inside one snapshot, and it ends before the output is written, so a
        // slow disk or pipe does not hold it open.
        platform::TDbReadSnapshot snapshot(module.ADOConnection1);
        bytes =
            ExportCsv(module.ADOConnection1, *table, encoding.value_or(TCsvEncoding::ceUtf8Bom));
        snapshot.End();
      }
      if (auto output = commandLine.Value("output")) {
        platform::WriteFileAtomically(std::filesystem::path(*output), bytes);
      } else if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
                 std::fflush(stdout) != 0) {
        throw platform::EFileError("cannot write the CSV to standard output");
      }
      return 0;
    }
    if (commandLine.Has("output")) throw ECommandLineError("csv import takes no --output");
    const std::optional<std::string> input = commandLine.Value("input");
    if (!input) throw ECommandLineError("csv import needs --input FILE");
    // Opened in binary so that the bytes reach the encoding check unchanged, and before the
    // database, so an unreadable file fails without a connection.
    std::ifstream in(*input, std::ios::binary);
    if (!in) throw platform::EFileError("cannot read " + *input);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadWrite,
                        TDataModule1::TQueriesOnly{});
    const TCsvImportResult result = ImportCsv(module.ADOConnection1, *table, bytes.str(), encoding);
    if (!result.refused.empty()) {
      // One line per refused row, as "file:line: reason", followed by the count.
      for (const TCsvRefusal& r : result.refused) {
        PrintError(*input + ":" + std::to_string(r.line) + ": " + r.reason);
      }
      PrintError(std::to_string(result.refused.size()) + " row(s) refused; nothing was imported");
      return 1;
    }
    std::printf("%d rows imported into %s\n", result.rows, tableName.c_str());
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace marquill::app
