#include "Shared/Views/LanguageName.h"

#include <QLocale>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace scrivo {

QString languageDisplayName(const QString &code, const QString &displayLocale)
{
    if (code.isEmpty())
        return code;
    const QByteArray locale = (displayLocale.isEmpty() ? QLocale().name() : displayLocale).toUtf8();
    const QByteArray language = code.toUtf8();

    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(language.constData(), locale.constData(), buffer,
                                                   int32_t(std::size(buffer)), &status);
    // ICU answers an unknown code with the code itself and a warning; any
    // failure or an empty answer falls back to the code unchanged.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return code;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace scrivo
