#pragma once

#include "Shared/ErrorHandler.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace scrivo {

class Account;
class AccountDetailsView;
class AccountPageStore;
class LoginView;
class ManagedObjectContext;

// The account page: the login forms while no Account is stored, the account
// details otherwise. It owns its store and follows the stored accounts.
class AccountPageView final : public QWidget {
    Q_OBJECT
public:
    AccountPageView(ManagedObjectContext &context, ErrorHandler errorHandler, QWidget *parent = nullptr);

    // "Log in to Plumeway", "Loading..." or the user's name.
    QString title() const;
    const std::shared_ptr<AccountPageStore> &store() const { return store_; }
    LoginView *loginView() const;
    AccountDetailsView *detailsView() const;

signals:
    void titleChanged(const QString &title);

private:
    std::shared_ptr<Account> account() const;
    void refresh();
    void updateTitle();

    QPointer<ManagedObjectContext> context_;
    std::shared_ptr<AccountPageStore> store_;
    QLabel *titleLabel_;
    QPointer<LoginView> loginView_;
    QPointer<AccountDetailsView> detailsView_;
    QString title_;
};

} // namespace scrivo
