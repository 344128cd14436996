/*
 * Reads the account details of the logged-in user and their publication, and writes a user back
 * out. Each record has one table of JSON key and field pairs, and fromJson hands it to the shared
 * record reader. PlumewayUser::toJson hands the same table to the writer, so a user is read and
 * written under the same keys. Only the user has a writer here; the publication and the account
 * details are only read.
 */
#include "Uplinks/Records/PlumewayAccountDetails.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using json::member;
using json::nullable;

namespace {

// The three entries built with nullable, for the two payment ids and the subscription type, differ
// from all the others in this table, which use member; keys are the service's snake_case names,
// e.g. "photo_url" for photoURL.
constexpr auto userMembers = std::tuple{
    member("anonymous_id", &PlumewayUser::anonymousID),
    member("bio", &PlumewayUser::bio),
    member("email", &PlumewayUser::email),
    member("email_disabled", &PlumewayUser::emailDisabled),
    member("has_pw", &PlumewayUser::hasPw),
    member("has_saved_payment", &PlumewayUser::hasSavedPayment),
    member("id", &PlumewayUser::id),
    member("is_admin", &PlumewayUser::isAdmin),
    member("is_author", &PlumewayUser::isAuthor),
    member("is_contributor", &PlumewayUser::isContributor),
    member("is_free_subscribed", &PlumewayUser::isFreeSubscribed),
    member("is_public_admin", &PlumewayUser::isPublicAdmin),
    member("is_subscribed", &PlumewayUser::isSubscribed),
    member("name", &PlumewayUser::name),
    member("photo_url", &PlumewayUser::photoURL),
    member("podcast_email_disabled", &PlumewayUser::podcastEmailDisabled),
    member("publisher_agreement_accepted_at", &PlumewayUser::publisherAgreementAcceptedAt),
    nullable("stripe_platform_customer_id", &PlumewayUser::stripePlatformCustomerID),
    nullable("stripe_subscription_id", &PlumewayUser::stripeSubscriptionID),
    member("subscription_expiry", &PlumewayUser::subscriptionExpiry),
    member("subscription_id", &PlumewayUser::subscriptionID),
    nullable("subscription_type", &PlumewayUser::subscriptionType),
};

// The publication has its own "id", "author_id" and "base_url" keys, read into this record and not
// into the account or the user.
constexpr auto publicationMembers = std::tuple{
    member("id", &PlumewayPublication::id),
    member("logo_url", &PlumewayPublication::logoURL),
    member("logo_url_wide", &PlumewayPublication::logoURLWide),
    member("subdomain", &PlumewayPublication::subdomain),
    member("author_id", &PlumewayPublication::authorID),
    member("custom_domain", &PlumewayPublication::customDomain),
    member("default_write_comment_permissions", &PlumewayPublication::defaultWriteCommentPermissions),
    member("default_post_publish_send_email", &PlumewayPublication::defaultPostPublishSendEmail),
    member("default_comment_sort", &PlumewayPublication::defaultCommentSort),
    member("base_url", &PlumewayPublication::baseURL),
    member("hostname", &PlumewayPublication::hostname),
};

// "base_url" also appears in the publication table; this entry fills the account's own baseURL,
// not the publication's.
constexpr auto accountMembers = std::tuple{
    member("language", &PlumewayAccountDetails::language),
    member("country", &PlumewayAccountDetails::country),
    member("base_url", &PlumewayAccountDetails::baseURL),
    member("pub", &PlumewayAccountDetails::pub),
    member("user", &PlumewayAccountDetails::user),
    member("email", &PlumewayAccountDetails::email),
};

} // namespace

// The same userMembers table drives both reading and writing, so a key added or renamed there
// changes both directions at once.
PlumewayUser PlumewayUser::fromJson(const nlohmann::json &value) { return json::readRecord(value, userMembers); }

nlohmann::json PlumewayUser::toJson() const { return json::writeRecord(*this, userMembers); }

PlumewayPublication PlumewayPublication::fromJson(const nlohmann::json &value)
{
    return json::readRecord(value, publicationMembers);
}

PlumewayAccountDetails PlumewayAccountDetails::fromJson(const nlohmann::json &value)
{
    return json::readRecord(value, accountMembers);
}

} // namespace scrivo
