/*
 * Checks whether a window's focus widget lies within an area, and moves the focus into an area.
 */
#include "Shared/Views/KeyboardFocus.h"

#include <QWidget>

namespace scrivo {

bool holdsFocus(const QWidget &area)
{
    const QWidget *focused = area.window()->focusWidget();
    return focused && (focused == &area || area.isAncestorOf(focused));
}

void focusInto(QWidget &area)
{
    if (area.focusProxy()) {
        area.setFocus(Qt::OtherFocusReason);
        return;
    }
    // Goes once round the focus chain from the area, taking the first descendant that accepts Tab,
    // is visible within the area and is enabled; with none, the area itself takes the focus.
    for (QWidget *next = area.nextInFocusChain(); next != &area; next = next->nextInFocusChain()) {
        if (area.isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&area) &&
            next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    area.setFocus(Qt::OtherFocusReason);
}

} // namespace scrivo
