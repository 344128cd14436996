#pragma once

#include <QString>

namespace scrivo::testing {

// How many entries the session's Secret Service holds under `service` (the
// service name a SecretStore writes with), asked over D-Bus directly, so a
// test sees entries whatever their keys; -1 when the service cannot be asked.
int keyringEntryCount(const QString &service);

} // namespace scrivo::testing
