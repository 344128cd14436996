#pragma once

#include <QIcon>
#include <QPushButton>

namespace scrivo {

class BusyIndicator;

// A button whose label gives way to an indeterminate progress indicator while
// its request runs; it cannot be pressed then. The busy state may carry a help
// tag of its own.
class BusyButton final : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy WRITE setBusy NOTIFY busyChanged)
public:
    // `busyName` names the indicator for screen readers ("Publishing…").
    explicit BusyButton(const QString &busyName, QWidget *parent = nullptr);

    // The label shown while not busy.
    void setLabel(const QString &text, const QIcon &icon);
    void setToolTips(const QString &idle, const QString &busy);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

signals:
    void busyChanged(bool busy);

private:
    void apply();

    bool busy_ = false;
    QString text_;
    QIcon icon_;
    QString idleToolTip_;
    QString busyToolTip_;
    BusyIndicator *indicator_;
};

} // namespace scrivo
