// Ours: import and export of the masters, slips with their lines, and payments as CSV files, in the
// two encodings Japanese spreadsheets write: UTF-8 with a byte order mark, and Shift_JIS as Windows
// has it (code page 932). A header row names the columns (TransferColumns); fields are quoted as
// RFC 4180 says.
//
// An import checks every row before it changes anything: when one row is refused, nothing
// is written and every refused row is listed with its line number and the reason. The rows
// that pass are then written in one transaction.
#pragma once

#include <string>
#include <vector>

#include "BillingQueries.h"

namespace marquill::app {

enum class TCsvEncoding { ceUtf8Bom, ceCp932 };

// "customers", "products", "slips", "payments"; ECommandLineError-free: nothing for others.
std::optional<TTransferTable> TransferTableNamed(std::string_view name);

// The file's bytes for the table's rows. EBillingError naming the row and the character
// when code page 932 has no code for one (nothing is replaced by a look-alike).
std::string ExportCsv(platform::TDbConnection& c, TTransferTable table, TCsvEncoding encoding);

struct TCsvRefusal {
  int line = 0;  // the file's line where the row starts (the header is line 1)
  std::string reason;
};

struct TCsvImportResult {
  int rows = 0;                      // rows written (0 when any was refused)
  std::vector<TCsvRefusal> refused;  // empty when the import was made
};

// Imports `bytes` (encoding: a byte order mark says UTF-8; else UTF-8 when the bytes are
// valid UTF-8, code page 932 otherwise; or as `encoding` says).
TCsvImportResult ImportCsv(platform::TDbConnection& c, TTransferTable table,
                           const std::string& bytes,
                           std::optional<TCsvEncoding> encoding = std::nullopt);

// The CSV fields of `text` (already decoded), one vector per record, with the line each
// starts on. EBillingError for a quote left open.
struct TCsvRecord {
  int line = 0;
  std::vector<std::u16string> fields;
};
std::vector<TCsvRecord> ParseCsv(std::u16string_view text);

}  // namespace marquill::app
