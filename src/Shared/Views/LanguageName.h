#pragma once

#include <QString>

namespace scrivo {

// The name of the language with code `code` written in the language of
// `displayLocale` (an ICU/POSIX locale name such as "fr_FR"); the code itself
// when the locale has no name for it. With no locale given, the current
// default locale is used, read at each call so a change of the system's
// language is followed.
QString languageDisplayName(const QString &code, const QString &displayLocale = QString());

} // namespace scrivo
