#pragma once

#include "Shared/AccountPage/LoginFormView.h"

#include <QWidget>

namespace scrivo {

// The logged-out side of the account page: the login form near the top,
// centred, with free space below it.
class LoginView final : public QWidget {
    Q_OBJECT
public:
    LoginView(const QString &mailSenderHost, LoginAction onLogin, URLLoginAction onURLLogin,
              QWidget *parent = nullptr);

    LoginFormView *form() const { return form_; }

private:
    LoginFormView *form_;
};

} // namespace scrivo
