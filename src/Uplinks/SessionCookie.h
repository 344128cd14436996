#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scrivo {

// Response header fields in the order they arrived.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The session identifier that a login answer sets: the value of the first
// "plumeway.sid" cookie among the answer's Set-Cookie fields that the
// answering host may set (no Domain attribute, or one that `requestHost`
// domain-matches). Each Set-Cookie field is one cookie. A cookie with an
// empty value is the service clearing the session, not a session, and is
// passed over.
std::optional<std::string> sessionCookie(const HeaderFields &headers, std::string_view requestHost);

} // namespace scrivo
