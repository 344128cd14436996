#pragma once

#include "Reactive/Error.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace scrivo {

// Secrets in the desktop's Secret Service (through QtKeychain), one entry per
// key under one service name. QtKeychain works asynchronously; each call here
// runs its job in a local event loop on the main thread and gives up after the
// time limit, because a keyring that waits for a password prompt may never
// answer.
class SecretStore {
public:
    explicit SecretStore(QString service, std::chrono::milliseconds timeLimit = std::chrono::seconds(5));

    const QString &service() const { return service_; }

    // Whether secrets really persist: a keyring that prompts can report a write
    // as done and keep nothing, so this writes a random value under a probe
    // key, reads it back and removes it again.
    bool probe();

    // Read result: the secret, none when the entry does not exist, or the error.
    using ReadResult = std::variant<std::optional<std::string>, Error>;
    ReadResult read(const QString &key);
    std::optional<Error> write(const QString &key, const std::string &secret);
    // Removing an entry that does not exist is not a failure.
    std::optional<Error> remove(const QString &key);

private:
    QString service_;
    std::chrono::milliseconds timeLimit_;
};

} // namespace scrivo
