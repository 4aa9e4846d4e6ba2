// Ours: the ledger's commands: reprint an issued document, verify the archive, list and search.
#include "IssuedCommands.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>

#include "InvoiceExport.h"
#include "IssuedLedger.h"
#include "Schema.h"
#include "SlipExport.h"
#include "Unit2.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"
#include "marquill/platform/Version.h"

namespace marquill::app {

using platform::EscapeForMessage;
using platform::Utf16ToUtf8;

namespace {

// Runs the ledger's three commands: each parses its arguments first, then opens the database for
// reading through TLedgerAccess, queries the ledger and prints the outcome. Helpers throw on bad
// input or a failed check, and each command turns the exception into a message on stderr and exit
// code 1. A reprint writes the bytes stored at issue after comparing them with their hash, and
// renders nothing anew.
void PrintError(const std::string& what) {
  std::fprintf(stderr, "marquill: %s\n", EscapeForMessage(what, true).c_str());
}

// The ledger of the database the command line names, opened for reading only.
struct TLedgerAccess {
  explicit TLedgerAccess(const TCommandLine& commandLine)
      : module(DatabaseSettingText(commandLine), TDbAccess::daReadOnly,
               TDataModule1::TQueriesOnly{}) {
    // The database is open for reading only, so the table cannot be created here; the message says
    // how to get one.
    if (!module.ADOConnection1.TableExists(u"T_発行")) {
      throw platform::EDatabaseError(
          "このデータベースには発行の記録 (T_発行) がありません。 (the database has no ledger of "
          "issued documents: run `marquill init`, or issue an invoice, first)");
    }
  }
  // Must stay declared before the ledger: members are initialized in order of declaration, and the
  // ledger is built on this module's connection.
  TDataModule1 module;
  TIssuedLedger ledger{module.ADOConnection1};
};

std::int64_t Whole(const std::string& option, const std::string& text) {
  // At most 18 digits, so std::stoll cannot overflow: 999999999999999999 is below the 64-bit limit
  // of about 9.2e18. A leading minus is accepted; a plus sign, blanks and empty text are not.
  static const std::regex number("-?[0-9]{1,18}");
  if (!std::regex_match(text, number)) {
    throw ECommandLineError("--" + option + " needs a whole number, not '" +
                            EscapeForMessage(text) + "'");
  }
  return std::stoll(text);
}

// Turns the empty result of IssuedSearchDate into an error that names the option at fault.
std::u16string Date(const std::string& option, const std::string& text) {
  std::optional<std::u16string> date = IssuedSearchDate(text);
  if (!date) {
    throw ECommandLineError("--" + option + " needs a date as YYYY-MM-DD, not '" +
                            EscapeForMessage(text) + "'");
  }
  return *date;
}

}  // namespace

std::optional<std::u16string> IssuedSearchDate(const std::string& text) {
  static const std::regex date("([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})");
  std::smatch m;
  if (!std::regex_match(text, m, date)) return std::nullopt;
  char out[32];
  // The zero padding is what makes text comparison work: 2024/4/5 becomes 2024-04-05, while an
  // unpadded 2024-4-5 would sort after 2024-12-31. The pattern already limits month and day to two
  // digits, so % 100 changes no value.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", std::stoi(m[1]), std::stoi(m[2]) % 100,
                std::stoi(m[3]) % 100);
  return platform::Utf8ToUtf16(out);
}

TIssuedDocument ReprintableDocument(TIssuedLedger& ledger, std::int64_t number) {
  std::optional<TIssuedDocument> doc = ledger.Find(number);
  if (!doc) {
    throw platform::EDatabaseError("発行番号 " + std::to_string(number) +
                                   " の発行記録はありません。 (no issued document No. " +
                                   std::to_string(number) + ")");
  }
  // Hashed over the bytes as decoded from the row, before any output is opened: a caller gets the
  // bytes that match the record or an exception.
  if (Sha256Hex(doc->bytes) != doc->sha256) {
    throw platform::EDatabaseError("No. " + std::to_string(number) +
                                   ": the copy kept in the ledger does not match its SHA-256; "
                                   "nothing was written");
  }
  // The content is moved out of the optional, which saves a copy of the whole document.
  return std::move(*doc);
}

std::vector<std::string> ReprintNotes(const TIssuedDocument& doc) {
  // The stored bytes are written: what a newer program or another layout would render
  // differs, and the user is told when that is the case.
  std::vector<std::string> notes;
  const std::string number = std::to_string(doc.number);
  const std::string version = MARQUILL_VERSION_STRING;
  if (Utf16ToUtf8(doc.programVersion) != version) {
    notes.push_back("発行番号 " + number + " は marquill " + Utf16ToUtf8(doc.programVersion) +
                    " で作られました。書き出すのは発行したときのバイトです。 (note: No. " + number +
                    " was made by marquill " + Utf16ToUtf8(doc.programVersion) + " (this is " +
                    version + "); the bytes written are those issued)");
  }
  // The layout compared is the default one of TF_Invoice, so a summary invoice gets no layout
  // note.
  if (doc.kind == TIssuedKind::ikInvoice) {
    // Loaded just for its name and hash; no page is rendered from it.
    std::unique_ptr<TF_Invoice> layout =
        TF_Invoice::Load(TF_Invoice::DefaultLayoutFile(), [](const std::exception&) {});
    if (layout->LayoutSha256 != doc.layoutSha256) {
      notes.push_back("発行番号 " + number + " は今とは別のレイアウトで作られました。" +
                      "書き出すのは発行したときのバイトです。 (note: No. " + number +
                      " was made with the layout " + Utf16ToUtf8(doc.layout) + " (SHA-256 " +
                      Utf16ToUtf8(doc.layoutSha256) + "), not the one in use now (" +
                      layout->LayoutName + "); the bytes written are those issued)");
    }
  }
  return notes;
}

int RunReprintCommand(const TCommandLine& commandLine) {
  try {
    if (commandLine.arguments.empty()) {
      throw ECommandLineError("reprint needs the 発行番号 of an issued document: reprint N");
    }
    // Parsed before the database is opened, so a mistyped number is reported without needing one.
    const std::int64_t number = Whole("reprint", commandLine.arguments[0]);
    TLedgerAccess access(commandLine);
    const TIssuedDocument doc = ReprintableDocument(access.ledger, number);
    // Notes go to stderr and do not change the exit code; stdout carries just the path, which a
    // script can read.
    for (const std::string& note : ReprintNotes(doc)) PrintError(note);
    std::filesystem::path target;
    if (auto output = commandLine.Value("output")) {
      target = *output;
    } else {
      // Without --output the file gets a generated name in the program's own folder, from a
      // generator seeded anew on each run.
      std::random_device device;
      std::mt19937 random(device());
      target = NewExportFilePath(platform::ExecutableFolder(), random);
    }
    platform::WriteFileAtomically(target, doc.bytes, ExportOutputOptions(access.module, false));
    std::printf("%s\n", target.c_str());
    // stdout is buffered, so a full disk or a closed pipe may show only at the flush; the exit
    // code then tells the caller that the path may not have arrived.
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

int RunVerifyArchiveCommand(const TCommandLine& commandLine) {
  try {
    std::optional<std::filesystem::path> folder;
    // A folder given here replaces the one recorded in each row; without it, each document is
    // looked for where it was archived.
    if (!commandLine.arguments.empty()) folder = std::filesystem::path(commandLine.arguments[0]);
    TLedgerAccess access(commandLine);
    const std::vector<TArchiveProblem> problems = access.ledger.Verify(folder);
    for (const TArchiveProblem& p : problems) PrintError(p.what);
    // An empty filter adds no condition, so this counts the seller's whole ledger, including
    // documents that have no archive folder.
    const std::size_t count = access.ledger.Search({}).size();
    if (!problems.empty()) {
      // One document can give several differences, such as a missing PDF and missing data, so the
      // first count may exceed the second.
      PrintError(std::to_string(problems.size()) + " difference(s) between the ledger (" +
                 std::to_string(count) + " issued documents) and the archive");
      return 1;
    }
    std::printf("%zu issued documents verified: every file is as issued\n", count);
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

int RunIssuedCommand(const TCommandLine& commandLine) {
  try {
    // Fields left unset add no condition in Search: with no options, every document of the seller
    // is listed.
    TIssuedFilter filter;
    if (auto v = commandLine.Value("from")) filter.from = Date("from", *v);
    if (auto v = commandLine.Value("to")) filter.to = Date("to", *v);
    // Compared with the stored amount due, so min and max are in whole yen, not in
    // ten-thousandths.
    if (auto v = commandLine.Value("min")) filter.min = Whole("min", *v);
    if (auto v = commandLine.Value("max")) filter.max = Whole("max", *v);
    if (auto v = commandLine.Value("customer")) {
      std::u16string text;
      // Arguments arrive as bytes; text that does not convert is refused before the database is
      // opened.
      if (!platform::StrictUtf8ToUtf16(*v, text)) {
        throw ECommandLineError("--customer is not valid UTF-8");
      }
      filter.customer = text;
    }
    TLedgerAccess access(commandLine);
    const std::vector<TIssuedDocument> found = access.ledger.Search(filter);
    // One document a line, tab-separated under a header, for people and for cut/awk.
    std::printf("発行番号\t発行日時\t取引年月日\t宛先\t請求金額\t訂正元\tファイル名\n");
    for (const TIssuedDocument& d : found) {
      // The strings behind the c_str() calls are temporaries that live until this statement ends,
      // which covers the printf. An amount of 1100 goes to FormatYen as 11000000, and a document
      // that replaces none leaves its column empty, so the later columns keep their places.
      std::printf("%lld\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(d.number),
                  Utf16ToUtf8(d.issuedAt).c_str(), Utf16ToUtf8(d.transactionDate).c_str(),
                  EscapeForMessage(d.recipient).c_str(),
                  Utf16ToUtf8(FormatYen(d.due * 10000)).c_str(),
                  d.replaces ? std::to_string(*d.replaces).c_str() : "",
                  EscapeForMessage(d.fileName).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace marquill::app
