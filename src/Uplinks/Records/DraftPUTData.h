#pragma once

// The JSON bodies the drafts client sends: save, create, schedule, publish.

#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The body of a save. The four optional strings are always sent, as null when
// absent, so that clearing a field on the service is possible.
struct DraftPUTData {
    std::string audience;
    std::vector<PlumewayUser> draftBylines;
    std::optional<std::string> coverImage;
    std::optional<std::string> defaultCommentSort;
    std::string draftTitle;
    std::string draftSubtitle;
    std::string draftBody;
    std::string writeCommentPermissions;
    std::optional<std::string> welcomeDescription; // written as "description"
    std::optional<std::string> socialTitle;

    nlohmann::json toJson() const;
};

// The body of a create; the podcast URL is always written, the duration and
// type only when present.
struct DraftPOSTData {
    std::string audience;
    std::string draftBody;
    std::vector<PlumewayUser> draftBylines;
    std::string draftTitle;
    std::string draftSubtitle;
    std::string draftPodcastURL;
    std::optional<std::int64_t> draftPodcastDuration;
    std::optional<std::string> type;

    nlohmann::json toJson() const;
};

// Schedules a post for `postDate`; an absent date (sent as null) unschedules it.
struct ScheduleDraftPOSTData {
    bool shouldSendEmail = false;
    std::optional<std::string> postDate;

    nlohmann::json toJson() const;
};

struct PublishDraftPOSTData {
    bool send = false;
    std::optional<std::string> theBrowserLinks;

    nlohmann::json toJson() const;
};

} // namespace scrivo
