/*
 * Parses URL text strictly and splits a URL's query into a map from names to values. It reads the
 * fully encoded query, so '&' and '=' inside encoded parts stay data until each piece is decoded.
 */
#include "Uplinks/Transport/UrlQueryParameters.h"

namespace scrivo {

std::optional<QUrl> parseURL(std::string_view text)
{
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<std::map<std::string, std::string>> queryParameters(const QUrl &url)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    std::map<std::string, std::string> items;
    // Splitting before decoding keeps an encoded "%26" inside a value from cutting that value in
    // two.
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray &item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0) {
            items.erase(QUrl::fromPercentEncoding(item).toStdString());
            continue;
        }
        items[QUrl::fromPercentEncoding(item.left(equals)).toStdString()] =
            QUrl::fromPercentEncoding(item.mid(equals + 1)).toStdString();
    }
    return items;
}

} // namespace scrivo
