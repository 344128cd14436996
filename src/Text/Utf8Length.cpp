/*
 * Sums the UTF-8 byte count of UTF-16 units without converting them: one to three bytes by unit
 * value, and four for each surrogate pair.
 */
#include "Text/Utf8Length.h"

#include <QString>

namespace scrivo {

qsizetype utf8Length(QStringView text)
{
    // A lone surrogate costs what toUtf8 writes for it, measured once, so the sum equals a real
    // conversion's size.
    static const qsizetype loneSurrogate = QString(QChar(0xD800)).toUtf8().size();
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (!QChar::isSurrogate(unit))
            bytes += 3;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            bytes += 4;
            ++i;
        } else
            bytes += loneSurrogate;
    }
    return bytes;
}

} // namespace scrivo
