#pragma once

#include "Reactive/Scheduler.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace scrivo {

struct SharedState;
class PostEditor;
class PublishSettingsPageView;
class RemoteImageLoader;

// The window-modal publish sheet over the editor: a "Done" button that closes
// it and drops every edit made in it, above the publish page. It closes itself
// two seconds after the post went out.
class PublishSheet final : public QDialog {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<RemoteImageLoader> imageLoader; // the shared one when none
        rx::SchedulerPtr mainScheduler;                 // the main thread's when none
    };

    PublishSheet(const SharedState &shared, const PlumewayDraftDetails &draftDetails, QWidget *parent = nullptr,
                 Options options = {});
    // The sheet of the post open in `editor`: it starts from the editor's
    // details, has the editor save its pending text before a publish, and
    // hands the service's records back to it.
    PublishSheet(const SharedState &shared, const std::shared_ptr<PostEditor> &editor,
                 QWidget *parent = nullptr, Options options = {});

    // The whole form, without scrolling.
    QSize sizeHint() const override;

    PublishSettingsPageView *page() const { return page_; }
    QPushButton *doneButton() const { return doneButton_; }

    // Done, Escape and the window's close: ignored while a publish runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The service's record of the post after it was published, scheduled or
    // taken off the schedule from this sheet.
    void postChanged(const PlumewayDraftDetails &details);

private:
    // The sheet's size for the whole form, as far as the screen allows.
    void fitToForm();

    PublishSettingsPageView *page_;
    QPushButton *doneButton_;
};

} // namespace scrivo
