/*
 * Finds the first Account and sets its fields, each setter passing the new value to update; the
 * session setter also flags the secret for the next save.
 */
#include "Model/Account.h"

#include "Model/ManagedObjectContext.h"

namespace scrivo {

std::shared_ptr<Account> Account::fetchFirst(ManagedObjectContext &context)
{
    auto fetched = context.fetchAccounts();
    if (fetched.error || fetched.objects.empty())
        return nullptr;
    return fetched.objects.front();
}

void Account::setAuthorID(std::int64_t value)
{
    update(authorID_, value);
}

void Account::setDomain(std::optional<std::string> value)
{
    update(domain_, std::move(value));
}

void Account::setEmail(std::optional<std::string> value)
{
    update(email_, std::move(value));
}

void Account::setPaidSubscriptionsEnabled(bool value)
{
    update(paidSubscriptionsEnabled_, value);
}

void Account::setPlumewaySid(std::optional<std::string> value)
{
    // The flag is raised only when update returns true, and nothing here clears it.
    if (update(plumewaySid_, std::move(value)))
        sidChanged_ = true;
}

} // namespace scrivo
