#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"

#include "Shared/StartupWalkthrough/NavigationArrow.h"
#include "Shared/StartupWalkthrough/StartupWalkthrough.h"
#include "Shared/StartupWalkthrough/WelcomeSplash.h"
#include "Shared/Views/DoneButtonSheet.h"
#include "Shared/Views/ScreenFit.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace scrivo {

StartupWalkthroughSheet::StartupWalkthroughSheet(SettingsWatcher &settings, std::function<void()> onDone,
                                                 std::function<void()> onClose, QWidget *parent)
    : QDialog(parent)
    , onDone_(std::move(onDone))
    , onClose_(std::move(onClose))
{
    setWindowTitle(tr("Welcome"));
    const DoneButtonSheet parts = doneButtonSheet(*this);
    auto *column = parts.column;
    doneButton_ = parts.doneButton;

    walkthrough_ = new StartupWalkthrough(
        settings,
        [this] {
            // Finishing goes through `onClose` only; closing the window
            // afterwards must not count as a "Done" as well.
            auto finish = onClose_;
            onDone_ = nullptr;
            if (finish)
                finish();
            QDialog::accept();
        },
        this);
    // The walkthrough keeps its fixed size; on a screen too small for it the
    // sheet scrolls, so its arrows stay reachable (Tab scrolls to them too).
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // Tab goes from "Done" straight to the walkthrough's controls, which
    // scroll into view as they take the focus.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setAlignment(Qt::AlignHCenter);
    scrollArea_->setWidget(walkthrough_);
    column->addWidget(scrollArea_);
    // The scroll area brings a control into view only when focus moves
    // inside it; Tab from "Done" comes from outside.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && walkthrough_->isAncestorOf(now))
            scrollArea_->ensureWidgetVisible(now);
    });

    connect(doneButton_, &QPushButton::clicked, this, &StartupWalkthroughSheet::reject);
}

QSize StartupWalkthroughSheet::sizeHint() const
{
    // All of the walkthrough, without scrolling.
    const QMargins margins = layout()->contentsMargins();
    return {walkthrough_->width() + margins.left() + margins.right(),
            margins.top() + doneButton_->sizeHint().height() + layout()->spacing() + walkthrough_->height()
                + margins.bottom()};
}

void StartupWalkthroughSheet::showEvent(QShowEvent *event)
{
    QSize wanted = sizeHint();
    // A sheet too short for the walkthrough scrolls up and down; the scroll
    // bar then takes room of its own, which must not cost a sideways one.
    if (fitOnScreen(wanted, *this).height() < wanted.height())
        wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    setMaximumSize(wanted);
    resize(fitOnScreen(wanted, *this));
    QDialog::showEvent(event);
    // On a screen too short for the whole walkthrough (768 pixels), the part
    // shown first is the one with the way on, its arrow at the bottom, rather
    // than the top of the picture above it. Once laid out at the new size.
    QMetaObject::invokeMethod(
        this,
        [this] {
            scrollArea_->ensureWidgetVisible(walkthrough_->welcomeSplash()->forwardArrow(), 0, 0);
        },
        Qt::QueuedConnection);
}

void StartupWalkthroughSheet::reject()
{
    if (auto done = std::exchange(onDone_, nullptr))
        done();
    QDialog::reject();
}

} // namespace scrivo
