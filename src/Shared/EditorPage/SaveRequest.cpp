#include "Shared/EditorPage/SaveRequest.h"

#include "Model/DraftJournal.h"
#include "Shared/EditorPage/DraftMerge.h"
#include "Shared/EditorPage/SaveOutcome.h"
#include "Shared/EditorPage/SentDigest.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/DraftsUplink.h"

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;
using Result = SaveRequest::Result;

// What a save sends as write-comment permissions when the draft has none.
std::string defaultCommentPermissions(const PlumewayAccountDetails &account)
{
    if (account.pub && account.pub->defaultWriteCommentPermissions)
        return *account.pub->defaultWriteCommentPermissions;
    return "everyone";
}

// Marks the failure of a save that found the post changed elsewhere.
const ScrivoError changedElsewhereError{"changed elsewhere"};

// The create (id -1) or save of `draft`, with the byline of `account`.
rx::Single<Result> write(const PublicationSession &session, const Details &draft, const PlumewayAccountDetails &account)
{
    auto toResult = [](Details saved) { return Result(std::move(saved)); };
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
}

// Rows that may be the post an earlier create made: drafts with the same
// title, the latest changed first, a few at most. Their times are not
// compared with when the create was sent: the service's clock is not this
// computer's. What makes one the post is its text (firstHoldingSent).
std::vector<std::int64_t> createdCandidates(const std::vector<PlumewayDraft> &rows, const std::string &title)
{
    std::vector<const PlumewayDraft *> found;
    for (const auto &row : rows)
        if (!row.isPublished && row.draftTitle == title)
            found.push_back(&row);
    // The service writes its times in one form: as text they sort as times.
    std::ranges::stable_sort(found, [](const auto *a, const auto *b) { return a->draftUpdatedAt > b->draftUpdatedAt; });
    std::vector<std::int64_t> ids;
    for (const auto *row : found)
        if (ids.size() < 3)
            ids.push_back(row->id);
    return ids;
}

// The first of `ids` whose text is one this program sent, read one at a time.
rx::Single<std::optional<Details>> firstHoldingSent(PublicationSession session, std::vector<std::int64_t> ids,
                                                    std::vector<std::string> digests)
{
    if (ids.empty())
        return rx::Single<std::optional<Details>>::just(std::nullopt);
    const auto id = ids.front();
    ids.erase(ids.begin());
    return DraftsUplink::getDraftDetails(session, id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([session, ids = std::move(ids), digests](Details found) {
            if (holdsOneOf(found, digests))
                return rx::Single<std::optional<Details>>::just(std::move(found));
            return firstHoldingSent(session, ids, digests);
        });
}

// The list a post is shown in, as the service files it.
DraftFilters listOf(const Details &draft)
{
    using Type = DraftFilterView::DraftTypeFilter;
    if (draft.isPublished)
        return {Type::published};
    if (draft.scheduledAt)
        return {Type::scheduled};
    return {Type::draft};
}

// Whether the drafts list shows post `id` at a time of last update this
// editor has seen: a few dozen rows without bodies, where the post's details
// would carry its whole document. Anything else (the post not among the rows,
// a time never seen) is left to the details, which can tell this program's
// own late write from a change made elsewhere.
rx::Single<bool> listShowsSeenVersion(const PublicationSession &session, const Details &draft,
                                      std::vector<std::string> seenVersions)
{
    return DraftsUplink::getDrafts(session, listOf(draft))
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .map([id = draft.id, seenVersions = std::move(seenVersions)](const std::vector<PlumewayDraft> &rows) {
            const auto row = std::ranges::find(rows, id, &PlumewayDraft::id);
            return row != rows.end() && !row->draftUpdatedAt.empty()
                   && !writtenElsewhere(row->draftUpdatedAt, seenVersions);
        });
}

} // namespace

rx::Single<std::optional<Details>> SaveRequest::findCreated(PublicationSession session, std::string title,
                                                            std::vector<std::string> digests)
{
    return DraftsUplink::getDrafts(session, DraftFilters{})
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([session, title = std::move(title), digests = std::move(digests)](std::vector<PlumewayDraft> rows) {
            return firstHoldingSent(session, createdCandidates(rows, title), digests);
        });
}

rx::Single<Details> SaveRequest::converted(Converter convert, rx::SchedulerPtr queue, PublicationSession session,
                                           std::shared_ptr<const Details> details, QString markdown,
                                           std::shared_ptr<std::atomic<bool>> failed)
{
    // The details are shared, not copied: the pipeline's stages copy what
    // they capture.
    return rx::Single<Details>([convert = std::move(convert), session = std::move(session), details = std::move(details),
                                markdown = std::move(markdown), failed](rx::Emitter<Details> down) {
               auto json = convert(session, markdown.toStdString());
               if (auto *error = std::get_if<Error>(&json)) {
                   if (failed)
                       failed->store(true);
                   down.error(*error);
                   return;
               }
               Details withBody = *details;
               withBody.draftBody = std::move(std::get<std::string>(json));
               down.success(std::move(withBody));
           })
        .subscribeOn(std::move(queue));
}

SaveRequest::SaveRequest(PublicationSession session, Converter convert, rx::SchedulerPtr queue)
    : session_(std::move(session)), convert_(std::move(convert)), queue_(std::move(queue)),
      conversionFailed_(std::make_shared<std::atomic<bool>>(false)), learnt_(std::make_shared<Learnt>())
{
}

rx::Single<Result> SaveRequest::start(std::shared_ptr<const Details> sent, QString markdown, Known known,
                                      Sending sending)
{
    auto learnt = learnt_;
    auto prepared = converted(convert_, queue_, session_, std::move(sent), std::move(markdown), conversionFailed_)
                        .map([learnt](Details draft) {
                            learnt->digest = sentDigest(draft);
                            return draft;
                        });
    if (sending.main && sending.noted) {
        // Noted before anything is sent: a program killed while the write is
        // on its way still knows, at its next start, that the text there is
        // its own.
        prepared = prepared.observeOn(sending.main)
                       .map([learnt, noted = sending.noted](Details draft) {
                           noted(learnt->digest);
                           return draft;
                       })
                       .observeOn(queue_)
                       .map([journal = sending.journal](Details draft) {
                           if (journal)
                               journal->flush();
                           return draft;
                       });
    }
    auto session = session_;
    return prepared.flatMap([session, known = std::move(known), learnt](Details draft) {
        return AccountUplink::getAccountDetails(session.plumewaySid)
            .subscribeOn(AccountUplink::backgroundScheduler())
            .flatMap([session, known, learnt, draft = std::move(draft)](PlumewayAccountDetails account) {
                auto digests = known.sentDigests;
                digests.push_back(learnt->digest);
                const auto writeNow = [session, learnt, account](const Details &toWrite) {
                    learnt->writeSent = true;
                    return write(session, toWrite, account);
                };
                if (draft.id == -1) {
                    auto checkAnswer = [learnt](Result answer) {
                        if (answer && sentDigest(*answer) != learnt->digest)
                            learnt->answerHoldsSent = false;
                        return answer;
                    };
                    if (known.createSentAt.empty())
                        return writeNow(draft).map(checkAnswer);
                    // A create was sent before and never answered here: the
                    // post it may have made is saved, not made a second time.
                    return findCreated(session, draft.draftTitle, digests)
                        .flatMap([draft, writeNow, checkAnswer](std::optional<Details> earlier) {
                            Details toWrite = draft;
                            if (earlier) {
                                toWrite.id = earlier->id;
                                if (!toWrite.writeCommentPermissions)
                                    toWrite.writeCommentPermissions = earlier->writeCommentPermissions;
                            }
                            return writeNow(toWrite).map(checkAnswer);
                        });
                }
                // The version is read last, right before the write: from
                // the drafts list where it settles it, else from the details.
                return listShowsSeenVersion(session, draft, known.seenVersions)
                    .flatMap([session, known, learnt, digests, draft, writeNow](bool seen) {
                        if (seen)
                            return writeNow(draft);
                        return DraftsUplink::getDraftDetails(session, draft.id)
                            .subscribeOn(DraftsUplink::backgroundScheduler())
                            .flatMap([known, learnt, digests, draft, writeNow](Details service) {
                                // It already holds exactly what would be
                                // written (a save whose answer was lost):
                                // there is nothing to send.
                                if (sentDigest(service) == learnt->digest && sameEditableFields(service, draft)) {
                                    learnt->ownVersions.push_back(service.draftUpdatedAt);
                                    return rx::Single<Result>::just(Result(std::move(service)));
                                }
                                if (writtenElsewhere(service.draftUpdatedAt, known.seenVersions)) {
                                    if (!holdsOneOf(service, digests)) {
                                        learnt->elsewhere = std::move(service);
                                        return rx::Single<Result>::failure(changedElsewhereError);
                                    }
                                    // This program's own save, whose answer
                                    // did not come (in time).
                                    learnt->ownVersions.push_back(service.draftUpdatedAt);
                                }
                                return writeNow(draft);
                            });
                    });
            });
    });
}

} // namespace scrivo
