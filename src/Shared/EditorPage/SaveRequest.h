#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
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

// The requests of one save of an editor's post: its Markdown converted to the
// service's document on the editors' queue; for a post the service has, its
// version read first, since one that this editor neither wrote nor read was
// written elsewhere and is not overwritten without the author's say; then the
// account's details for the byline and the create (a post without an id) or
// the save. What the chain learnt on its way (the text cannot be converted,
// the post was changed elsewhere) is read here once it has failed.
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

    // The create (id -1) or save of `draft`, body included: the account's
    // details for the byline, then the request. Nothing is sent before it is
    // subscribed; no value without a session.
    static rx::Single<Result> send(std::optional<PublicationSession> session, Details draft);
    // `details` with the body converted from `markdown`, on `queue`; a
    // conversion that fails also sets `failed`, when given.
    static rx::Single<Details> converted(Converter convert, rx::SchedulerPtr queue, PublicationSession session,
                                         std::shared_ptr<const Details> details, QString markdown,
                                         std::shared_ptr<std::atomic<bool>> failed = nullptr);

    SaveRequest(PublicationSession session, Converter convert, rx::SchedulerPtr queue);

    // The whole chain for `sent` (its body ignored) with the body `markdown`.
    // `seenVersions`: every time of last update this editor has read or written.
    rx::Single<Result> start(std::shared_ptr<const Details> sent, QString markdown,
                             std::vector<std::string> seenVersions);

    // After the chain failed: the text could not be converted (it is past
    // what a post can hold), and the service's version when the post was
    // changed elsewhere.
    bool conversionFailed() const { return conversionFailed_->load(); }
    const std::optional<Details> &changedElsewhere() const { return *elsewhere_; }

private:
    PublicationSession session_;
    Converter convert_;
    rx::SchedulerPtr queue_;
    std::shared_ptr<std::atomic<bool>> conversionFailed_;
    // Written by the chain before it fails, read after that failure arrived.
    std::shared_ptr<std::optional<Details>> elsewhere_;
};

} // namespace scrivo
