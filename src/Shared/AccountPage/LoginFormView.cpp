#include "Shared/AccountPage/LoginFormView.h"

#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginLinkRecognizer.h"
#include "Shared/Views/BusyIndicator.h"
#include "Shared/Views/MacSectionDivider.h"
#include "Shared/Views/TitleFont.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <iostream>

namespace scrivo {

namespace {

QLabel *header(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(boldTitleFont(label->font()));
    return label;
}

// A field's title; all titles take the width of the longest, so the
// fields of both sections line up.
QLabel *title(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QObject::tr("Password")) + 4);
    return label;
}

QLineEdit *field(const QString &title, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(title);
    edit->setToolTip(title);
    edit->setAccessibleName(title);
    return edit;
}

} // namespace

LoginFormView::LoginFormView(const QString &mailSenderHost, LoginAction onLogin, URLLoginAction onURLLogin,
                             QWidget *parent)
    : QWidget(parent), onLogin_(std::move(onLogin))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    recognizer_ = new LoginLinkRecognizer(
        mailSenderHost, [onURLLogin = std::move(onURLLogin)](const QString &url) {
            if (onURLLogin)
                onURLLogin(url);
        },
        this);
    layout->addWidget(recognizer_);

    // 1. Log in with a link sent by e-mail.
    layout->addWidget(header(tr("Log in with email"), this));
    auto *linkForm = new QFormLayout;
    emailEmail_ = field(tr("Email"), this);
    linkForm->addRow(title(tr("Email"), this), emailEmail_);
    sendEmail_ = new QPushButton(tr("Send email with login link"), this);
    sendEmail_->setObjectName(QStringLiteral("sendEmailButton"));
    // The label goes while the request runs; the name screen readers say stays.
    sendEmail_->setAccessibleName(sendEmail_->text());
    // The button's label gives way to a progress indicator inside it.
    sendEmailProgress_ = new BusyIndicator(tr("Sending email…"), sendEmail_);
    auto *inner = new QVBoxLayout(sendEmail_);
    inner->setContentsMargins(8, 4, 8, 4);
    inner->addWidget(sendEmailProgress_);
    sendEmailProgress_->hide();
    sendEmail_->setMinimumWidth(sendEmail_->sizeHint().width());
    linkForm->addRow(QString(), sendEmail_);
    layout->addLayout(linkForm);
    auto *footer = new QLabel(tr("Copy the Plumeway login link from your email and switch back to Scrivo."), this);
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setContentsMargins(0, 0, 0, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->addWidget(footer);

    // 2.
    layout->addWidget(new MacSectionDivider(this));

    // 3. Log in with e-mail address and password.
    layout->addWidget(header(tr("Log in with password"), this));
    auto *passwordForm = new QFormLayout;
    email_ = field(tr("Email"), this);
    password_ = field(tr("Password"), this);
    password_->setEchoMode(QLineEdit::Password);
    passwordForm->addRow(title(tr("Email"), this), email_);
    passwordForm->addRow(title(tr("Password"), this), password_);
    layout->addLayout(passwordForm);

    // 4.
    loginButton_ = new LoginButton(
        [this] {
            if (onLogin_)
                onLogin_(email_->text(), password_->text());
        },
        this);
    layout->addWidget(loginButton_, 0, Qt::AlignHCenter);

    // The link button passes no password, whatever the password field holds;
    // it stays usable while a request runs, and each press asks again.
    connect(sendEmail_, &QPushButton::clicked, this, [this] {
        if (onLogin_)
            onLogin_(emailEmail_->text(), std::nullopt);
    });
    connect(email_, &QLineEdit::returnPressed, this, [] { std::cout << "committed!" << std::endl; });
}

void LoginFormView::setLoading(bool loading) { loginButton_->setLoading(loading); }

void LoginFormView::setSendingEmailRequest(bool sending)
{
    // The progress indicator takes the button's label; the button stays
    // enabled, so a second press starts a second request.
    sendEmail_->setText(sending ? QString() : tr("Send email with login link"));
    sendEmailProgress_->setVisible(sending);
}

} // namespace scrivo
