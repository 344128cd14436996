#include "Shared/EditorPage/EditorDraft.h"

#include "Reactive/MainScheduler.h"
#include "Shared/ChangeFlag.h"
#include "Shared/EditorPage/DraftMerge.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/OpenDrafts.h"
#include "Shared/EditorPage/SaveOutcome.h"
#include "Shared/SharedQObject.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/DraftsUplink.h"

#include <QDateTime>

#include <algorithm>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;
using Suspension = DraftAutosave::Suspension;

// How many of the latest texts sent are remembered: more than the saves that
// can be on their way at once.
constexpr std::size_t sentRemembered = 16;

} // namespace

std::shared_ptr<EditorDraft> EditorDraft::create(Setup setup)
{
    auto &options = setup.options;
    if (!options.pauseTimer)
        options.pauseTimer = rx::mainScheduler();
    if (!options.editorQueue)
        options.editorQueue = EditorPageStore::editorBackgroundScheduler();
    if (!options.convert)
        options.convert = &MarkdownTransformer::markdownToJSON;
    if (!options.journal)
        options.journal = DraftJournal::process();
    auto draft = sharedQObject(new EditorDraft(std::move(setup)));
    std::weak_ptr<EditorDraft> weak = draft;
    draft->autosave_ = DraftAutosave::create(draft->options_.pauseTimer, draft->options_.pause,
                                             [weak](DraftAutosave::Done done) {
                                                 if (auto self = weak.lock())
                                                     self->startSave(std::move(done));
                                                 else
                                                     done(false);
                                             },
                                             draft->options_.attemptLimit);
    draft->deletionHold_ = std::make_unique<DeletionHold>(draft->autosave_);
    draft->autosave_->setListener([weak] {
        if (auto self = weak.lock())
            self->updateStatus();
    });
    draft->ownSubscription_ = draft->markdownUpdates_.subscribe([weak](QString text) {
        if (auto self = weak.lock())
            self->markdownPushed(text);
    });
    OpenDrafts::add(draft);
    return draft;
}

EditorDraft::EditorDraft(Setup setup)
    : errorHandler_(std::move(setup.errorHandler)),
      session_(std::move(setup.session)),
      authorID_(setup.authorID),
      main_(std::move(setup.main)),
      options_(std::move(setup.options)),
      details_(blankDraft(setup.authorID)),
      savedDetails_(details_)
{
    if (session_ && options_.journal)
        recorder_ = std::make_unique<DraftRecorder>(
            options_.journal, session_->domain, setup.authorID,
            setup.journalKey.empty() ? DraftJournal::newKey() : std::move(setup.journalKey));
}

std::shared_ptr<EditorDraft> EditorDraft::recover(Setup setup, const JournalEntry &entry, MarkdownSyntax syntax)
{
    setup.journalKey = entry.key;
    auto draft = create(std::move(setup));
    draft->editorOpen_ = false;
    draft->recovered_ = true;
    draft->rememberSent(entry.sentDigests, entry.createSentAt);
    draft->seen(entry.baseUpdatedAt);
    draft->journalBase_ = entry.baseUpdatedAt;
    draft->details_.id = entry.postID;
    draft->details_.draftTitle = entry.title.toStdString();
    draft->details_.draftSubtitle = entry.subtitle.toStdString();
    draft->markdown_ = entry.body;
    if (entry.postID == -1) {
        // A new post: nothing to read first.
        draft->noteChange();
        draft->autosave_->changedNow();
        return draft;
    }
    // Until the post is read, the entry stays as it was.
    draft->journalState(true);
    draft->recoveredText_ = Recovered{draft->details_.draftTitle, draft->details_.draftSubtitle, entry.body};
    draft->read(entry.postID, syntax);
    return draft;
}

void EditorDraft::attachEditor(ErrorHandler handler)
{
    editorOpen_ = true;
    errorHandler_ = std::move(handler);
    emit editorAttached();
}

bool EditorDraft::isRecoveredFor(const std::string &domain, std::int64_t authorID, std::int64_t postID) const
{
    return recovered_ && session_ && session_->domain == domain && authorID_ == authorID && details_.id == postID &&
           !autosave_->isDiscarded();
}

void EditorDraft::dropText()
{
    autosave_->discard();
    if (recorder_)
        recorder_->settle();
    updateStatus();
}

EditorDraft::~EditorDraft() { ownSubscription_.dispose(); }

PlumewayDraftDetails EditorDraft::blankDraft(std::int64_t authorID)
{
    Details blank;
    blank.id = -1;
    blank.uuid = "";
    blank.isPublished = false;
    blank.audience = "everyone";
    blank.draftTitle = "";
    blank.draftSubtitle = "";
    blank.draftAuthorID = authorID;
    blank.draftPodcastURL = "";
    blank.draftBody = "";
    blank.draftUpdatedAt = "";
    blank.shouldSendEmail = true;
    return blank;
}

void EditorDraft::editorClosed()
{
    editorOpen_ = false;
    autosave_->saveNow({});
}

void EditorDraft::setDetails(PlumewayDraftDetails details)
{
    // Nothing is written over a post that could not be opened.
    if (details == details_ || openFailure_)
        return;
    replaceDetails(std::move(details));
    noteChange();
}

void EditorDraft::replaceDetails(PlumewayDraftDetails details)
{
    const bool titleChanged = details.draftTitle != details_.draftTitle;
    const bool subtitleChanged = details.draftSubtitle != details_.draftSubtitle;
    details_ = std::move(details);
    emit detailsReplaced(titleChanged, subtitleChanged);
}

void EditorDraft::markdownPushed(const QString &text)
{
    if (openFailure_)
        return;
    markdown_ = text;
    // A text past the bounds is tried again once it has changed.
    if (refused_ && refused_->text && *refused_->text != text) {
        refused_.reset();
        autosave_->resume(Suspension::refused);
    }
    noteChange();
}

void EditorDraft::bodyShownAs(const QString &shown)
{
    if (!loadedBody_ || markdown_ != *loadedBody_ || shown == *loadedBody_) {
        loadedBody_.reset();
        return;
    }
    // Not an edit: the author has changed nothing yet, so nothing is saved
    // until they do; then the text goes out as shown.
    loadedBody_.reset();
    markdown_ = shown;
    savedMarkdown_ = shown;
}

void EditorDraft::noteChange()
{
    // Loading, its echo from the text area and pushes without an edit change
    // nothing and start no save.
    const bool unsent = differsFromSaved();
    journalState(unsent);
    if (unsent)
        autosave_->changed();
}

void EditorDraft::journalState(bool unsent)
{
    if (recorder_ && !autosave_->isDiscarded())
        recorder_->record(details_, markdown_, unsent, journalBase_.value_or(savedDetails_.draftUpdatedAt),
                          DraftRecorder::Sent{sentDigests_, createSentAt_});
}

bool EditorDraft::differsFromSaved() const
{
    return serviceInDoubt_ || markdown_ != savedMarkdown_ || !sameEditableFields(details_, savedDetails_);
}

void EditorDraft::startSave(DraftAutosave::Done done)
{
    if (!session_ || !differsFromSaved()) {
        // Nothing can be sent without an account; nothing needs to be when
        // the author went back to what the service has.
        done(true);
        return;
    }
    // Shared, not copied: the pipeline's stages copy what they capture.
    const auto sent = std::make_shared<const Details>(withoutBody(details_));
    const QString sentText = markdown_;
    const auto attempt = autosave_->attempt();

    auto self = shared_from_this();
    std::weak_ptr<EditorDraft> weak = self;
    SaveRequest request(*session_, options_.convert, options_.editorQueue);
    SaveRequest::Known known{seenVersions_, sentDigests_, sent->id == -1 ? createSentAt_ : std::string()};
    SaveRequest::Sending sending{main_,
                                 [weak, create = sent->id == -1](const std::string &digest) {
                                     if (auto self = weak.lock())
                                         self->noteSending(digest, create);
                                 },
                                 recorder_ ? options_.journal : nullptr};
    request.start(sent, sentText, std::move(known), std::move(sending))
        .observeOn(main_)
        .subscribe(
            [self, request, sent, sentText, done, attempt](std::optional<Details> answer) {
                self->saveEnded(attempt, *sent, sentText, std::move(answer), request, done);
            },
            [self, request, sentText, done, attempt](Error error) {
                self->saveEndedWithError(attempt, error, request, sentText, done);
            });
}

void EditorDraft::noteSending(const std::string &digest, bool create)
{
    std::erase(sentDigests_, digest);
    sentDigests_.push_back(digest);
    if (sentDigests_.size() > sentRemembered)
        sentDigests_.erase(sentDigests_.begin());
    if (create && createSentAt_.empty())
        createSentAt_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    journalState(differsFromSaved());
}

void EditorDraft::rememberSent(const std::vector<std::string> &digests, const std::string &createSentAt)
{
    for (const auto &digest : digests)
        if (std::ranges::find(sentDigests_, digest) == sentDigests_.end())
            sentDigests_.push_back(digest);
    while (sentDigests_.size() > sentRemembered)
        sentDigests_.erase(sentDigests_.begin());
    if (createSentAt_.empty())
        createSentAt_ = createSentAt;
}

void EditorDraft::saveEnded(std::uint64_t attempt, const Details &sent, const QString &sentText,
                            std::optional<Details> answer, const SaveRequest &request, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        seen(version);
    const bool current = autosave_->attempt() == attempt && autosave_->isSaving();
    if (!current) {
        lateSaveEnded(attempt, sent, sentText, std::move(answer), request, request.writeSent());
        return;
    }
    if (!answer || autosave_->isDiscarded() || (sent.id != -1 && sent.id != details_.id)) {
        done(true);
        return;
    }
    auto check = checkSaveAnswer(sent, details_.id, *answer);
    if (check.accepted && sent.id == -1 && !request.answerHoldsSent())
        check = {false, tr("The service answered the new post with another post (%1).").arg(answer->id)};
    if (!check.accepted) {
        // The text stays unsaved here, and the answer is not taken.
        failure_ = check.reason;
        done(false);
        return;
    }
    confirmedAttempt_ = attempt;
    if (attempt > doubtSince_)
        serviceInDoubt_ = false;
    saveAnswered(sent, sentText, std::move(*answer));
    failure_.clear();
    forbiddenBefore_ = false;
    done(true);
}

void EditorDraft::lateSaveEnded(std::uint64_t attempt, const Details &sent, const QString &sentText,
                                std::optional<Details> answer, const SaveRequest &request, bool mayHaveLanded)
{
    if (autosave_->isDiscarded())
        return;
    // Past its time limit: what it wrote is this editor's own version, and
    // a create is taken if none was yet.
    if (answer && sent.id != -1 && answer->id == sent.id)
        seen(answer->draftUpdatedAt);
    else if (answer && sent.id == -1 && details_.id == -1 && checkSaveAnswer(sent, -1, *answer).accepted &&
             request.answerHoldsSent())
        saveAnswered(sent, sentText, std::move(*answer));
    // A later save has been confirmed since this one was sent: the service
    // may have taken this one last, and then holds older text than the
    // screen. The newest text goes out again, after a fresh version read.
    if (mayHaveLanded && confirmedAttempt_ > attempt) {
        serviceInDoubt_ = true;
        doubtSince_ = autosave_->attempt();
        journalState(true);
        autosave_->changedNow();
    }
    updateStatus();
}

void EditorDraft::saveEndedWithError(std::uint64_t attempt, const Error &error, const SaveRequest &request,
                                     const QString &sentText, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        seen(version);
    if (autosave_->attempt() != attempt || !autosave_->isSaving()) {
        // A write refused with a status was not taken; one whose connection
        // failed may have been.
        lateSaveEnded(attempt, Details{}, sentText, std::nullopt, request,
                      request.writeSent() && !httpStatusOf(error));
        return;
    }
    if (request.changedElsewhere()) {
        conflict_ = request.changedElsewhere();
        autosave_->suspend(Suspension::conflict);
        done(false);
        return;
    }
    if (auto wait = askedRetryWait(error))
        autosave_->waitBeforeNextTry(std::chrono::duration_cast<rx::Duration>(*wait));
    if (request.conversionFailed())
        refused_ = Refusal{QString(), sentText};
    saveFailed(error, request.conversionFailed());
    // A post the service will not take has nothing left that waiting could
    // save: leaving it is not held up.
    done(refused_.has_value());
}

void EditorDraft::saveFailed(const Error &error, bool conversionFailed)
{
    // A save that met the post deleted failed for that reason alone.
    if (autosave_->isDiscarded())
        return;
    const auto status = httpStatusOf(error);
    const SaveFailure failure = judgeSaveFailure(error, conversionFailed, forbiddenBefore_);
    forbiddenBefore_ = status == 401 || status == 403;
    if (failure.forGood) {
        refuse(failure.reason);
        return;
    }
    failure_ = failure.reason;
}

void EditorDraft::refuse(QString reason)
{
    if (!refused_)
        refused_ = Refusal{};
    refused_->reason = std::move(reason);
    // Leaving the post is never held up by a text the service will not take.
    autosave_->suspend(Suspension::refused);
    updateStatus();
}

void EditorDraft::seen(const std::string &updatedAt)
{
    if (!updatedAt.empty() && std::ranges::find(seenVersions_, updatedAt) == seenVersions_.end())
        seenVersions_.push_back(updatedAt);
}

void EditorDraft::updateStatus()
{
    SaveStatus::Inputs in;
    in.openFailure = openFailure_;
    in.discarded = autosave_->isDiscarded();
    in.conflict = conflict_.has_value();
    if (refused_)
        in.refusal = refused_->reason;
    in.saving = autosave_->isSaving();
    in.pendingChange = autosave_->hasPendingChange();
    in.failuresInARow = autosave_->failuresInARow();
    in.failure = failure_;
    in.lastAttemptTimedOut = autosave_->lastAttemptTimedOut();
    in.attemptLimit = options_.attemptLimit;
    in.retryWait = autosave_->retryWait();
    auto next = SaveStatus::of(in, status_, QDateTime::currentDateTime());
    if (next == status_)
        return;
    const bool wasSaving = isSaving();
    status_ = std::move(next);
    emit saveStatusChanged();
    if (isSaving() != wasSaving)
        emit savingChanged(isSaving());
}

void EditorDraft::saveAnswered(const Details &sent, const QString &sentText, Details answer)
{
    seen(answer.draftUpdatedAt);
    journalBase_.reset();
    if (sent.id == -1)
        createSentAt_.clear();
    savedDetails_ = withoutBody(answer);
    savedMarkdown_ = sentText;

    auto merged = mergeSaveAnswer(sent, details_, std::move(answer));
    replaceDetails(std::move(merged.details));
    emit saved(savedDetails_);
    // The entry goes when the editor holds what the service confirmed, else
    // it follows the post's id and the version its text now builds on.
    journalState(differsFromSaved());
    if (merged.followUp)
        autosave_->changedNow();
}

void EditorDraft::takeServiceDetails(Details record)
{
    if (record.id != details_.id)
        return;
    Details merged = mergeServiceRecord(details_, savedDetails_, record);
    seen(record.draftUpdatedAt);
    savedDetails_ = withoutBody(record);
    replaceDetails(std::move(merged));
    journalState(differsFromSaved());
}

void EditorDraft::load(std::int64_t id, MarkdownSyntax syntax)
{
    if (recovered_ && id == details_.id) {
        // An editor took over this post's recovered text: it shows what is
        // here (what is still being read arrives by itself).
        if (!isSet(Flag::loadingDraft))
            markdownUpdates_.onNext(markdown_);
        return;
    }
    read(id, syntax);
}

void EditorDraft::read(std::int64_t id, MarkdownSyntax syntax)
{
    if (!session_)
        return;
    openedID_ = id;
    openedSyntax_ = syntax;
    struct Loaded {
        Details details;
        QString markdown;
    };
    auto self = shared_from_this();
    // Set at once, not posted: the editor is read-only from this moment on.
    setFlag(Flag::loadingDraft, true);
    DraftsUplink::getDraftDetails(*session_, id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([queue = options_.editorQueue, syntax](Details details) {
            // Converted on the editor queue, as saves are: a long post must
            // not hold up the window. Converted before anything is adopted: a
            // body the editor cannot show must not be replaced by an empty one
            // at the next save.
            return rx::Single<Loaded>([details = std::move(details), syntax](rx::Emitter<Loaded> down) {
                       // A post stored with no body at all is an empty post.
                       if (details.draftBody.empty()) {
                           down.success(Loaded{details, QString()});
                           return;
                       }
                       auto markdown = MarkdownTransformer::jsonToMarkdown(details.draftBody, syntax);
                       if (auto *error = std::get_if<Error>(&markdown)) {
                           down.error(*error);
                           return;
                       }
                       down.success(Loaded{details, QString::fromStdString(std::get<std::string>(markdown))});
                   })
                .subscribeOn(queue);
        })
        .observeOn(main_)
        .subscribe(
            [self](Loaded loaded) {
                self->loaded(std::move(loaded.details), loaded.markdown);
                self->setFlag(Flag::loadingDraft, false);
            },
            [self](Error error) {
                // Recovered text whose post the service will not give (it is
                // gone) waits for the author's choice, as a refused save does.
                if (self->recoveredText_) {
                    const SaveFailure failure = judgeSaveFailure(error, false, false);
                    if (failure.forGood) {
                        self->refuse(failure.reason);
                        self->setFlag(Flag::loadingDraft, false);
                        return;
                    }
                }
                // Nothing typed now could go anywhere but into a new post
                // the author did not ask for: the editor stays read-only, and
                // its bar says why with a way to try again. No alert: one
                // would stand over that bar and take its button's clicks.
                self->openFailure_ =
                    tr("The post could not be opened: %1").arg(QString::fromStdString(messageOf(error)));
                self->updateStatus();
                self->setFlag(Flag::loadingDraft, false);
            });
}

void EditorDraft::retryLoad()
{
    if (!openFailure_ || !openedID_)
        return;
    openFailure_.reset();
    updateStatus();
    read(*openedID_, openedSyntax_);
}

void EditorDraft::retryNow()
{
    // Recovered text whose post could not be read has no editor whose
    // "Try Again" would read it again.
    if (openFailure_ && recoveredText_ && !editorOpen_) {
        retryLoad();
        return;
    }
    autosave_->retryNow();
}

void EditorDraft::saveAsNewPost()
{
    if (openFailure_)
        return;
    // The author's text and settings become a post of their own; the post
    // the service refused or changed is left as it is there.
    Details fresh = details_;
    const Details blank = blankDraft(details_.draftAuthorID.value_or(-1));
    fresh.id = -1;
    fresh.uuid = blank.uuid;
    fresh.draftUpdatedAt = blank.draftUpdatedAt;
    fresh.isPublished = false;
    fresh.slug.reset();
    fresh.postDate.reset();
    recoveredText_.reset();
    journalBase_.reset();
    refused_.reset();
    conflict_.reset();
    failure_.clear();
    forbiddenBefore_ = false;
    seenVersions_.clear();
    sentDigests_.clear();
    createSentAt_.clear();
    serviceInDoubt_ = false;
    savedDetails_ = blank;
    savedMarkdown_.clear();
    replaceDetails(std::move(fresh));
    autosave_->resume(Suspension::conflict);
    autosave_->resume(Suspension::refused);
    autosave_->changedNow();
    updateStatus();
}

rx::Single<std::optional<PlumewayDraftDetails>> EditorDraft::createPost(PlumewayDraftDetails details,
                                                                        const QString &markdown) const
{
    using Result = std::optional<Details>;
    if (!session_)
        return rx::Single<Result>::just(std::nullopt);
    details.id = -1;
    return SaveRequest::converted(options_.convert, options_.editorQueue, *session_,
                                  std::make_shared<const Details>(std::move(details)), markdown)
        .flatMap([session = session_](Details draft) { return SaveRequest::send(session, std::move(draft)); });
}

void EditorDraft::keepMine()
{
    if (!conflict_)
        return;
    // The service's version is known now: the next save goes over it.
    seen(conflict_->draftUpdatedAt);
    journalBase_ = conflict_->draftUpdatedAt;
    conflict_.reset();
    autosave_->resume(Suspension::conflict);
    autosave_->changedNow();
    updateStatus();
}

std::optional<QString> EditorDraft::whySavingStopped() const
{
    if (openFailure_)
        return *openFailure_;
    if (conflict_)
        return SaveStatus::conflictReason();
    if (refused_)
        return refused_->reason;
    return std::nullopt;
}

void EditorDraft::takeTheirs(MarkdownSyntax syntax)
{
    if (!conflict_)
        return;
    // Saving stays stopped until the service's version is here; then it is
    // what the editor holds, and nothing of the author's text is sent over it.
    conflict_.reset();
    journalBase_.reset();
    updateStatus();
    read(details_.id, syntax);
}

void EditorDraft::loaded(Details details, const QString &text)
{
    savedDetails_ = withoutBody(details);
    savedMarkdown_ = text;
    if (auto recovered = std::exchange(recoveredText_, std::nullopt)) {
        // The text an earlier run left goes over the post as the author's
        // change. The version read now is not one this text was based on:
        // the save's check finds out whether it is this program's own.
        details.draftTitle = std::move(recovered->title);
        details.draftSubtitle = std::move(recovered->subtitle);
        markdown_ = std::move(recovered->markdown);
    } else {
        seen(details.draftUpdatedAt);
        loadedBody_ = text;
        markdown_ = text;
    }
    replaceDetails(std::move(details));
    const QString shown = markdown_;
    markdownUpdates_.onNext(shown);
    // The first body reaches the text area through the stream; a later one
    // replaces what it shows.
    if (std::exchange(everLoaded_, true))
        emit markdownReplaced(shown);
    if (recovered_ && differsFromSaved())
        autosave_->changedNow();
    // After the author took the service's version, saving goes on from it.
    if (!conflict_)
        autosave_->resume(Suspension::conflict);
    updateStatus();
}

void EditorDraft::sendTestEmail(std::string to)
{
    if (details_.id == -1 || !session_)
        return;
    setFlagLater(Flag::sendingTestEmail, true);
    auto self = shared_from_this();
    DraftsUplink::sendTestEmail(*session_, details_.id, std::move(to))
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe([self](DraftsUplink::TestEmailResponse) { self->setFlag(Flag::sendingTestEmail, false); },
                   [self](Error error) {
                       self->report(messageOf(error));
                       self->setFlag(Flag::sendingTestEmail, false);
                   });
}

void EditorDraft::resetUUID()
{
    if (details_.id == -1 || !session_)
        return;
    setFlagLater(Flag::resettingUUID, true);
    auto self = shared_from_this();
    DraftsUplink::resetUUID(*session_, details_.id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe(
            [self](DraftsUplink::ResetUUIDResponse response) {
                auto details = self->details_;
                details.uuid = response.uuid.value_or("");
                self->savedDetails_.uuid = details.uuid;
                self->replaceDetails(std::move(details));
                self->setFlag(Flag::resettingUUID, false);
            },
            [self](Error error) {
                self->report(messageOf(error));
                self->setFlag(Flag::resettingUUID, false);
            });
}

rx::Single<rx::Unit> EditorDraft::deleteDraft()
{
    // Nothing more may be saved over a post that is being deleted.
    autosave_->suspend(Suspension::deleting);
    if (details_.id == -1 && !autosave_->isSaving())
        return rx::Single<rx::Unit>::just(rx::Unit{});

    setFlagLater(Flag::deletingDraft, true);
    auto self = shared_from_this();
    auto request = rx::Single<rx::Unit>([self](rx::Emitter<rx::Unit> down) {
                       // A create still under way is let finish, so that what it
                       // makes is what gets deleted.
                       self->autosave_->saveNow([self, down](bool) {
                           if (self->details_.id == -1 || !self->session_) {
                               down.success(rx::Unit{});
                               return;
                           }
                           DraftsUplink::deleteDraft(*self->session_, self->details_.id)
                               .subscribeOn(DraftsUplink::backgroundScheduler())
                               .forwardTo(down);
                       });
                   }).share();
    request.observeOn(main_).subscribe(
        [self](rx::Unit) {
            // Gone from the service: nothing of it is left to save.
            self->autosave_->discard();
            if (self->recorder_)
                self->recorder_->settle();
            self->setFlag(Flag::deletingDraft, false);
        },
        [self](Error error) {
            self->report(messageOf(error));
            self->setFlag(Flag::deletingDraft, false);
            self->autosave_->resume(Suspension::deleting);
        });
    return request;
}

void EditorDraft::saveNow(std::function<void(bool)> done)
{
    if (deletionHold_->wait(done))
        return;
    autosave_->saveNow(std::move(done));
}

bool EditorDraft::hasUnsavedChanges() const
{
    if (deletionHold_->isHolding())
        return deletionHold_->hasUnsavedWork();
    return autosave_->hasUnsavedWork();
}

bool EditorDraft::savingStopped() const
{
    return session_ && !autosave_->isDiscarded() && !openFailure_ && (conflict_ || refused_) && differsFromSaved();
}

void EditorDraft::sessionEnded()
{
    if (!session_)
        return;
    // The session goes with the account: a retry, or the next step of a save
    // under way, must not carry it. The journal keeps the entry (the
    // recorder is not settled), for the account's next login.
    session_.reset();
    autosave_->suspend(Suspension::sessionEnded);
    updateStatus();
}

std::function<void(bool deleted)> EditorDraft::deletionElsewhereStarted()
{
    deletionHold_->start();
    auto self = shared_from_this();
    return [self](bool deleted) { self->deletionElsewhereAnswered(deleted); };
}

void EditorDraft::deletionElsewhereAnswered(bool deleted)
{
    if (!deletionHold_->isHolding())
        return;
    if (deleted && recorder_)
        recorder_->settle();
    deletionHold_->end(deleted);
    // Without its editor nothing else would start the save of what waited.
    if (!deleted && !editorOpen_)
        autosave_->saveNow({});
}

void EditorDraft::setFlag(Flag flag, bool value)
{
    changeFlag(flags_[static_cast<std::size_t>(flag)], value, [this, flag](bool now) { emit flagChanged(flag, now); });
}

void EditorDraft::setFlagLater(Flag flag, bool value)
{
    std::weak_ptr<EditorDraft> weak = weak_from_this();
    main_->schedule([weak, flag, value] {
        if (auto self = weak.lock())
            self->setFlag(flag, value);
    });
}

void EditorDraft::report(std::string message) const
{
    if (errorHandler_)
        errorHandler_(ScrivoError{std::move(message)});
}

} // namespace scrivo
