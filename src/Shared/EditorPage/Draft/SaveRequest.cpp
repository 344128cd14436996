#include "Shared/EditorPage/Draft/SaveRequest.h"

#include "Model/DraftJournal.h"
#include "Shared/EditorPage/Draft/DraftMerge.h"
#include "Shared/EditorPage/Draft/SaveOutcome.h"
#include "Shared/EditorPage/Draft/SentDigest.h"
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

// Rows that may be the post the unanswered creates made: drafts the service
// did not list before the first create went out (a post listed then is
// older than any of them), titled with a title a create carried. Their
// times are not compared with when the create was sent: the service's clock
// is not this computer's. Where the posts listed before are not known, every
// draft with such a title may be it.
std::vector<std::int64_t> createdCandidates(const std::vector<PlumewayDraft> &rows, const SentCreates &creates)
{
    std::vector<std::int64_t> ids;
    for (const auto &row : rows) {
        if (row.isPublished)
            continue;
        if (creates.listedBefore && std::ranges::find(*creates.listedBefore, row.id) != creates.listedBefore->end())
            continue;
        if (!creates.titles.empty() && std::ranges::find(creates.titles, row.draftTitle) == creates.titles.end())
            continue;
        ids.push_back(row.id);
    }
    return ids;
}

// Those of `ids` whose text is one a create sent, read one at a time.
rx::Single<std::vector<Details>> holdingSent(PublicationSession session, std::vector<std::int64_t> ids,
                                             std::vector<std::string> digests, std::vector<Details> found = {})
{
    if (ids.empty())
        return rx::Single<std::vector<Details>>::just(std::move(found));
    const auto id = ids.front();
    ids.erase(ids.begin());
    return DraftsUplink::getDraftDetails(session, id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([session, ids = std::move(ids), digests, found = std::move(found)](Details details) {
            auto holding = found;
            if (holdsOneOf(details, digests))
                holding.push_back(std::move(details));
            return holdingSent(session, ids, digests, std::move(holding));
        });
}

std::vector<std::int64_t> idsOf(const std::vector<PlumewayDraft> &rows)
{
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto &row : rows)
        ids.push_back(row.id);
    return ids;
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

const char *const SaveRequest::maybeTwiceMessage = "A copy of this post may be on the service twice.";

rx::Single<SaveRequest::Created> SaveRequest::findCreated(PublicationSession session, SentCreates creates)
{
    return DraftsUplink::getDrafts(session, DraftFilters{})
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([session, creates = std::move(creates)](std::vector<PlumewayDraft> rows) {
            const bool olderKnown = creates.listedBefore.has_value();
            return holdingSent(session, createdCandidates(rows, creates), creates.texts)
                .map([olderKnown](std::vector<Details> found) {
                    // Without the posts listed before, one found may be an
                    // older look-alike as well as what the create made.
                    if (found.size() > 1 || (!found.empty() && !olderKnown))
                        return Created{std::nullopt, true};
                    if (found.empty())
                        return Created{};
                    return Created{std::move(found.front()), false};
                });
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
    auto session = session_;
    const bool firstCreate = sent->id == -1 && !known.creates.unanswered();
    auto prepared = converted(convert_, queue_, session_, std::move(sent), std::move(markdown), conversionFailed_)
                        .map([learnt](Details draft) {
                            learnt->digest = sentDigest(draft);
                            return draft;
                        });
    if (firstCreate) {
        // The posts there before the create: none of them can be what it
        // makes, should its answer be lost.
        prepared = prepared.flatMap([session, learnt](Details draft) {
            return DraftsUplink::getDrafts(session, DraftFilters{})
                .subscribeOn(DraftsUplink::backgroundScheduler())
                .map([learnt, draft = std::move(draft)](const std::vector<PlumewayDraft> &rows) {
                    learnt->listedBefore = idsOf(rows);
                    return draft;
                });
        });
    }
    if (sending.main && sending.noted) {
        // Noted before the write is sent: a program killed while the write
        // is on its way still knows, at its next start, that the text there
        // is its own, and which posts were there before a create.
        prepared = prepared.observeOn(sending.main)
                       .map([learnt, noted = sending.noted](Details draft) {
                           noted(learnt->digest, learnt->listedBefore);
                           return draft;
                       })
                       .observeOn(queue_)
                       .map([journal = sending.journal](Details draft) {
                           if (journal)
                               journal->flush();
                           return draft;
                       });
    }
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
                    if (!known.creates.unanswered())
                        return writeNow(draft).map(checkAnswer);
                    // A create was sent before and never answered here: the
                    // post it may have made is saved, not made a second time.
                    return findCreated(session, known.creates)
                        .flatMap([draft, learnt, writeNow, checkAnswer](Created earlier) {
                            if (earlier.maybeTwice) {
                                learnt->maybeTwice = true;
                                return rx::Single<Result>::failure(ScrivoError{maybeTwiceMessage});
                            }
                            Details toWrite = draft;
                            if (earlier.post) {
                                toWrite.id = earlier.post->id;
                                if (!toWrite.writeCommentPermissions)
                                    toWrite.writeCommentPermissions = earlier.post->writeCommentPermissions;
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
