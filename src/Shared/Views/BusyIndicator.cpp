/*
 * A range of 0 to 0 makes the bar indeterminate; its text is hidden.
 */
#include "Shared/Views/BusyIndicator.h"

namespace scrivo {

BusyIndicator::BusyIndicator(const QString &accessibleName, QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
    setAccessibleName(accessibleName);
}

} // namespace scrivo
