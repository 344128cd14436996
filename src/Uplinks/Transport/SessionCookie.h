#pragma once

#include "Uplinks/Transport/HttpMessage.h"

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// What one answer's cookies do to the session: set it to a value, or clear
// it (value none).
struct SessionCookieChange {
    std::optional<std::string> value;
    bool operator==(const SessionCookieChange &) const = default;
};

// The "plumeway.sid" cookie among an answer's Set-Cookie fields (each field
// one cookie) that `answeringHost` may set: one without a Domain attribute,
// or whose Domain covers the answering host and is `serviceHost` or a
// domain below it. The first such cookie with a value sets the session; a
// deletion (empty value, Max-Age of 0 or less, an expiry in the past) clears
// it when nothing sets it. None when the answer leaves the session alone.
std::optional<SessionCookieChange> sessionCookieChange(const HttpHeaders &headers, std::string_view answeringHost,
                                                       std::string_view serviceHost);

// The session identifier an answer sets, if it sets one.
std::optional<std::string> sessionCookie(const HttpHeaders &headers, std::string_view answeringHost,
                                         std::string_view serviceHost);

} // namespace scrivo
