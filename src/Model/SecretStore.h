#pragma once

#include "Reactive/Error.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace scrivo {

// Secrets in the desktop's Secret Service (through QtKeychain), one entry per
// key under one service name. QtKeychain works asynchronously; each call here
// runs its job in a local event loop on the main thread and gives up after the
// time limit, because a keyring may never answer. A keyring that is locked or
// still to be created shows its own password prompt: a job waits for it as
// long as it is up, the author is typing. A write that gave up is undone
// should it land later: its caller was told it failed, so nothing may refer
// to it.
class SecretStore {
public:
    explicit SecretStore(QString service, std::chrono::milliseconds timeLimit = std::chrono::seconds(5));
    ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    const QString &service() const { return service_; }

    enum class Availability { Works, DoesNotWork, NoAnswer };
    // Whether secrets really persist: a keyring that prompts can report a write
    // as done and keep nothing, so this writes a random value under a probe
    // key, reads it back and removes it again. NoAnswer when the keyring did
    // not answer in time or stayed locked (its prompt dismissed), which says
    // nothing about whether it works.
    Availability check();
    bool probe() { return check() == Availability::Works; }

    // Read result: the secret, none when the entry does not exist, or the
    // error (isLocked() when the keyring stayed locked: its entries are not
    // seen then).
    using ReadResult = std::variant<std::optional<std::string>, Error>;
    ReadResult read(const QString &key);
    std::optional<Error> write(const QString &key, const std::string &secret);
    // Removing an entry that does not exist is not a failure.
    std::optional<Error> remove(const QString &key);

    // The failure of a call that ran past the time limit.
    static bool isNoAnswer(const Error &error);
    // The failure of a read from a keyring that stayed locked.
    static bool isLocked(const Error &error);

    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // Jobs that ran past their limit and have not ended yet (with the
    // removals that undo late writes).
    int lateJobs() const;
    // Runs the event loop until no late job is left, or `limit` passes;
    // true when none is left.
    bool waitForLateJobs(std::chrono::milliseconds limit);

    struct LateJobs;

private:
    QString service_;
    std::chrono::milliseconds timeLimit_;
    std::shared_ptr<LateJobs> late_;
};

} // namespace scrivo
