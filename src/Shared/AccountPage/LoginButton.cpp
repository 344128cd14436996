/*
 * Shows a "Log In" push button or a busy indicator in the same place, chosen by setLoading through
 * a stacked layout. The button's click handler ignores presses while loading. The window-wide
 * Ctrl+Return shortcut is disabled while loading and otherwise clicks the button.
 */
#include "Shared/AccountPage/LoginButton.h"

#include "Shared/Views/BusyIndicator.h"

#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>

namespace scrivo {

LoginButton::LoginButton(std::function<void()> onPress, QWidget *parent)
    : QWidget(parent), onPress_(std::move(onPress)), stack_(new QStackedLayout(this)),
      button_(new QPushButton(tr("Log In"), this)), progress_(new BusyIndicator(tr("Logging in…"), this)),
      shortcut_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this))
{
    button_->setToolTip(tr("Log in to Plumeway"));
    button_->setObjectName(QStringLiteral("logInButton"));
    progress_->setMaximumWidth(120);
    stack_->addWidget(button_);
    stack_->addWidget(progress_);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (!loading_ && onPress_)
            onPress_();
    });
    // The shortcut clicks the button, so it passes through the same loading check as a mouse
    // press.
    connect(shortcut_, &QShortcut::activated, button_, &QPushButton::click);
    // Starts showing the button with the shortcut enabled.
    setLoading(false);
}

void LoginButton::setLoading(bool loading)
{
    loading_ = loading;
    stack_->setCurrentWidget(loading ? static_cast<QWidget *>(progress_) : button_);
    shortcut_->setEnabled(!loading);
}

} // namespace scrivo
