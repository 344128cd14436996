/*
 * Accepts a login link only when Qt's strict parser and libcurl's parser both read it as https to
 * exactly the mail sender host, with no user information and a port of 443 or none. The text
 * returned is the link with its fragment cut off.
 */
#include "Uplinks/LoginLink.h"

#include "Uplinks/Transport/CurlLibrary.h"

#include <QUrl>

#include <memory>

namespace scrivo {

namespace {

// One part of a URL as libcurl reads it; none when the part is missing.
std::optional<std::string> curlPart(CURLU *url, CURLUPart part)
{
    // libcurl allocates the part's text. It is copied, then released through the library's own
    // free.
    char *text = nullptr;
    if (curl().url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string result(text);
    curl().free(text);
    return result;
}

bool acceptedByCurl(const std::string &text, std::string_view mailSenderHost)
{
    std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)> url(curl().url(), curl().url_cleanup);
    if (!url || curl().url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return false;
    const auto scheme = curlPart(url.get(), CURLUPART_SCHEME);
    const auto host = curlPart(url.get(), CURLUPART_HOST);
    const auto port = curlPart(url.get(), CURLUPART_PORT);
    // A missing port part means the default port. User and password parts must both be absent.
    return scheme == "https" && host && *host == mailSenderHost && !curlPart(url.get(), CURLUPART_USER)
        && !curlPart(url.get(), CURLUPART_PASSWORD) && (!port || *port == "443");
}

} // namespace

std::optional<std::string> loginLinkRequestURL(const std::string &link, std::string_view mailSenderHost)
{
    // With no '#', find returns npos and the whole link is kept.
    const std::string text = link.substr(0, link.find('#'));
    const QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || !parsed.userInfo().isEmpty())
        return std::nullopt;
    if (parsed.port(443) != 443 || parsed.host(QUrl::FullyEncoded).toStdString() != mailSenderHost)
        return std::nullopt;
    if (!acceptedByCurl(text, mailSenderHost))
        return std::nullopt;
    return text;
}

} // namespace scrivo
