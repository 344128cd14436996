/*
 * Builds the https account-page URL for a publication's subdomain under the service's host, once
 * the subdomain passes as a single DNS label.
 */
#include "Shared/Views/AccountLink.h"

#include <QRegularExpression>

namespace scrivo {

bool isValidSubdomain(const QString &subdomain)
{
    // Static, so the pattern is compiled once; anchored at both ends, so "a-b" passes but "-ab",
    // "ab-" and "a.b" fail, and one character plus at most 62 more caps the label at 63.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return label.match(subdomain).hasMatch();
}

std::optional<QUrl> accountPageURL(const QString &subdomain, const QString &serviceHost)
{
    if (!isValidSubdomain(subdomain) || serviceHost.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // StrictMode makes a host Qt will not accept leave the URL invalid, which the check below
    // turns into none.
    url.setHost(subdomain + QLatin1Char('.') + serviceHost, QUrl::StrictMode);
    url.setPath(QStringLiteral("/account"));
    url.setQuery(QStringLiteral("utm_source=menu-dropdown"));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString accountLinkText() { return QStringLiteral("Your account on Plumeway.com"); }

} // namespace scrivo
