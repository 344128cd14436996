#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// A login link carries a one-time login: it may only go to the service's
// mail sender, over https. Returns the URL text to request when `link` has
// the scheme https, exactly `mailSenderHost` as its host, no user information
// and no port other than 443; none otherwise. The text is checked by Qt's and
// by the transport's own URL parser, and what is requested is that very text
// (only a fragment, which never goes on the wire, is cut off): escapes keep
// their case and stay escaped, as the service wrote them.
std::optional<std::string> loginLinkRequestURL(const std::string &link, std::string_view mailSenderHost);

} // namespace scrivo
