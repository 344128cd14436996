/*
 * Builds the publish sheet's page from a single store. The store is made from the details with any
 * absent social texts filled in as empty, and is handed to the form. The form sits in a frameless,
 * resizable scroll area. When the form reports the post published or scheduled, a confirmation
 * overlay is laid over the page in a layer whose mask follows the overlay, so clicks elsewhere
 * still reach the form. Dismissing the overlay deletes the layer and announces the change.
 */
#include "Shared/PublishPage/PublishSettingsPageView.h"

#include "Reactive/MainScheduler.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/SharedState.h"
#include "Shared/Views/BigAlertOverlay.h"
#include "Shared/Views/PlainText.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivo {

namespace {

// Only the two social texts are filled in; every other member passes through as given.
PlumewayDraftDetails withEmptySocialTexts(PlumewayDraftDetails details)
{
    if (!details.socialTitle)
        details.socialTitle = std::string();
    if (!details.welcomeDescription)
        details.welcomeDescription = std::string();
    return details;
}

} // namespace

PublishSettingsPageView::PublishSettingsPageView(const SharedState &shared, const PlumewayDraftDetails &draftDetails,
                                                 std::shared_ptr<RemoteImageLoader> imageLoader,
                                                 rx::SchedulerPtr mainScheduler, QWidget *parent)
    : QWidget(parent), draftDetails_(draftDetails),
      main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler()), scroll_(new QScrollArea(this))
{
    // The store gets the filled-in copy, while draftDetails_ keeps the details as passed; the
    // scheduling row's initial on/off state and time are read from draftDetails_.
    auto store = PublishSettingsPageStore::create(shared.context, shared.currentAccount.account(),
                                                  withEmptySocialTexts(draftDetails_), main_);
    content_ = new PublishSettingsPageViewContent(store, shared.currentAccount, draftDetails_.scheduledAt.has_value(),
                                                  PublishSettingsPageViewContent::initialScheduleTime(draftDetails_),
                                                  std::move(imageLoader));
    content_->setMinimumWidth(minimumContentWidth);
    scroll_->setWidget(content_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(content_, &PublishSettingsPageViewContent::published, this,
            [this](const PlumewayDraftDetails &, bool scheduled) { showOverlay(scheduled); });
}

void PublishSettingsPageView::showOverlay(bool scheduled)
{
    // A second published signal while the confirmation shows changes nothing, so the first label
    // stays.
    if (overlay_)
        return;
    const QString text = scheduled ? QStringLiteral("Scheduled") : QStringLiteral("Published");
    // The dismiss callback holds only this guard, so a dismissal after the page is gone does
    // nothing.
    QPointer<PublishSettingsPageView> self(this);
    // The overlay sits centred in a layer over the form; the layer lets every
    // click outside the overlay through to the form.
    overlayLayer_ = new QWidget(this);
    auto *centre = new QGridLayout(overlayLayer_);
    overlay_ = new BigAlertOverlay(
        QStringLiteral("checkmark"), text, true,
        [self] {
            if (self)
                self->hideOverlay();
        },
        main_, overlayLayer_);
    overlay_->setToolTip(plainToolTip(text));
    overlay_->installEventFilter(this);
    centre->addWidget(overlay_, 0, 0, Qt::AlignCenter);
    overlayLayer_->setGeometry(rect());
    // Until the overlay has been laid out, the layer lets clicks through everywhere but one pixel;
    // a 1×1 region is used rather than an empty one, since an empty mask would leave the whole
    // layer catching clicks.
    overlayLayer_->setMask(QRegion(0, 0, 1, 1));
    overlayLayer_->show();
    overlayLayer_->raise();
    emit publishOverlayVisibleChanged(true);
}

void PublishSettingsPageView::hideOverlay()
{
    if (!overlay_)
        return;
    overlayLayer_->hide();
    // The dismissal can come from the overlay's own callback, so the layer, and the overlay inside
    // it, are deleted once control is back in the event loop.
    overlayLayer_->deleteLater();
    overlayLayer_ = nullptr;
    overlay_ = nullptr;
    emit publishOverlayVisibleChanged(false);
}

bool PublishSettingsPageView::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay's geometry is in the layer's coordinates, as the layer is its parent, so the
    // clickable area becomes exactly the overlay's rectangle.
    if (overlay_ && watched == overlay_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        overlayLayer_->setMask(overlay_->geometry().isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(overlay_->geometry()));
    return QWidget::eventFilter(watched, event);
}

void PublishSettingsPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layer keeps covering the whole page so the overlay stays centred.
    if (overlayLayer_)
        overlayLayer_->setGeometry(rect());
}

} // namespace scrivo
