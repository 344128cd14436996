/*
 * A push button that, while busy, drops its text and icon, is disabled and shows a small
 * indeterminate bar centred inside it. Each setter stores its part and calls apply, which derives
 * the whole look from busy_ and the stored label and tool tips.
 */
#include "Shared/Views/BusyButton.h"

#include "Shared/Views/BusyIndicator.h"

#include <QHBoxLayout>

namespace scrivo {

BusyButton::BusyButton(const QString &busyName, QWidget *parent)
    : QPushButton(parent), indicator_(new BusyIndicator(busyName, this))
{
    indicator_->setMaximumWidth(80);
    indicator_->setMaximumHeight(8);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(indicator_, 0, Qt::AlignCenter);
    apply();
}

void BusyButton::setLabel(const QString &text, const QIcon &icon)
{
    text_ = text;
    icon_ = icon;
    apply();
}

void BusyButton::setToolTips(const QString &idle, const QString &busy)
{
    idleToolTip_ = idle;
    busyToolTip_ = busy;
    apply();
}

void BusyButton::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    apply();
    emit busyChanged(busy);
}

void BusyButton::apply()
{
    // The label's size is kept while busy, so the form does not jump.
    setMinimumWidth(busy_ ? width() : 0);
    setText(busy_ ? QString() : text_);
    setIcon(busy_ ? QIcon() : icon_);
    setToolTip(busy_ ? busyToolTip_ : idleToolTip_);
    setEnabled(!busy_);
    indicator_->setVisible(busy_);
}

} // namespace scrivo
