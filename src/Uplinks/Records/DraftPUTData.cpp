#include "Uplinks/Records/DraftPUTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;

nlohmann::json DraftPUTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "audience", audience);
    putMember(object, "draft_bylines", draftBylines);
    putOrNull(object, "cover_image", coverImage);
    putOrNull(object, "default_comment_sort", defaultCommentSort);
    putMember(object, "draft_title", draftTitle);
    putMember(object, "draft_subtitle", draftSubtitle);
    putMember(object, "draft_body", draftBody);
    putMember(object, "write_comment_permissions", writeCommentPermissions);
    putOrNull(object, "description", welcomeDescription);
    putOrNull(object, "social_title", socialTitle);
    return object;
}

nlohmann::json DraftPOSTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "draft_title", draftTitle);
    putMember(object, "draft_bylines", draftBylines);
    putMember(object, "draft_subtitle", draftSubtitle);
    putMember(object, "draft_podcast_url", draftPodcastURL);
    putIfPresent(object, "draft_podcast_duration", draftPodcastDuration);
    putMember(object, "draft_body", draftBody);
    putMember(object, "audience", audience);
    putIfPresent(object, "type", type);
    return object;
}

nlohmann::json ScheduleDraftPOSTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "should_send_email", shouldSendEmail);
    putOrNull(object, "post_date", postDate);
    return object;
}

nlohmann::json PublishDraftPOSTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "send", send);
    putOrNull(object, "theBrowserLinks", theBrowserLinks);
    return object;
}

} // namespace scrivo
