/*
 * Derives both hosts by putting a prefix before serviceHost() on each call.
 */
#include "Uplinks/LoginHosts.h"

#include "Uplinks/Transport/ServiceHost.h"

namespace scrivo {

std::string accountDetailsHost()
{
    return "on." + serviceHost();
}

std::string mailSenderHost()
{
    return "email." + serviceHost();
}

} // namespace scrivo
