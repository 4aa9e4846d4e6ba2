// Text between the system's UTF-16 strings and Qt's QString: the one conversion that
// every unit facing Qt uses (both hold UTF-16 code units, so nothing is re-encoded).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace marquill::platform {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace marquill::platform
