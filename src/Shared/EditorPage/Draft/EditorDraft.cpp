#include "Shared/EditorPage/Draft/EditorDraft.h"

#include "Shared/EditorPage/Draft/DraftMerge.h"
#include "Shared/EditorPage/Draft/JournalHealth.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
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
    draft->saving_ = std::make_unique<DraftSaving>(draft->main_, options, draft->recorder_ != nullptr,
                                                   draft->state_.details, draft->state_, draft);
    draft->autosave_ = draft->saving_->autosave();
    draft->opening_ = std::make_unique<DraftOpening>(
        options.editorQueue, draft->main_, options.pauseTimer,
        std::chrono::duration_cast<rx::Duration>(options.attemptLimit), *draft->saving_, draft->autosave_,
        draft->state_);
    // What a save or a read changed when it ended is told as a call's answer is.
    QObject::connect(draft->saving_.get(), &DraftSaving::changed, raw, &EditorDraft::apply);
    QObject::connect(draft->opening_.get(), &DraftOpening::changed, raw, &EditorDraft::apply);
    QObject::connect(draft->opening_.get(), &DraftOpening::loadingChanged, raw, &EditorDraft::loadingChanged);
    draft->deletionHold_ = std::make_unique<DeletionHold>(draft->autosave_);
    // The side requests read the post as the draft lends it, while the draft is there.
    draft->requests_ = DraftSideRequests::create(draft->main_, draft->autosave_,
                                                 std::shared_ptr<const DraftState>(draft, &draft->state_),
                                                 std::shared_ptr<const DraftSaving>(draft, draft->saving_.get()));
    draft->requests_->setErrorHandler(std::move(errorHandler));
    QObject::connect(draft->requests_.get(), &DraftSideRequests::runningChanged, raw, &EditorDraft::requestChanged);
    draft->ownSubscription_ = draft->markdownUpdates_.subscribe([weak](QString text) {
        if (auto self = weak.lock())
            self->markdownPushed(text);
    });
    // The journal is the program's: when it stops or starts keeping text,
    // every draft's status says so.
    QObject::connect(&JournalHealth::instance(), &JournalHealth::problemChanged, raw, [raw] { raw->updateStatus(); });
    raw->updateStatus();
    OpenDrafts::add(draft);
    return draft;
}

EditorDraft::EditorDraft(Setup setup)
    : state_(std::move(setup.session), blankDraft(setup.authorID)),
      authorID_(setup.authorID),
      main_(std::move(setup.main)),
      options_(std::move(setup.options))
{
    if (state_.session && options_.journal)
        recorder_ = std::make_unique<DraftRecorder>(
            options_.journal, state_.session->domain, setup.authorID,
            setup.journalKey.empty() ? DraftJournal::newKey() : std::move(setup.journalKey));
}

std::shared_ptr<EditorDraft> EditorDraft::recover(Setup setup, const JournalEntry &entry, MarkdownSyntax syntax)
{
    setup.journalKey = entry.key;
    auto draft = create(std::move(setup));
    draft->editorOpen_ = false;
    draft->saving_->recoveredFrom(entry);
    draft->state_.details.id = entry.postID;
    draft->state_.details.draftTitle = entry.title.toStdString();
    draft->state_.details.draftSubtitle = entry.subtitle.toStdString();
    draft->replaceText(entry.body);
    if (entry.postID == -1) {
        // A new post: nothing to read first.
        draft->opening_->recover(std::nullopt);
        draft->noteChange();
        draft->autosave_->changedNow();
        return draft;
    }
    // Until the post is read, the entry stays as it was.
    draft->journalState(true);
    draft->opening_->recover(
        DraftOpening::Recovered{draft->state_.details.draftTitle, draft->state_.details.draftSubtitle, entry.body});
    draft->opening_->read(draft->state_.session, entry.postID, syntax, draft);
    return draft;
}

void EditorDraft::attachEditor(ErrorHandler handler)
{
    editorOpen_ = true;
    // Its editor holds it from now on.
    OpenDrafts::release(this);
    requests_->setErrorHandler(std::move(handler));
    emit editorAttached();
}

bool EditorDraft::holdsTextFor(const std::string &domain, std::int64_t authorID, std::int64_t postID) const
{
    return (opening_->isRecovered() || savingStopped()) && state_.session && state_.session->domain == domain &&
           authorID_ == authorID && state_.details.id == postID && !autosave_->isDiscarded();
}

void EditorDraft::dropText()
{
    autosave_->discard();
    if (recorder_)
        recorder_->settle();
    updateStatus();
    OpenDrafts::release(this);
}

EditorDraft::~EditorDraft() { ownSubscription_.dispose(); }

void EditorDraft::editorClosed()
{
    editorOpen_ = false;
    autosave_->saveNow({});
    // Closing the editor is no answer to why saving stopped: the text the
    // service does not have stays in view for the post's next editor.
    if (savingStopped())
        OpenDrafts::keep(shared_from_this());
}

void EditorDraft::saveWithSettings(const PlumewayDraftDetails &chosen, std::function<void(bool)> done)
{
    if (whySavingStopped()) {
        if (done)
            done(false);
        return;
    }
    // A new post with nothing typed is not made for its settings alone.
    if (state_.details.id == -1 && !hasUnsavedChanges()) {
        if (done)
            done(true);
        return;
    }
    setDetails(withSettingsOf(state_.details, chosen));
    // A post the service does not have yet is created by the save of what
    // was typed, which follows the create with the settings it cannot carry.
    if (state_.details.id != -1) {
        saving_->writeNextSave();
        autosave_->changedNow();
    }
    saveNow(std::move(done));
}

void EditorDraft::setDetails(PlumewayDraftDetails details)
{
    // Nothing is written over a post that could not be opened.
    if (details == state_.details || opening_->failure())
        return;
    replaceDetails(std::move(details));
    noteChange();
}

void EditorDraft::apply(const DraftChanges &changes)
{
    if (changes.text && recorder_)
        recorder_->textReplaced();
    if (changes.details)
        emit detailsReplaced(changes.title, changes.subtitle);
    if (changes.saved)
        emit saved(*changes.saved);
    if (changes.shown) {
        {
            const QString shown = state_.handOut();
            markdownUpdates_.onNext(shown);
            if (*changes.shown)
                emit markdownReplaced(shown);
        }
        state_.dropUnsharedHandOut();
    }
    if (changes.journal)
        journalState(*changes.journal);
    if (changes.status)
        updateStatus();
}

void EditorDraft::markdownPushed(const QString &text)
{
    if (opening_->failure())
        return;
    const DraftChanges changes = state_.replaceText(text);
    apply(changes);
    if (changes.text)
        saving_->textChanged();
    noteChange();
}

bool EditorDraft::markdownChanged(const TextChange &change, qsizetype length)
{
    // Nothing is written over a post that could not be opened.
    if (opening_->failure())
        return true;
    const GapText &text = state_.markdown();
    if (!change.fits(text))
        return false;
    // A restyled stretch comes as replaced by itself: no change at all.
    const TextChange narrowed = change.narrowedTo(text);
    if (narrowed.removed == 0 && narrowed.inserted.isEmpty())
        return text.size() == length;
    state_.editText(narrowed);
    if (text.size() != length)
        return false;
    if (recorder_)
        recorder_->changed(narrowed);
    saving_->textChanged();
    noteChange();
    return true;
}

void EditorDraft::replaceText(QString text) { apply(state_.replaceText(std::move(text))); }

void EditorDraft::bodyShownAs(const QString &shown)
{
    if (!opening_->loadedBodyShownOtherwise(state_.markdown(), shown))
        return;
    // Not an edit: the author has changed nothing yet, so nothing is saved
    // until they do; then the text goes out as shown.
    replaceText(shown);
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
        recorder_->record(state_.details, state_.markdown(), unsent, saving_->journalBase(), saving_->sent());
}

void EditorDraft::updateStatus()
{
    auto in = saving_->statusInputs();
    in.openFailure = opening_->failure();
    in.journalProblem = JournalHealth::instance().problem();
    in.openFailedForGood = opening_->failedForGood();
    auto next = SaveStatus::of(in, status_, QDateTime::currentDateTime());
    if (next == status_)
        return;
    const bool wasSaving = isSaving();
    status_ = std::move(next);
    emit saveStatusChanged();
    if (isSaving() != wasSaving)
        emit savingChanged(isSaving());
}

void EditorDraft::load(std::int64_t id, MarkdownSyntax syntax)
{
    if ((opening_->isRecovered() || savingStopped()) && id == state_.details.id) {
        // An editor took over this post's recovered or stopped text: it
        // shows what is here (what is still being read arrives by itself).
        if (!opening_->isLoading()) {
            markdownUpdates_.onNext(state_.handOut());
            state_.dropUnsharedHandOut();
        }
        return;
    }
    opening_->read(state_.session, id, syntax, shared_from_this());
}

void EditorDraft::retryNow()
{
    // Recovered text whose post could not be read has no editor whose
    // "Try Again" would read it again.
    if (opening_->failure() && opening_->waitsForPost() && !editorOpen_) {
        retryLoad();
        return;
    }
    autosave_->retryNow();
}

void EditorDraft::saveAsNewPost()
{
    if (opening_->failure())
        return;
    opening_->dropRecovered();
    apply(saving_->saveAsNewPost());
}

std::optional<QString> EditorDraft::whySavingStopped() const
{
    if (opening_->failure())
        return *opening_->failure();
    return saving_->whyStopped();
}

void EditorDraft::takeTheirs(MarkdownSyntax syntax)
{
    if (const auto changes = saving_->takeTheirs()) {
        apply(*changes);
        opening_->read(state_.session, state_.details.id, syntax, shared_from_this());
    }
}

void EditorDraft::resetUUID()
{
    requests_->resetUUID(
        [self = shared_from_this()](std::int64_t id, std::string uuid) { self->apply(self->saving_->uuidReset(id, uuid)); });
}

rx::Single<rx::Unit> EditorDraft::deleteDraft()
{
    return requests_->deleteDraft([self = shared_from_this()] {
        if (self->recorder_)
            self->recorder_->settle();
    });
}

bool EditorDraft::savingStopped() const
{
    return state_.session && !autosave_->isDiscarded() && !opening_->failure() && saving_->stopped() &&
           saving_->differsFromSaved();
}

void EditorDraft::sessionEnded()
{
    if (!state_.session)
        return;
    // The session goes with the account: a retry, or the next step of a save
    // under way, must not carry it. The journal keeps the entry (the
    // recorder is not settled), for the account's next login.
    state_.session.reset();
    autosave_->suspend(Suspension::sessionEnded);
    updateStatus();
    // Its text waits in the journal for the account's next login.
    OpenDrafts::release(this);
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
    if (deleted)
        OpenDrafts::release(this);
    // Without its editor nothing else would start the save of what waited.
    if (!deleted && !editorOpen_)
        autosave_->saveNow({});
}

} // namespace scrivo
