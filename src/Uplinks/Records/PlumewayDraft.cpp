/*
 * Reads the service's drafts list rows and full draft records from JSON. Each type has a table
 * pairing a service key with a field, and fromJson hands that table to the shared record reader;
 * neither type is written back as JSON here. The two tables share most keys, but only the list row
 * has "publication_id", and only the full record has keys such as "type", "subtitle" and
 * "draft_body".
 */
#include "Uplinks/Records/PlumewayDraft.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using json::member;

namespace {

// The same key can map to a different field type in the two records: here "should_send_email"
// fills an optional bool and "write_comment_permissions" a plain string, while the full record
// makes the opposite choice for each.
constexpr auto draftMembers = std::tuple{
    member("id", &PlumewayDraft::id),
    member("uuid", &PlumewayDraft::uuid),
    member("publication_id", &PlumewayDraft::publicationID),
    member("post_date", &PlumewayDraft::postDate),
    member("email_sent_at", &PlumewayDraft::emailSentAt),
    member("is_published", &PlumewayDraft::isPublished),
    member("title", &PlumewayDraft::title),
    member("draft_title", &PlumewayDraft::draftTitle),
    member("draft_updated_at", &PlumewayDraft::draftUpdatedAt),
    member("audience", &PlumewayDraft::audience),
    member("slug", &PlumewayDraft::slug),
    member("scheduled_at", &PlumewayDraft::scheduledAt),
    member("should_send_email", &PlumewayDraft::shouldSendEmail),
    member("write_comment_permissions", &PlumewayDraft::writeCommentPermissions),
    member("default_comment_sort", &PlumewayDraft::defaultCommentSort),
};

// The service key "description" fills welcomeDescription, the one entry whose field name does not
// follow its key; "draft_body" is read into a plain string, so the document tree stays as JSON
// text and is not parsed here.
constexpr auto detailsMembers = std::tuple{
    member("id", &PlumewayDraftDetails::id),
    member("uuid", &PlumewayDraftDetails::uuid),
    member("type", &PlumewayDraftDetails::type),
    member("slug", &PlumewayDraftDetails::slug),
    member("post_date", &PlumewayDraftDetails::postDate),
    member("title", &PlumewayDraftDetails::title),
    member("subtitle", &PlumewayDraftDetails::subtitle),
    member("podcast_url", &PlumewayDraftDetails::podcastURL),
    member("email_sent_at", &PlumewayDraftDetails::emailSentAt),
    member("scheduled_at", &PlumewayDraftDetails::scheduledAt),
    member("social_title", &PlumewayDraftDetails::socialTitle),
    member("description", &PlumewayDraftDetails::welcomeDescription),
    member("cover_image", &PlumewayDraftDetails::coverImage),
    member("search_engine_title", &PlumewayDraftDetails::searchEngineTitle),
    member("search_engine_description", &PlumewayDraftDetails::searchEngineDescription),
    member("is_published", &PlumewayDraftDetails::isPublished),
    member("audience", &PlumewayDraftDetails::audience),
    member("draft_title", &PlumewayDraftDetails::draftTitle),
    member("draft_subtitle", &PlumewayDraftDetails::draftSubtitle),
    member("draft_author_id", &PlumewayDraftDetails::draftAuthorID),
    member("draft_podcast_url", &PlumewayDraftDetails::draftPodcastURL),
    member("draft_podcast_duration", &PlumewayDraftDetails::draftPodcastDuration),
    member("podcast_duration", &PlumewayDraftDetails::podcastDuration),
    member("draft_body", &PlumewayDraftDetails::draftBody),
    member("author_id", &PlumewayDraftDetails::authorID),
    member("body", &PlumewayDraftDetails::body),
    member("draft_updated_at", &PlumewayDraftDetails::draftUpdatedAt),
    member("write_comment_permissions", &PlumewayDraftDetails::writeCommentPermissions),
    member("default_comment_sort", &PlumewayDraftDetails::defaultCommentSort),
    member("should_send_email", &PlumewayDraftDetails::shouldSendEmail),
};

} // namespace

PlumewayDraft PlumewayDraft::fromJson(const nlohmann::json &value) { return json::readRecord(value, draftMembers); }

// Reads one draft or post in full, as opposed to a row of the list, which PlumewayDraft::fromJson
// reads with its own smaller table.
PlumewayDraftDetails PlumewayDraftDetails::fromJson(const nlohmann::json &value)
{
    return json::readRecord(value, detailsMembers);
}

} // namespace scrivo
