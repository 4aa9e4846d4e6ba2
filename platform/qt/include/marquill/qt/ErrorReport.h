// The application's default error reporting: every handler of a window runs
// through Guarded, so an error shows its message and the application keeps
// running. Tests replace the reporter to collect the messages instead.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace marquill::app {

// Receives the message of an error that reached the user interface (UTF-8).
using TErrorReporter = std::function<void(const std::string& message)>;

// Installs a reporter; an empty one restores the message box. Returns the
// previous one.
TErrorReporter SetErrorReporter(TErrorReporter reporter);

// Makes the text the user is shown for an error (UTF-8): the application
// says refused values and deletions in the user's language. Without one an
// error shows its own message. Returns the previous one.
using TErrorText = std::function<std::string(const std::exception& error)>;
TErrorText SetErrorText(TErrorText text);

// Shows (or hands to the installed reporter) the text of `error`.
void ReportError(const std::exception& error);

// Runs `action`; an exception it raises is reported, not passed on (Qt's
// event loop must never see one). Returns false when it failed.
bool Guarded(const std::function<void()>& action);

}  // namespace marquill::app
