#include "Shared/Views/ScreenFit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace scrivo {

QSize fitOnScreen(QSize wanted, const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return wanted;
    // Before the first show the frame is not known yet; a title bar and a
    // thin border stand in for it.
    QMargins frame;
    if (const QWindow *handle = window.windowHandle(); handle && handle->isVisible())
        frame = handle->frameMargins();
    else {
        const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QMargins(border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border);
    }
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    return wanted.boundedTo(room);
}

} // namespace scrivo
