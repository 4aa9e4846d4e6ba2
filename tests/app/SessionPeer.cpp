// The second clerk of the long-session test: the whole window application on
// the database given, driven through real events by commands on its
// standard input, so that two application processes work on one database.
//
//   session_peer DATABASE FOLDER
//
// FOLDER stands in for the program's folder (PDF_Files lies there). One
// command a line, each answered with one line on standard output:
//   set SLIP LINE VALUE  clicks 数量 of line LINE (0-based) of slip SLIP, types
//                        VALUE and Enter; "saved", or "reported: MESSAGE"
//   export               the selected slip's PDF: "exported PATH"
//   quit                 closes the main window: "bye"
// A dialog that comes up (a conflict) is answered with its Reload button, or
// its escape button, and reported: the peer never waits for a person.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/ErrorReport.h"

using namespace marquill;
using app::TDBGrid;

namespace {

void ClickCell(TDBGrid* grid, int row, int column) {
  const QModelIndex index = grid->model()->index(row, column);
  grid->scrollTo(index);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: session_peer DATABASE FOLDER\n";
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("MARQUILL_NO_VIEWER", "1", 1);
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("marquill"));
  std::vector<std::string> reported;
  app::SetErrorReporter([&reported](const std::string& m) { reported.push_back(m); });
  app::TMarquillApplication application(platform::Utf8ToUtf16(argv[1]),
                                        platform::Utf8ToUtf16(argv[2]), std::string());
  app::TForm1& f1 = *application.Form1;
  app::TDataModule1& dm = *application.DataModule1;
  f1.show();
  if (!QTest::qWaitForWindowExposed(&f1)) return 3;
  f1.activateWindow();
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&reported] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    reported.push_back("dialog: " + box->text().toStdString());
    if (auto* reload = box->findChild<QPushButton*>(QStringLiteral("Reload"))) {
      QTest::mouseClick(reload, Qt::LeftButton);
    } else if (box->escapeButton() != nullptr) {
      QTest::mouseClick(box->escapeButton(), Qt::LeftButton);
    } else {
      box->reject();
    }
  });
  answer.start();
  std::cout << "ready" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    reported.clear();
    if (command == "set") {
      std::string slip, value;
      int row = 0;
      words >> slip >> row >> value;
      // F5 first, as a clerk does before changing what another may have changed.
      QTest::keyClick(&f1, Qt::Key_F5);
      QApplication::processEvents();
      if (!f1.GoToSlipNumber(platform::Utf8ToUtf16(slip))) {
        std::cout << "reported: no slip " << slip << std::endl;
        continue;
      }
      QApplication::processEvents();
      TDBGrid* lines = f1.DBGrid2;
      ClickCell(lines, row, 4);
      // As a keyboard types: the editor opens on the first key.
      for (char c : value) {
        QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : lines;
        QTest::keyClick(to, c);
      }
      QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : lines;
      QTest::keyClick(to, Qt::Key_Return);
      QApplication::processEvents();
      // Enter after the last line began a new one nobody typed into: dropped. A line still
      // being edited is posted with ✓.
      if (dm.T_明細.State() == platform::TDataSetState::dsInsert && !dm.T_明細.Modified()) {
        f1.DBNavigator2->BtnClick(app::nbCancel);
      }
      if (dm.T_明細.State() == platform::TDataSetState::dsEdit) {
        QTest::mouseClick(f1.DBNavigator2->Button(app::nbPost), Qt::LeftButton);
      }
      QApplication::processEvents();
      if (reported.empty()) {
        std::cout << "saved" << std::endl;
      } else {
        std::cout << "reported: " << reported.front() << std::endl;
      }
    } else if (command == "export") {
      QTest::mouseClick(f1.B_MakePDF, Qt::LeftButton);
      QApplication::processEvents();
      std::cout << (reported.empty() ? "exported " + f1.LastExportFile()
                                     : "reported: " + reported.front())
                << std::endl;
    } else if (command == "quit") {
      f1.close();
      QApplication::processEvents();
      std::cout << "bye" << std::endl;
      return 0;
    } else {
      std::cout << "reported: unknown command " << command << std::endl;
    }
  }
  return 0;
}
