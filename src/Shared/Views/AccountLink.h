#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace scrivo {

// One DNS label: letters, digits and inner hyphens, at most 63 characters.
bool isValidSubdomain(const QString &subdomain);

// The publication's account page on the service's website, built part by
// part so nothing in the subdomain can change the URL's shape; none when the
// subdomain is not one DNS label.
std::optional<QUrl> accountPageURL(const QString &subdomain, const QString &serviceHost);

// The label beside the link.
QString accountLinkText();

} // namespace scrivo
