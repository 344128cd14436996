#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

namespace scrivo::platform {

// The clipboard as the login-link recogniser needs it. Data typed as a URL
// (text/uri-list, text/x-moz-url) is read first. Browsers on Linux copy a
// link as plain text only, so plain text counts too, but only when the whole
// text, trimmed, is one URL: no spaces, line breaks or control characters
// anywhere in it, so a link quoted in a longer text is never picked out.
class Clipboard {
public:
    // The text of the first URL on the clipboard, or nothing when the
    // clipboard holds no URL or it is not valid text.
    static std::optional<QString> firstUrlText();

    // Empties the whole clipboard.
    static void clear();

    // Puts plain text on the clipboard (the author copies a text that could
    // not be saved).
    static void setText(const QString &text);

    // The same reading on any mime data, for the tests.
    static std::optional<QString> firstUrlText(const QMimeData *data);
};

} // namespace scrivo::platform
