/*
 * Scales the point size only when scale differs from one, then sets bold.
 */
#include "Shared/Views/TitleFont.h"

namespace scrivo {

QFont boldTitleFont(QFont base, qreal scale)
{
    if (scale != 1.0)
        base.setPointSizeF(base.pointSizeF() * scale);
    base.setBold(true);
    return base;
}

} // namespace scrivo
