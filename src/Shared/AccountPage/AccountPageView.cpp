/*
 * Shows either the login forms or the account details, depending on whether CurrentAccount holds
 * an account, under a page title. The view owns an AccountPageStore built on the shared context.
 * It relays the store's loading, e-mail-request and details signals to whichever side currently
 * exists, and recomputes the title. refresh rebuilds the sides whenever the current account
 * changes. Logging out goes through SaveBeforeLogOut, whose callback calls the store's logout.
 */
#include "Shared/AccountPage/AccountPageView.h"

#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/Views/KeyboardFocus.h"
#include "Shared/Views/PageTitle.h"
#include "Uplinks/LoginHosts.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QVBoxLayout>

namespace scrivo {

// Members are initialised in declaration order, so `store_` exists before the log-out callback
// that uses it. That callback runs only later, when SaveBeforeLogOut calls it.
AccountPageView::AccountPageView(const SharedState &shared, ErrorHandler errorHandler, QWidget *parent,
                                 SaveBeforeLogOut::Options leaving)
    : QWidget(parent), currentAccount_(shared.currentAccount),
      store_(AccountPageStore::create(shared.context, std::move(errorHandler))),
      titleLabel_(new PageTitle(QString(), this)),
      saveBeforeLogOut_(new SaveBeforeLogOut(this, [this] { store_->logout(); }, std::move(leaving)))
{
    // The title sits first in the layout; each side is added below it with stretch 1.
    auto *layout = new QVBoxLayout(this);
    titleLabel_->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(titleLabel_);

    connect(&currentAccount_, &CurrentAccount::accountChanged, this, &AccountPageView::refresh);
    // `loginView_` is a QPointer and is null while the details are shown. The title is also
    // updated because "Loading..." depends on the loading flag.
    connect(store_.get(), &AccountPageStore::loadingChanged, this, [this](bool loading) {
        if (loginView_)
            loginView_->form()->setLoading(loading);
        updateTitle();
    });
    connect(store_.get(), &AccountPageStore::sendingGetLoginEmailRequestChanged, this, [this](bool sending) {
        if (loginView_)
            loginView_->form()->setSendingEmailRequest(sending);
    });
    connect(store_.get(), &AccountPageStore::accountDetailsChanged, this, [this] {
        if (detailsView_)
            detailsView_->setAccountDetails(store_->accountDetails());
        updateTitle();
    });
    // Builds the first side for the account present at construction.
    refresh();
}

const std::shared_ptr<Account> &AccountPageView::account() const
{
    return currentAccount_.account();
}

void AccountPageView::refresh()
{
    const bool loggedIn = account() != nullptr;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // Focus on the side that goes would fall to the window's first widget
    // (the sidebar): it moves to the side that comes.
    QWidget *before = loginView_ ? static_cast<QWidget *>(loginView_) : detailsView_.data();
    const bool hadFocus = before && holdsFocus(*before);
    // A side is built only when it is missing, so an accountChanged signal that keeps the same
    // logged-in state leaves the page as it is.
    if (loggedIn && !detailsView_) {
        // Replaced sides go later: this may run inside one of their own slots.
        if (loginView_)
            loginView_->deleteLater();
        loginView_ = nullptr;
        // The details callback reads account() when it is pressed, not when the view is built.
        detailsView_ = new AccountDetailsView(
            [this] {
                store_->getAccountDetails(account());
            },
            [this] { saveBeforeLogOut_->request(); }, QString::fromStdString(serviceHost()), this);
        detailsView_->setAccountDetails(store_->accountDetails());
        layout->addWidget(detailsView_, 1);
    } else if (!loggedIn && !loginView_) {
        if (detailsView_)
            detailsView_->deleteLater();
        detailsView_ = nullptr;
        // The login callbacks hold the store through a shared_ptr copy instead of reaching it
        // through `this`.
        auto store = store_;
        loginView_ = new LoginView(
            QString::fromStdString(mailSenderHost()),
            [store](const QString &email, const std::optional<QString> &password) {
                // A missing password stays missing, which makes the store ask for a login link
                // instead of using a password.
                store->login(email.toStdString(),
                             password ? std::optional<std::string>(password->toStdString()) : std::nullopt);
            },
            [store](const QString &link) { store->loginWithURL(link); }, this);
        // A new form starts with the store's current flags, because a request started earlier may
        // still be running.
        loginView_->form()->setLoading(store_->loading());
        loginView_->form()->setSendingEmailRequest(store_->sendingGetLoginEmailRequest());
        layout->addWidget(loginView_, 1);
    }
    QWidget *after = loginView_ ? static_cast<QWidget *>(loginView_) : detailsView_.data();
    // Focus moves only if the old side had it and a different side replaced it.
    if (hadFocus && after && after != before)
        focusInto(*after);
    updateTitle();
}

QString AccountPageView::title() const { return title_; }
LoginView *AccountPageView::loginView() const { return loginView_; }
AccountDetailsView *AccountPageView::detailsView() const { return detailsView_; }

void AccountPageView::updateTitle()
{
    // Worked cases: details with a name give that name. No account and not loading gives "Log in".
    // Logged in while the details are still on their way, or during logout, gives "Loading...".
    QString title;
    const auto &details = store_->accountDetails();
    if (details && details->user.name)
        title = QString::fromStdString(*details->user.name);
    else if (!store_->loading() && !account())
        title = tr("Log in to Plumeway");
    else
        title = tr("Loading...");
    // An unchanged title neither touches the label nor emits titleChanged.
    if (title == title_)
        return;
    title_ = title;
    titleLabel_->setFullText(title_);
    emit titleChanged(title_);
}

} // namespace scrivo
