#pragma once

#include <string>

namespace scrivo {

// What an authenticated request needs of the stored Account, copied on the main
// thread so that the request can be built on any other.
struct PublicationSession {
    std::string domain;      // the publication's subdomain on the service host
    std::string plumewaySid; // the session identifier, sent as the session cookie
};

} // namespace scrivo
