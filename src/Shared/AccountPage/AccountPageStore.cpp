/*
 * Runs the account page's login, login-link, details and logout requests and turns their outcomes
 * into the store's flags, details and error reports. Each network request comes from
 * AccountUplink, is observed on `main_`, and captures a shared_ptr to the store, so the store
 * outlives the page until the answer arrives. A successful login becomes an Account written
 * through `context_` by saveAccount. Logout is synchronous: it ends the sessions of stored
 * accounts and open drafts, then deletes the accounts and saves. Every failure goes through
 * reportError, which puts one of the fixed prefixes below in front of the error's message.
 */
#include "Shared/AccountPage/AccountPageStore.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/State/ChangeFlag.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/Transport/ServiceRequest.h"

namespace scrivo {

namespace {
// Prefixes for reportError. For example, a failed password login with message "timeout" is
// reported as "Could not log in. timeout".
constexpr const char *loginEmailFailed = "Could not request login link. ";
constexpr const char *loginFailed = "Could not log in. ";
constexpr const char *linkLoginFailed = "Could not log in via email link. ";
constexpr const char *detailsFailed = "Could not load account details. ";
constexpr const char *logoutFailed = "Could not log out. ";
} // namespace

// The constructor is private, so every store is owned by a shared_ptr. The request methods need
// that, because they call shared_from_this().
std::shared_ptr<AccountPageStore> AccountPageStore::create(ManagedObjectContext &context, ErrorHandler errorHandler,
                                                           rx::SchedulerPtr mainScheduler)
{
    return std::shared_ptr<AccountPageStore>(
        new AccountPageStore(context, std::move(errorHandler), std::move(mainScheduler)));
}

// A null scheduler falls back to rx::mainScheduler(), so callers such as tests can supply their
// own.
AccountPageStore::AccountPageStore(ManagedObjectContext &context, ErrorHandler errorHandler,
                                   rx::SchedulerPtr mainScheduler)
    : context_(&context), errorHandler_(std::move(errorHandler)),
      main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler())
{
}

void AccountPageStore::setLoading(bool value) { changeFlag(this, loading_, value, &AccountPageStore::loadingChanged); }

void AccountPageStore::setSendingGetLoginEmailRequest(bool value)
{
    changeFlag(this, sendingGetLoginEmailRequest_, value, &AccountPageStore::sendingGetLoginEmailRequestChanged);
}

// Emits on every call, even when the value is unchanged, so listeners re-read the details and the
// title each time.
void AccountPageStore::setAccountDetails(std::optional<PlumewayAccountDetails> details)
{
    accountDetails_ = std::move(details);
    emit accountDetailsChanged();
}

// Without a handler the error is dropped. Otherwise the handler receives prefix + messageOf(error)
// as one ScrivoError.
void AccountPageStore::reportError(const std::string &prefix, const Error &error) const
{
    if (errorHandler_)
        errorHandler_(ScrivoError{prefix + messageOf(error)});
}

void AccountPageStore::login(const std::string &email, const std::optional<std::string> &password)
{
    // `self` is captured by both callbacks and keeps the store alive until the request finishes,
    // whichever way it ends.
    auto self = shared_from_this();
    // The branch depends only on whether the optional is present. An empty password string still
    // takes the password path below.
    if (!password) {
        // Set before the request and cleared in both outcomes, so the flag never stays on after an
        // answer.
        setSendingGetLoginEmailRequest(true);
        AccountUplink::getLoginEmail(email)
            .subscribeOn(AccountUplink::backgroundScheduler())
            .observeOn(main_)
            .subscribe([self](rx::Unit) { self->setSendingGetLoginEmailRequest(false); },
                       [self](Error error) {
                           self->setSendingGetLoginEmailRequest(false);
                           self->reportError(loginEmailFailed, error);
                       });
        return;
    }
    setLoading(true);
    AccountUplink::login(email, *password)
        .subscribeOn(AccountUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe(
            [self](LoginResponseData data) {
                // The account is stored, or its failure reported, before loading turns false.
                // Listeners that see loading drop therefore already see the outcome.
                self->saveAccount(data, loginFailed);
                self->setLoading(false);
            },
            [self](Error error) {
                self->setLoading(false);
                self->reportError(loginFailed, error);
            });
}

void AccountPageStore::loginWithURL(const QString &link)
{
    auto self = shared_from_this();
    // No loading flag is set here; the link is sent exactly as given.
    AccountUplink::loginWithURL(link.toStdString())
        .observeOn(main_)
        .subscribe([self](LoginResponseData data) { self->saveAccount(data, linkLoginFailed); },
                   [self](Error error) { self->reportError(linkLoginFailed, error); });
}

bool AccountPageStore::saveAccount(const LoginResponseData &data, const std::string &failurePrefix)
{
    // `context_` is a QPointer. Once the context is destroyed, nothing is saved and nothing is
    // reported.
    if (!context_)
        return false;
    // Shown as logged in only once stored: an account that is not in the
    // file would be gone at the next start, and a failed save leaves the
    // login form as the user filled it in.
    auto saved = context_->insertAccountAndSave([&data](Account &account) {
        account.setPlumewaySid(data.plumewaySid);
        account.setDomain(data.domain);
        account.setAuthorID(data.authorID);
        account.setEmail(data.email);
        account.setPaidSubscriptionsEnabled(data.paidSubscriptionsEnabled);
    });
    // `saved` holds either a result or an Error. Only the Error case is reported, under the
    // caller's prefix.
    if (auto *error = std::get_if<Error>(&saved)) {
        reportError(failurePrefix, *error);
        return false;
    }
    return true;
}

void AccountPageStore::getAccountDetails(const std::shared_ptr<Account> &account)
{
    // A null account returns silently.
    if (!account)
        return;
    // The session is re-read only when the context marks it unread. A failed re-read is reported
    // and no request is made.
    if (context_ && context_->sessionUnread(*account)) {
        if (auto error = context_->readSessionAgain(account)) {
            reportError(detailsFailed, ManagedObjectContext::sessionReadFailure(*error));
            return;
        }
    }
    // A missing or empty session id fails here, before any request goes out.
    if (!account->plumewaySid() || account->plumewaySid()->empty()) {
        reportError(detailsFailed, ScrivoError{"This account has no session; log out and log in again."});
        return;
    }
    auto self = shared_from_this();
    AccountUplink::getAccountDetails(*account->plumewaySid())
        .subscribeOn(AccountUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe(
            [self, account](PlumewayAccountDetails details) {
                // Details of an account logged out meanwhile belong to nobody.
                if (!account->isDeleted())
                    self->setAccountDetails(std::move(details));
            },
            [self](Error error) { self->reportError(detailsFailed, error); });
}

void AccountPageStore::logout()
{
    // All the work below runs synchronously. Listeners get loading true, then false within this
    // one call.
    setLoading(true);
    // Cleared first, so the title stops showing the user's name even if fetching the accounts
    // fails.
    setAccountDetails(std::nullopt);
    if (context_) {
        auto fetched = context_->fetchAccounts();
        // When the fetch fails, no session is ended and no account is deleted.
        if (fetched.error) {
            reportError(logoutFailed, *fetched.error);
        } else {
            // Nothing goes out with the session any more, whatever still
            // holds it (an editor's retry, a step of a save under way); the
            // editors' unsaved text stays in the journal for the next login.
            for (const auto &account : fetched.objects)
                if (account->plumewaySid())
                    ServiceRequest::endSession(*account->plumewaySid());
            // Runs after each account's own session has been ended and before the accounts are
            // deleted.
            OpenDrafts::endSessionOfAll();
            for (const auto &account : fetched.objects)
                context_->deleteObject(account);
            // Not written means logged in again at the next start: say so.
            if (auto error = context_->save())
                reportError(logoutFailed, *error);
        }
    }
    // Runs on every path, including the fetch and save failures.
    setLoading(false);
}

} // namespace scrivo
