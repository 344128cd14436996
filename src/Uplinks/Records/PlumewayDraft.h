#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace scrivo {

// One row of the drafts list. Dates stay the service's ISO-8601 text so that
// rows sort by comparing them as strings.
struct PlumewayDraft {
    std::int64_t id = 0;
    std::string uuid;
    std::int64_t publicationID = 0;
    std::optional<std::string> postDate;
    std::optional<std::string> emailSentAt;
    bool isPublished = false;
    std::optional<std::string> title;
    std::string draftTitle;
    std::string draftUpdatedAt;
    std::string audience;
    std::optional<std::string> slug;
    std::optional<std::string> scheduledAt;
    std::optional<bool> shouldSendEmail;
    std::string writeCommentPermissions;
    std::optional<std::string> defaultCommentSort;

    static PlumewayDraft fromJson(const nlohmann::json &value);

    bool operator==(const PlumewayDraft &) const = default;
};

// One draft or post in full. The editor makes a blank one with id -1 for a
// post that does not exist on the service yet.
struct PlumewayDraftDetails {
    std::int64_t id = -1;
    std::string uuid;
    std::optional<std::string> type;
    std::optional<std::string> slug;
    std::optional<std::string> postDate;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> podcastURL;
    std::optional<std::string> emailSentAt;
    std::optional<std::string> scheduledAt;
    std::optional<std::string> socialTitle;
    std::optional<std::string> welcomeDescription; // the service's "description"
    std::optional<std::string> coverImage;
    std::optional<std::string> searchEngineTitle;
    std::optional<std::string> searchEngineDescription;
    bool isPublished = false;
    std::string audience;
    std::string draftTitle;
    std::string draftSubtitle;
    std::optional<std::int64_t> draftAuthorID;
    std::optional<std::string> draftPodcastURL;
    std::optional<std::int64_t> draftPodcastDuration;
    std::optional<std::int64_t> podcastDuration;
    std::string draftBody; // the document tree as JSON text
    std::optional<std::int64_t> authorID;
    std::optional<std::string> body;
    std::string draftUpdatedAt;
    std::optional<std::string> writeCommentPermissions;
    std::optional<std::string> defaultCommentSort;
    bool shouldSendEmail = false;

    static PlumewayDraftDetails fromJson(const nlohmann::json &value);

    bool operator==(const PlumewayDraftDetails &) const = default;
};

} // namespace scrivo
