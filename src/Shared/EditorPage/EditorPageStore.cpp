/*
 * Implements the store as a thin main-thread front for one EditorDraft. The constructor either
 * takes over a draft left waiting for the post or creates a fresh one, then relays the draft's
 * signals as the store's own. Nearly every getter and action forwards straight to the draft. Only
 * loading and taking the service's version read the Markdown syntax from AppConfig first, and both
 * do nothing once the context is gone. The destructor cuts the relays and tells the draft that the
 * editor closed.
 */
#include "Shared/EditorPage/EditorPageStore.h"

#include "Model/Account.h"
#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/EditorDraft.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/Draft/SaveOutcome.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/State/CurrentAccount.h"

namespace scrivo {

std::shared_ptr<EditorPageStore> EditorPageStore::create(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                                         ErrorHandler errorHandler)
{
    // The short form: default options and no known post, so no waiting draft can be taken over.
    return create(context, std::move(account), std::move(errorHandler), Options{});
}

std::shared_ptr<EditorPageStore> EditorPageStore::create(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                                         ErrorHandler errorHandler, Options options,
                                                         std::optional<std::int64_t> opening)
{
    // A plain new rather than make_shared, because the constructor is private and make_shared
    // could not call it.
    return std::shared_ptr<EditorPageStore>(
        new EditorPageStore(context, std::move(account), std::move(errorHandler), std::move(options), opening));
}

EditorPageStore::EditorPageStore(ManagedObjectContext &context, std::shared_ptr<Account> account,
                                 ErrorHandler errorHandler, Options options, std::optional<std::int64_t> opening)
    : context_(&context), account_(std::move(account))
{
    EditorDraft::Setup setup;
    // Read once, here on the main thread; the background steps get copies.
    setup.session = CurrentAccount::sessionOf(account_.get());
    if (account_)
        setup.authorID = account_->authorID();
    // Text an earlier run left for the post is being saved already, or text
    // whose saving stopped waits for the author: this editor takes that work
    // over rather than reading the post beside it.
    if (opening && setup.session)
        draft_ = OpenDrafts::waiting(setup.session->domain, setup.authorID, *opening);
    // A taken-over draft keeps the setup it was created with, so here it only gains the error
    // handler; `options` and the main scheduler are used only when a new draft is built.
    if (draft_) {
        draft_->attachEditor(std::move(errorHandler));
    } else {
        setup.errorHandler = std::move(errorHandler);
        setup.main = rx::mainScheduler();
        setup.options = std::move(options);
        draft_ = EditorDraft::create(std::move(setup));
    }
    // The connections use this store as their context object and are cut explicitly in the
    // destructor.
    const EditorDraft *draft = draft_.get();
    connect(draft, &EditorDraft::detailsReplaced, this, [this](bool titleChanged, bool subtitleChanged) {
        // A listener may close the editor, and with it this store.
        QPointer<EditorPageStore> alive = this;
        emit draftDetailsChanged();
        if (alive && titleChanged)
            emit draftTitleChanged(draftTitle());
        if (alive && subtitleChanged)
            emit draftSubtitleChanged(draftSubtitle());
    });
    connect(draft, &EditorDraft::loadingChanged, this, &EditorPageStore::loadingDraftChanged);
    // Splits the draft's single request signal into one change signal per kind, so each bool
    // property notifies on its own.
    connect(draft, &EditorDraft::requestChanged, this, [this](EditorDraft::Request request, bool running) {
        using Request = EditorDraft::Request;
        switch (request) {
        case Request::sendingTestEmail:
            emit sendingTestEmailChanged(running);
            break;
        case Request::resettingUUID:
            emit resettingUUIDChanged(running);
            break;
        case Request::deletingDraft:
            emit deletingDraftChanged(running);
            break;
        }
    });
    connect(draft, &EditorDraft::saveStatusChanged, this, &EditorPageStore::saveStatusChanged);
    connect(draft, &EditorDraft::savingChanged, this, &EditorPageStore::savingDraftChanged);
    connect(draft, &EditorDraft::saved, this, &EditorPageStore::postSaved);
    connect(draft, &EditorDraft::markdownReplaced, this, &EditorPageStore::markdownReplaced);
}

// Disconnecting first ensures nothing the draft emits during or after editorClosed() reaches a
// store that is being destroyed.
EditorPageStore::~EditorPageStore()
{
    // What the draft says from now on has nobody to hear it.
    draft_->disconnect(this);
    draft_->editorClosed();
}

const PlumewayDraftDetails &EditorPageStore::draftDetails() const { return draft_->details(); }

void EditorPageStore::setDraftDetails(PlumewayDraftDetails details) { draft_->setDetails(std::move(details)); }

// The details hold std::string, so the title and subtitle convert between UTF-8 and QString on
// every read and write.
QString EditorPageStore::draftTitle() const { return QString::fromStdString(draft_->details().draftTitle); }

void EditorPageStore::setDraftTitle(const QString &title)
{
    draft_->setField(&PlumewayDraftDetails::draftTitle, title.toStdString());
}

QString EditorPageStore::draftSubtitle() const { return QString::fromStdString(draft_->details().draftSubtitle); }

void EditorPageStore::setDraftSubtitle(const QString &subtitle)
{
    draft_->setField(&PlumewayDraftDetails::draftSubtitle, subtitle.toStdString());
}

bool EditorPageStore::loadingDraft() const { return draft_->opening().isLoading(); }
bool EditorPageStore::savingDraft() const { return draft_->isSaving(); }
bool EditorPageStore::sendingTestEmail() const { return draft_->requests().isRunning(EditorDraft::Request::sendingTestEmail); }
bool EditorPageStore::resettingUUID() const { return draft_->requests().isRunning(EditorDraft::Request::resettingUUID); }
bool EditorPageStore::deletingDraft() const { return draft_->requests().isRunning(EditorDraft::Request::deletingDraft); }

const rx::PublishSubject<QString> &EditorPageStore::markdownUpdates() const { return draft_->markdownUpdates(); }

// Passes the draft's answer through unchanged: false tells the view to push its whole text
// instead.
bool EditorPageStore::markdownChanged(const TextChange &change, qsizetype length)
{
    return draft_->markdownChanged(change, length);
}

QString EditorPageStore::markdownBody() const { return draft_->markdown(); }

// Does nothing without an account or once the context object has gone. Otherwise the current
// syntax settings from AppConfig (fetched or created there) go with the load.
void EditorPageStore::loadDraft(std::int64_t id)
{
    if (!account_ || !context_)
        return;
    draft_->load(id, AppConfig::fetchOrCreate(*context_)->markdownSyntax());
}

void EditorPageStore::sendTestEmail(const std::string &to) { draft_->sendTestEmail(to); }

void EditorPageStore::resetUUID() { draft_->resetUUID(); }

rx::Single<rx::Unit> EditorPageStore::deleteDraft() { return draft_->deleteDraft(); }

void EditorPageStore::savePendingNow(std::function<void(bool saved)> done) { draft_->saveNow(std::move(done)); }

void EditorPageStore::saveWithSettings(const PlumewayDraftDetails &chosen, std::function<void(bool saved)> done)
{
    draft_->saveWithSettings(chosen, std::move(done));
}

std::optional<QString> EditorPageStore::whySavingStopped() const { return draft_->whySavingStopped(); }

void EditorPageStore::rememberSent(const std::vector<std::string> &digests, const std::string &createSentAt)
{
    draft_->rememberSent(digests, createSentAt);
}

bool EditorPageStore::hasUnsavedChanges() const { return draft_->hasUnsavedChanges(); }

std::function<void(bool deleted)> EditorPageStore::postBeingDeletedElsewhere()
{
    return draft_->deletionElsewhereStarted();
}

void EditorPageStore::takeServiceDetails(const PlumewayDraftDetails &record) { draft_->takeServiceDetails(record); }

const SaveStatus &EditorPageStore::saveStatus() const { return draft_->saveStatus(); }

void EditorPageStore::retrySave() { draft_->retryNow(); }

void EditorPageStore::retryLoad() { draft_->retryLoad(); }

void EditorPageStore::saveAsNewPost() { draft_->saveAsNewPost(); }

// Joins the title, the subtitle and the draft's current body through copyableText.
QString EditorPageStore::textToCopy() const
{
    return copyableText(draftTitle(), draftSubtitle(), draft_->markdown());
}

void EditorPageStore::keepMine() { draft_->keepMine(); }

// Needs the context for the same syntax settings as loadDraft; without it the call does nothing.
void EditorPageStore::takeTheirs()
{
    if (!context_)
        return;
    draft_->takeTheirs(AppConfig::fetchOrCreate(*context_)->markdownSyntax());
}

const std::optional<PlumewayDraftDetails> &EditorPageStore::serviceVersion() const { return draft_->saving().conflict(); }

void EditorPageStore::bodyShownAs(const QString &shown) { draft_->bodyShownAs(shown); }

} // namespace scrivo
