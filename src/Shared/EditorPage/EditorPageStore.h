#pragma once

#include "Model/TextChange.h"
#include "Reactive/Error.h"
#include "Reactive/PublishSubject.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Shared/EditorPage/Draft/EditorPageOptions.h"
#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Shared/PublishPage/PostEditor.h"
#include "Shared/State/ErrorHandler.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

class Account;
class EditorDraft;
class ManagedObjectContext;

// The store behind one post open in the editor: the post's details, one flag
// per kind of running request, and the stream of the body's Markdown.
//
// Saving is automatic: every change of the text or of the details starts a
// pause of three seconds; when it ends the text is converted on the editors'
// shared background queue and saved (created on the service for a new post).
// One save runs at a time. When the store goes away (the editor closes) a
// change still waiting for its pause is saved at once, and the work stays
// alive until the service has answered.
//
// The road of one keystroke to "Saved at …", thread by thread:
//  1. main: MarkdownEditorView reports the edit (where, how much went, what
//     came); EditorPageView hands it to markdownChanged(); EditorDraft applies
//     it to its text in place (kept with a gap where the author types, while
//     UnsavedStretch follows what differs from the saved text), hands the
//     edit to the journal (DraftRecorder; DraftJournal writes on a thread of
//     its own) and restarts the pause (DraftAutosave, on the pause timer:
//     main). The whole text goes through markdownUpdates() only when it is
//     loaded or pushed.
//  2. main: the pause ends; DraftSaving::start makes the save's own copy of
//     the text and starts a SaveRequest with it.
//  3. the editors' queue (one thread for every editor): the Markdown becomes
//     the service's document (the converter; it waits there for embeds);
//     main then notes the digest of what goes out and the journal holds it
//     before anything is sent.
//  4. the transport's thread (HttpTransport, started from the drafts and
//     login clients' schedulers): the account's details, then the post's
//     version, read right before the PUT (POST for a new post) from its row
//     in the drafts list, or from its details where the list does not settle
//     it; the account
//     page and the answer with the whole document are decoded on the
//     large-answer thread (largeAnswerScheduler()).
//  5. main (observeOn): DraftSaving::ended merges the answer with what
//     was typed meanwhile (DraftMerge), settles the journal and sets the
//     SaveStatus; SaveIndicatorView shows "Saved at …".
//
// Main thread only; lives in a shared_ptr made by create(). Requests keep
// its EditorDraft, not the store, alive until they end.
class EditorPageStore final : public QObject,
                              public PostEditor,
                              public std::enable_shared_from_this<EditorPageStore> {
    Q_OBJECT
    Q_PROPERTY(QString draftTitle READ draftTitle WRITE setDraftTitle NOTIFY draftTitleChanged)
    Q_PROPERTY(QString draftSubtitle READ draftSubtitle WRITE setDraftSubtitle NOTIFY draftSubtitleChanged)
    Q_PROPERTY(bool loadingDraft READ loadingDraft NOTIFY loadingDraftChanged)
    Q_PROPERTY(bool savingDraft READ savingDraft NOTIFY savingDraftChanged)
    Q_PROPERTY(bool sendingTestEmail READ sendingTestEmail NOTIFY sendingTestEmailChanged)
    Q_PROPERTY(bool resettingUUID READ resettingUUID NOTIFY resettingUUIDChanged)
    Q_PROPERTY(bool deletingDraft READ deletingDraft NOTIFY deletingDraftChanged)
public:
    // What tests replace; the program uses the defaults.
    using Options = EditorPageOptions;

    // `account`: the logged-in one when the editor opens (CurrentAccount's);
    // none when nobody is, and then nothing is sent.
    static std::shared_ptr<EditorPageStore> create(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                                   ErrorHandler errorHandler);
    // `opening`: the post this store is for, when known; text an earlier run
    // left for it, still being recovered, is taken over and shown.
    static std::shared_ptr<EditorPageStore> create(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                                   ErrorHandler errorHandler, Options options,
                                                   std::optional<std::int64_t> opening = std::nullopt);
    ~EditorPageStore() override;

    // The logged-in account at creation; null when none was stored.
    const std::shared_ptr<Account> &account() const { return account_; }

    // The post being edited: the blank draft (id -1) until a load or a save
    // replaces it. Writing it (title, subtitle, audience, comment settings)
    // starts the pause of the automatic saving when something changed.
    const PlumewayDraftDetails &draftDetails() const override;
    void setDraftDetails(PlumewayDraftDetails details);
    QString draftTitle() const;
    void setDraftTitle(const QString &title);
    QString draftSubtitle() const;
    void setDraftSubtitle(const QString &subtitle);

    // From loadDraft until its answer (or failure) has been applied.
    bool loadingDraft() const;
    // A save is on its way: the save status says so (saveStatus()).
    bool savingDraft() const;
    bool sendingTestEmail() const;
    bool resettingUUID() const;
    bool deletingDraft() const;

    // Where the text on screen stands with the service. A failed save is
    // said here, not reported to the error handler: it is tried again on
    // its own (see SaveStatus).
    const SaveStatus &saveStatus() const;
    // Tries a failed save again now.
    void retrySave();
    // Opens again a post that could not be opened.
    void retryLoad();
    // The author's text and settings become a new post, in this editor, in
    // place of the post the service refused or changed elsewhere.
    void saveAsNewPost();
    // The text that "copy" puts on the clipboard: title, subtitle and body.
    QString textToCopy() const;
    // The post was changed elsewhere (saveStatus() says conflict): keep this
    // editor's text, saved over the other version, or take the service's
    // version into this editor (the author's own text is no longer kept
    // here: save or copy it first).
    void keepMine();
    void takeTheirs();
    // The service's version when the post was changed elsewhere.
    const std::optional<PlumewayDraftDetails> &serviceVersion() const;
    // The text area shows the loaded body as `shown`: what it normalises
    // (line separators) is not an edit and is not saved until one follows.
    void bodyShownAs(const QString &shown);

    // The body's Markdown as it changes: the loaded body, then every change
    // the editor pushes. Values pass to the subscribers present at the time;
    // nothing is replayed (see markdownBody()).
    const rx::PublishSubject<QString> &markdownUpdates() const;
    // A change the editor made to the body (see EditorDraft::markdownChanged):
    // false when the store's body no longer follows the editor's, whose whole
    // text then goes into markdownUpdates().
    bool markdownChanged(const TextChange &change, qsizetype length);
    // The latest body the store knows (loaded, pushed or changed), made
    // whole: not for a key's road.
    QString markdownBody() const;

    // Loads the post's details and body; "Could not load draft. …" on failure.
    void loadDraft(std::int64_t id);
    void sendTestEmail(const std::string &to);
    void resetUUID();
    // One value once the post is deleted (at once, without a request, for a
    // post never saved); a delete waits for a create still under way.
    rx::Single<rx::Unit> deleteDraft();

    // Saves what is pending now, without waiting for the pause, and calls
    // `done` once the service has everything (true) or a save failed (false).
    // With nothing pending `done` is called at once.
    void savePendingNow(std::function<void(bool saved)> done);
    void saveWithSettings(const PlumewayDraftDetails &chosen, std::function<void(bool saved)> done) override;
    std::optional<QString> whySavingStopped() const override;
    // What an earlier run sent for this post (its journal entry): see
    // EditorDraft::rememberSent().
    void rememberSent(const std::vector<std::string> &digests, const std::string &createSentAt);
    // Typed or changed work that is not on the service yet.
    bool hasUnsavedChanges() const;

    // The post is being deleted elsewhere (the drafts list has sent the
    // delete the author asked for). Until the answer nothing more is saved
    // over it; what waits still counts as unsaved, and savePendingNow()
    // waits for the answer. The returned function takes that answer, once:
    // true when the service deleted the post (what waited is dropped, a save
    // still on its way no longer counts and its failure is not reported,
    // nothing is sent for the post again), false when the delete failed
    // (saving goes on as before, with what waited). It keeps the post's work
    // alive until it is called, also after the store has gone.
    std::function<void(bool deleted)> postBeingDeletedElsewhere();

    // The service's record of this post after it was saved, published,
    // scheduled or unscheduled elsewhere (the publish sheet): taken as what
    // the service holds, so that the next automatic save sends the settings
    // chosen there instead of reverting them. Edits made here and not saved
    // yet stay and go out with that save. A record of another post is ignored.
    void takeServiceDetails(const PlumewayDraftDetails &record) override;

signals:
    void draftDetailsChanged();
    void draftTitleChanged(const QString &title);
    void draftSubtitleChanged(const QString &subtitle);
    void loadingDraftChanged(bool loading);
    void savingDraftChanged(bool saving);
    void sendingTestEmailChanged(bool sending);
    void resettingUUIDChanged(bool resetting);
    void deletingDraftChanged(bool deleting);
    void saveStatusChanged();
    // A save reached the service: `record` is its answer (its body left out).
    void postSaved(const PlumewayDraftDetails &record);
    // The body was loaded again from the service (the author took the
    // service's version): the text area shows it.
    void markdownReplaced(const QString &markdown);

private:
    EditorPageStore(ManagedObjectContext &context, std::shared_ptr<Account> account, ErrorHandler errorHandler,
                    Options options, std::optional<std::int64_t> opening);

    QPointer<ManagedObjectContext> context_;
    std::shared_ptr<Account> account_;
    std::shared_ptr<EditorDraft> draft_;
};

} // namespace scrivo
