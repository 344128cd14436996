#include "Shared/AccountPage/LoginLinkRecognizerStore.h"

#include "Platform/Clipboard.h"
#include "Shared/State/FirstShow.h"

#include <QGuiApplication>

#include <iostream>

namespace scrivo {

LoginLinkRecognizerStore::LoginLinkRecognizerStore(QString mailSenderHost, QObject *parent)
    : QObject(parent), mailSenderHost_(std::move(mailSenderHost)),
      lastState_(QGuiApplication::applicationState())
{
    // The connection ends with this object, so no clipboard test runs once
    // the login form has gone.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &LoginLinkRecognizerStore::applicationStateChanged);
    // Asking the clipboard for its formats loads every image reader: not
    // before the first window is up.
    FirstShow::after(this, [this] { checkClipboard(); });
}

void LoginLinkRecognizerStore::setLoginAlertPresented(bool presented)
{
    if (loginAlertPresented_ == presented)
        return;
    loginAlertPresented_ = presented;
    emit loginAlertPresentedChanged(presented);
}

void LoginLinkRecognizerStore::applicationStateChanged(Qt::ApplicationState state)
{
    const bool becameActive = state == Qt::ApplicationActive && lastState_ != Qt::ApplicationActive;
    lastState_ = state;
    if (!becameActive)
        return;
    std::cout << "got the change!" << std::endl;
    checkClipboard();
}

std::optional<QString> LoginLinkRecognizerStore::acceptedLoginLink(const QString &text, const QString &mailSenderHost)
{
    if (mailSenderHost.isEmpty())
        return std::nullopt;
    // Compared on the text itself: QUrl folds the host to lower case, and the
    // host must match as written.
    const QString prefix = QStringLiteral("https://") + mailSenderHost;
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(prefix.size());
    if (!rest.isEmpty() && rest.front() != QLatin1Char('/') && rest.front() != QLatin1Char('?')
        && rest.front() != QLatin1Char('#'))
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != mailSenderHost.toLower())
        return std::nullopt;
    // The text itself goes on: it is what is requested.
    return text;
}

void LoginLinkRecognizerStore::checkClipboard()
{
    const std::optional<QString> text = platform::Clipboard::firstUrlText();
    if (!text)
        return;
    std::optional<QString> link = acceptedLoginLink(*text, mailSenderHost_);
    if (!link || loginAlertPresented_)
        return;
    loginLink_ = std::move(link);
    platform::Clipboard::clear();
    setLoginAlertPresented(true);
}

} // namespace scrivo
