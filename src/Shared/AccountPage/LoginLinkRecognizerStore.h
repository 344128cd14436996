#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace scrivo {

// Watches the clipboard for a login link from the service's e-mail while the
// login form is shown: once when it is created and each time the application
// becomes active. A link found is taken off the clipboard and offered through
// `loginAlertPresented`.
class LoginLinkRecognizerStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loginAlertPresented READ loginAlertPresented WRITE setLoginAlertPresented NOTIFY loginAlertPresentedChanged)
public:
    explicit LoginLinkRecognizerStore(QString mailSenderHost, QObject *parent = nullptr);

    bool loginAlertPresented() const { return loginAlertPresented_; }
    void setLoginAlertPresented(bool presented);
    const std::optional<QString> &loginLink() const { return loginLink_; }

    void checkClipboard();

    // A login link is offered only over https and only from the exact
    // mail-sender host (no other letter case, no user part, no port).
    static std::optional<QString> acceptedLoginLink(const QString &text, const QString &mailSenderHost);

signals:
    void loginAlertPresentedChanged(bool presented);

private:
    void applicationStateChanged(Qt::ApplicationState state);

    QString mailSenderHost_;
    bool loginAlertPresented_ = false;
    std::optional<QString> loginLink_;
    Qt::ApplicationState lastState_;
};

} // namespace scrivo
