// The batch export command: one slip or all slips into a PDF file, its path printed.
#include "features/ExportCommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "U_RPT.h"
#include "Unit2.h"
#include "features/InvoiceExport.h"
#include "features/SlipExport.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// Accepts one to nine ASCII digits. TSlipExport::ExportSlip joins this text unquoted to its
// filter, so nothing but digits may pass. Nine digits reach at most 999999999, which fits a 32-bit
// integer; "0000000012" is refused for its length although its value is small.
bool IsSlipNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The output file the command writes: --output, or a new name in PDF_Files.
std::string OutputFileName(const TCommandLine& commandLine) {
  if (auto output = commandLine.Value("output")) return *output;
  std::random_device device;
  // The clock is mixed in so that names still differ between runs where random_device repeats its
  // values.
  std::seed_seq seed{
      device(),
      static_cast<unsigned>(std::chrono::high_resolution_clock::now().time_since_epoch().count())};
  std::mt19937 random(seed);
  return platform::Utf16ToUtf8(NewExportFileName(platform::ExecutableDir(), random));
}

// An empty `slip` means all slips; the caller has already ruled out both and neither. Exceptions
// pass through to RunExportCommand, which turns them into exit code 1.
int RunInvoiceExport(const TCommandLine& commandLine, TDataModule1& module,
                     const std::optional<std::string>& slip,
                     const std::optional<std::string>& archive) {
  // A layout file that cannot be used is only reported here: Load falls back to the built-in
  // layout and the export goes on.
  std::unique_ptr<TF_Invoice> layout = TF_Invoice::Load(
      TF_Invoice::DefaultLayoutFile(),
      [](const std::exception& e) { std::fprintf(stderr, "marquill: %s\n", e.what()); });
  const std::string fileName = OutputFileName(commandLine);
  std::optional<std::filesystem::path> folder;
  if (archive) folder = std::filesystem::path(*archive);
  TInvoiceExport exporter(module, *layout);
  if (slip) {
    exporter.ExportSlip(platform::Utf8ToUtf16(*slip), fileName, folder);
  } else {
    exporter.ExportAllSlips(fileName, folder);
  }
  // Printed only once the export has returned, so a path on stdout means a written file. The
  // archive copies go to stderr to keep stdout to that one path.
  std::printf("%s\n", fileName.c_str());
  for (const auto& kept : exporter.ArchivedFiles()) {
    std::fprintf(stderr, "marquill: archived %s\n", kept.string().c_str());
  }
  return 0;
}

}  // namespace

int RunExportCommand(const TCommandLine& commandLine) {
  try {
    bool all = commandLine.Has("all");
    std::optional<std::string> slip = commandLine.Value("slip");
    // Equal values are the two wrong cases: --all with --slip 12 gives true == true, and neither
    // option gives false == false.
    if (all == slip.has_value()) {
      throw ECommandLineError("export needs either --slip N or --all");
    }
    if (slip && !IsSlipNumber(*slip)) {
      throw ECommandLineError("--slip needs a slip number (digits only), not '" + *slip + "'");
    }
    const std::string layoutName = commandLine.Value("layout").value_or("slip");
    if (layoutName != "slip" && layoutName != "invoice") {
      throw ECommandLineError("--layout is slip or invoice, not '" + layoutName + "'");
    }
    const std::optional<std::string> archive = commandLine.Value("archive");
    if (archive && layoutName != "invoice") {
      throw ECommandLineError("--archive keeps invoices: it needs --layout invoice");
    }
    // Created after the option checks, so a wrong option ends the command before the database
    // setting is looked up. It must outlive the exporters, which keep a pointer to it.
    TDataModule1 module(platform::Utf8ToUtf16(DatabaseSetting(commandLine)));
    if (layoutName == "invoice") {
      return RunInvoiceExport(commandLine, module, slip, archive);
    }
    std::unique_ptr<TF_RPT> layout = TF_RPT::Load(
        TF_RPT::DefaultLayoutFile(),
        [](const std::exception& e) { std::fprintf(stderr, "marquill: %s\n", e.what()); });
    std::string fileName;
    if (auto output = commandLine.Value("output")) {
      fileName = *output;
    } else {
      // Reached only without --output, since NewExportFileName also creates the PDF_Files folder.
      std::random_device device;
      std::seed_seq seed{device(),
                         static_cast<unsigned>(
                             std::chrono::high_resolution_clock::now().time_since_epoch().count())};
      std::mt19937 random(seed);
      fileName = platform::Utf16ToUtf8(NewExportFileName(platform::ExecutableDir(), random));
    }
    TSlipExport exporter(module, *layout);
    if (all) {
      exporter.ExportAllSlips(fileName);
    } else {
      // `slip` has a value here, because the check above lets a false `all` through only with one.
      exporter.ExportSlip(platform::Utf8ToUtf16(*slip), fileName);
    }
    std::printf("%s\n", fileName.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marquill: %s\n", e.what());
    return 1;
  }
}

}  // namespace marquill::app
