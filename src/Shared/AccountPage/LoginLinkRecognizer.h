#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMessageBox;

namespace scrivo {

class LoginLinkRecognizerStore;

// An invisible part of the login form that asks "Log in via clipboard link?"
// when its store found a login link, and hands the link to `onLoginWithURL`
// on "Log In".
class LoginLinkRecognizer final : public QWidget {
    Q_OBJECT
public:
    LoginLinkRecognizer(QString mailSenderHost, std::function<void(const QString &)> onLoginWithURL,
                        QWidget *parent = nullptr);
    ~LoginLinkRecognizer() override;

    LoginLinkRecognizerStore *store() const { return store_; }
    // The question while it is shown, for the tests.
    QMessageBox *question() const;

private:
    void presentedChanged(bool presented);

    LoginLinkRecognizerStore *store_;
    std::function<void(const QString &)> onLoginWithURL_;
    QPointer<QMessageBox> question_;
};

} // namespace scrivo
