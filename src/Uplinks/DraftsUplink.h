#pragma once

#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Uplinks/Transport/PublicationSession.h"
#include "Uplinks/Records/DraftFilters.h"
#include "Uplinks/Records/DraftPUTData.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The client of the service's draft and post operations on the publication's
// host. Every operation returns a cold stream: each subscription builds and
// sends one request on the subscribing thread and ends with one value or one
// error, delivered on the transport's thread. Rejected requests fail with
// ScrivoError "<status> <operation's text>".
class DraftsUplink {
public:
    DraftsUplink() = delete;

    struct TestEmailPOSTData {
        std::optional<std::string> email; // left out when absent: the body is then "{}"
        nlohmann::json toJson() const;
    };

    struct TestEmailResponse {
        std::optional<std::int64_t> count;
        static TestEmailResponse fromJson(const nlohmann::json &value);
    };

    struct ResetUUIDResponse {
        std::optional<std::string> uuid; // the draft's new secret-link identifier
        static ResetUUIDResponse fromJson(const nlohmann::json &value);
    };

    // The serial scheduler the callers start draft operations on; created on
    // first use and kept for the life of the process.
    static rx::SchedulerPtr backgroundScheduler();

    // The reading of a post, its publish and its schedule fail with this
    // (anotherPostMessage) when the service answers with another post than
    // the one asked for: nothing of that post is taken for this one.
    static std::string anotherPostMessage(std::int64_t answeredID);

    // Only the filter's type reaches the service; its direction is the page's own.
    static rx::Single<std::vector<PlumewayDraft>> getDrafts(PublicationSession session, DraftFilters filters);
    static rx::Single<PlumewayDraftDetails> getDraftDetails(PublicationSession session, std::int64_t id);
    static rx::Single<PlumewayDraftDetails> saveDraft(PublicationSession session, std::int64_t id, DraftPUTData data);
    static rx::Single<PlumewayDraftDetails> createDraft(PublicationSession session, DraftPOSTData data);
    static rx::Single<rx::Unit> deleteDraft(PublicationSession session, std::int64_t id);
    static rx::Single<TestEmailResponse> sendTestEmail(PublicationSession session, std::int64_t id,
                                                       std::optional<std::string> email);
    static rx::Single<ResetUUIDResponse> resetUUID(PublicationSession session, std::int64_t id);
    static rx::Single<PlumewayDraftDetails> publishDraft(PublicationSession session, std::int64_t id,
                                                         PublishDraftPOSTData data);
    static rx::Single<PlumewayDraftDetails> scheduleDraft(PublicationSession session, std::int64_t id,
                                                          ScheduleDraftPOSTData data);

    // "/api/v1/drafts?&" + "filter=<type>&" unless the type is all + "offset=0&limit=40".
    static std::string listPath(const DraftFilters &filters);
};

} // namespace scrivo
