#pragma once

#include "Reactive/Scheduler.h"
#include "Shared/Views/BigAlertOverlay.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace scrivo {

struct SharedState;
class PublishSettingsPageViewContent;
class RemoteImageLoader;

// The publish sheet's page: the form, scrolled when the window is smaller than
// it, and the "Published" / "Scheduled" confirmation laid over it once the
// post went out. It makes the sheet's store once, from the details the editor
// had when the sheet opened (an absent social title or description becomes
// empty text).
class PublishSettingsPageView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool publishOverlayVisible READ publishOverlayVisible NOTIFY publishOverlayVisibleChanged)
public:
    // The form's least width; its height is what its rows take.
    static constexpr int minimumContentWidth = 450;

    PublishSettingsPageView(const SharedState &shared, const PlumewayDraftDetails &draftDetails,
                            std::shared_ptr<RemoteImageLoader> imageLoader, rx::SchedulerPtr mainScheduler = nullptr,
                            QWidget *parent = nullptr);

    const PlumewayDraftDetails &draftDetails() const { return draftDetails_; }
    PublishSettingsPageViewContent *content() const { return content_; }
    bool publishOverlayVisible() const { return overlay_ != nullptr; }
    BigAlertOverlay *overlay() const { return overlay_; }

signals:
    void publishOverlayVisibleChanged(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOverlay(bool scheduled);
    void hideOverlay();

    PlumewayDraftDetails draftDetails_;
    rx::SchedulerPtr main_;
    QScrollArea *scroll_;
    PublishSettingsPageViewContent *content_;
    QPointer<QWidget> overlayLayer_;
    QPointer<BigAlertOverlay> overlay_;
};

} // namespace scrivo
