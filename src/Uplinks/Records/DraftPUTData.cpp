/*
 * Member tables for the four request bodies, from which writeRecord builds each toJson object.
 * Nullable entries are always written, as null when absent, while member entries on optional
 * fields are left out when absent.
 */
#include "Uplinks/Records/DraftPUTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using json::member;
using json::nullable;

namespace {

// Save body: cover image, comment sort, description and social title are nullable, so a cleared
// field reaches the service as null; welcomeDescription goes out under the key "description".
constexpr auto putMembers = std::tuple{
    member("audience", &DraftPUTData::audience),
    member("draft_bylines", &DraftPUTData::draftBylines),
    nullable("cover_image", &DraftPUTData::coverImage),
    nullable("default_comment_sort", &DraftPUTData::defaultCommentSort),
    member("draft_title", &DraftPUTData::draftTitle),
    member("draft_subtitle", &DraftPUTData::draftSubtitle),
    member("draft_body", &DraftPUTData::draftBody),
    member("write_comment_permissions", &DraftPUTData::writeCommentPermissions),
    nullable("description", &DraftPUTData::welcomeDescription),
    nullable("social_title", &DraftPUTData::socialTitle),
};

// Create body: duration and type are optional fields given through member, so they are omitted
// when absent; the podcast URL is a plain string and always written.
constexpr auto postMembers = std::tuple{
    member("draft_title", &DraftPOSTData::draftTitle),
    member("draft_bylines", &DraftPOSTData::draftBylines),
    member("draft_subtitle", &DraftPOSTData::draftSubtitle),
    member("draft_podcast_url", &DraftPOSTData::draftPodcastURL),
    member("draft_podcast_duration", &DraftPOSTData::draftPodcastDuration),
    member("draft_body", &DraftPOSTData::draftBody),
    member("audience", &DraftPOSTData::audience),
    member("type", &DraftPOSTData::type),
};

// post_date is written as null when absent.
constexpr auto scheduleMembers = std::tuple{
    member("should_send_email", &ScheduleDraftPOSTData::shouldSendEmail),
    nullable("post_date", &ScheduleDraftPOSTData::postDate),
};

// theBrowserLinks is always written, null when none.
constexpr auto publishMembers = std::tuple{
    member("send", &PublishDraftPOSTData::send),
    nullable("theBrowserLinks", &PublishDraftPOSTData::theBrowserLinks),
};

} // namespace

nlohmann::json DraftPUTData::toJson() const { return json::writeRecord(*this, putMembers); }
nlohmann::json DraftPOSTData::toJson() const { return json::writeRecord(*this, postMembers); }
nlohmann::json ScheduleDraftPOSTData::toJson() const { return json::writeRecord(*this, scheduleMembers); }
nlohmann::json PublishDraftPOSTData::toJson() const { return json::writeRecord(*this, publishMembers); }

} // namespace scrivo
