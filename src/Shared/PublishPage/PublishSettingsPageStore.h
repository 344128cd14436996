#pragma once

#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace scrivo {

class Account;
class PostEditor;
class ManagedObjectContext;

// The publish sheet's store: the sheet's own copy of the post's details, which
// its controls edit in place, and the three service steps of publishing. Each
// step is a cold stream that the sheet subscribes to and chains; the store
// reports nothing itself and never sets its two busy flags (the sheet's
// actions do). Main thread only; lives in a shared_ptr that is released on
// the main thread whichever thread drops the last reference.
class PublishSettingsPageStore final : public QObject,
                                       public std::enable_shared_from_this<PublishSettingsPageStore> {
    Q_OBJECT
    Q_PROPERTY(bool publishingDraft READ publishingDraft WRITE setPublishingDraft NOTIFY publishingDraftChanged)
    Q_PROPERTY(bool unscheduling READ unscheduling WRITE setUnscheduling NOTIFY unschedulingChanged)
public:
    // `account` is the logged-in one when the sheet opens (none: every step
    // fails with noAccountMessage).
    static std::shared_ptr<PublishSettingsPageStore> create(ManagedObjectContext &context,
                                                            std::shared_ptr<Account> account,
                                                            PlumewayDraftDetails draftDetails,
                                                            rx::SchedulerPtr mainScheduler = nullptr);

    const std::shared_ptr<Account> &account() const { return account_; }
    ManagedObjectContext *context() const;

    const PlumewayDraftDetails &draftDetails() const { return draftDetails_; }
    void setDraftDetails(PlumewayDraftDetails details);
    // Edits one member of the details in place (announced once).
    void editDraftDetails(const std::function<void(PlumewayDraftDetails &)> &edit);

    bool publishingDraft() const { return publishingDraft_; }
    void setPublishingDraft(bool value);
    bool unscheduling() const { return unscheduling_; }
    void setUnscheduling(bool value);

    // Where results reach the main thread (a virtual clock in tests).
    const rx::SchedulerPtr &mainScheduler() const { return main_; }

    // The open editor of the post. A save then hands the sheet's settings to
    // the editor, whose own save writes them with its title, subtitle and
    // text (the version on the service read right before the write), so that
    // the post goes out as it stands on screen, no later save of the
    // editor's can bring back an older text, and a version saved elsewhere
    // is not written over without the author's say.
    void setEditor(std::shared_ptr<PostEditor> editor);
    // Hands the service's record of the post after a step of the sheet to the
    // editor, so that its next automatic save keeps what the sheet chose.
    void passToEditor(const PlumewayDraftDetails &record) const;

    // With an editor: the editor's save, as above; it gives the editor's
    // record of the post once the service has it. Without one: the account
    // details for the byline, then a save of the details as they stand when
    // the account details arrive.
    rx::Single<PlumewayDraftDetails> saveDraft();
    // Schedules the post for `at`; with none, takes it off the schedule. The
    // e-mail flag is the sheet's unless given.
    rx::Single<PlumewayDraftDetails> schedule(std::optional<QDateTime> at);
    rx::Single<PlumewayDraftDetails> schedule(std::optional<QDateTime> at, bool sendEmail);
    rx::Single<PlumewayDraftDetails> publish(bool send);

    // The message every step fails with when no account is stored.
    static const char *const noAccountMessage;
    // The message of a save whose editor could not save its text first.
    static const char *const editorNotSavedMessage;
    // The start of the message of a save whose editor has stopped saving
    // (the post changed elsewhere, refused, not opened); the reason follows.
    static const char *const savingStoppedMessage;
    // The message of a save of a post the service has not created yet.
    static const char *const notCreatedMessage;

signals:
    void draftDetailsChanged();
    // The service's record after the post was published, scheduled or taken
    // off the schedule. The store outlives the sheet while a publish runs, so
    // whoever follows the post hears of it even when the sheet has gone.
    void postChanged(const PlumewayDraftDetails &record);
    void publishingDraftChanged(bool publishingDraft);
    void unschedulingChanged(bool unscheduling);

private:
    PublishSettingsPageStore(ManagedObjectContext &context, std::shared_ptr<Account> account,
                             PlumewayDraftDetails draftDetails, rx::SchedulerPtr mainScheduler);
    std::optional<PublicationSession> publicationSession() const;
    rx::Single<PlumewayDraftDetails> saveThroughEditor();

    QPointer<ManagedObjectContext> context_;
    std::shared_ptr<Account> account_;
    PlumewayDraftDetails draftDetails_;
    bool publishingDraft_ = false;
    bool unscheduling_ = false;
    rx::SchedulerPtr main_;
    std::weak_ptr<PostEditor> editor_;
};

} // namespace scrivo
