#pragma once

#include <QString>

namespace scrivo::testing {

// How many entries the session's Secret Service holds under `service` (the
// service name a SecretStore writes with), asked over D-Bus directly, so a
// test sees entries whatever their keys; -1 when the service cannot be asked.
int keyringEntryCount(const QString &service);

// Locks the collection new secrets go to, as a desktop's screen lock or a
// fresh log-in leaves it; true when it is locked.
bool lockDefaultCollection();
// Unlocks it with its password without a prompt (as the author typing it
// into the keyring's own prompt would); true when it is unlocked.
bool unlockDefaultCollection(const QString &password);
// Whether the collection new secrets go to is locked.
bool defaultCollectionLocked();
// Leaves the keyring without a collection for new secrets, as on a desktop
// whose keyring is still to be created; gives the one there was, to put back
// with setDefaultCollection().
QString takeDefaultCollection();
bool setDefaultCollection(const QString &collection);

} // namespace scrivo::testing
