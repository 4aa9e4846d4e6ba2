// The windows' entrance: the main window or the layout designer, in a library of its own
// that the program loads only when a window opens.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Application.h"
#include "CommandLine.h"
#include "Designer.h"
#include "Messages.h"
#include "marquill/platform/Text.h"

using namespace marquill;

namespace {

bool HaveDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void StartApplication() {
  QApplication::setApplicationName(QStringLiteral("marquill"));
  QApplication::setOrganizationName(QStringLiteral("Marquill"));
  app::InstallTranslations(QLocale::system());
}

}  // namespace

// The program's arguments as main has them; the command word is none (the main window) or
// "design". What is printed and returned is what the program prints and returns.
extern "C" __attribute__((visibility("default"))) int MarquillWindowsMain(int argc, char** argv) {
  try {
    app::TCommandLine commandLine =
        app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.command == "design") {
      const std::string layoutFile = app::DesignerLayoutFile(commandLine);
      if (!HaveDisplay()) throw app::ECommandLineError("there is no display for the designer");
      QApplication application(argc, argv);
      StartApplication();
      return app::RunDesigner(layoutFile);
    }
    if (!HaveDisplay()) {
      throw app::ECommandLineError(
          "there is no display (DISPLAY is not set) for the window; the export command works "
          "without one (try --help)");
    }
    QApplication application(argc, argv);
    StartApplication();
    return app::RunWindows(app::DatabaseSettingText(commandLine));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(e.what(), true).c_str());
    return 1;
  }
}
