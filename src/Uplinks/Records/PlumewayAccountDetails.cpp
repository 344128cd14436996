#include "Uplinks/Records/PlumewayAccountDetails.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;
using std::int64_t;
using std::string;

PlumewayUser PlumewayUser::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    PlumewayUser user;
    user.anonymousID = optionalMember<string>(value, "anonymous_id");
    user.bio = optionalMember<string>(value, "bio");
    user.email = optionalMember<string>(value, "email");
    user.emailDisabled = optionalMember<bool>(value, "email_disabled");
    user.hasPw = optionalMember<bool>(value, "has_pw");
    user.hasSavedPayment = optionalMember<bool>(value, "has_saved_payment");
    user.id = optionalMember<int64_t>(value, "id");
    user.isAdmin = optionalMember<bool>(value, "is_admin");
    user.isAuthor = optionalMember<bool>(value, "is_author");
    user.isContributor = optionalMember<bool>(value, "is_contributor");
    user.isFreeSubscribed = optionalMember<bool>(value, "is_free_subscribed");
    user.isPublicAdmin = optionalMember<bool>(value, "is_public_admin");
    user.isSubscribed = optionalMember<bool>(value, "is_subscribed");
    user.name = optionalMember<string>(value, "name");
    user.photoURL = optionalMember<string>(value, "photo_url");
    user.podcastEmailDisabled = optionalMember<bool>(value, "podcast_email_disabled");
    user.publisherAgreementAcceptedAt = optionalMember<string>(value, "publisher_agreement_accepted_at");
    user.stripePlatformCustomerID = nullableMember<int64_t>(value, "stripe_platform_customer_id");
    user.stripeSubscriptionID = nullableMember<int64_t>(value, "stripe_subscription_id");
    user.subscriptionExpiry = optionalMember<string>(value, "subscription_expiry");
    user.subscriptionID = optionalMember<int64_t>(value, "subscription_id");
    user.subscriptionType = nullableMember<string>(value, "subscription_type");
    return user;
}

nlohmann::json PlumewayUser::toJson() const
{
    auto object = nlohmann::json::object();
    putIfPresent(object, "anonymous_id", anonymousID);
    putIfPresent(object, "bio", bio);
    putIfPresent(object, "email", email);
    putIfPresent(object, "email_disabled", emailDisabled);
    putIfPresent(object, "has_pw", hasPw);
    putIfPresent(object, "has_saved_payment", hasSavedPayment);
    putIfPresent(object, "id", id);
    putIfPresent(object, "is_admin", isAdmin);
    putIfPresent(object, "is_author", isAuthor);
    putIfPresent(object, "is_contributor", isContributor);
    putIfPresent(object, "is_free_subscribed", isFreeSubscribed);
    putIfPresent(object, "is_public_admin", isPublicAdmin);
    putIfPresent(object, "is_subscribed", isSubscribed);
    putIfPresent(object, "name", name);
    putIfPresent(object, "photo_url", photoURL);
    putIfPresent(object, "podcast_email_disabled", podcastEmailDisabled);
    putIfPresent(object, "publisher_agreement_accepted_at", publisherAgreementAcceptedAt);
    putOrNull(object, "stripe_platform_customer_id", stripePlatformCustomerID);
    putOrNull(object, "stripe_subscription_id", stripeSubscriptionID);
    putIfPresent(object, "subscription_expiry", subscriptionExpiry);
    putIfPresent(object, "subscription_id", subscriptionID);
    putOrNull(object, "subscription_type", subscriptionType);
    return object;
}

PlumewayPublication PlumewayPublication::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    PlumewayPublication pub;
    pub.id = optionalMember<int64_t>(value, "id");
    pub.logoURL = optionalMember<string>(value, "logo_url");
    pub.logoURLWide = optionalMember<string>(value, "logo_url_wide");
    pub.subdomain = optionalMember<string>(value, "subdomain");
    pub.authorID = optionalMember<int64_t>(value, "author_id");
    pub.customDomain = optionalMember<string>(value, "custom_domain");
    pub.defaultWriteCommentPermissions = optionalMember<string>(value, "default_write_comment_permissions");
    pub.defaultPostPublishSendEmail = optionalMember<bool>(value, "default_post_publish_send_email");
    pub.defaultCommentSort = optionalMember<string>(value, "default_comment_sort");
    pub.baseURL = optionalMember<string>(value, "base_url");
    pub.hostname = optionalMember<string>(value, "hostname");
    return pub;
}

PlumewayAccountDetails PlumewayAccountDetails::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    return PlumewayAccountDetails{
        .language = requiredMember<string>(value, "language"),
        .country = requiredMember<string>(value, "country"),
        .baseURL = requiredMember<string>(value, "base_url"),
        .pub = optionalMember<PlumewayPublication>(value, "pub"),
        .user = requiredMember<PlumewayUser>(value, "user"),
        .email = optionalMember<string>(value, "email"),
    };
}

} // namespace scrivo
