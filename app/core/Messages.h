// Ours: the application's texts in the user's language: Qt's translation files, loaded by locale,
// and the messages of refused input and refused deletions. The source texts stay what the C locale
// shows.
#pragma once

#include <QLocale>
#include <QString>
#include <exception>

namespace marquill::app {

// Loads the translations for `locale` (this application's and Qt's own, for
// the standard buttons), replacing those loaded before. Returns whether the
// application's own translation was found; the C locale has none.
bool InstallTranslations(const QLocale& locale);

// The message of an error as the user is shown it: a refused field value or
// a refused deletion in the user's language, naming the field by its label;
// any other error by its own message.
QString UserMessage(const std::exception& error);

}  // namespace marquill::app
