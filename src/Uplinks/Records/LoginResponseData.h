#pragma once

#include <cstdint>
#include <string>

namespace scrivo {

// The result of a login, by password or by link: what the account page keeps
// as the stored account. Assembled by the login client, never read from or
// written as JSON, and never printed (it holds the session identifier).
struct LoginResponseData {
    std::string plumewaySid;
    // The publication's subdomain; empty for a user without a publication.
    std::string domain;
    // The user's id; -1 when the service gave none.
    std::int64_t authorID = -1;
    std::string email;
    bool paidSubscriptionsEnabled = false;

    bool operator==(const LoginResponseData &) const = default;
};

} // namespace scrivo
