#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

namespace scrivo::platform {

// The clipboard as the login-link recogniser needs it. Only data typed as a
// URL counts: on Linux that is text/uri-list or text/x-moz-url. Plain text is
// deliberately not looked at.
class Clipboard {
public:
    // The text of the first URL on the clipboard, or nothing when the
    // clipboard holds no URL-typed data or it is not valid text.
    static std::optional<QString> firstUrlText();

    // Empties the whole clipboard.
    static void clear();

    // The same reading on any mime data, for the tests.
    static std::optional<QString> firstUrlText(const QMimeData *data);
};

} // namespace scrivo::platform
