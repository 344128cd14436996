#pragma once

#include "Model/DraftJournal.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Shared/EditorPage/Draft/DraftState.h"
#include "Shared/EditorPage/Draft/EditorPageOptions.h"
#include "Shared/EditorPage/Draft/SaveHistory.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The saved side of an editor's draft and the road of its saves: what the
// service holds as far as this editor knows (the last load or save), each
// save from its start through SaveRequest to its answer (merged into the
// draft's details, or taken late, or failed), and why saving stopped (the
// post changed elsewhere, or the service refused it) until the author
// chooses. The text itself stays with the draft, which lends its state; what
// a call changed of it, the call returns, and what a save changed when it
// ends, `changed` says. It makes the draft's DraftAutosave, which times its saves.
// Owned by its draft, main thread only; a save under way keeps the draft (the
// `owner`) alive until it ends, and nothing is saved for an owner that is gone.
class DraftSaving final : public QObject {
    Q_OBJECT
public:
    // `saved`: what the service is taken to hold before anything is read.
    // `journalled`: the draft keeps a journal entry, which a save's digest
    // reaches before the save is sent.
    // `draft`: the draft's state, which outlives this.
    DraftSaving(rx::SchedulerPtr main, EditorPageOptions options, bool journalled, PlumewayDraftDetails saved,
                DraftState &draft, std::weak_ptr<const void> owner);

    const std::shared_ptr<DraftAutosave> &autosave() const { return autosave_; }

    bool differsFromSaved() const;
    // The service's version the journal counts the text as based on.
    std::string journalBase() const { return journalBase_.value_or(saved_.draftUpdatedAt); }
    DraftRecorder::Sent sent() const { return history_.sent(); }
    // The creates sent for the post whose answer was not taken.
    const SentCreates &creates() const { return history_.creates(); }
    // What an earlier run of the program sent for this post (see EditorDraft::rememberSent).
    void rememberSent(const std::vector<std::string> &digests, const std::string &creates)
    {
        history_.remember(digests, creates);
    }
    // The text an earlier run left (`entry`) was based on its version of the post.
    void recoveredFrom(const JournalEntry &entry);

    // The next save writes the draft even when it holds what the service
    // was last known to hold: someone (a publish) needs the post on the
    // service to be this editor's, checked against the version read right
    // before the write like every save.
    void writeNextSave() { writeAnyway_ = true; }

    // The draft's text changed (an edit, or a replacement by another text):
    // a refused text past the document's bounds is tried again.
    void textChanged();
    // The post was read: the service holds this. `overwritten`: the text of
    // an earlier run goes over it, and the save's check judges its version.
    void loaded(PlumewayDraftDetails &details, const QString &text, bool overwritten);
    // The loaded body is shown as `shown`: that is what the service holds.
    void loadedBodyShownAs(const QString &shown) { draft_.unsaved.reset(shown, draft_.markdown()); }
    // The service's record of the post, read elsewhere (see EditorDraft::takeServiceDetails).
    DraftChanges takeServiceDetails(PlumewayDraftDetails record);
    // The post `id` has a new secret link: its uuid is `uuid` here and on the
    // service. Ignored when the draft holds another post now.
    DraftChanges uuidReset(std::int64_t id, const std::string &uuid);
    // The service will not take this post's text: saving stops.
    DraftChanges refuse(QString reason);

    // The author's choices once saving stopped. Keep Mine: the next save
    // goes over the service's version. Take Theirs: the conflict is dropped
    // before that version is read (none: there was none). Save as New Post:
    // the draft's text and settings become a post of their own.
    DraftChanges keepMine();
    std::optional<DraftChanges> takeTheirs();
    DraftChanges saveAsNewPost();

    // The service's version of the post when it was changed elsewhere.
    const std::optional<PlumewayDraftDetails> &conflict() const { return conflict_; }
    bool textRefused() const { return refused_ && refused_->pastBounds; }
    // Saving waits for the author's choice.
    bool stopped() const { return conflict_ || refused_; }
    std::optional<QString> whyStopped() const;
    // What the save status is made of, all but a failure to open the post.
    SaveStatus::Inputs statusInputs() const;

signals:
    // What a save changed when it ended, or a change of its timing.
    void changed(const DraftChanges &changes);

private:
    // The autosave's save: sends the draft's text, unless there is no
    // session or nothing the service lacks.
    void start(DraftAutosave::Done done, std::shared_ptr<const void> owner);
    void ended(std::uint64_t attempt, const PlumewayDraftDetails &sent, const QString &sentText,
               std::optional<PlumewayDraftDetails> answer, const SaveRequest &request,
               const DraftAutosave::Done &done);
    void endedLate(std::uint64_t attempt, const PlumewayDraftDetails &sent, const QString &sentText,
                   std::optional<PlumewayDraftDetails> answer, const SaveRequest &request, bool mayHaveLanded);
    void endedWithError(std::uint64_t attempt, const Error &error, const SaveRequest &request,
                        const QString &sentText, const DraftAutosave::Done &done);
    void answered(const PlumewayDraftDetails &sent, const QString &sentText, PlumewayDraftDetails answer);
    void failed(const Error &error, bool conversionFailed);
    // Once a save has ended, whatever it ended with.
    void giveBackMemory() const;

    rx::SchedulerPtr main_;
    EditorPageOptions options_;
    std::shared_ptr<DraftAutosave> autosave_;
    bool journalled_;
    DraftState &draft_;
    SaveHistory history_;

    // What the service holds, as far as this editor knows: the last load or
    // save. Its text is kept as where the draft's text differs from it
    // (DraftState::unsaved), which follows the draft's changes: the text is
    // neither held twice nor compared whole at each key.
    PlumewayDraftDetails saved_;
    // Why the service will not take this post's text; saving stays stopped
    // until the author chooses what to do. A text past the document's
    // bounds (`pastBounds`) is tried again at its next change.
    struct Refusal {
        QString reason;
        bool pastBounds = false;
    };
    std::optional<Refusal> refused_;
    // Why the last save failed, while another try is planned.
    QString failure_;
    bool forbiddenBefore_ = false;
    // The service's version of the post, changed elsewhere since this editor
    // last read or wrote it.
    std::optional<PlumewayDraftDetails> conflict_;
    // The service's version the journal counts the text as based on, where
    // it is not the last one read or written: the one text an earlier run
    // left was based on, or one the author chose to write over (Keep Mine).
    std::optional<std::string> journalBase_;
    // See writeNextSave(); the save that starts next takes it.
    bool writeAnyway_ = false;
};

} // namespace scrivo
