// Ours: start-up of the window application: the windows and the data module in their order.
#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <csignal>

#include "Messages.h"
#include "marquill/qt/ErrorReport.h"

namespace marquill::app {

TMarquillApplication::TMarquillApplication(std::u16string databaseSetting, std::u16string exeDir,
                                           std::string layoutFile) {
  // Refused values and deletions are told in the user's language.
  SetErrorText([](const std::exception& e) { return UserMessage(e).toStdString(); });
  auto report = [](const std::exception& e) { ReportError(e); };
  // What the data layer could not raise (a transaction end that failed in a
  // destructor) is shown like any other error: later, from the event loop, as
  // a destructor is no place for a modal dialog.
  previousDbReporter_ = platform::SetDbFailureReporter([](const std::string& message) {
    QMetaObject::invokeMethod(
        qApp, [message] { ReportError(platform::EDatabaseError(message)); }, Qt::QueuedConnection);
  });
  Form1 = std::make_unique<TForm1>(std::move(exeDir));
  DataModule1 = std::make_unique<TDataModule1>(std::move(databaseSetting), report);
  Form3 = std::make_unique<TForm3>(*DataModule1);
  Form4 = std::make_unique<TForm4>(*DataModule1);
  F_RPT = TF_RPT::Load(layoutFile, report);
  Form1->Link(*DataModule1, *Form3, *Form4, *F_RPT);
}

TMarquillApplication::~TMarquillApplication() {
  F_RPT.reset();
  Form4.reset();
  Form3.reset();
  DataModule1.reset();
  Form1.reset();
  platform::SetDbFailureReporter(std::move(previousDbReporter_));
}

namespace {

int quitPipe[2] = {-1, -1};

void AskToQuit(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

int RunWindows(const std::u16string& databaseSetting) {
  TMarquillApplication application(databaseSetting);
  application.Form1->show();
  // SIGTERM and SIGINT (a session ending, kill, Ctrl+C in the terminal) close
  // the main window as its close box does: what is pending is asked about,
  // and the exports of this process are cleaned up on the way out.
  std::unique_ptr<QSocketNotifier> quitNotifier;
  if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    quitNotifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, qApp, [&application] {
      char buffer[16];
      while (::read(quitPipe[0], buffer, sizeof buffer) > 0) {
      }
      application.Form1->close();
    });
    struct sigaction action {};
    action.sa_handler = AskToQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }
  // Closing the main window ends the application.
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  return QApplication::exec();
}

}  // namespace marquill::app
