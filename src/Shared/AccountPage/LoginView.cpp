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
    // The form takes all the width there is, and gives way when the column
    // is narrowed.
    layout->addWidget(form_);
    layout->addSpacing(margin);
    layout->addStretch(1);
}

} // namespace scrivo
