/*
 * A sunken horizontal line with the style's top layout margin above and below it and no side
 * margins; the fixed vertical policy keeps it at its own height in a form.
 */
#include "Shared/Views/MacSectionDivider.h"

#include <QFrame>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

MacSectionDivider::MacSectionDivider(QWidget *parent) : QWidget(parent)
{
    const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, margin, 0, margin);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("dividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace scrivo
