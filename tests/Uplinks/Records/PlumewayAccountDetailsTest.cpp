/*
 * Checks decoding and encoding of PlumewayUser, PlumewayPublication and PlumewayAccountDetails.
 * fullUser gives every user member a value and adds two keys that decoding must ignore.
 * minimalUser holds only the three keys a user must carry, and details wraps minimalUser in an
 * account body with a sparse pub. Each presence case copies details, applies one change and
 * decodes the dumped text through tryDecodeJson, so a refusal arrives as a PlatformError instead
 * of an exception.
 */
#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::json;
using Json = nlohmann::json;

namespace {

// Two members are null, and the last two keys are not user members and must be skipped without
// failing.
Json fullUser()
{
    return Json::parse(R"({
        "anonymous_id": "anon", "bio": "Writes", "email": "a@b.example", "email_disabled": false,
        "has_pw": false, "has_saved_payment": true, "id": 42, "is_admin": false, "is_author": true,
        "is_contributor": false, "is_free_subscribed": true, "is_public_admin": false, "is_subscribed": true,
        "name": "Ada", "photo_url": "https://img.example/a.png", "podcast_email_disabled": true,
        "publisher_agreement_accepted_at": "2021-01-02T03:04:05.678Z",
        "stripe_platform_customer_id": 9007199254740993, "stripe_subscription_id": null,
        "subscription_expiry": "2030-01-01T00:00:00Z", "subscription_id": 5, "subscription_type": null,
        "isAuthor": "ignored", "unknown": {"deep": [1, 2]}
    })");
}

// These are the three keys a user must have even when null; every other user member may be absent.
Json minimalUser()
{
    return Json{{"stripe_platform_customer_id", nullptr}, {"stripe_subscription_id", nullptr},
                {"subscription_type", nullptr}};
}

// pub carries only two of its members plus cover_photo_url, which PlumewayPublication does not
// read.
Json details()
{
    return Json{{"language", "en"},
                {"country", "NZ"},
                {"base_url", "https://pen.example"},
                {"pub", {{"subdomain", "pen"}, {"id", 3}, {"cover_photo_url", "x"}}},
                {"user", minimalUser()},
                {"email", "a@b.example"}};
}

} // namespace

TEST(PlumewayAccountDetails, DecodesEveryMemberUnderItsKey)
{
    // Each member is checked on its own, so a key mapped to the wrong member names that member in
    // the failure.
    const auto user = PlumewayUser::fromJson(fullUser());
    EXPECT_EQ(user.anonymousID, "anon");
    EXPECT_EQ(user.bio, "Writes");
    EXPECT_EQ(user.email, "a@b.example");
    EXPECT_EQ(user.emailDisabled, false);
    EXPECT_EQ(user.hasPw, false);
    EXPECT_EQ(user.hasSavedPayment, true);
    EXPECT_EQ(user.id, 42);
    EXPECT_EQ(user.isAdmin, false);
    EXPECT_EQ(user.isAuthor, true); // from "is_author"; the lowerCamel member is ignored
    EXPECT_EQ(user.isContributor, false);
    EXPECT_EQ(user.isFreeSubscribed, true);
    EXPECT_EQ(user.isPublicAdmin, false);
    EXPECT_EQ(user.isSubscribed, true);
    EXPECT_EQ(user.name, "Ada");
    EXPECT_EQ(user.photoURL, "https://img.example/a.png");
    EXPECT_EQ(user.podcastEmailDisabled, true);
    EXPECT_EQ(user.publisherAgreementAcceptedAt, "2021-01-02T03:04:05.678Z");
    EXPECT_EQ(user.stripePlatformCustomerID, 9007199254740993); // beyond double precision
    EXPECT_EQ(user.stripeSubscriptionID, std::nullopt);
    EXPECT_EQ(user.subscriptionExpiry, "2030-01-01T00:00:00Z");
    EXPECT_EQ(user.subscriptionID, 5);
    EXPECT_EQ(user.subscriptionType, std::nullopt);

    const auto pub = PlumewayPublication::fromJson(Json::parse(R"({
        "id": 1, "logo_url": "l", "logo_url_wide": "lw", "subdomain": "pen", "author_id": 42,
        "custom_domain": "pen.example", "default_write_comment_permissions": "everyone",
        "default_post_publish_send_email": true, "default_comment_sort": "most_recent_first",
        "base_url": "https://pen.example", "hostname": "pen.example", "cover_photo_url": "ignored"
    })"));
    // Positional, so the values follow PlumewayPublication's member order; cover_photo_url leaves
    // no trace.
    EXPECT_EQ(pub, (PlumewayPublication{1, "l", "lw", "pen", 42, "pen.example", "everyone", true,
                                        "most_recent_first", "https://pen.example", "pen.example"}));

    const auto account = PlumewayAccountDetails::fromJson(details());
    EXPECT_EQ(account.language, "en");
    EXPECT_EQ(account.country, "NZ");
    EXPECT_EQ(account.baseURL, "https://pen.example");
    ASSERT_TRUE(account.pub);
    EXPECT_EQ(account.pub->subdomain, "pen");
    EXPECT_EQ(account.pub->id, 3);
    EXPECT_EQ(account.email, "a@b.example");
    // A user holding only the three null keys equals a default one, so those members default to
    // nullopt.
    EXPECT_EQ(account.user, PlumewayUser{});
}

TEST(PlumewayAccountDetails, DecodingFollowsPresenceAndTypeRules)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        bool decodes;
        std::function<void(const PlumewayAccountDetails &)> check = {};
    };
    // pub may be missing or null and email may be missing. language, country, base_url and user
    // are required and must not be null, and a user must keep its three nullable keys. Integers
    // refuse strings and fractions, and Booleans refuse numbers and strings, inside nested records
    // as well.
    const std::vector<Case> cases{
        {"pub missing", [](Json &d) { d.erase("pub"); }, true,
         [](const auto &a) { EXPECT_FALSE(a.pub); }},
        {"pub null", [](Json &d) { d["pub"] = nullptr; }, true, [](const auto &a) { EXPECT_FALSE(a.pub); }},
        {"pub with only subdomain", [](Json &d) { d["pub"] = {{"subdomain", "s"}}; }, true,
         [](const auto &a) {
             // Built from a default publication, so every member except subdomain must come back
             // unset.
             PlumewayPublication only;
             only.subdomain = "s";
             EXPECT_EQ(a.pub, only);
         }},
        {"email missing", [](Json &d) { d.erase("email"); }, true, [](const auto &a) { EXPECT_FALSE(a.email); }},
        {"user without bio, name, id", [](Json &d) { d["user"] = minimalUser(); }, true,
         [](const auto &a) { EXPECT_FALSE(a.user.bio || a.user.name || a.user.id); }},
        {"base_url missing", [](Json &d) { d.erase("base_url"); }, false},
        {"language null", [](Json &d) { d["language"] = nullptr; }, false},
        {"country missing", [](Json &d) { d.erase("country"); }, false},
        {"user missing", [](Json &d) { d.erase("user"); }, false},
        {"user null", [](Json &d) { d["user"] = nullptr; }, false},
        {"user without subscription_type", [](Json &d) { d["user"].erase("subscription_type"); }, false},
        {"user without stripe_subscription_id", [](Json &d) { d["user"].erase("stripe_subscription_id"); }, false},
        {"user without stripe_platform_customer_id",
         [](Json &d) { d["user"].erase("stripe_platform_customer_id"); }, false},
        {"user id as string", [](Json &d) { d["user"]["id"] = "42"; }, false},
        {"user id fractional", [](Json &d) { d["user"]["id"] = 4.5; }, false},
        {"user has_pw as number", [](Json &d) { d["user"]["has_pw"] = 1; }, false},
        {"user subscription_type as number", [](Json &d) { d["user"]["subscription_type"] = 1; }, false},
        {"pub id as string", [](Json &d) { d["pub"]["id"] = "3"; }, false},
        {"pub flag as string", [](Json &d) { d["pub"]["default_post_publish_send_email"] = "true"; }, false},
        {"pub as array", [](Json &d) { d["pub"] = Json::array(); }, false},
        {"email as bool", [](Json &d) { d["email"] = true; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto body = details();
        c.change(body);
        // Dumped to text, so each case goes through parsing as well.
        const auto result = tryDecodeJson<PlumewayAccountDetails>(body.dump());
        ASSERT_EQ(std::holds_alternative<PlumewayAccountDetails>(result), c.decodes)
            << (c.decodes ? std::get<PlatformError>(result).description : "");
        // Only decoding cases have a check, and the ASSERT above has already confirmed that the
        // result holds an account.
        if (c.check)
            c.check(std::get<PlumewayAccountDetails>(result));
    }
}

TEST(PlumewayAccountDetails, UserIsWrittenWithItsKeysAndExplicitNulls)
{
    // Only id and name are set. Unset optionals are omitted, but the three nullable keys are still
    // written as null.
    PlumewayUser idAndName;
    idAndName.id = 7;
    idAndName.name = "Ada";
    EXPECT_EQ(idAndName.toJson(), (Json{{"id", 7},
                                        {"name", "Ada"},
                                        {"stripe_platform_customer_id", nullptr},
                                        {"stripe_subscription_id", nullptr},
                                        {"subscription_type", nullptr}}));

    // Every member survives a round trip, falses and big integers included.
    const auto original = fullUser();
    const auto decoded = PlumewayUser::fromJson(original);
    // Decoding drops just these two keys, so toJson must give back the rest of the input
    // unchanged, nulls and the large integer included.
    auto expected = original;
    expected.erase("isAuthor");
    expected.erase("unknown");
    EXPECT_EQ(decoded.toJson(), expected);
    // Decoding what was encoded must give an equal user.
    EXPECT_EQ(PlumewayUser::fromJson(decoded.toJson()), decoded);
}
