#pragma once

#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/EditorPage/Draft/SentCreates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// What an editor knows of its post on the service beyond the last answer it
// took: every version it has read or written, the texts this program sent
// (a version holding one of them is this program's own save, not a change
// made elsewhere), the creates that went out whose answer was not taken
// (SentCreates), and
// whether a save that ended past its time limit may have written over a newer
// one. Main thread only.
class SaveHistory {
public:
    // How many of the latest texts sent are remembered: more than the saves
    // that can be on their way at once.
    static constexpr std::size_t sentRemembered = 16;

    // A time of last update this editor has read or written (empty: none).
    void seen(const std::string &updatedAt);
    // A save of the text with this digest, titled `title`, is about to be
    // sent; `create`: it makes the post, and `listedBefore` are the posts
    // the service listed before it (read for the first create only).
    void sending(const std::string &digest, bool create, const std::string &title = {},
                 const std::optional<std::vector<std::int64_t>> &listedBefore = std::nullopt);
    // What an earlier run of the program sent (from its journal entry;
    // `creates` as SentCreates::toText() wrote it).
    void remember(const std::vector<std::string> &digests, const std::string &creates);
    // The create's answer was taken: no create is unanswered any more.
    void created() { known_.creates = {}; }
    const SentCreates &creates() const { return known_.creates; }
    // The save last sent failed before its write reached the service, or
    // its write was refused with a status: a create it was made nothing. An
    // unanswered create before it is still known.
    void madeNothing();

    // What the check before a save knows; `create`: the save makes the post.
    SaveRequest::Known known(bool create) const;
    // What the journal keeps of what was sent.
    DraftRecorder::Sent sent() const { return {known_.sentDigests, known_.creates.toText()}; }

    // The save counted `attempt` was confirmed: it ends a doubt raised before it started.
    void confirmed(std::uint64_t attempt);
    // The save `attempt` ended past its limit and its write may have reached
    // the service: when a later save was confirmed meanwhile, the service may
    // hold older text than the editor, and it is in doubt until a save
    // started after `latest` is confirmed. Says whether that is so.
    bool lateWriteMayHaveLanded(std::uint64_t attempt, std::uint64_t latest);
    bool inDoubt() const { return inDoubt_; }

    // The editor's text becomes a new post: nothing known holds for it.
    void forget();

private:
    SaveRequest::Known known_;
    // The save last sent was the first create of the post.
    bool firstCreateLast_ = false;
    std::uint64_t confirmedAttempt_ = 0;
    bool inDoubt_ = false;
    std::uint64_t doubtSince_ = 0;
};

} // namespace scrivo
