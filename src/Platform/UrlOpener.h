#pragma once

#include <QUrl>

#include <functional>

namespace scrivo::platform {

// True for the links we are willing to hand to the desktop's browser: only
// http and https, so a link from the service can never start another program.
bool isBrowserUrl(const QUrl &url);

// Opens `url` in the user's default browser when it is a browser link;
// returns false (and opens nothing) otherwise.
bool openInBrowser(const QUrl &url);

// Tests replace the desktop hand-over to see what would have been opened.
using UrlHandler = std::function<bool(const QUrl &)>;
void setUrlHandlerForTesting(UrlHandler handler);

} // namespace scrivo::platform
