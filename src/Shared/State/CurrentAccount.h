#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace scrivo {

class Account;
class ManagedObjectContext;

// The one owner of "who is logged in": the first stored Account, or none.
// It follows the stored accounts, and pages follow it through its signals
// instead of fetching accounts themselves. Main thread only.
class CurrentAccount final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)
public:
    explicit CurrentAccount(ManagedObjectContext &context, QObject *parent = nullptr);

    // Null while nobody is logged in. A failed fetch counts as nobody.
    const std::shared_ptr<Account> &account() const { return account_; }
    bool loggedIn() const { return account_ != nullptr; }
    // What requests to the publication carry: its address and the session;
    // none while nobody is logged in.
    std::optional<PublicationSession> session() const { return sessionOf(account_.get()); }
    // The same for `account` (an account a page was opened for); none for none.
    static std::optional<PublicationSession> sessionOf(const Account *account);

    // The current account's session, read again when the keyring held it back
    // at start (its prompt is waited for): none once it is known, the failure
    // in the words a page shows while it still cannot be read.
    std::optional<ScrivoError> readSessionAgain();

signals:
    // Another Account (or none) is the current one now.
    void accountChanged();
    void loggedInChanged(bool loggedIn);

private:
    void refresh();

    QPointer<ManagedObjectContext> context_;
    std::shared_ptr<Account> account_;
};

} // namespace scrivo
