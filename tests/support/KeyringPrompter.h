#pragma once

#include <QString>

#include <memory>

class QDBusVirtualObject;

namespace scrivo::testing {

// Stands in for the desktop's password prompter that the keyring daemon asks
// when a collection must be created or unlocked (the window "Choose password
// for new keyring" / "Unlock keyring"); each prompt it is shown is answered
// as an author pressing Cancel. Registered on the session bus for its
// lifetime; the session must be one of the test's own, as the name is the
// desktop's.
class KeyringPrompter {
public:
    KeyringPrompter();
    ~KeyringPrompter();
    KeyringPrompter(const KeyringPrompter &) = delete;
    KeyringPrompter &operator=(const KeyringPrompter &) = delete;

    bool registered() const { return registered_; }
    // How many password prompts the keyring has shown.
    int promptsShown() const;

    struct State;

private:
    QString connectionName_;
    std::shared_ptr<State> state_;
    std::unique_ptr<QDBusVirtualObject> prompter_;
    bool registered_ = false;
};

} // namespace scrivo::testing
