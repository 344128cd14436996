#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace scrivo {

class BusyIndicator;
class LoginButton;
class LoginLinkRecognizer;

using LoginAction = std::function<void(const QString &email, const std::optional<QString> &password)>;
// The login link as the text it came as.
using URLLoginAction = std::function<void(const QString &link)>;

// The two ways to log in, one above the other: ask for a login link by
// e-mail, or e-mail address and password. The clipboard recogniser rides
// along, so login links are looked for only while this form is shown. The
// form checks nothing: what is typed goes to `onLogin` as it stands.
class LoginFormView final : public QWidget {
    Q_OBJECT
public:
    LoginFormView(const QString &mailSenderHost, LoginAction onLogin, URLLoginAction onURLLogin,
                  QWidget *parent = nullptr);

    void setLoading(bool loading);
    void setSendingEmailRequest(bool sending);

    QLineEdit *emailEmailField() const { return emailEmail_; }
    QLineEdit *emailField() const { return email_; }
    QLineEdit *passwordField() const { return password_; }
    QPushButton *sendEmailButton() const { return sendEmail_; }
    LoginButton *loginButton() const { return loginButton_; }

private:
    LoginAction onLogin_;
    QLineEdit *emailEmail_;
    QLineEdit *email_;
    QLineEdit *password_;
    QPushButton *sendEmail_;
    BusyIndicator *sendEmailProgress_;
    LoginButton *loginButton_;
    LoginLinkRecognizer *recognizer_;
};

} // namespace scrivo
