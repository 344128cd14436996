#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace scrivo {

class SettingsWatcher;
class WelcomeSplash;

// The first-run walkthrough: a fixed 750 by 750 stack of pages moved through
// with arrow buttons, tinted with the user's highlight colour (it follows the
// setting while open). The forward arrow of the last page finishes the
// walkthrough by calling `onClose` (the shell passes
// AppViewModel::finishStartupWalkthrough); without that the walkthrough could
// never be finished and would come back at every start.
//
// The shell shows it inside StartupWalkthroughSheet, which adds the "Done"
// button that hides it for the current run only.
class StartupWalkthrough final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedPageChanged)
public:
    static constexpr int side = 750;

    StartupWalkthrough(SettingsWatcher &settings, std::function<void()> onClose, QWidget *parent = nullptr);

    int selectedPage() const;
    void setSelectedPage(int page);
    int pageCount() const;

    // The highlight colour it is tinted with.
    QColor highlightColor() const;

    WelcomeSplash *welcomeSplash() const { return welcome_; }

signals:
    void selectedPageChanged(int page);

private:
    void nextPage();
    void followHighlightColor(const QColor &color);

    std::function<void()> onClose_;
    QStackedWidget *pages_;
    WelcomeSplash *welcome_;
};

} // namespace scrivo
