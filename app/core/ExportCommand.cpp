// Ours: the batch export command: one slip or all slips into a PDF file, its path printed.
#include "ExportCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "BillingCommand.h"
#include "InvoiceExport.h"
#include "SlipExport.h"
#include "U_RPT.h"
#include "Unit2.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The slip number in its plain form (no leading zeros). Slip numbers are
// 64-bit integers in the database: a longer number names no slip.
std::string SlipNumber(const std::string& text) {
  if (!IsDigits(text)) {
    throw ECommandLineError("--slip needs a slip number (digits only), not '" +
                            platform::EscapeForMessage(text) + "'");
  }
  const std::size_t first = text.find_first_not_of('0');
  const std::string plain = first == std::string::npos ? "0" : text.substr(first);
  if (plain.size() > 19 || (plain.size() == 19 && plain > "9223372036854775807")) {
    throw ESlipNotFound("伝票番号 " + plain + " の伝票はありません。 (no slip " + plain +
                        "; slip numbers end at 9223372036854775807)");
  }
  return plain;
}

// True when `path` is what this process's standard output already is, so
// that printing the path would append it to the document.
bool IsStandardOutput(const std::filesystem::path& path) {
  struct stat target {
  }, out{};
  return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

void ConfigureEInvoice(TInvoiceExport& exporter, const std::string& file,
                       const std::string& pdfFile, const TCommandLine& commandLine) {
  std::error_code ec;
  if (file == pdfFile || std::filesystem::equivalent(file, pdfFile, ec)) {
    throw ECommandLineError("--einvoice needs a file of its own, not the PDF's --output");
  }
  std::optional<TEndpoint> buyer;
  if (auto endpoint = commandLine.Value("buyer-endpoint")) {
    buyer = ParseEndpoint(platform::Utf8ToUtf16(*endpoint));
  }
  exporter.SetEInvoice(std::filesystem::path(file), buyer);
}

std::shared_ptr<const pdf::TPdfSigningKey> OpenSigningKey(
    const std::string& file, const std::optional<std::string>& passwordFile) {
  std::string password;
  if (passwordFile) {
    std::ifstream in(*passwordFile, std::ios::binary);
    if (!in) {
      throw platform::EFileError("Cannot read the password file \"" +
                                 platform::EscapeForMessage(*passwordFile) + "\"");
    }
    std::getline(in, password);  // the first line, without its line break
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  return std::make_shared<const pdf::TPdfSigningKey>(
      pdf::TPdfSigningKey::FromPkcs12(std::filesystem::path(file), password));
}

void PrintError(const char* what) {
  std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(what, true).c_str());
}

}  // namespace

int RunExportCommand(const TCommandLine& commandLine) {
  // A reader that goes away (a pipe, a FIFO, a closed terminal) is a write
  // error to report, not a signal that ends the export half-way.
  std::signal(SIGPIPE, SIG_IGN);
  std::filesystem::path generated;
  try {
    bool all = commandLine.Has("all");
    std::optional<std::string> slip = commandLine.Value("slip");
    // Summary invoices of closes: --bill N or --billing-date D instead of slips.
    const bool bills = commandLine.Has("bill") || commandLine.Has("billing-date");
    if (bills) CheckBillExportOptions(commandLine);
    if (!bills && all == slip.has_value()) {
      throw ECommandLineError("export needs either --slip N or --all");
    }
    const std::string slipNumber = slip ? SlipNumber(*slip) : std::string();
    const std::string layoutName = commandLine.Value("layout").value_or("slip");
    if (layoutName != "slip" && layoutName != "invoice") {
      throw ECommandLineError("--layout is slip or invoice, not '" +
                              platform::EscapeForMessage(layoutName) + "'");
    }
    const std::optional<std::string> archive = commandLine.Value("archive");
    if (archive && layoutName != "invoice" && !bills) {
      throw ECommandLineError("--archive keeps invoices: it needs --layout invoice");
    }
    const std::optional<std::string> einvoice = commandLine.Value("einvoice");
    if (einvoice && !bills && (layoutName != "invoice" || all)) {
      throw ECommandLineError(
          "--einvoice writes one invoice: it needs --slip N and --layout invoice");
    }
    const std::optional<std::string> sign = commandLine.Value("sign");
    if (sign && !bills && (layoutName != "invoice" || all)) {
      throw ECommandLineError("--sign signs one invoice: it needs --slip N and --layout invoice");
    }
    if (commandLine.Has("sign-password-file") && !sign) {
      throw ECommandLineError("--sign-password-file goes with --sign");
    }
    // The key is opened before anything is read or written: a wrong password or a file
    // without a key leaves everything as it was.
    std::shared_ptr<const pdf::TPdfSigningKey> signingKey;
    if (sign) signingKey = OpenSigningKey(*sign, commandLine.Value("sign-password-file"));
    const bool pdfa = commandLine.Has("pdfa");
    if (pdfa && layoutName != "invoice" && !bills) {
      throw ECommandLineError("--pdfa writes invoices: it needs --layout invoice");
    }
    const bool issue = commandLine.Has("issue");
    if (issue && !bills && (layoutName != "invoice" || all)) {
      throw ECommandLineError("--issue issues one invoice: it needs --slip N and --layout invoice");
    }
    // An export only reads: the database and its folder stay as they are; and it reads
    // through its own queries, so the four browsing tables stay closed. Issuing writes the
    // ledger.
    TDataModule1 module(DatabaseSettingText(commandLine),
                        issue ? TDbAccess::daReadWrite : TDbAccess::daReadOnly,
                        TDataModule1::TQueriesOnly{});
    std::string fileName;
    if (auto output = commandLine.Value("output")) {
      fileName = *output;
    } else {
      std::random_device device;
      std::seed_seq seed{device(),
                         static_cast<unsigned>(
                             std::chrono::high_resolution_clock::now().time_since_epoch().count())};
      std::mt19937 random(seed);
      generated = NewExportFilePath(platform::ExecutableFolder(), random);
      fileName = generated.native();
    }
    const bool replaceReadOnly = commandLine.Has("replace-read-only");
    // A layout file that cannot be used is told, and the built-in one is
    // used; the exit status says so unless the user accepts it.
    bool builtInLayout = false;
    const auto layoutError = [&](const std::exception& e) {
      PrintError(e.what());
      builtInLayout = true;
    };
    std::vector<std::string> skipped;
    if (bills) {
      ExportBills(commandLine, module, fileName, replaceReadOnly, signingKey);
    } else if (layoutName == "invoice") {
      std::unique_ptr<TF_Invoice> layout =
          TF_Invoice::Load(TF_Invoice::DefaultLayoutFile(), layoutError);
      std::optional<std::filesystem::path> folder;
      if (archive) folder = std::filesystem::path(*archive);
      // The invoice's report keeps the profile for every document it begins.
      if (commandLine.Has("embed-fonts") || pdfa) {
        layout->PReport1->SetOutputProfile(pdf::opModern);
      }
      if (pdfa) layout->PReport1->SetPdfA(TInvoiceExport::PdfAOptions());
      TInvoiceExport exporter(module, *layout);
      exporter.SetOutputOptions(ExportOutputOptions(module, replaceReadOnly));
      exporter.SetReadAhead(true);
      exporter.SetSkipUnreadableSlips(true);
      if (einvoice) ConfigureEInvoice(exporter, *einvoice, fileName, commandLine);
      exporter.SetSigningKey(signingKey);
      if (issue) {
        const TIssuedDocument issued =
            exporter.IssueSlip(platform::Utf8ToUtf16(slipNumber), fileName, folder);
        std::fprintf(stderr, "marquill: issued No. %lld%s\n", static_cast<long long>(issued.number),
                     issued.replaces
                         ? (", correcting No. " + std::to_string(*issued.replaces)).c_str()
                         : "");
      } else if (all) {
        exporter.ExportAllSlips(fileName, folder);
        skipped = exporter.SkippedSlips();
      } else {
        exporter.ExportSlip(platform::Utf8ToUtf16(slipNumber), fileName, folder);
      }
      for (const std::string& warning : exporter.Warnings()) {
        PrintError(("warning: " + warning).c_str());
      }
      for (const std::string& warning : exporter.Unprintable()) {
        PrintError(("warning: " + warning).c_str());
      }
      if (!issue) {
        PrintError("this is a draft (見本): add --issue to issue the invoice");
      }
      for (const auto& kept : exporter.ArchivedFiles()) {
        std::fprintf(stderr, "marquill: archived %s\n",
                     platform::EscapeForMessage(kept.native()).c_str());
      }
    } else {
      std::unique_ptr<TF_RPT> layout = TF_RPT::Load(TF_RPT::DefaultLayoutFile(), layoutError);
      TSlipExport exporter(module, *layout);
      exporter.SetReplaceReadOnly(replaceReadOnly);
      exporter.SetSkipUnreadableSlips(true);
      // Nothing else reads the database while the command line exports.
      exporter.SetReadAhead(true);
      if (commandLine.Has("embed-fonts")) exporter.SetOutputProfile(pdf::opModern);
      if (all) {
        exporter.ExportAllSlips(fileName);
        skipped = exporter.SkippedSlips();
      } else {
        exporter.ExportSlip(platform::Utf8ToUtf16(slipNumber), fileName);
      }
      for (const std::string& warning : exporter.Unprintable()) {
        PrintError(("warning: " + warning).c_str());
      }
    }
    // The document went down standard output itself: its path is not
    // added to it.
    if (!IsStandardOutput(fileName)) {
      // Escaped as in messages: a name's bytes must not steer the terminal.
      std::fputs(platform::EscapeForMessage(fileName).c_str(), stdout);
      std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      const int error = errno;
      std::string message = "cannot write the file's path to standard output: ";
      message += std::strerror(error);
      if (!generated.empty()) {
        // Nobody learns a generated name: the file would lie in PDF_Files
        // for ever.
        std::error_code ignored;
        std::filesystem::remove(generated, ignored);
        message += " (the file was removed)";
      } else {
        message += " (the file \"" + platform::EscapeForMessage(fileName) + "\" was written)";
      }
      PrintError(message.c_str());
      return 1;
    }
    const std::string written = "\"" + platform::EscapeForMessage(fileName) + "\"";
    for (const std::string& slipProblem : skipped) {
      PrintError(("not exported: " + slipProblem).c_str());
    }
    if (!skipped.empty()) {
      PrintError((std::to_string(skipped.size()) + (skipped.size() == 1 ? " slip" : " slips") +
                  " could not be read and " + (skipped.size() == 1 ? "is" : "are") +
                  " not in the document; every other slip was written to " + written +
                  " (exit status " + std::to_string(kExitSlipsLeftOut) + ")")
                     .c_str());
      return kExitSlipsLeftOut;
    }
    if (builtInLayout && !commandLine.Has("allow-fallback")) {
      PrintError(("the document " + written +
                  " was written with the built-in layout, not the layout file (exit status " +
                  std::to_string(kExitBuiltInLayout) + "; --allow-fallback accepts it)")
                     .c_str());
      return kExitBuiltInLayout;
    }
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace marquill::app
