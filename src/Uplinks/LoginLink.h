#pragma once

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// A login link carries a one-time login: it may only go to the service's
// mail sender, over https. Returns the exact URL text to request when `link`
// has the scheme https, exactly `mailSenderHost` as its host, no user
// information and no port other than 443; none otherwise. The text is checked
// again with the transport's own URL parser, so what is requested is what was
// checked.
std::optional<std::string> loginLinkRequestURL(const QUrl &link, std::string_view mailSenderHost);

} // namespace scrivo
