#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Shared/State/ErrorHandler.h"
#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace scrivo {

class Account;
class ManagedObjectContext;
struct LoginResponseData;

// The account page's store: logs in (password, login link by e-mail, link
// from the clipboard), keeps the logged-in Account, loads its details and
// logs out. Each request holds the store until its answer arrives, so an
// answer that comes after the page closed is still stored. Main thread only;
// lives in a shared_ptr.
class AccountPageStore final : public QObject, public std::enable_shared_from_this<AccountPageStore> {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool sendingGetLoginEmailRequest READ sendingGetLoginEmailRequest
                   NOTIFY sendingGetLoginEmailRequestChanged)
public:
    static std::shared_ptr<AccountPageStore> create(ManagedObjectContext &context, ErrorHandler errorHandler,
                                                    rx::SchedulerPtr mainScheduler = nullptr);

    bool loading() const { return loading_; }
    const std::optional<PlumewayAccountDetails> &accountDetails() const { return accountDetails_; }
    bool sendingGetLoginEmailRequest() const { return sendingGetLoginEmailRequest_; }

    // No password: asks for a login link by e-mail. A password, even an
    // empty one: logs in with it.
    void login(const std::string &email, const std::optional<std::string> &password);
    // `link` is the text of the link as it came, requested as it stands.
    void loginWithURL(const QString &link);
    void getAccountDetails(const std::shared_ptr<Account> &account);
    void logout();
    // Stores a new Account for a login result; false (with the Account
    // taken back out) when it could not be written.
    bool saveAccount(const LoginResponseData &data, const std::string &failurePrefix);

signals:
    void loadingChanged(bool loading);
    void accountDetailsChanged();
    void sendingGetLoginEmailRequestChanged(bool sending);

private:
    AccountPageStore(ManagedObjectContext &context, ErrorHandler errorHandler, rx::SchedulerPtr mainScheduler);
    void setLoading(bool value);
    void setSendingGetLoginEmailRequest(bool value);
    void setAccountDetails(std::optional<PlumewayAccountDetails> details);
    void reportError(const std::string &prefix, const Error &error) const;

    QPointer<ManagedObjectContext> context_;
    ErrorHandler errorHandler_;
    rx::SchedulerPtr main_;
    bool loading_ = false;
    std::optional<PlumewayAccountDetails> accountDetails_;
    bool sendingGetLoginEmailRequest_ = false;
};

} // namespace scrivo
