// Ours: the program's entry point: one of the commands of the command line, or the windows
// loaded from their library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BillingCommand.h"
#include "CommandLine.h"
#include "DemoData.h"
#include "ExportCommand.h"
#include "IssuedCommands.h"
#include "Messages.h"
#include "Printing.h"
#include "Unit2.h"
#include "marquill/platform/Text.h"

using namespace marquill;

namespace {

// Constructing the module opens the database named by the command line, so a failure there leaves
// as an exception before anything is printed. The same module then takes the demo rows.
int Init(const app::TCommandLine& commandLine) {
  app::TDataModule1 module(app::DatabaseSettingText(commandLine));
  std::printf("Database ready: %s\n",
              platform::EscapeForMessage(module.ADOConnection1.DisplayName()).c_str());
  if (commandLine.Has("demo")) {
    app::TDemoCounts n = app::FillDemoData(module);
    std::printf("Demo data added: %d customers, %d products, %d slips, %d lines\n", n.customers,
                n.products, n.slips, n.lines);
    // Looked at only inside the demo branch, because the invoice rows come on top of the first
    // fill. `n` is overwritten, so the second message counts the invoice fill alone.
    if (commandLine.Has("invoices")) {
      n = app::FillInvoiceDemoData(module);
      std::printf("Invoice demo data added: %d products, %d slips, %d lines\n", n.products, n.slips,
                  n.lines);
    }
  }
  return 0;
}

// The windows (Qt Widgets, Qt Gui and what they load: X11, GL, fonts) live in a library
// of their own, loaded only when a window opens, so that every command starts with the
// core, Qt Core and Qt SQL alone. The library is looked for beside the program, in the
// installed library folder, by the program's run path and last in the build tree. The
// run path alone is not enough: a dlopen interposed by a sanitizer runtime searches that
// runtime's path, not the program's.
void* OpenWindowsLibrary(std::string& errors) {
  std::vector<std::string> candidates;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path dir = self.parent_path();
    candidates.push_back((dir / MARQUILL_WINDOWS_LIBRARY).string());
    candidates.push_back((dir / MARQUILL_WINDOWS_INSTALL_DIR / MARQUILL_WINDOWS_LIBRARY).string());
  }
  candidates.push_back(MARQUILL_WINDOWS_LIBRARY);
  candidates.push_back(std::string(MARQUILL_WINDOWS_BUILD_DIR) + "/" + MARQUILL_WINDOWS_LIBRARY);
  for (const std::string& candidate : candidates) {
    if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate, ec)) {
      continue;
    }
    if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    errors += std::string(errors.empty() ? "" : "; ") + ::dlerror();
  }
  return nullptr;
}

int RunWindowsLibrary(int argc, char** argv) {
  std::string errors;
  void* library = OpenWindowsLibrary(errors);
  if (library == nullptr) {
    throw app::ECommandLineError("cannot load the windows (" + errors +
                                 "); the commands work without them (try --help)");
  }
  using TEntry = int (*)(int, char**);
  auto entry = reinterpret_cast<TEntry>(::dlsym(library, "MarquillWindowsMain"));
  if (entry == nullptr) {
    throw app::ECommandLineError(std::string("the windows' library ") + MARQUILL_WINDOWS_LIBRARY +
                                 " is not this program's (" + ::dlerror() + ")");
  }
  // Never unloaded: what Qt registered at exit lives in it.
  return entry(argc, argv);
}

// A standard stream the caller closed gets a descriptor that refuses
// writing, so that no file or database opened later takes its number (and
// receives what is printed), and printing fails as it should.
void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free number. Going up from 0, that is normally `fd` itself: with 0
    // open and 1 closed it returns 1, and nothing is left to do. Otherwise the descriptor is moved
    // to `fd`.
    const int stand = ::open("/dev/null", O_RDONLY);
    if (stand >= 0 && stand != fd) {
      ::dup2(stand, fd);
      ::close(stand);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    app::TCommandLine commandLine = app::ParseCommandLine(args);
    if (commandLine.help) {
      std::fputs(app::UsageText().c_str(), stdout);
      return 0;
    }
    if (commandLine.Has("version")) {
      std::fputs(app::VersionText().c_str(), stdout);
      return 0;
    }
    if (commandLine.command.empty() || commandLine.command == "design") {
      return RunWindowsLibrary(argc, argv);
    }
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marquill"));
    if (commandLine.command == "init") return Init(commandLine);
    if (commandLine.command == "export") return app::RunExportCommand(commandLine);
    if (commandLine.command == "reprint") return app::RunReprintCommand(commandLine);
    if (commandLine.command == "verify-archive") return app::RunVerifyArchiveCommand(commandLine);
    if (commandLine.command == "issued") return app::RunIssuedCommand(commandLine);
    if (commandLine.command == "print") return app::RunPrintCommand(commandLine);
    if (commandLine.command == "printers") return app::RunPrintersCommand(commandLine);
    if (commandLine.command == "calibrate") return app::RunCalibrateCommand(commandLine);
    if (commandLine.command == "billing") return app::RunBillingCommand(commandLine);
    if (commandLine.command == "payment") return app::RunPaymentCommand(commandLine);
    if (commandLine.command == "report") return app::RunReportCommand(commandLine);
    if (commandLine.command == "csv") return app::RunCsvCommand(commandLine);
    throw app::ECommandLineError("command '" + commandLine.command + "' is not available");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(e.what(), true).c_str());
    return 1;
  }
}
