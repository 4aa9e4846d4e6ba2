// The program's entry point: the commands of the command line.
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/CommandLine.h"
#include "app/DemoData.h"
#include "app/Unit2.h"
#include "platform/Text.h"

using namespace marquill;

namespace {

int Init(const app::TCommandLine& commandLine) {
  app::TDataModule1 module(platform::Utf8ToUtf16(app::DatabaseSetting(commandLine)));
  std::printf("Database ready: %s\n", module.ADOConnection1.DisplayName().c_str());
  if (commandLine.Has("demo")) {
    app::TDemoCounts n = app::FillDemoData(module);
    std::printf("Demo data added: %d customers, %d products, %d slips, %d lines\n", n.customers,
                n.products, n.slips, n.lines);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    app::TCommandLine commandLine = app::ParseCommandLine(args);
    if (commandLine.help) {
      std::fputs(app::UsageText().c_str(), stdout);
      return 0;
    }
    if (commandLine.command.empty()) {
      throw app::ECommandLineError("no command given (try --help)");
    }
    QCoreApplication application(argc, argv);
    if (commandLine.command == "init") return Init(commandLine);
    throw app::ECommandLineError("command '" + commandLine.command + "' is not available");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marquill: %s\n", e.what());
    return 1;
  }
}
