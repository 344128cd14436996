#pragma once

#include "Uplinks/Transport/HttpMessage.h"

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// The session identifier that a login answer sets: the value of the first
// "plumeway.sid" cookie among the answer's Set-Cookie fields that the
// answering host may set (no Domain attribute, or one that `requestHost`
// domain-matches). Each Set-Cookie field is one cookie. A cookie with an
// empty value is the service clearing the session, not a session, and is
// passed over.
std::optional<std::string> sessionCookie(const HttpHeaders &headers, std::string_view requestHost);

} // namespace scrivo
