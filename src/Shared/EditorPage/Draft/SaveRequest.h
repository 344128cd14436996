#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Shared/EditorPage/Draft/SentCreates.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace scrivo {

class DraftJournal;

// The requests of one save of an editor's post: its Markdown converted to the
// service's document on the editors' queue; what is about to be sent noted by
// the editor (and its journal written) before anything goes out; then the
// account's details for the byline and, for a post the service has, its
// version read immediately before the write: a version that this editor
// neither wrote nor read, and whose text is none this program sent, was
// written elsewhere and is not overwritten without the author's say. The
// version is read from the post's row in the drafts list, which carries no
// text; when that row is missing or shows a time this editor has not seen,
// the post's details are read after it, and their text tells this program's
// own late write from a change made elsewhere. A post
// without an id is created; before its first create the posts the service
// lists are noted, and when a create of it was sent before and its answer
// never taken, the post that create made is looked for first (findCreated)
// and saved instead of making a second one. What the chain learnt on its way
// is read here once it has ended.
//
// The service has no conditional write: a change saved elsewhere between
// the version read and the write is still overwritten. Nothing else is sent
// between the two, so that window is one request's round trip. The list is
// trusted to show the post's time as its details do.
//
// Made on the main thread; the chain runs on the editors' queue and the
// transport's threads, and its end is observed wherever the caller says.
class SaveRequest {
public:
    using Details = PlumewayDraftDetails;
    // The service's record of the saved post; none when no account is stored.
    using Result = std::optional<Details>;
    // Markdown to the service's document JSON; blocks while embeds are fetched.
    using Converter = std::function<std::variant<std::string, Error>(const PublicationSession &, std::string_view)>;

    // What the editor knows of the post on the service.
    struct Known {
        // Every time of last update this editor has read or written.
        std::vector<std::string> seenVersions;
        // Digests of what this program sent for the post (SentDigest).
        std::vector<std::string> sentDigests;
        // The creates of the post sent without their answer taken.
        SentCreates creates;
    };

    // Told on `main`, once the text is converted and before the write: the
    // digest of what is about to be sent and, before a post's first create,
    // the posts the service listed (none otherwise). When a journal is
    // given, what was handed to it meanwhile is written before the write
    // goes out.
    struct Sending {
        rx::SchedulerPtr main;
        std::function<void(const std::string &digest, const std::optional<std::vector<std::int64_t>> &listedBefore)>
            noted;
        std::shared_ptr<DraftJournal> journal;
    };

    // What findCreated found: the post, or none; `maybeTwice` when more than
    // one post may be what the creates made (or older posts could not be
    // told from it), so that none is taken or deleted.
    struct Created {
        std::optional<Details> post;
        bool maybeTwice = false;
    };
    // What is said when a post may be on the service twice.
    static const char *const maybeTwiceMessage;

    // `details` with the body converted from `markdown`, on `queue`; a
    // conversion that fails also sets `failed`, when given.
    static rx::Single<Details> converted(Converter convert, rx::SchedulerPtr queue, PublicationSession session,
                                         std::shared_ptr<const Details> details, QString markdown,
                                         std::shared_ptr<std::atomic<bool>> failed = nullptr);

    // The post that the unanswered `creates` made, if the drafts list shows
    // it: a draft not listed before the first create went out, titled with
    // one of the titles sent, that holds exactly one of the texts sent with
    // a create (title, subtitle and document alike). No older post, however
    // alike, is taken; when more than one post may be it, none is.
    static rx::Single<Created> findCreated(PublicationSession session, SentCreates creates);

    SaveRequest(PublicationSession session, Converter convert, rx::SchedulerPtr queue);

    // The whole chain for `sent` (its body ignored) with the body `markdown`.
    rx::Single<Result> start(std::shared_ptr<const Details> sent, QString markdown, Known known,
                             Sending sending = {});

    // After the chain ended (its value or error has arrived):
    // the text could not be converted (it is past what a post can hold);
    bool conversionFailed() const { return conversionFailed_->load(); }
    // the service's version when the post was changed elsewhere;
    const std::optional<Details> &changedElsewhere() const { return learnt_->elsewhere; }
    // times of last update found on the service holding this program's own text;
    const std::vector<std::string> &ownVersions() const { return learnt_->ownVersions; }
    // the write (create or save) was sent, so the service may hold it;
    bool writeSent() const { return learnt_->writeSent.load(); }
    // a create's answer holds exactly the text that was sent (a post that
    // holds anything else is not the one this create made);
    bool answerHoldsSent() const { return learnt_->answerHoldsSent.load(); }
    // the digest of what was sent (empty when nothing was converted);
    const std::string &digest() const { return learnt_->digest; }
    // the look for what an unanswered create made found more than one post
    // that may be it: nothing was written.
    bool maybeTwice() const { return learnt_->maybeTwice.load(); }

private:
    struct Learnt {
        std::optional<Details> elsewhere;
        std::vector<std::string> ownVersions;
        std::string digest;
        std::optional<std::vector<std::int64_t>> listedBefore;
        std::atomic<bool> writeSent = false;
        std::atomic<bool> maybeTwice = false;
        std::atomic<bool> answerHoldsSent = true;
    };

    PublicationSession session_;
    Converter convert_;
    rx::SchedulerPtr queue_;
    std::shared_ptr<std::atomic<bool>> conversionFailed_;
    // Written by the chain before it ends, read after its end arrived.
    std::shared_ptr<Learnt> learnt_;
};

} // namespace scrivo
