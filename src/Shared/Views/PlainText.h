#pragma once

#include <QString>

namespace scrivo {

// Tool tips guess whether their text is HTML; text from the service or the
// user must never be read as markup, so it is escaped and marked as such.
inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace scrivo
