#pragma once

#include "Shared/Leaving/SaveBeforeLogOut.h"
#include "Shared/State/ErrorHandler.h"
#include "Shared/State/SharedState.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace scrivo {

class Account;
class AccountDetailsView;
class AccountPageStore;
class CurrentAccount;
class LoginView;
class PageTitle;

// The account page: the login forms while no Account is stored, the account
// details otherwise. It owns its store and follows the current account.
class AccountPageView final : public QWidget {
    Q_OBJECT
public:
    // `leaving`: how the log-out waits for the editors' saves.
    AccountPageView(const SharedState &shared, ErrorHandler errorHandler, QWidget *parent = nullptr,
                    SaveBeforeLogOut::Options leaving = {});

    // "Log in to Plumeway", "Loading..." or the user's name.
    QString title() const;
    const std::shared_ptr<AccountPageStore> &store() const { return store_; }
    LoginView *loginView() const;
    AccountDetailsView *detailsView() const;
    SaveBeforeLogOut *saveBeforeLogOut() const { return saveBeforeLogOut_; }

signals:
    void titleChanged(const QString &title);

private:
    const std::shared_ptr<Account> &account() const;
    void refresh();
    void updateTitle();

    CurrentAccount &currentAccount_;
    std::shared_ptr<AccountPageStore> store_;
    PageTitle *titleLabel_;
    QPointer<LoginView> loginView_;
    QPointer<AccountDetailsView> detailsView_;
    SaveBeforeLogOut *saveBeforeLogOut_;
    QString title_;
};

} // namespace scrivo
