// Ours: the program's entry point: the window application, or one of the commands of the command
// line.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "Application.h"
#include "BillingCommand.h"
#include "CommandLine.h"
#include "DemoData.h"
#include "Designer.h"
#include "ExportCommand.h"
#include "IssuedCommands.h"
#include "Messages.h"
#include "Printing.h"
#include "Unit2.h"
#include "marquill/platform/Text.h"

using namespace marquill;

namespace {

int Init(const app::TCommandLine& commandLine) {
  app::TDataModule1 module(app::DatabaseSettingText(commandLine));
  std::printf("Database ready: %s\n",
              platform::EscapeForMessage(module.ADOConnection1.DisplayName()).c_str());
  if (commandLine.Has("demo")) {
    app::TDemoCounts n = app::FillDemoData(module);
    std::printf("Demo data added: %d customers, %d products, %d slips, %d lines\n", n.customers,
                n.products, n.slips, n.lines);
    if (commandLine.Has("invoices")) {
      n = app::FillInvoiceDemoData(module);
      std::printf("Invoice demo data added: %d products, %d slips, %d lines\n", n.products, n.slips,
                  n.lines);
    }
  }
  return 0;
}

bool HaveDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// A standard stream the caller closed gets a descriptor that refuses
// writing, so that no file or database opened later takes its number (and
// receives what is printed), and printing fails as it should.
void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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
    if (commandLine.command.empty()) {
      if (!HaveDisplay()) {
        throw app::ECommandLineError(
            "there is no display (DISPLAY is not set) for the window; the export command works "
            "without one (try --help)");
      }
      QApplication application(argc, argv);
      QApplication::setApplicationName(QStringLiteral("marquill"));
      QApplication::setOrganizationName(QStringLiteral("Marquill"));
      app::InstallTranslations(QLocale::system());
      return app::RunWindows(app::DatabaseSettingText(commandLine));
    }
    if (commandLine.command == "design") {
      const std::string layoutFile = app::DesignerLayoutFile(commandLine);
      if (!HaveDisplay()) throw app::ECommandLineError("there is no display for the designer");
      QApplication application(argc, argv);
      QApplication::setApplicationName(QStringLiteral("marquill"));
      QApplication::setOrganizationName(QStringLiteral("Marquill"));
      app::InstallTranslations(QLocale::system());
      return app::RunDesigner(layoutFile);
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
