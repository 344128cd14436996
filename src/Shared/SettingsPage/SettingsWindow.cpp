#include "Shared/SettingsPage/SettingsWindow.h"

#include "Shared/SettingsPage/SettingsPageView.h"

#include <QVBoxLayout>

namespace scrivo {

namespace {
QPointer<SettingsWindow> openWindow;
}

SettingsWindow *SettingsWindow::showSingleton(ManagedObjectContext &context)
{
    if (!openWindow) {
        openWindow = new SettingsWindow(context);
        openWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

SettingsWindow *SettingsWindow::instance()
{
    return openWindow;
}

SettingsWindow::SettingsWindow(ManagedObjectContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , pageView_(new SettingsPageView(context, this))
{
    setWindowTitle(pageView_->windowTitle());
    setMaximumSize(maximumWindowWidth, QWIDGETSIZE_MAX);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The width limit wins over the content's minimum: with a large font the
    // form wraps and shrinks its pickers instead of widening the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(pageView_);
    resize(maximumWindowWidth, sizeHint().height());
}

SettingsWindow::~SettingsWindow() = default;

} // namespace scrivo
