#include "Shared/EditorPage/EditorDraft.h"

#include "Uplinks/AccountUplink.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Shared/EditorPage/SaveOutcome.h"
#include "Uplinks/DraftsUplink.h"

#include <QCoreApplication>

#include <atomic>
#include <tuple>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;

// The fields the author edits and a save sends; the body travels as Markdown.
auto editableFields(const Details &d)
{
    return std::tie(d.audience, d.draftTitle, d.draftSubtitle, d.coverImage, d.defaultCommentSort,
                    d.writeCommentPermissions, d.welcomeDescription, d.socialTitle);
}

// A copy of the details without the stored body. A save converts the body
// afresh from the Markdown and the saved state is compared by its editable
// fields only, so copying a long post's JSON on the main thread for every
// save would be pure cost.
Details withoutBody(Details &details)
{
    std::string body = std::move(details.draftBody);
    Details copy = details;
    details.draftBody = std::move(body);
    return copy;
}

// Calls `f` with a pointer to each of the members above.
template <class F>
void forEachEditableField(F f)
{
    f(&Details::audience);
    f(&Details::draftTitle);
    f(&Details::draftSubtitle);
    f(&Details::coverImage);
    f(&Details::defaultCommentSort);
    f(&Details::writeCommentPermissions);
    f(&Details::welcomeDescription);
    f(&Details::socialTitle);
}

// Fields a save sends that the create body has no member for.
constexpr std::optional<std::string> Details::*notCreatedWith[] = {
    &Details::writeCommentPermissions, &Details::defaultCommentSort, &Details::coverImage,
    &Details::welcomeDescription, &Details::socialTitle};

// Every editor that is open or still saving, for the quit path.
std::vector<std::weak_ptr<EditorDraft>> &openDrafts()
{
    static std::vector<std::weak_ptr<EditorDraft>> drafts;
    return drafts;
}

std::vector<std::shared_ptr<EditorDraft>> liveDrafts()
{
    auto &drafts = openDrafts();
    std::erase_if(drafts, [](const std::weak_ptr<EditorDraft> &weak) { return weak.expired(); });
    std::vector<std::shared_ptr<EditorDraft>> live;
    for (const auto &weak : drafts)
        if (auto draft = weak.lock())
            live.push_back(std::move(draft));
    return live;
}

// What a save sends as write-comment permissions when the draft has none.
std::string defaultCommentPermissions(const PlumewayAccountDetails &account)
{
    if (account.pub && account.pub->defaultWriteCommentPermissions)
        return *account.pub->defaultWriteCommentPermissions;
    return "everyone";
}

QString tr(const char *text) { return QCoreApplication::translate("EditorDraft", text); }

// Marks the failure of a save that found the post changed elsewhere.
const ScrivoError changedElsewhere{"changed elsewhere"};

} // namespace

std::shared_ptr<EditorDraft> EditorDraft::create(Setup setup)
{
    auto draft = std::shared_ptr<EditorDraft>(new EditorDraft(std::move(setup)));
    std::weak_ptr<EditorDraft> weak = draft;
    draft->autosave_ = DraftAutosave::create(draft->options_.pauseTimer, draft->options_.pause,
                                             [weak](DraftAutosave::Done done) {
                                                 if (auto self = weak.lock())
                                                     self->startSave(std::move(done));
                                                 else
                                                     done(false);
                                             },
                                             draft->options_.attemptLimit);
    draft->autosave_->setListener([weak] {
        if (auto self = weak.lock())
            self->updateStatus();
    });
    draft->ownSubscription_ = draft->markdownUpdates_.subscribe([weak](QString text) {
        if (auto self = weak.lock())
            self->markdownPushed(text);
    });
    openDrafts().push_back(draft);
    return draft;
}

EditorDraft::EditorDraft(Setup setup)
    : errorHandler(std::move(setup.errorHandler)),
      session_(std::move(setup.session)),
      main_(std::move(setup.main)),
      options_(std::move(setup.options)),
      details_(blankDraft(setup.authorID)),
      savedDetails_(details_)
{
    if (session_ && options_.journal)
        recorder_ = std::make_unique<DraftRecorder>(options_.journal, session_->domain, setup.authorID);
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

rx::Single<std::optional<PlumewayDraftDetails>> EditorDraft::saveRequest(std::optional<PublicationSession> session,
                                                                         PlumewayDraftDetails draft)
{
    using Result = std::optional<Details>;
    if (!session)
        return rx::Single<Result>::just(std::nullopt);
    auto toResult = [](Details saved) { return Result(std::move(saved)); };
    return AccountUplink::getAccountDetails(session->plumewaySid)
        .subscribeOn(AccountUplink::backgroundScheduler())
        .flatMap([session = *session, draft = std::move(draft), toResult](PlumewayAccountDetails account) {
            std::vector<PlumewayUser> bylines{account.user};
            if (draft.id == -1) {
                DraftPOSTData post{draft.audience,      draft.draftBody, std::move(bylines), draft.draftTitle,
                                   draft.draftSubtitle, "",              std::nullopt,       draft.type};
                return DraftsUplink::createDraft(session, std::move(post))
                    .subscribeOn(DraftsUplink::backgroundScheduler())
                    .map(toResult);
            }
            DraftPUTData put{draft.audience,
                             std::move(bylines),
                             draft.coverImage,
                             draft.defaultCommentSort,
                             draft.draftTitle,
                             draft.draftSubtitle,
                             draft.draftBody,
                             draft.writeCommentPermissions.value_or(defaultCommentPermissions(account)),
                             draft.welcomeDescription,
                             draft.socialTitle};
            return DraftsUplink::saveDraft(session, draft.id, std::move(put))
                .subscribeOn(DraftsUplink::backgroundScheduler())
                .map(toResult);
        });
}

void EditorDraft::editorClosed()
{
    store_ = nullptr;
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
    if (!store_)
        return;
    QPointer<EditorPageStore> store = store_;
    emit store->draftDetailsChanged();
    if (store && titleChanged)
        emit store->draftTitleChanged(QString::fromStdString(details_.draftTitle));
    if (store && subtitleChanged)
        emit store->draftSubtitleChanged(QString::fromStdString(details_.draftSubtitle));
}

void EditorDraft::markdownPushed(const QString &text)
{
    if (openFailure_)
        return;
    markdown_ = text;
    // A text past the bounds is tried again once it has changed.
    if (refused_ && refused_->text && *refused_->text != text) {
        refused_.reset();
        autosave_->resume();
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
        recorder_->record(details_, markdown_, unsent, savedDetails_.draftUpdatedAt);
}

bool EditorDraft::differsFromSaved() const
{
    return markdown_ != savedMarkdown_ || editableFields(details_) != editableFields(savedDetails_);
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
    setFlag(Flag::savingDraft, true);

    auto self = shared_from_this();
    const auto conversionFailed = std::make_shared<std::atomic<bool>>(false);
    auto converted = rx::Single<Details>([convert = options_.convert, session = *session_, sent, conversionFailed,
                                          text = sentText](rx::Emitter<Details> down) {
                         auto json = convert(session, text.toStdString());
                         if (auto *error = std::get_if<Error>(&json)) {
                             conversionFailed->store(true);
                             down.error(*error);
                             return;
                         }
                         Details withBody = *sent;
                         withBody.draftBody = std::move(std::get<std::string>(json));
                         down.success(std::move(withBody));
                     }).subscribeOn(options_.editorQueue);
    // Before a save replaces the post, the service's version is read: one
    // that this editor neither wrote nor read was written elsewhere, and is
    // not overwritten without the author's say.
    const auto elsewhere = std::make_shared<std::optional<Details>>();
    converted
        .flatMap([session = *session_, seenVersions = seenVersions_, elsewhere](Details draft) {
            if (draft.id == -1)
                return saveRequest(session, std::move(draft));
            const auto id = draft.id;
            return DraftsUplink::getDraftDetails(session, id)
                .subscribeOn(DraftsUplink::backgroundScheduler())
                .flatMap([session, seenVersions, elsewhere, draft = std::move(draft)](Details service) {
                    if (writtenElsewhere(service.draftUpdatedAt, seenVersions)) {
                        *elsewhere = std::move(service);
                        return rx::Single<std::optional<Details>>::failure(changedElsewhere);
                    }
                    return saveRequest(session, draft);
                });
        })
        .observeOn(main_)
        .subscribe(
            [self, sent, sentText, done, attempt](std::optional<Details> answer) {
                const bool current = self->autosave_->attempt() == attempt && self->autosave_->isSaving();
                if (!current) {
                    // Past its time limit: what it wrote is this editor's own
                    // version, and a create is taken if none was yet.
                    if (answer && answer->id == sent->id)
                        self->seen(answer->draftUpdatedAt);
                    else if (answer && self->details_.id == -1 && checkSaveAnswer(*sent, -1, *answer).accepted)
                        self->saveAnswered(*sent, sentText, std::move(*answer));
                    return;
                }
                if (!answer || self->autosave_->isDiscarded() || (sent->id != -1 && sent->id != self->details_.id)) {
                    self->setFlag(Flag::savingDraft, false);
                    done(true);
                    return;
                }
                const auto check = checkSaveAnswer(*sent, self->details_.id, *answer);
                if (!check.accepted) {
                    // The text stays unsaved here, and the answer is not taken.
                    self->failure_ = check.reason;
                    self->setFlag(Flag::savingDraft, false);
                    done(false);
                    return;
                }
                self->saveAnswered(*sent, sentText, std::move(*answer));
                self->failure_.clear();
                self->forbiddenBefore_ = false;
                self->setFlag(Flag::savingDraft, false);
                done(true);
            },
            [self, done, conversionFailed, sentText, attempt, elsewhere](Error error) {
                if (self->autosave_->attempt() != attempt || !self->autosave_->isSaving())
                    return;
                self->setFlag(Flag::savingDraft, false);
                if (*elsewhere) {
                    self->conflict_ = std::move(**elsewhere);
                    self->autosave_->suspend();
                    done(false);
                    return;
                }
                if (conversionFailed->load())
                    self->refused_ = Refusal{QString(), sentText};
                self->saveFailed(error, conversionFailed->load());
                // A post the service will not take has nothing left that
                // waiting could save: leaving it is not held up.
                done(self->refused_.has_value());
            });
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
    autosave_->suspend();
    updateStatus();
}

void EditorDraft::seen(const std::string &updatedAt)
{
    if (!updatedAt.empty() && std::ranges::find(seenVersions_, updatedAt) == seenVersions_.end())
        seenVersions_.push_back(updatedAt);
}

void EditorDraft::updateStatus()
{
    SaveStatus next;
    using State = SaveStatus::State;
    if (openFailure_) {
        next = {State::openFailed, *openFailure_, {}};
    } else if (autosave_->isDiscarded()) {
        next = {};
    } else if (conflict_) {
        next = {State::conflict, tr("This post was changed elsewhere since this editor last saved or opened it."), {}};
    } else if (refused_) {
        next = {State::refused, refused_->reason, {}};
    } else if (autosave_->isSaving()) {
        next = {State::saving, {}, {}};
    } else if (autosave_->failuresInARow() > 0 && autosave_->hasPendingChange()) {
        next.state = State::notSaved;
        next.reason = autosave_->lastAttemptTimedOut()
                          ? tr("The service did not answer within %1 seconds.")
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(options_.attemptLimit).count())
                          : failure_;
        const bool sameFailure = status_.state == State::notSaved && status_.reason == next.reason;
        next.nextTry = sameFailure ? status_.nextTry
                                   : QDateTime::currentDateTime().addMSecs(autosave_->retryWait().count());
    } else if (autosave_->hasPendingChange()) {
        next.state = State::waiting;
    }
    if (!autosave_->isSaving() && savingDraft_)
        setFlag(Flag::savingDraft, false);
    if (next == status_)
        return;
    status_ = std::move(next);
    if (store_)
        emit store_->saveStatusChanged();
}

void EditorDraft::saveAnswered(const Details &sent, const QString &sentText, Details answer)
{
    seen(answer.draftUpdatedAt);
    savedDetails_ = withoutBody(answer);
    savedMarkdown_ = sentText;

    Details merged = std::move(answer);
    bool followUp = false;
    if (sent.id == -1) {
        // The create had no member for these: keep what the author chose and
        // send it with a save right after.
        for (auto member : notCreatedWith) {
            if (sent.*member && sent.*member != merged.*member) {
                merged.*member = sent.*member;
                followUp = true;
            }
        }
    }
    // The author's edits made while the save was under way win over its answer.
    auto keepEdited = [&](auto member) {
        if (details_.*member != sent.*member)
            merged.*member = details_.*member;
    };
    forEachEditableField(keepEdited);
    replaceDetails(std::move(merged));
    // The entry goes when the editor holds what the service confirmed, else
    // it follows the post's id and the version its text now builds on.
    journalState(differsFromSaved());
    if (followUp)
        autosave_->changedNow();
}

void EditorDraft::takeServiceDetails(Details record)
{
    if (record.id != details_.id)
        return;
    Details merged = record;
    // What the author changed here and the service does not have yet wins.
    auto keepUnsaved = [&](auto member) {
        if (details_.*member != savedDetails_.*member)
            merged.*member = details_.*member;
    };
    forEachEditableField(keepUnsaved);
    seen(record.draftUpdatedAt);
    savedDetails_ = withoutBody(record);
    replaceDetails(std::move(merged));
    journalState(differsFromSaved());
}

void EditorDraft::load(std::int64_t id, MarkdownSyntax syntax)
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
                // Nothing typed now could go anywhere but into a new post
                // the author did not ask for: the editor stays read-only.
                self->openFailure_ =
                    tr("The post could not be opened: %1").arg(QString::fromStdString(messageOf(error)));
                self->report("Could not load draft. " + messageOf(error));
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
    load(*openedID_, openedSyntax_);
}

void EditorDraft::retryNow()
{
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
    refused_.reset();
    conflict_.reset();
    failure_.clear();
    forbiddenBefore_ = false;
    seenVersions_.clear();
    savedDetails_ = blank;
    savedMarkdown_.clear();
    replaceDetails(std::move(fresh));
    autosave_->resume();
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
    return rx::Single<Details>([convert = options_.convert, session = *session_, details = std::move(details),
                                text = markdown.toStdString()](rx::Emitter<Details> down) {
               auto json = convert(session, text);
               if (auto *error = std::get_if<Error>(&json)) {
                   down.error(*error);
                   return;
               }
               Details withBody = details;
               withBody.draftBody = std::move(std::get<std::string>(json));
               down.success(std::move(withBody));
           })
        .subscribeOn(options_.editorQueue)
        .flatMap([session = session_](Details draft) { return saveRequest(session, std::move(draft)); });
}

void EditorDraft::keepMine()
{
    if (!conflict_)
        return;
    // The service's version is known now: the next save goes over it.
    seen(conflict_->draftUpdatedAt);
    conflict_.reset();
    autosave_->resume();
    autosave_->changedNow();
    updateStatus();
}

void EditorDraft::takeTheirs(MarkdownSyntax syntax)
{
    if (!conflict_)
        return;
    // Saving stays stopped until the service's version is here; then it is
    // what the editor holds, and nothing of the author's text is sent over it.
    conflict_.reset();
    updateStatus();
    load(details_.id, syntax);
}

void EditorDraft::loaded(Details details, const QString &text)
{
    seen(details.draftUpdatedAt);
    loadedBody_ = text;
    savedDetails_ = withoutBody(details);
    savedMarkdown_ = text;
    markdown_ = text;
    replaceDetails(std::move(details));
    markdownUpdates_.onNext(text);
    // The first body reaches the text area through the stream; a later one
    // replaces what it shows.
    if (std::exchange(everLoaded_, true) && store_)
        emit store_->markdownReplaced(text);
    // After the author took the service's version, saving goes on from it.
    if (autosave_->isSuspended() && !deletingElsewhere_ && !refused_ && !conflict_ && !deletingDraft_)
        autosave_->resume();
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
    autosave_->suspend();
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
            self->autosave_->resume();
        });
    return request;
}

void EditorDraft::saveNow(std::function<void(bool)> done)
{
    if (deletingElsewhere_ && hasUnsavedChanges()) {
        waitingForDeletion_.push_back(std::move(done));
        return;
    }
    autosave_->saveNow(std::move(done));
}

bool EditorDraft::hasUnsavedChanges() const
{
    // Held back while a delete runs elsewhere, but saved if it fails.
    if (deletingElsewhere_)
        return autosave_->isSaving() || autosave_->hasPendingChange();
    return autosave_->hasUnsavedWork();
}

std::function<void(bool deleted)> EditorDraft::deletionElsewhereStarted()
{
    deletingElsewhere_ = true;
    autosave_->suspend();
    auto self = shared_from_this();
    return [self](bool deleted) { self->deletionElsewhereAnswered(deleted); };
}

void EditorDraft::deletionElsewhereAnswered(bool deleted)
{
    if (!deletingElsewhere_)
        return;
    deletingElsewhere_ = false;
    auto waiting = std::exchange(waitingForDeletion_, {});
    if (deleted) {
        // The author chose to delete the post: nothing of it is left to save.
        autosave_->discard();
        if (recorder_)
            recorder_->settle();
        for (auto &done : waiting)
            if (done)
                done(true);
        return;
    }
    autosave_->resume();
    for (auto &done : waiting)
        autosave_->saveNow(std::move(done));
    // Without its editor nothing else would start the save of what waited.
    if (!store_)
        autosave_->saveNow({});
}

void EditorDraft::retryAllNow()
{
    for (const auto &draft : liveDrafts())
        draft->retryNow();
}

bool EditorDraft::anyUnsavedChanges()
{
    for (const auto &draft : liveDrafts())
        if (draft->hasUnsavedChanges())
            return true;
    return false;
}

void EditorDraft::saveAllNow(std::function<void(bool saved)> done)
{
    struct Tally {
        int waiting = 1;
        bool allSaved = true;
        std::function<void(bool)> done;
        void finish(bool saved)
        {
            allSaved = allSaved && saved;
            if (--waiting == 0 && done)
                std::exchange(done, nullptr)(allSaved);
        }
    };
    auto tally = std::make_shared<Tally>();
    tally->done = std::move(done);
    for (const auto &draft : liveDrafts()) {
        ++tally->waiting;
        draft->saveNow([tally](bool saved) { tally->finish(saved); });
    }
    tally->finish(true);
}

void EditorDraft::setFlag(Flag flag, bool value)
{
    bool *field = nullptr;
    void (EditorPageStore::*signal)(bool) = nullptr;
    switch (flag) {
    case Flag::loadingDraft:
        field = &loadingDraft_;
        signal = &EditorPageStore::loadingDraftChanged;
        break;
    case Flag::savingDraft:
        field = &savingDraft_;
        signal = &EditorPageStore::savingDraftChanged;
        break;
    case Flag::sendingTestEmail:
        field = &sendingTestEmail_;
        signal = &EditorPageStore::sendingTestEmailChanged;
        break;
    case Flag::resettingUUID:
        field = &resettingUUID_;
        signal = &EditorPageStore::resettingUUIDChanged;
        break;
    case Flag::deletingDraft:
        field = &deletingDraft_;
        signal = &EditorPageStore::deletingDraftChanged;
        break;
    }
    if (*field == value)
        return;
    *field = value;
    if (store_)
        emit(store_.data()->*signal)(value);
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
    if (errorHandler)
        errorHandler(ScrivoError{std::move(message)});
}

} // namespace scrivo
