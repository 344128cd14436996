#include "Shared/EditorPage/Draft/DraftSaving.h"

#include "Platform/FreedMemory.h"
#include "Shared/EditorPage/Draft/DraftMerge.h"
#include "Shared/EditorPage/Draft/SaveOutcome.h"

#include <utility>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;
using Suspension = DraftAutosave::Suspension;

} // namespace

DraftSaving::DraftSaving(rx::SchedulerPtr main, EditorPageOptions options, bool journalled, PlumewayDraftDetails saved,
                         DraftState &draft, std::weak_ptr<const void> owner)
    : main_(std::move(main)),
      options_(std::move(options)),
      journalled_(journalled),
      draft_(draft),
      saved_(std::move(saved))
{
    // The autosave may outlive this object (a side request holds it): it
    // speaks to it only while the owner, which holds this, is there.
    autosave_ = DraftAutosave::create(
        options_.pauseTimer, options_.pause,
        [this, owner](DraftAutosave::Done done) {
            if (auto alive = owner.lock())
                start(std::move(done), std::move(alive));
            else
                done(false);
        },
        options_.attemptLimit);
    autosave_->setListener([this, owner] {
        if (owner.lock())
            emit changed(DraftChanges::statusOnly());
    });
}

void DraftSaving::giveBackMemory() const
{
    // The conversion's trees, the body and the answer were freed on the
    // editor queue and the network's threads; what the C library keeps of
    // them goes back to the system, once per save, off the main thread.
    options_.editorQueue->schedule(&platform::FreedMemory::giveBack);
}

void DraftSaving::recoveredFrom(const JournalEntry &entry)
{
    rememberSent(entry.sentDigests, entry.createSentAt);
    history_.seen(entry.baseUpdatedAt);
    journalBase_ = entry.baseUpdatedAt;
}

bool DraftSaving::differsFromSaved() const
{
    return history_.inDoubt() || draft_.unsaved.differs() || !sameEditableFields(draft_.details, saved_);
}

void DraftSaving::start(DraftAutosave::Done done, std::shared_ptr<const void> owner)
{
    const auto &session = draft_.session;
    const bool writeAnyway = std::exchange(writeAnyway_, false);
    if (!session || (!differsFromSaved() && !writeAnyway)) {
        // Nothing can be sent without an account; nothing needs to be when
        // the author went back to what the service has.
        done(true);
        return;
    }
    // Shared, not copied: the pipeline's stages copy what they capture.
    const auto sent = std::make_shared<const Details>(withoutBody(draft_.details));
    // The save's own copy of the text, made once: the draft's text is edited
    // in place while the save is out, and nothing it holds is shared.
    const QString sentText = draft_.markdown().text();
    const auto attempt = autosave_->attempt();
    const bool create = sent->id == -1;

    // `this` lives as long as its owner: the answer keeps the owner alive,
    // the digest's note only speaks to one still there.
    std::weak_ptr<const void> weak = owner;
    SaveRequest request(*session, options_.convert, options_.editorQueue);
    SaveRequest::Sending sending{
        main_,
        [this, weak, create, title = sent->draftTitle](const std::string &digest,
                                                       const std::optional<std::vector<std::int64_t>> &listedBefore) {
            if (auto alive = weak.lock()) {
                history_.sending(digest, create, title, listedBefore);
                emit changed(DraftChanges::journalOnly(differsFromSaved()));
            }
        },
        journalled_ ? options_.journal : nullptr};
    request.start(sent, sentText, history_.known(create), std::move(sending))
        .observeOn(main_)
        .subscribe(
            [this, owner, request, sent, sentText, done, attempt](std::optional<Details> answer) {
                ended(attempt, *sent, sentText, std::move(answer), request, done);
                giveBackMemory();
            },
            [this, owner, request, sentText, done, attempt](Error error) {
                endedWithError(attempt, error, request, sentText, done);
                giveBackMemory();
            });
}

void DraftSaving::ended(std::uint64_t attempt, const Details &sent, const QString &sentText,
                        std::optional<Details> answer, const SaveRequest &request, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        history_.seen(version);
    const bool current = autosave_->attempt() == attempt && autosave_->isSaving();
    if (!current) {
        endedLate(attempt, sent, sentText, std::move(answer), request, request.writeSent());
        return;
    }
    const std::int64_t heldID = draft_.details.id;
    if (!answer || autosave_->isDiscarded() || (sent.id != -1 && sent.id != heldID)) {
        done(true);
        return;
    }
    auto check = checkSaveAnswer(sent, heldID, *answer);
    if (check.accepted && sent.id == -1 && !request.answerHoldsSent())
        check = {false, tr("The service answered the new post with another post (%1).").arg(answer->id)};
    if (!check.accepted) {
        // The text stays unsaved here, and the answer is not taken.
        failure_ = check.reason;
        done(false);
        return;
    }
    history_.confirmed(attempt);
    answered(sent, sentText, std::move(*answer));
    failure_.clear();
    forbiddenBefore_ = false;
    done(true);
}

void DraftSaving::endedLate(std::uint64_t attempt, const Details &sent, const QString &sentText,
                            std::optional<Details> answer, const SaveRequest &request, bool mayHaveLanded)
{
    if (autosave_->isDiscarded())
        return;
    // Past its time limit: what it wrote is this editor's own version, and
    // a create is taken if none was yet.
    if (answer && sent.id != -1 && answer->id == sent.id)
        history_.seen(answer->draftUpdatedAt);
    else if (answer && sent.id == -1 && draft_.details.id == -1 && checkSaveAnswer(sent, -1, *answer).accepted &&
             request.answerHoldsSent())
        answered(sent, sentText, std::move(*answer));
    // A later save has been confirmed since this one was sent: the service
    // may have taken this one last, and then holds older text than the
    // screen. The newest text goes out again, after a fresh version read.
    if (mayHaveLanded && history_.lateWriteMayHaveLanded(attempt, autosave_->attempt())) {
        emit changed(DraftChanges::journalOnly(true));
        autosave_->changedNow();
    }
    emit changed(DraftChanges::statusOnly());
}

void DraftSaving::endedWithError(std::uint64_t attempt, const Error &error, const SaveRequest &request,
                                 const QString &sentText, const DraftAutosave::Done &done)
{
    for (const auto &version : request.ownVersions())
        history_.seen(version);
    if (autosave_->attempt() != attempt || !autosave_->isSaving()) {
        // A write refused with a status was not taken; one whose connection
        // failed may have been.
        endedLate(attempt, Details{}, sentText, std::nullopt, request, request.writeSent() && !httpStatusOf(error));
        return;
    }
    if (!request.writeSent() || httpStatusOf(error))
        history_.madeNothing();
    if (request.changedElsewhere()) {
        conflict_ = request.changedElsewhere();
        autosave_->suspend(Suspension::conflict);
        done(false);
        return;
    }
    if (request.maybeTwice()) {
        // Neither post is written, nor a third made: the author chooses.
        emit changed(refuse(tr(SaveRequest::maybeTwiceMessage)));
        done(true);
        return;
    }
    if (auto wait = askedRetryWait(error))
        autosave_->waitBeforeNextTry(std::chrono::duration_cast<rx::Duration>(*wait));
    if (request.conversionFailed())
        refused_ = Refusal{QString(), true};
    failed(error, request.conversionFailed());
    // A post the service will not take has nothing left that waiting could
    // save: leaving it is not held up.
    done(refused_.has_value());
}

void DraftSaving::failed(const Error &error, bool conversionFailed)
{
    // A save that met the post deleted failed for that reason alone.
    if (autosave_->isDiscarded())
        return;
    const auto status = httpStatusOf(error);
    const SaveFailure failure = judgeSaveFailure(error, conversionFailed, forbiddenBefore_);
    forbiddenBefore_ = status == 401 || status == 403;
    if (failure.forGood) {
        emit changed(refuse(failure.reason));
        return;
    }
    failure_ = failure.reason;
}

DraftChanges DraftSaving::refuse(QString reason)
{
    if (!refused_)
        refused_ = Refusal{};
    refused_->reason = std::move(reason);
    // Leaving the post is never held up by a text the service will not take.
    autosave_->suspend(Suspension::refused);
    return DraftChanges::statusOnly();
}

void DraftSaving::answered(const Details &sent, const QString &sentText, Details answer)
{
    history_.seen(answer.draftUpdatedAt);
    journalBase_.reset();
    if (sent.id == -1)
        history_.created();
    saved_ = withoutBody(answer);
    draft_.unsaved.reset(sentText, draft_.markdown());

    auto merged = mergeSaveAnswer(sent, draft_.details, std::move(answer));
    DraftChanges changes = draft_.replaceDetails(std::move(merged.details));
    changes.saved = saved_;
    // The entry goes when the editor holds what the service confirmed, else
    // it follows the post's id and the version its text now builds on.
    changes.journal = differsFromSaved();
    emit changed(changes);
    if (merged.followUp)
        autosave_->changedNow();
}

DraftChanges DraftSaving::takeServiceDetails(Details record)
{
    if (record.id != draft_.details.id)
        return {};
    Details merged = mergeServiceRecord(draft_.details, saved_, record);
    history_.seen(record.draftUpdatedAt);
    saved_ = withoutBody(record);
    DraftChanges changes = draft_.replaceDetails(std::move(merged));
    changes.journal = differsFromSaved();
    return changes;
}

void DraftSaving::textChanged()
{
    if (refused_ && refused_->pastBounds) {
        refused_.reset();
        autosave_->resume(Suspension::refused);
    }
}

void DraftSaving::loaded(Details &details, const QString &text, bool overwritten)
{
    saved_ = withoutBody(details);
    draft_.unsaved.reset(text, draft_.markdown());
    if (!overwritten)
        history_.seen(details.draftUpdatedAt);
}

DraftChanges DraftSaving::uuidReset(std::int64_t id, const std::string &uuid)
{
    // "Save as New Post" may have moved the draft to a post of its own while
    // the answer was on its way: the old post's link is not the new one's.
    if (id != draft_.details.id)
        return {};
    auto details = draft_.details;
    details.uuid = uuid;
    saved_.uuid = uuid;
    return draft_.replaceDetails(std::move(details));
}

DraftChanges DraftSaving::keepMine()
{
    if (!conflict_)
        return {};
    // The service's version is known now: the next save goes over it.
    history_.seen(conflict_->draftUpdatedAt);
    journalBase_ = conflict_->draftUpdatedAt;
    conflict_.reset();
    autosave_->resume(Suspension::conflict);
    autosave_->changedNow();
    return DraftChanges::statusOnly();
}

std::optional<DraftChanges> DraftSaving::takeTheirs()
{
    if (!conflict_)
        return std::nullopt;
    // Saving stays stopped until the service's version is here; then it is
    // what the editor holds, and nothing of the author's text is sent over it.
    conflict_.reset();
    journalBase_.reset();
    return DraftChanges::statusOnly();
}

DraftChanges DraftSaving::saveAsNewPost()
{
    writeAnyway_ = false;
    // The post the service refused or changed is left as it is there.
    journalBase_.reset();
    refused_.reset();
    conflict_.reset();
    failure_.clear();
    forbiddenBefore_ = false;
    history_.forget();
    saved_ = blankDraft(draft_.details.draftAuthorID.value_or(-1));
    draft_.unsaved.reset(QString(), draft_.markdown());
    DraftChanges changes = draft_.replaceDetails(asNewPost(draft_.details));
    autosave_->resume(Suspension::conflict);
    autosave_->resume(Suspension::refused);
    autosave_->changedNow();
    changes.status = true;
    return changes;
}

std::optional<QString> DraftSaving::whyStopped() const
{
    if (conflict_)
        return SaveStatus::conflictReason();
    if (refused_)
        return refused_->reason;
    return std::nullopt;
}

SaveStatus::Inputs DraftSaving::statusInputs() const
{
    SaveStatus::Inputs in;
    in.discarded = autosave_->isDiscarded();
    in.conflict = conflict_.has_value();
    if (refused_)
        in.refusal = refused_->reason;
    in.textRefused = textRefused();
    in.saving = autosave_->isSaving();
    in.pendingChange = autosave_->hasPendingChange();
    in.failuresInARow = autosave_->failuresInARow();
    in.failure = failure_;
    in.lastAttemptTimedOut = autosave_->lastAttemptTimedOut();
    in.attemptLimit = options_.attemptLimit;
    in.retryWait = autosave_->retryWait();
    return in;
}

} // namespace scrivo
