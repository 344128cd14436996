#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace scrivo {

class BusyButton;
class CrossPlatformImagePicker;
class CurrentAccount;
class PostCommentSettings;
class PublishSettingsPageStore;
class RemoteImageLoader;
class RemoteImageView;

// The publish sheet's form: who may read and comment, the social preview
// with the lead image, e-mail and scheduling, and the publish button. Every
// control edits the store's copy of the details at once; nothing is sent until
// the publish button is pressed.
class PublishSettingsPageViewContent final : public QWidget {
    Q_OBJECT
public:
    PublishSettingsPageViewContent(std::shared_ptr<PublishSettingsPageStore> store, CurrentAccount &currentAccount,
                                   bool scheduled,
                                   QDateTime scheduleTime, std::shared_ptr<RemoteImageLoader> imageLoader,
                                   QWidget *parent = nullptr);

    // The opening schedule time: the post's scheduled time when it carries
    // one the service's way, else this moment tomorrow.
    static QDateTime initialScheduleTime(const PlumewayDraftDetails &details,
                                         const QDateTime &now = QDateTime::currentDateTime());

    const std::shared_ptr<PublishSettingsPageStore> &store() const { return store_; }
    bool scheduled() const { return scheduled_; }
    const QDateTime &scheduleTime() const { return scheduleTime_; }
    void setScheduleTime(const QDateTime &time);

    QLineEdit *socialTitleField() const { return socialTitle_; }
    CrossPlatformImagePicker *leadImagePickerButton() const { return pickLeadImage_; }
    RemoteImageView *leadImageView() const { return leadImage_; }
    QPushButton *removeLeadImageButton() const { return removeLeadImage_; }
    QCheckBox *sendEmailToggle() const { return sendEmail_; }
    QCheckBox *scheduleToggle() const { return schedule_; }
    QDateTimeEdit *datePicker() const { return datePicker_; }
    BusyButton *unscheduleButton() const { return unschedule_; }
    BusyButton *publishButton() const { return publish_; }
    // The last failure's message; empty while there is none.
    QLabel *failureLabel() const { return failure_; }
    PostCommentSettings *commentSettings() const { return commentSettings_; }

signals:
    // The post went out (published now, or scheduled when `scheduled`).
    void published(const PlumewayDraftDetails &result, bool scheduled);
    // The post was taken off the schedule.
    void unscheduled(const PlumewayDraftDetails &result);
    // Two seconds after `published`: the sheet's work is done.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildCommentSection();
    void showCommentSettings(QWidget *section);
    QWidget *buildSocialSection();
    QWidget *buildSchedulingSection();
    QWidget *buildPublishSection();
    void refresh();
    void refreshMinimumTime();
    void setScheduled(bool scheduled);
    void setFailure(const std::string &message);
    void startPublish();
    void startUnschedule();

    std::shared_ptr<PublishSettingsPageStore> store_;
    std::shared_ptr<RemoteImageLoader> imageLoader_;
    // Whose publication the audience settings describe (paid subscriptions, domain).
    QPointer<CurrentAccount> currentAccount_;
    bool scheduled_;
    QDateTime scheduleTime_;

    QWidget *commentSection_ = nullptr;
    PostCommentSettings *commentSettings_ = nullptr;
    QLineEdit *socialTitle_ = nullptr;
    QLineEdit *description_ = nullptr;
    QStackedWidget *leadImageRow_ = nullptr;
    CrossPlatformImagePicker *pickLeadImage_ = nullptr;
    RemoteImageView *leadImage_ = nullptr;
    QPushButton *removeLeadImage_ = nullptr;
    QCheckBox *sendEmail_ = nullptr;
    QCheckBox *schedule_ = nullptr;
    QDateTimeEdit *datePicker_ = nullptr;
    BusyButton *unschedule_ = nullptr;
    BusyButton *publish_ = nullptr;
    QLabel *failure_ = nullptr;
};

} // namespace scrivo
