/*
 * Paints a rounded, dark, nearly opaque plate with a white symbol over bold white text, sized
 * either to nothing or to a maximumSide square. Its size follows minimized_: applySize pins the
 * maximum size and sizeHint reports the same, so layouts give it zero or the full square. Each
 * show grows it from zero with an animation and schedules hideRequest after hideAfter on the given
 * scheduler; actually hiding it stays with the owner.
 */
#include "Shared/Views/BigAlertOverlay.h"

#include "Shared/Views/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

namespace {

const QColor hudPlate(28, 28, 30, 225);
const QColor hudText(Qt::white);

} // namespace

BigAlertOverlay::BigAlertOverlay(const QString &systemImageName, const QString &alertText, bool minimized,
                                 std::function<void()> hideRequest, rx::SchedulerPtr scheduler,
                                 QWidget *parent)
    : QWidget(parent), minimized_(minimized), hideRequest_(std::move(hideRequest)),
      scheduler_(std::move(scheduler)), symbol_(new QLabel(this)), text_(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    // The symbol's pixmap side in pixels; the bottom margin set below puts the style's layout
    // margin between symbol and text.
    const int titleSide = 48;
    // Light on a dark, nearly opaque plate, whatever the theme: the overlay
    // must stand out from the form it covers.
    symbol_->setPixmap(symbolIcon(systemImageName.toStdString(), hudText).pixmap(titleSide, titleSide));
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setContentsMargins(0, 0, 0, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    text_->setTextFormat(Qt::PlainText);
    text_->setText(alertText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    QPalette light = text_->palette();
    light.setColor(QPalette::WindowText, hudText);
    text_->setPalette(light);
    QFont larger = text_->font();
    // 1.3 times the label's own point size, in bold: 10 pt becomes 13 pt.
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    larger.setBold(true);
    text_->setFont(larger);
    layout->addWidget(symbol_);
    layout->addWidget(text_);
    applySize();
}

void BigAlertOverlay::applySize()
{
    const int side = minimized_ ? 0 : maximumSide;
    setMaximumSize(side, side);
    updateGeometry();
}

QSize BigAlertOverlay::sizeHint() const
{
    return minimized_ ? QSize(0, 0) : QSize(maximumSide, maximumSide);
}

void BigAlertOverlay::setMinimized(bool minimized)
{
    if (minimized_ == minimized)
        return;
    minimized_ = minimized;
    applySize();
    if (!minimized_) {
        // Grows in from nothing, easing out.
        auto *grow = new QPropertyAnimation(this, "maximumSize", this);
        grow->setDuration(200);
        grow->setEasingCurve(QEasingCurve::OutCubic);
        grow->setStartValue(QSize(0, 0));
        grow->setEndValue(QSize(maximumSide, maximumSide));
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit minimizedChanged(minimized_);
}

void BigAlertOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show takes the overlay out of its minimized state, so one constructed minimized grows
    // in on its first show.
    setMinimized(false);
    // The hide request is delivered even when the overlay is gone by then:
    // the owner's flag must still go false.
    if (scheduler_ && hideRequest_)
        scheduler_->scheduleAfter(hideAfter, hideRequest_);
}

void BigAlertOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, hudPlate);
}

} // namespace scrivo
