#include "Shared/State/CurrentAccount.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"

namespace scrivo {

CurrentAccount::CurrentAccount(ManagedObjectContext &context, QObject *parent)
    : QObject(parent), context_(&context)
{
    connect(&context, &ManagedObjectContext::accountsChanged, this, &CurrentAccount::refresh);
    refresh();
}

std::optional<ScrivoError> CurrentAccount::readSessionAgain()
{
    if (!context_ || !account_)
        return std::nullopt;
    if (auto error = context_->readSessionAgain(account_))
        return ManagedObjectContext::sessionReadFailure(*error);
    return std::nullopt;
}

std::optional<PublicationSession> CurrentAccount::sessionOf(const Account *account)
{
    if (!account)
        return std::nullopt;
    return PublicationSession{account->domain().value_or(""), account->plumewaySid().value_or("")};
}

void CurrentAccount::refresh()
{
    // A session logged out of earlier in this run is allowed again by the
    // login that hands it out, not here: a log-out deletes its rows one by
    // one, and the next row found meanwhile holds a session just ended.
    std::shared_ptr<Account> account = context_ ? Account::fetchFirst(*context_) : nullptr;
    if (account == account_)
        return;
    const bool wasLoggedIn = loggedIn();
    account_ = std::move(account);
    emit accountChanged();
    if (loggedIn() != wasLoggedIn)
        emit loggedInChanged(loggedIn());
}

} // namespace scrivo
