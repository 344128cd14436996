#pragma once

#include "Model/DraftJournal.h"
#include "Model/TextChange.h"
#include "Reactive/PublishSubject.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Shared/EditorPage/Draft/DeletionHold.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/DraftOpening.h"
#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Shared/EditorPage/Draft/DraftSaving.h"
#include "Shared/EditorPage/Draft/DraftSideRequests.h"
#include "Shared/EditorPage/Draft/DraftState.h"
#include "Shared/EditorPage/Draft/EditorPageOptions.h"
#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Shared/State/ErrorHandler.h"
#include "TextSettings/MarkdownSyntax.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The working part of an EditorPageStore: the post, its text and their saving.
// It is separate from the store so that it can outlive it: when the editor
// closes, what was still waiting for its pause is saved at once, and the
// requests keep this object (not the page's store) alive until they end.
// The store passes its signals on while it is there. Its helpers each hold
// one job: DraftAutosave when to save, DraftSaving the saves and what the
// service holds (with SaveRequest one save's requests and SaveHistory what is
// known of the service's post), DraftOpening the opening (through
// DraftLoader) and text recovered from the journal, DraftSideRequests the
// requests beside saving, DeletionHold a delete sent elsewhere, DraftRecorder
// the journal, SaveStatus the words for it all. It owns the post as it stands
// (DraftState) and lends it to them; they change it in place and return what
// they changed (DraftChanges), or say it in their `changed` signal for what
// ends later, and from that alone it emits, journals and updates the status.
// None of them calls back into it.
// Main thread only; lives in a shared_ptr made by create().
class EditorDraft final : public QObject, public std::enable_shared_from_this<EditorDraft> {
    Q_OBJECT
public:
    struct Setup {
        std::optional<PublicationSession> session; // none when no account is stored
        std::int64_t authorID = -1;
        ErrorHandler errorHandler;
        rx::SchedulerPtr main;
        EditorPageOptions options;
        // The post's key in the journal; default: a fresh one.
        std::string journalKey{};
    };
    using Request = DraftSideRequests::Request;

    static std::shared_ptr<EditorDraft> create(Setup setup);
    // A draft with no editor yet, holding text an earlier run left in the
    // journal (`entry`, of the account of `setup`): it reads the post, puts
    // the text over it and saves it the way an editor saves typed text, the
    // version the text was based on standing for what this editor last read.
    // An editor opened on the post takes it over (attachEditor()).
    static std::shared_ptr<EditorDraft> recover(Setup setup, const JournalEntry &entry, MarkdownSyntax syntax);
    ~EditorDraft() override;

    // An editor shows this draft from now on; side requests report to `errorHandler`.
    void attachEditor(ErrorHandler errorHandler);
    bool hasEditor() const { return editorOpen_; }
    // Holds text for the post `postID` of the account (`domain`, `authorID`)
    // that the service does not have: made by recover(), or its saving
    // stopped (the editor that closed on it left it waiting).
    bool holdsTextFor(const std::string &domain, std::int64_t authorID, std::int64_t postID) const;
    // Drops the text for good, from the journal too (the author copied it).
    void dropText();

    // The store is gone: save a waiting change at once. Text whose saving
    // stopped keeps the draft open (OpenDrafts::keep) for the next editor
    // of the post and for the questions before leaving.
    void editorClosed();

    const PlumewayDraftDetails &details() const { return state_.details; }
    void setDetails(PlumewayDraftDetails details);
    // The title or subtitle as the author types it: one field changes, and
    // the rest of the details (the service's whole document among them) is
    // neither copied nor compared at each key.
    void setField(std::string PlumewayDraftDetails::*field, std::string value)
    {
        if (state_.details.*field == value || opening_->failure())
            return;
        state_.details.*field = std::move(value);
        emit detailsReplaced(field == &PlumewayDraftDetails::draftTitle,
                             field == &PlumewayDraftDetails::draftSubtitle);
        noteChange();
    }
    // The text, made whole: for what needs all of it at once (the copy
    // offered to the author), never at a key.
    QString markdown() const { return state_.markdown().text(); }
    const rx::PublishSubject<QString> &markdownUpdates() const { return markdownUpdates_; }
    // The text area's change of the text, applied to the draft's text in
    // place and handed to the journal as it is: a key costs what it weighs,
    // not the text. False when the text, changed, is not `length` long (the
    // text area's length after it): it no longer follows the text area's,
    // whose whole text must then be pushed.
    bool markdownChanged(const TextChange &change, qsizetype length);
    const std::optional<PublicationSession> &session() const { return state_.session; }

    const SaveStatus &saveStatus() const { return status_; }
    // A save is on its way, as the save status says.
    bool isSaving() const { return status_.state == SaveStatus::State::saving; }
    // Its helpers, for what is read of them alone: the saves and what the
    // service holds, the opening, the requests beside saving.
    const DraftSaving &saving() const { return *saving_; }
    const DraftOpening &opening() const { return *opening_; }
    const DraftSideRequests &requests() const { return *requests_; }

    void load(std::int64_t id, MarkdownSyntax syntax);
    void sendTestEmail(std::string to) { requests_->sendTestEmail(std::move(to)); }
    void resetUUID();
    rx::Single<rx::Unit> deleteDraft();
    void saveNow(std::function<void(bool)> done) { deletionHold_->saveNow(std::move(done)); }
    // The publish sheet's write: the settings chosen there (`chosen`, see
    // withSettingsOf) become the draft's, and the post is written as the
    // draft holds it now through this draft's own saves (the version read
    // right before the write), also when nothing differs from what the
    // service was last known to hold. `done` as for saveNow(); a version
    // this editor never saw stops the write, and saving, as for typed text.
    void saveWithSettings(const PlumewayDraftDetails &chosen, std::function<void(bool)> done);
    bool hasUnsavedChanges() const { return deletionHold_->anyUnsavedWork(); }
    // Text the service does not have waits for the author's choice (changed
    // elsewhere, or refused): saving has stopped.
    bool savingStopped() const;
    // The account logged out: nothing more is sent, and what is unsaved
    // stays in the journal.
    void sessionEnded();
    // See EditorPageStore::postBeingDeletedElsewhere.
    std::function<void(bool deleted)> deletionElsewhereStarted();
    void takeServiceDetails(PlumewayDraftDetails record) { apply(saving_->takeServiceDetails(std::move(record))); }
    // The text area shows the loaded body as `shown` (it turns some line
    // separators into line breaks): that is the body as loaded.
    void bodyShownAs(const QString &shown);
    void retryNow();
    void retryLoad() { apply(opening_->retry(state_.session, shared_from_this())); }
    void saveAsNewPost();
    void keepMine() { apply(saving_->keepMine()); }
    void takeTheirs(MarkdownSyntax syntax);
    // Why nothing is saved now and nothing may be sent over the post (it was
    // changed elsewhere, the service refused it, it could not be opened);
    // none while saving goes on.
    std::optional<QString> whySavingStopped() const;
    // What an earlier run of the program sent for this post (from its journal
    // entry): the service holding one of those texts holds this program's own
    // save; the creates of `creates` (SentCreates' text, empty: none) may
    // have made the post already.
    void rememberSent(const std::vector<std::string> &digests, const std::string &creates)
    {
        saving_->rememberSent(digests, creates);
    }

signals:
    // The details were replaced; with them the title, the subtitle, or both.
    void detailsReplaced(bool titleChanged, bool subtitleChanged);
    void loadingChanged(bool loading);
    void requestChanged(EditorDraft::Request request, bool running);
    void saveStatusChanged();
    void savingChanged(bool saving);
    // A save reached the service: `record` is its answer (its body left out).
    void saved(const PlumewayDraftDetails &record);
    // The body was loaded again (the author took the service's version).
    void markdownReplaced(const QString &markdown);
    // An editor took this draft over.
    void editorAttached();

private:
    explicit EditorDraft(Setup setup);
    void markdownPushed(const QString &text);
    // The text, replaced as a whole (not by a change).
    void replaceText(QString text);
    void noteChange();
    // Hands the current state to the journal (or settles its entry).
    void journalState(bool unsent);
    // Tells what a helper changed: to the journal, the signals and the status.
    void apply(const DraftChanges &changes);
    void replaceDetails(PlumewayDraftDetails details) { apply(state_.replaceDetails(std::move(details))); }
    void deletionElsewhereAnswered(bool deleted);
    void updateStatus();

    // The post as it stands here, lent to the helpers (saving_, opening_):
    // declared before them, so that it outlives them.
    DraftState state_;
    std::int64_t authorID_ = -1;
    rx::SchedulerPtr main_;
    EditorPageOptions options_;
    bool editorOpen_ = true;
    rx::PublishSubject<QString> markdownUpdates_;
    rx::Disposable ownSubscription_;
    std::shared_ptr<DraftAutosave> autosave_;
    std::unique_ptr<DraftRecorder> recorder_; // none without an account or a journal
    std::unique_ptr<DeletionHold> deletionHold_;
    std::shared_ptr<DraftSideRequests> requests_;
    std::unique_ptr<DraftSaving> saving_;
    std::unique_ptr<DraftOpening> opening_;
    SaveStatus status_;
};

} // namespace scrivo
