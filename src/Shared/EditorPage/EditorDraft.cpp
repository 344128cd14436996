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
                                                     self->saving_->start(self->session_, std::move(done), self);
                                                 else
                                                     done(false);
                                             },
                                             options.attemptLimit);
    draft->autosave_->setListener([weak] {
        if (auto self = weak.lock())
            self->updateStatus();
    });
    draft->saving_ = std::make_unique<DraftSaving>(
        draft->main_, options, draft->autosave_, draft->recorder_ != nullptr, draft->details_,
        DraftSaving::Draft{[raw]() -> Details & { return raw->details_; },
                           [raw]() -> const QString & { return raw->markdown_; },
                           [raw](Details details) { raw->replaceDetails(std::move(details)); },
                           [raw](bool unsent) { raw->journalState(unsent); }, [raw] { raw->updateStatus(); },
                           [raw](const Details &record) { emit raw->saved(record); }});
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
      details_(blankDraft(setup.authorID))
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
    draft->saving_->recoveredFrom(entry);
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
    saving_->textChanged(text);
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
    saving_->loadedBodyShownAs(shown);
}

void EditorDraft::noteChange()
{
    // Loading, its echo from the text area and pushes without an edit change
    // nothing and start no save.
    const bool unsent = saving_->differsFromSaved();
    journalState(unsent);
    if (unsent)
        autosave_->changed();
}

void EditorDraft::journalState(bool unsent)
{
    if (recorder_ && !autosave_->isDiscarded())
        recorder_->record(details_, markdown_, unsent, saving_->journalBase(), saving_->sent());
}

void EditorDraft::updateStatus()
{
    SaveStatus::Inputs in;
    in.openFailure = loader_.failure();
    in.discarded = autosave_->isDiscarded();
    saving_->describe(in);
    in.saving = autosave_->isSaving();
    in.pendingChange = autosave_->hasPendingChange();
    in.failuresInARow = autosave_->failuresInARow();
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

void EditorDraft::takeServiceDetails(Details record) { saving_->takeServiceDetails(std::move(record)); }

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
            saving_->refuse(failure.reason);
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
    recoveredText_.reset();
    saving_->saveAsNewPost();
}

rx::Single<std::optional<PlumewayDraftDetails>> EditorDraft::createPost(PlumewayDraftDetails details,
                                                                        const QString &markdown) const
{
    return DraftSaving::createPost(options_, session_, std::move(details), markdown);
}

void EditorDraft::keepMine() { saving_->keepMine(); }

std::optional<QString> EditorDraft::whySavingStopped() const
{
    if (loader_.failure())
        return *loader_.failure();
    return saving_->whyStopped();
}

void EditorDraft::takeTheirs(MarkdownSyntax syntax)
{
    if (saving_->takeTheirs())
        read(details_.id, syntax);
}

void EditorDraft::loaded(Details details, const QString &text)
{
    saving_->loaded(details, text, recoveredText_.has_value());
    if (auto recovered = std::exchange(recoveredText_, std::nullopt)) {
        // The text an earlier run left goes over the post as the author's
        // change. The version read now is not one this text was based on:
        // the save's check finds out whether it is this program's own.
        details.draftTitle = std::move(recovered->title);
        details.draftSubtitle = std::move(recovered->subtitle);
        markdown_ = std::move(recovered->markdown);
    } else {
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
    if (recovered_ && saving_->differsFromSaved())
        autosave_->changedNow();
    // After the author took the service's version, saving goes on from it.
    if (!saving_->conflict())
        autosave_->resume(Suspension::conflict);
    updateStatus();
}

void EditorDraft::resetUUID()
{
    requests_->resetUUID([self = shared_from_this()](std::string uuid) {
        auto details = self->details_;
        details.uuid = std::move(uuid);
        self->saving_->uuidReset(details.uuid);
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
    return session_ && !autosave_->isDiscarded() && !loader_.failure() && saving_->stopped() &&
           saving_->differsFromSaved();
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
