#include "Shared/AccountPage/LoginLinkRecognizer.h"

#include "Shared/AccountPage/LoginLinkRecognizerStore.h"
#include "Shared/Views/PlainMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace scrivo {

LoginLinkRecognizer::LoginLinkRecognizer(QString mailSenderHost, std::function<void(const QString &)> onLoginWithURL,
                                         QWidget *parent)
    : QWidget(parent), onLoginWithURL_(std::move(onLoginWithURL))
{
    setFixedSize(0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    store_ = new LoginLinkRecognizerStore(std::move(mailSenderHost), this);
    connect(store_, &LoginLinkRecognizerStore::loginAlertPresentedChanged, this,
            &LoginLinkRecognizer::presentedChanged);
    // A link found while the form is being built is asked about once the
    // form is on screen, so the question has a window to sit on.
    if (store_->loginAlertPresented())
        QTimer::singleShot(0, this, [this] { presentedChanged(true); });
}

// The question belongs to the login form: it goes when the form goes.
LoginLinkRecognizer::~LoginLinkRecognizer()
{
    if (question_)
        question_->deleteLater();
}

QMessageBox *LoginLinkRecognizer::question() const { return question_; }

void LoginLinkRecognizer::presentedChanged(bool presented)
{
    if (!presented || question_)
        return;
    auto *box = plainMessageBox(window(), QMessageBox::Question, tr("Log in via clipboard link?"));
    question_ = box;
    QPushButton *logIn = box->addButton(tr("Log In"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(logIn);
    connect(box, &QMessageBox::finished, this, [this, box, logIn] {
        const bool accepted = box->clickedButton() == logIn;
        question_ = nullptr;
        store_->setLoginAlertPresented(false);
        if (accepted && store_->loginLink() && onLoginWithURL_)
            onLoginWithURL_(*store_->loginLink());
    });
    box->open();
}

} // namespace scrivo
