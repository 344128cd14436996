#include "Uplinks/Records/PlumewayDraft.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;
using std::int64_t;
using std::string;

PlumewayDraft PlumewayDraft::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    PlumewayDraft draft;
    draft.id = requiredMember<int64_t>(value, "id");
    draft.uuid = requiredMember<string>(value, "uuid");
    draft.publicationID = requiredMember<int64_t>(value, "publication_id");
    draft.postDate = optionalMember<string>(value, "post_date");
    draft.emailSentAt = optionalMember<string>(value, "email_sent_at");
    draft.isPublished = requiredMember<bool>(value, "is_published");
    draft.title = optionalMember<string>(value, "title");
    draft.draftTitle = requiredMember<string>(value, "draft_title");
    draft.draftUpdatedAt = requiredMember<string>(value, "draft_updated_at");
    draft.audience = requiredMember<string>(value, "audience");
    draft.slug = optionalMember<string>(value, "slug");
    draft.scheduledAt = optionalMember<string>(value, "scheduled_at");
    draft.shouldSendEmail = optionalMember<bool>(value, "should_send_email");
    draft.writeCommentPermissions = requiredMember<string>(value, "write_comment_permissions");
    draft.defaultCommentSort = optionalMember<string>(value, "default_comment_sort");
    return draft;
}

PlumewayDraftDetails PlumewayDraftDetails::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    PlumewayDraftDetails details;
    details.id = requiredMember<int64_t>(value, "id");
    details.uuid = requiredMember<string>(value, "uuid");
    details.type = optionalMember<string>(value, "type");
    details.slug = optionalMember<string>(value, "slug");
    details.postDate = optionalMember<string>(value, "post_date");
    details.title = optionalMember<string>(value, "title");
    details.subtitle = optionalMember<string>(value, "subtitle");
    details.podcastURL = optionalMember<string>(value, "podcast_url");
    details.emailSentAt = optionalMember<string>(value, "email_sent_at");
    details.scheduledAt = optionalMember<string>(value, "scheduled_at");
    details.socialTitle = optionalMember<string>(value, "social_title");
    details.welcomeDescription = optionalMember<string>(value, "description");
    details.coverImage = optionalMember<string>(value, "cover_image");
    details.searchEngineTitle = optionalMember<string>(value, "search_engine_title");
    details.searchEngineDescription = optionalMember<string>(value, "search_engine_description");
    details.isPublished = requiredMember<bool>(value, "is_published");
    details.audience = requiredMember<string>(value, "audience");
    details.draftTitle = requiredMember<string>(value, "draft_title");
    details.draftSubtitle = requiredMember<string>(value, "draft_subtitle");
    details.draftAuthorID = optionalMember<int64_t>(value, "draft_author_id");
    details.draftPodcastURL = optionalMember<string>(value, "draft_podcast_url");
    details.draftPodcastDuration = optionalMember<int64_t>(value, "draft_podcast_duration");
    details.podcastDuration = optionalMember<int64_t>(value, "podcast_duration");
    details.draftBody = requiredMember<string>(value, "draft_body");
    details.authorID = optionalMember<int64_t>(value, "author_id");
    details.body = optionalMember<string>(value, "body");
    details.draftUpdatedAt = requiredMember<string>(value, "draft_updated_at");
    details.writeCommentPermissions = optionalMember<string>(value, "write_comment_permissions");
    details.defaultCommentSort = optionalMember<string>(value, "default_comment_sort");
    details.shouldSendEmail = requiredMember<bool>(value, "should_send_email");
    return details;
}

} // namespace scrivo
