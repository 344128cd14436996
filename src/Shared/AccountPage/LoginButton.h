#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QShortcut;
class QStackedLayout;

namespace scrivo {

// "Log In", or a progress indicator in its place while a login runs.
// Ctrl+Return anywhere in the window presses it, but only while it is shown.
class BusyIndicator;

class LoginButton final : public QWidget {
    Q_OBJECT
public:
    explicit LoginButton(std::function<void()> onPress, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool loading() const { return loading_; }
    QPushButton *button() const { return button_; }

private:
    std::function<void()> onPress_;
    bool loading_ = false;
    QStackedLayout *stack_;
    QPushButton *button_;
    BusyIndicator *progress_;
    QShortcut *shortcut_;
};

} // namespace scrivo
