#pragma once

#include <QPointer>
#include <QWidget>

namespace scrivo {

class ManagedObjectContext;
class SettingsPageView;

// The settings window: one instance at a time, never wider than 350.
//
//   SettingsWindow::showSingleton(context)   what "Settings…" (Ctrl+,) calls:
//       opens the window, or raises it when it is already open. Closing the
//       window deletes it; the next call builds it afresh from the stored
//       settings.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWindowWidth = 350;

    static SettingsWindow *showSingleton(ManagedObjectContext &context);
    // The open window, null when none is open.
    static SettingsWindow *instance();

    explicit SettingsWindow(ManagedObjectContext &context, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    SettingsPageView *pageView() const { return pageView_; }

private:
    SettingsPageView *pageView_;
};

} // namespace scrivo
