#include "Shared/PublishPage/PublishSettingsPageStore.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Shared/PublishPage/PostEditor.h"
#include "Shared/State/ChangeFlag.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/RequestFailureWords.h"
#include "Shared/State/SharedQObject.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/DraftsUplink.h"

#include <utility>

namespace scrivo {

const char *const PublishSettingsPageStore::noAccountMessage = "Not logged in. Log in again to publish this post.";
const char *const PublishSettingsPageStore::editorNotSavedMessage =
    "The post's latest text could not be saved, so nothing was published.";
const char *const PublishSettingsPageStore::savingStoppedMessage =
    "The editor is not saving this post, so nothing was sent:";
const char *const PublishSettingsPageStore::notCreatedMessage =
    "This post has not been saved yet. Write something first, then publish it.";

namespace {

// An instant as the service takes it in a schedule request: ISO 8601 in UTC,
// whole seconds ("2024-05-01T09:00:00Z").
std::string scheduleDateText(const QDateTime &instant)
{
    QDateTime utc = instant.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate).toStdString();
}

// The save of the sheet's settings. A post the service has not created yet
// carries no comment permissions while the save needs one: the publication's
// default when the account details name it, else everyone.
DraftPUTData saveData(const PlumewayDraftDetails &details, const PlumewayAccountDetails &account)
{
    std::string permissions = "everyone";
    if (details.writeCommentPermissions)
        permissions = *details.writeCommentPermissions;
    else if (account.pub && account.pub->defaultWriteCommentPermissions)
        permissions = *account.pub->defaultWriteCommentPermissions;
    return DraftPUTData{details.audience,
                        {account.user},
                        details.coverImage,
                        details.defaultCommentSort,
                        details.draftTitle,
                        details.draftSubtitle,
                        details.draftBody,
                        std::move(permissions),
                        details.welcomeDescription,
                        details.socialTitle};
}

ScrivoError savingStoppedError(const QString &why)
{
    return ScrivoError{QStringLiteral("%1 %2")
                           .arg(QString::fromUtf8(PublishSettingsPageStore::savingStoppedMessage),
                                RequestFailureWords::asSentence(why))
                           .toStdString()};
}

} // namespace

std::shared_ptr<PublishSettingsPageStore> PublishSettingsPageStore::create(ManagedObjectContext &context,
                                                                           std::shared_ptr<Account> account,
                                                                           PlumewayDraftDetails draftDetails,
                                                                           rx::SchedulerPtr mainScheduler)
{
    return sharedQObject(new PublishSettingsPageStore(context, std::move(account), std::move(draftDetails),
                                                      std::move(mainScheduler)));
}

PublishSettingsPageStore::PublishSettingsPageStore(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                                   PlumewayDraftDetails draftDetails, rx::SchedulerPtr mainScheduler)
    : context_(&context), account_(std::move(account)), draftDetails_(std::move(draftDetails)),
      main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler())
{
}

ManagedObjectContext *PublishSettingsPageStore::context() const
{
    return context_;
}

void PublishSettingsPageStore::setDraftDetails(PlumewayDraftDetails details)
{
    if (draftDetails_ == details)
        return;
    draftDetails_ = std::move(details);
    emit draftDetailsChanged();
}

void PublishSettingsPageStore::editDraftDetails(const std::function<void(PlumewayDraftDetails &)> &edit)
{
    PlumewayDraftDetails edited = draftDetails_;
    edit(edited);
    setDraftDetails(std::move(edited));
}

void PublishSettingsPageStore::setPublishingDraft(bool value)
{
    changeFlag(this, publishingDraft_, value, &PublishSettingsPageStore::publishingDraftChanged);
}

void PublishSettingsPageStore::setUnscheduling(bool value)
{
    changeFlag(this, unscheduling_, value, &PublishSettingsPageStore::unschedulingChanged);
}

std::optional<PublicationSession> PublishSettingsPageStore::publicationSession() const
{
    // Without an account nothing can be sent; every step then fails with a
    // message rather than leaving the sheet waiting.
    return CurrentAccount::sessionOf(account_.get());
}

void PublishSettingsPageStore::setEditor(std::shared_ptr<PostEditor> editor)
{
    editor_ = editor;
}

void PublishSettingsPageStore::passToEditor(const PlumewayDraftDetails &record) const
{
    if (auto editor = editor_.lock())
        editor->takeServiceDetails(record);
}

rx::Single<PlumewayDraftDetails> PublishSettingsPageStore::saveDraft()
{
    const auto session = publicationSession();
    if (!session)
        return rx::Single<PlumewayDraftDetails>::failure(ScrivoError{noAccountMessage});
    if (!editor_.expired())
        return saveThroughEditor();

    auto self = shared_from_this();
    return AccountUplink::getAccountDetails(session->plumewaySid)
        .subscribeOn(AccountUplink::backgroundScheduler())
        // The details belong to the main thread: they are read there, as they
        // stand once the account details have arrived.
        .observeOn(main_)
        .flatMap([self, session = *session](PlumewayAccountDetails account) {
            const PlumewayDraftDetails &details = self->draftDetails_;
            if (details.id < 0)
                return rx::Single<PlumewayDraftDetails>::failure(ScrivoError{notCreatedMessage});
            return DraftsUplink::saveDraft(session, details.id, saveData(details, account))
                .subscribeOn(DraftsUplink::backgroundScheduler());
        });
}

rx::Single<PlumewayDraftDetails> PublishSettingsPageStore::saveThroughEditor()
{
    // Subscribed on the main thread, where the editor lives; its save ends
    // there too. The sheet's settings go to the editor, and the editor's own
    // save writes them with its text: a save of the sheet's own would know
    // nothing of the versions the editor has seen, and would write over a
    // version saved elsewhere without asking.
    auto self = shared_from_this();
    return rx::Single<PlumewayDraftDetails>([self](rx::Emitter<PlumewayDraftDetails> down) {
        const std::weak_ptr<PostEditor> weakEditor = self->editor_;
        auto editor = weakEditor.lock();
        if (!editor) {
            down.error(ScrivoError{editorNotSavedMessage});
            return;
        }
        // While the editor's saving is stopped, what the service holds is
        // not what the author sees: nothing is sent over it, neither the
        // text nor a publish of the service's version.
        if (auto why = editor->whySavingStopped()) {
            down.error(savingStoppedError(*why));
            return;
        }
        editor->saveWithSettings(self->draftDetails_, [self, weakEditor, down](bool saved) {
            auto editor = weakEditor.lock();
            if (editor) {
                if (auto why = editor->whySavingStopped()) {
                    down.error(savingStoppedError(*why));
                    return;
                }
            }
            if (!saved || !editor) {
                down.error(ScrivoError{editorNotSavedMessage});
                return;
            }
            const PlumewayDraftDetails &written = editor->draftDetails();
            if (written.id < 0) {
                down.error(ScrivoError{notCreatedMessage});
                return;
            }
            // A post the editor has just created is published under its new id.
            self->editDraftDetails([&written](PlumewayDraftDetails &details) { details.id = written.id; });
            down.success(written);
        });
    });
}

rx::Single<PlumewayDraftDetails> PublishSettingsPageStore::schedule(std::optional<QDateTime> at)
{
    return schedule(std::move(at), draftDetails_.shouldSendEmail);
}

rx::Single<PlumewayDraftDetails> PublishSettingsPageStore::schedule(std::optional<QDateTime> at, bool sendEmail)
{
    const auto session = publicationSession();
    if (!session)
        return rx::Single<PlumewayDraftDetails>::failure(ScrivoError{noAccountMessage});
    ScheduleDraftPOSTData data{sendEmail, at ? std::optional(scheduleDateText(*at)) : std::nullopt};
    return DraftsUplink::scheduleDraft(*session, draftDetails_.id, std::move(data));
}

rx::Single<PlumewayDraftDetails> PublishSettingsPageStore::publish(bool send)
{
    const auto session = publicationSession();
    if (!session)
        return rx::Single<PlumewayDraftDetails>::failure(ScrivoError{noAccountMessage});
    return DraftsUplink::publishDraft(*session, draftDetails_.id, PublishDraftPOSTData{send, std::nullopt})
        .subscribeOn(DraftsUplink::backgroundScheduler());
}

} // namespace scrivo
