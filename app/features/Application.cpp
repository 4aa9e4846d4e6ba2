// Start-up of the window application: the windows and the data module in their order.
#include "features/Application.h"

#include <QApplication>
#include <QMetaObject>

#include "features/Messages.h"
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

int RunWindows(const std::u16string& databaseSetting) {
  TMarquillApplication application(databaseSetting);
  application.Form1->show();
  // Closing the main window ends the application.
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  return QApplication::exec();
}

}  // namespace marquill::app
