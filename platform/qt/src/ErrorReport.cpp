// The application's error reporting: message boxes for errors raised in handlers.
#include "marquill/qt/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "marquill/qt/Conflicts.h"

namespace marquill::app {

namespace {

// Built on the first call, so a reporter can be installed even during another file's static
// initialisation.
TErrorReporter& Reporter() {
  static TErrorReporter reporter;
  return reporter;
}

TErrorText& Text() {
  static TErrorText text;
  return text;
}

}  // namespace

// Hands back the reporter it replaces so the caller can restore it; setting an empty one brings
// back the message box.
TErrorReporter SetErrorReporter(TErrorReporter reporter) {
  TErrorReporter previous = std::move(Reporter());
  Reporter() = std::move(reporter);
  return previous;
}

TErrorText SetErrorText(TErrorText text) {
  TErrorText previous = std::move(Text());
  Text() = std::move(text);
  return previous;
}

void ReportError(const std::exception& error) {
  std::string message = Text() ? Text()(error) : std::string(error.what());
  if (Reporter()) {
    Reporter()(message);
    return;
  }
  // A modal dialog is preferred as parent so the box opens over it; with no active window either,
  // the parent stays null.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  QMessageBox::critical(parent, QApplication::applicationName(), QString::fromStdString(message));
}

// True means the action ran to its end; a conflict gives false even when ResolveConflict returns
// normally.
bool Guarded(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const platform::EDatabaseConflict& conflict) {
    // Another user saved first: the user decides, and what they chose
    // reports its own failure.
    try {
      // The catch clauses below don't cover exceptions thrown inside this handler, hence the inner
      // try.
      ResolveConflict(conflict);
    } catch (const std::exception& e) {
      ReportError(e);
    }
  } catch (const std::exception& e) {
    ReportError(e);
  } catch (...) {
    ReportError(std::runtime_error("unknown error"));
  }
  return false;
}

}  // namespace marquill::app
