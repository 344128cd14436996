#pragma once

#include <string>

namespace scrivo {

// Hosts of the service besides its API host. Both are derived from
// serviceHost(), so pointing the program at another service (the test seam
// SCRIVO_SERVICE_HOST) moves them along with it.

// The "Host" header of the account-details request: one publication's host on
// the service; its "/publish" page carries the logged-in user's details.
std::string accountDetailsHost();

// The host of the links in the service's login e-mails. Only links to exactly
// this host, over https, are ever followed.
std::string mailSenderHost();

} // namespace scrivo
