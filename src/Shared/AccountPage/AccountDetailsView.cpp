/*
 * Shows the account page's logged-in content above a "Log Out" button. showEvent asks for details
 * through a callback. setAccountDetails replaces the list and link, or shows the progress widget
 * when there are no details. The button opens one confirmation box at a time, and only its "Log
 * Out" button calls the logout callback.
 */
#include "Shared/AccountPage/AccountDetailsView.h"

#include "Shared/AccountPage/AccountDetailsList.h"
#include "Shared/Views/AccountLink.h"
#include "Shared/Views/BusyIndicator.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/PlainMessageBox.h"
#include "Shared/Views/Symbols.h"

#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

AccountDetailsView::AccountDetailsView(std::function<void()> getAccountDetails, std::function<void()> logout,
                                       QString serviceHost, QWidget *parent)
    : QWidget(parent), getAccountDetails_(std::move(getAccountDetails)), logout_(std::move(logout)),
      serviceHost_(std::move(serviceHost))
{
    setToolTip(tr("Log out"));
    auto *layout = new QVBoxLayout(this);
    // content_ sits above the button and holds the progress widget, then the list and the link, in
    // that order.
    content_ = new QVBoxLayout;
    layout->addLayout(content_);

    progress_ = new QWidget(this);
    auto *progressLayout = new QVBoxLayout(progress_);
    auto *bar = new BusyIndicator(tr("Loading account details..."), progress_);
    bar->setMaximumWidth(200);
    auto *caption = new QLabel(tr("Loading account details..."), progress_);
    caption->setTextFormat(Qt::PlainText);
    progress_->setToolTip(tr("Loading account details..."));
    progressLayout->addWidget(bar, 0, Qt::AlignHCenter);
    progressLayout->addWidget(caption, 0, Qt::AlignHCenter);
    content_->addWidget(progress_);

    logoutButton_ = new QPushButton(symbolIcon("person.crop.circle.badge.minus"), tr("Log Out"), this);
    logoutButton_->setObjectName(QStringLiteral("logOutButton"));
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutTopMargin));
    layout->addWidget(logoutButton_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(logoutButton_, &QPushButton::clicked, this, &AccountDetailsView::askToLogOut);
}

AccountDetailsList *AccountDetailsView::list() const { return list_; }
CrossPlatformLink *AccountDetailsView::accountLink() const { return link_; }
QMessageBox *AccountDetailsView::logoutQuestion() const { return question_; }

void AccountDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the page comes back on screen the details are asked for anew,
    // but only when it was shown by the program (the user went to it). A
    // window restored from the task bar shows its widgets spontaneously; a
    // request then would only repeat the last one, and its failure alert.
    if (!event->spontaneous() && getAccountDetails_)
        getAccountDetails_();
}

void AccountDetailsView::setAccountDetails(const std::optional<PlumewayAccountDetails> &details)
{
    details_ = details;
    // list_ and link_ are QPointers: deleting an absent one does nothing, and a deleted one reads
    // as null, so each call starts from an empty list and link.
    delete list_;
    delete link_;
    // Without details, whether they are still loading or failed, the progress widget is shown and
    // nothing else.
    progress_->setVisible(!details_);
    if (!details_)
        return;
    list_ = new AccountDetailsList(*details_, this);
    content_->addWidget(list_);
    // The subdomain is empty when pub or its subdomain is absent.
    const auto subdomain = details_->pub && details_->pub->subdomain
                               ? QString::fromStdString(*details_->pub->subdomain)
                               : QString();
    // No usable subdomain: the rest of the page shows without the link.
    if (auto url = accountPageURL(subdomain, serviceHost_)) {
        // Created only when accountPageURL gives a URL. Otherwise link_ stays null.
        link_ = new CrossPlatformLink(*url, accountLinkText(), symbolIcon("link"), this);
        content_->addWidget(link_, 0, Qt::AlignHCenter);
    }
}

QString AccountDetailsView::logoutQuestionTitle(const std::optional<PlumewayAccountDetails> &details)
{
    const bool hasEmail = details && details->user.email;
    return QStringLiteral("Log out from ")
        + (hasEmail ? QString::fromStdString(*details->user.email) : QStringLiteral("this user"))
        + QLatin1Char('?');
}

void AccountDetailsView::askToLogOut()
{
    // While a question box still exists, further clicks do nothing. question_ reads null again
    // only once that box is deleted.
    if (question_)
        return;
    auto *box = plainMessageBox(window(), QMessageBox::Question, logoutQuestionTitle(details_));
    question_ = box;
    QPushButton *logOut = box->addButton(tr("Log Out"), QMessageBox::DestructiveRole);
    logOut->setObjectName(QStringLiteral("confirmLogOut"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    // Cancel, Escape or closing the box finish it too, but logout_ runs only when the box's "Log
    // Out" button was clicked.
    connect(box, &QMessageBox::finished, this, [this, box, logOut] {
        if (box->clickedButton() == logOut && logout_)
            logout_();
    });
    // open() returns at once, so the answer is handled in the finished handler above.
    box->open();
}

} // namespace scrivo
