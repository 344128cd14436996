#pragma once

#include <QWidget>

#include <functional>

namespace scrivo {

class NavigationArrow;

// The walkthrough's welcome page: the "hello" picture, a greeting, a line
// about the program and a forward arrow at the bottom right.
class WelcomeSplash : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeSplash(std::function<void()> next, QWidget *parent = nullptr);

    NavigationArrow *forwardArrow() const { return arrow_; }

private:
    NavigationArrow *arrow_;
};

} // namespace scrivo
