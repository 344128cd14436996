#include "Shared/EditorPage/EditorDraft.h"

#include "Shared/EditorPage/DraftMerge.h"
#include "Shared/EditorPage/OpenDrafts.h"
#include "Shared/EditorPage/SaveOutcome.h"
#include "Shared/State/SharedQObject.h"

#include <QDateTime>

#include <utility>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;
using Suspension = DraftAutosave::Suspension;

} // namespace

std::shared_ptr<EditorDraft> EditorDraft::create(Setup setup)
{
    setup.options = setup.options.withDefaults();
    ErrorHandler errorHandler = std::move(setup.errorHandler);
    auto draft = sharedQObject(new EditorDraft(std::move(setup)));
    EditorDraft *raw = draft.get();
    std::weak_ptr<EditorDraft> weak = draft;
    const auto &options = draft->options_;
    draft->autosave_ = DraftAutosave::create(options.pauseTimer, options.pause,
                                             [weak](DraftAutosave::Done done) {
                                                 if (auto self = weak.lock())
                                                     self->startSave(std::move(done));
                                                 else
                                                     done(false);
                                             },
                                             options.attemptLimit);
    draft->autosave_->setListener([weak] {
        if (auto self = weak.lock())
            self->updateStatus();
    });
    draft->deletionHold_ = std::make_unique<DeletionHold>(draft->autosave_);
    draft->requests_ = DraftSideRequests::create(draft->main_, draft->autosave_, [weak] {
        auto self = weak.lock();
        return self ? DraftSideRequests::Target{self->session_, self->details_.id} : DraftSideRequests::Target{};
    });
    draft->requests_->setErrorHandler(std::move(errorHandler));
    draft->requests_->setListener([weak](Request request, bool running) {
        if (auto self = weak.lock())
            emit self->requestChanged(request, running);
    });
    // The loader goes with the draft: it never speaks to a draft that is gone.
    draft->loader_.setListener([raw](bool loading) { emit raw->loadingChanged(loading); });
    draft->ownSubscription_ = draft->markdownUpdates_.subscribe([weak](QString text) {
        if (auto self = weak.lock())
            self->markdownPushed(text);
    });
    OpenDrafts::add(draft);
    return draft;
}

EditorDraft::EditorDraft(Setup setup)
    : session_(std::move(setup.session)),
      authorID_(setup.authorID),
      main_(std::move(setup.main)),
      options_(std::move(setup.options)),
      loader_(options_.editorQueue, main_),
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
    draft->history_.seen(entry.baseUpdatedAt);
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
    requests_->setErrorHandler(std::move(handler));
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

void EditorDraft::editorClosed()
{
    editorOpen_ = false;
    autosave_->saveNow({});
}

void EditorDraft::setDetails(PlumewayDraftDetails details)
{
    // Nothing is written over a post that could not be opened.
    if (details == details_ || loader_.failure())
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
    if (loader_.failure())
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
                          history_.sent());
}

bool EditorDraft::differsFromSaved() const
{
    return history_.inDoubt() || markdown_ != savedMarkdown_ || !sameEditableFields(details_, savedDetails_);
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
    const bool create = sent->id == -1;

    auto self = shared_from_this();
    std::weak_ptr<EditorDraft> weak = self;
    SaveRequest request(*session_, options_.convert, options_.editorQueue);
    SaveRequest::Sending sending{main_,
                                 [weak, create](const std::string &digest) {
                                     if (auto self = weak.lock()) {
                                         self->history_.sending(digest, create);
                                         self->journalState(self->differsFromSaved());
                                     }
                                 },
                                 recorder_ ? options_.journal : nullptr};
    request.start(sent, sentText, history_.known(create), std::move(sending))
        .observeOn(main_)
        .subscribe(
            [self, request, sent, sentText, done, attempt](std::optional<Details> answer) {
                self->saveEnded(attempt, *sent, sentText, std::move(answer), request, done);
            },
            [self, request, sentText, done, attempt](Error error) {
                self->saveEndedWithError(attempt, error, request, sentText, done);
            });
}

void EditorDraft::saveEnded(std::uint64_t attempt, const Details &sent, const QString &sentText,
                            std::optional<Details> answer, const SaveRequest &request, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        history_.seen(version);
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
    history_.confirmed(attempt);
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
        history_.seen(answer->draftUpdatedAt);
    else if (answer && sent.id == -1 && details_.id == -1 && checkSaveAnswer(sent, -1, *answer).accepted &&
             request.answerHoldsSent())
        saveAnswered(sent, sentText, std::move(*answer));
    // A later save has been confirmed since this one was sent: the service
    // may have taken this one last, and then holds older text than the
    // screen. The newest text goes out again, after a fresh version read.
    if (mayHaveLanded && history_.lateWriteMayHaveLanded(attempt, autosave_->attempt())) {
        journalState(true);
        autosave_->changedNow();
    }
    updateStatus();
}

void EditorDraft::saveEndedWithError(std::uint64_t attempt, const Error &error, const SaveRequest &request,
                                     const QString &sentText, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        history_.seen(version);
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

void EditorDraft::updateStatus()
{
    SaveStatus::Inputs in;
    in.openFailure = loader_.failure();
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
    history_.seen(answer.draftUpdatedAt);
    journalBase_.reset();
    if (sent.id == -1)
        history_.created();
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
    history_.seen(record.draftUpdatedAt);
    savedDetails_ = withoutBody(record);
    replaceDetails(std::move(merged));
    journalState(differsFromSaved());
}

void EditorDraft::load(std::int64_t id, MarkdownSyntax syntax)
{
    if (recovered_ && id == details_.id) {
        // An editor took over this post's recovered text: it shows what is
        // here (what is still being read arrives by itself).
        if (!loader_.isLoading())
            markdownUpdates_.onNext(markdown_);
        return;
    }
    read(id, syntax);
}

void EditorDraft::read(std::int64_t id, MarkdownSyntax syntax)
{
    if (!session_)
        return;
    auto self = shared_from_this();
    loader_.read(
        *session_, id, syntax,
        [self](DraftLoader::Loaded loaded) { self->loaded(std::move(loaded.details), loaded.markdown); },
        [self](const Error &error) { self->loadFailed(error); });
}

void EditorDraft::loadFailed(const Error &error)
{
    // Recovered text whose post the service will not give (it is gone)
    // waits for the author's choice, as a refused save does.
    if (recoveredText_) {
        const SaveFailure failure = judgeSaveFailure(error, false, false);
        if (failure.forGood) {
            refuse(failure.reason);
            return;
        }
    }
    // Nothing typed now could go anywhere but into a new post the author did
    // not ask for: the editor stays read-only, and its bar says why with a
    // way to try again. No alert: one would stand over that bar and take its
    // button's clicks.
    loader_.openFailed(tr("The post could not be opened: %1").arg(QString::fromStdString(messageOf(error))));
    updateStatus();
}

void EditorDraft::retryLoad()
{
    const auto again = loader_.takeFailed();
    if (!again)
        return;
    updateStatus();
    read(again->id, again->syntax);
}

void EditorDraft::retryNow()
{
    // Recovered text whose post could not be read has no editor whose
    // "Try Again" would read it again.
    if (loader_.failure() && recoveredText_ && !editorOpen_) {
        retryLoad();
        return;
    }
    autosave_->retryNow();
}

void EditorDraft::saveAsNewPost()
{
    if (loader_.failure())
        return;
    // The author's text and settings become a post of their own; the post
    // the service refused or changed is left as it is there.
    recoveredText_.reset();
    journalBase_.reset();
    refused_.reset();
    conflict_.reset();
    failure_.clear();
    forbiddenBefore_ = false;
    history_.forget();
    savedDetails_ = blankDraft(details_.draftAuthorID.value_or(-1));
    savedMarkdown_.clear();
    replaceDetails(asNewPost(details_));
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
    history_.seen(conflict_->draftUpdatedAt);
    journalBase_ = conflict_->draftUpdatedAt;
    conflict_.reset();
    autosave_->resume(Suspension::conflict);
    autosave_->changedNow();
    updateStatus();
}

std::optional<QString> EditorDraft::whySavingStopped() const
{
    if (loader_.failure())
        return *loader_.failure();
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
        history_.seen(details.draftUpdatedAt);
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

void EditorDraft::resetUUID()
{
    requests_->resetUUID([self = shared_from_this()](std::string uuid) {
        auto details = self->details_;
        details.uuid = std::move(uuid);
        self->savedDetails_.uuid = details.uuid;
        self->replaceDetails(std::move(details));
    });
}

rx::Single<rx::Unit> EditorDraft::deleteDraft()
{
    return requests_->deleteDraft([self = shared_from_this()] {
        if (self->recorder_)
            self->recorder_->settle();
    });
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
    return session_ && !autosave_->isDiscarded() && !loader_.failure() && (conflict_ || refused_) &&
           differsFromSaved();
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

} // namespace scrivo
