#include "Shared/AccountPage/LoginView.h"

#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

LoginView::LoginView(const QString &mailSenderHost, LoginAction onLogin, URLLoginAction onURLLogin, QWidget *parent)
    : QWidget(parent), form_(new LoginFormView(mailSenderHost, std::move(onLogin), std::move(onURLLogin), this))
{
    auto *layout = new QVBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    layout->addSpacing(margin);
    // A readable column for the fields, centred in whatever width there is.
    form_->setMinimumWidth(360);
    form_->setMaximumWidth(460);
    layout->addWidget(form_, 0, Qt::AlignHCenter);
    layout->addSpacing(margin);
    layout->addStretch(1);
}

} // namespace scrivo
