/*
 * Opens a link only when it is http or https with a host, through the handler tests set when there
 * is one, otherwise through the desktop's default opener.
 */
#include "Platform/UrlOpener.h"

#include <QDesktopServices>

namespace scrivo::platform {

namespace {
UrlHandler &handlerSlot()
{
    static UrlHandler handler;
    return handler;
}
} // namespace

bool isBrowserUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool openInBrowser(const QUrl &url)
{
    if (!isBrowserUrl(url))
        return false;
    // An empty std::function tests false, so without a test handler the desktop opener is used.
    if (const auto &handler = handlerSlot())
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void setUrlHandlerForTesting(UrlHandler handler) { handlerSlot() = std::move(handler); }

} // namespace scrivo::platform
