#pragma once

#include "Reactive/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace scrivo {

// A confirmation overlay of at most 200 by 200 points: a symbol above a short
// text on the window background colour. It grows in when it is shown and,
// 2 seconds after each appearance, asks its owner to hide it through
// `hideRequest` (the owner's "visible" flag goes false). Hiding it is the
// owner's business; `hideRequest` must itself cope with an owner that is
// gone by then (capture a QPointer or a weak_ptr).
class BigAlertOverlay final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool minimized READ minimized NOTIFY minimizedChanged)
public:
    static constexpr int maximumSide = 200;
    static constexpr std::chrono::milliseconds hideAfter{2000};

    BigAlertOverlay(const QString &systemImageName, const QString &alertText, bool minimized,
                    std::function<void()> hideRequest, rx::SchedulerPtr scheduler,
                    QWidget *parent = nullptr);

    bool minimized() const { return minimized_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void minimizedChanged(bool minimized);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setMinimized(bool minimized);
    void applySize();

    bool minimized_;
    std::function<void()> hideRequest_;
    rx::SchedulerPtr scheduler_;
    QLabel *symbol_;
    QLabel *text_;
};

} // namespace scrivo
