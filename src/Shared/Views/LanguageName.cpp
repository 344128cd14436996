#include "Shared/Views/LanguageName.h"

#include <QLocale>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace scrivo {

QString languageDisplayName(const QString &code, const QString &displayLocale)
{
    if (code.isEmpty())
        return code;
    QString localeName = displayLocale.isEmpty() ? QLocale().name() : displayLocale;
    // The "C" locale of an unconfigured system names languages in English.
    if (localeName == QLatin1String("C") || localeName == QLatin1String("POSIX"))
        localeName = QStringLiteral("en_US");
    const QByteArray locale = localeName.toUtf8();
    const QByteArray language = code.toUtf8();

    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(language.constData(), locale.constData(), buffer,
                                                   int32_t(std::size(buffer)), &status);
    // ICU answers a code it has no name for with the code itself; a failure
    // or an empty answer falls back to the code unchanged as well.
    if (U_FAILURE(status) || length <= 0)
        return code;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace scrivo
