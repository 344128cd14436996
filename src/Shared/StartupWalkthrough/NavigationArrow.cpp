#include "Shared/StartupWalkthrough/NavigationArrow.h"

#include "Shared/Views/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace scrivo {

NavigationArrow::NavigationArrow(std::function<void()> onPress, bool forward, QWidget *parent)
    : QAbstractButton(parent)
    , onPress_(std::move(onPress))
    , forward_(forward)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Said by screen readers: the arrow has no text of its own.
    setToolTip(forward ? tr("Next") : tr("Back"));
    setAccessibleName(toolTip());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress_)
            onPress_();
    });
}

QString NavigationArrow::symbolName() const
{
    return forward_ ? QStringLiteral("arrow.right") : QStringLiteral("arrow.left");
}

QSize NavigationArrow::sizeHint() const
{
    // The arrow is as tall as a title line of text, like a symbol set in the
    // title style.
    const int side = fontMetrics().height() * 2;
    return {side, side};
}

void NavigationArrow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(QPalette::Highlight);
    if (isDown())
        colour = colour.darker(130);
    if (hasFocus()) {
        QColor ring = colour;
        ring.setAlphaF(0.25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 6, 6);
    }

    const qreal side = qMin(width(), height()) * 0.6;
    const QRectF box(QPointF(0, 0), QSizeF(side, side));
    const QRectF area(rect().center() - box.center(), box.size());
    const std::string name = symbolName().toStdString();
    if (hasSymbol(name)) {
        symbolIcon(name, colour).paint(&painter, area.toAlignedRect());
        return;
    }
    // Until the shared symbol table has the arrows, draw them here.
    QPainterPath path;
    path.moveTo(area.left(), area.center().y());
    path.lineTo(area.right(), area.center().y());
    path.moveTo(area.center().x() + side * 0.1, area.top() + side * 0.08);
    path.lineTo(area.right(), area.center().y());
    path.lineTo(area.center().x() + side * 0.1, area.bottom() - side * 0.08);

    QPen pen(colour, qMax<qreal>(2.0, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (!forward_) {
        // The back arrow is the forward one mirrored about the vertical axis.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawPath(path);
}

} // namespace scrivo
