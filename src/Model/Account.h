#pragma once

#include "Model/ManagedObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace scrivo {

// The logged-in account. Created and changed on the main thread through the
// view context; background work gets copies of `domain()` and `plumewaySid()`.
class Account final : public ManagedObject {
public:
    // The first Account of the context, or none: a failed fetch counts as an
    // empty store and is not reported.
    static std::shared_ptr<Account> fetchFirst(ManagedObjectContext &context);

    std::int64_t authorID() const { return authorID_; }
    const std::optional<std::string> &domain() const { return domain_; }
    const std::optional<std::string> &email() const { return email_; }
    bool paidSubscriptionsEnabled() const { return paidSubscriptionsEnabled_; }
    // The session identifier; kept in the Secret Service, never in the file
    // unless no Secret Service works.
    const std::optional<std::string> &plumewaySid() const { return plumewaySid_; }

    void setAuthorID(std::int64_t value);
    void setDomain(std::optional<std::string> value);
    void setEmail(std::optional<std::string> value);
    void setPaidSubscriptionsEnabled(bool value);
    void setPlumewaySid(std::optional<std::string> value);

private:
    friend class ManagedObjectContext;
    Account() = default;

    std::int64_t authorID_ = -1;
    std::optional<std::string> domain_;
    std::optional<std::string> email_;
    bool paidSubscriptionsEnabled_ = false;
    std::optional<std::string> plumewaySid_;
    std::string secretKey_;      // names the Secret Service entry; stable for the row's life
    bool sidChanged_ = false;    // the secret must be written at the next save
};

} // namespace scrivo
