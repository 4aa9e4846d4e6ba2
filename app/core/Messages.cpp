// Ours: the application's texts in the user's language: translation files and messages of refused
// input.
#include "Messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "Unit2.h"
#include "marquill/data/DataSet.h"
#include "marquill/data/TypedInput.h"

namespace marquill::app {

using platform::EFieldError;
using platform::TFieldProblem;

namespace {

// Sets the language of the program's texts and turns exceptions into messages for the user.
// InstallTranslations fills two static slots that keep the translators alive after it returns.
// UserMessage picks a builder by the exception's dynamic type, and the builders translate their
// English source text at the moment of the call, so a message already built keeps its language
// when the locale changes later.
QString Q(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::unique_ptr<QTranslator>& OwnTranslator() {
  // The slot is the owner: Qt keeps only a pointer to an installed translator, so the object has
  // to live as long as it is installed.
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::unique_ptr<QTranslator>& QtTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

QString FieldMessage(const EFieldError& e) {
  if (e.Problem() == TFieldProblem::fpInvalidDate) {
    // A date of the right shape on a day its month lacks says so, rather than
    // showing the forms a date may take.
    if (auto missing = platform::MissingTypedDay(e.Text())) {
      // Each arg call fills the lowest-numbered marker left, whatever its place in the sentence.
      // So the label goes to %1, the month to %2 and the day to %3, although the day is named
      // first, and a translation may reorder them freely. When no missing day is found, the
      // general date message below is used.
      return QCoreApplication::translate("Marquill", "%1: there is no day %3 in month %2")
          .arg(Q(e.DisplayLabel()))
          .arg(missing->first)
          .arg(missing->second);
    }
  }
  const char* text = nullptr;
  switch (e.Problem()) {
    case TFieldProblem::fpInvalidInteger:
      // The macro only marks the literal for the translation tools and yields it unchanged; the
      // lookup happens once, after the switch. Its context must stay the same as the one used
      // there, or the translation is not found.
      text = QT_TRANSLATE_NOOP("Marquill", "%1: enter a whole number");
      break;
    case TFieldProblem::fpIntegerRange:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: the number is too large");
      break;
    case TFieldProblem::fpInvalidNumber:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: enter a number");
      break;
    case TFieldProblem::fpNumberRange:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: the amount is too large");
      break;
    case TFieldProblem::fpDecimalPlaces:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: at most %2 decimal places");
      break;
    case TFieldProblem::fpIntegerDigits:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: at most %2 digits before the decimal point");
      break;
    case TFieldProblem::fpInvalidDate:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: enter a date such as 2024/04/05 or R6.4.5");
      break;
    case TFieldProblem::fpTooLong:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: at most %2 characters");
      break;
    case TFieldProblem::fpRequired:
      text = e.IsLookup() ? QT_TRANSLATE_NOOP("Marquill", "%1: choose one")
                          : QT_TRANSLATE_NOOP("Marquill", "%1: a value is required");
      break;
    case TFieldProblem::fpNotPositive:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: enter %2 or more");
      break;
    case TFieldProblem::fpUnknownItem:
      text = QT_TRANSLATE_NOOP("Marquill", "%1: there is no such entry");
      break;
  }
  QString message = QCoreApplication::translate("Marquill", text).arg(Q(e.DisplayLabel()));
  // Only some of the texts name a limit. The label has taken %1 by now, so the limit lands in %2:
  // a limit of 2 gives "at most 2 decimal places".
  if (message.contains(QStringLiteral("%2"))) message = message.arg(e.Limit());
  // What was typed, so that the user sees which value was meant.
  if (!e.Text().empty() && e.Problem() != TFieldProblem::fpTooLong) {
    message += QStringLiteral(" (") + Q(e.Text()) + QStringLiteral(")");
  }
  return message;
}

QString InUseMessage(const EInUseError& e) {
  const char* text =
      e.What() == EInUseError::TWhat::customer
          ? QT_TRANSLATE_NOOP("Marquill",
                              "The customer \"%1\" cannot be deleted: %n slip(s) use it.")
          : QT_TRANSLATE_NOOP("Marquill",
                              "The product \"%1\" cannot be deleted: %n slip(s) use it.");
  // The slip count is passed as the number of the translation: it replaces %n and selects the
  // plural form where the language file has several. Without a translation, 3 slips read "3
  // slip(s)". The name is filled in afterwards.
  return QCoreApplication::translate("Marquill", text, nullptr, e.Slips()).arg(Q(e.Name()));
}

}  // namespace

bool InstallTranslations(const QLocale& locale) {
  // Both old translators go before a new one is looked for, so a locale without a file shows the
  // source texts and not the previous language.
  for (auto* slot : {&OwnTranslator(), &QtTranslator()}) {
    if (*slot) QCoreApplication::removeTranslator(slot->get());
    slot->reset();
  }
  auto own = std::make_unique<QTranslator>();
  bool found =
      own->load(locale, QStringLiteral("marquill"), QStringLiteral("_"), QStringLiteral(":/i18n"));
  if (found) {
    QCoreApplication::installTranslator(own.get());
    OwnTranslator() = std::move(own);
  }
  // Qt's own texts (Yes, No, Cancel) in the same language, where installed.
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    QtTranslator() = std::move(qt);
  }
  // Only the program's own texts decide the result; a missing Qt file leaves Qt's buttons
  // untranslated but is not reported.
  return found;
}

QString UserMessage(const std::exception& error) {
  if (const auto* field = dynamic_cast<const EFieldError*>(&error)) return FieldMessage(*field);
  if (const auto* inUse = dynamic_cast<const EInUseError*>(&error)) return InUseMessage(*inUse);
  if (const auto* postal = dynamic_cast<const EPostalCodeError*>(&error)) {
    return QCoreApplication::translate("Marquill", "%1: enter a postal code such as 123-4567")
               .arg(Q(postal->Label())) +
           QStringLiteral(" (") + Q(postal->Typed()) + QStringLiteral(")");
  }
  // Any other exception shows its own text, read as UTF-8 and not translated.
  return QString::fromUtf8(error.what());
}

}  // namespace marquill::app
