/*
 * Checks the JSON bodies of the draft save, create, schedule and publish requests, and the raw
 * values of the draft type filter. Each body's toJson is compared with a full expected object.
 * json::tryEncodeJson must fail with PlatformError on text that is not valid UTF-8 and succeed
 * once it is valid. The filter's raw values must match only exactly, and parsing then rendering
 * must return the same string.
 */
#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/DraftFilters.h"
#include "Uplinks/Records/DraftPUTData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scrivo;
using Json = nlohmann::json;

namespace {

// The user's other fields are left unset and appear as nulls in authorJson.
PlumewayUser author()
{
    PlumewayUser user;
    user.id = 42;
    user.name = "Ada";
    return user;
}

// The encoding of author(): the three fields the user leaves unset are written as JSON null.
const Json authorJson = {{"id", 42},
                         {"name", "Ada"},
                         {"stripe_platform_customer_id", nullptr},
                         {"stripe_subscription_id", nullptr},
                         {"subscription_type", nullptr}};

} // namespace

TEST(DraftRequestBodies, EncodeTheirMembersAndNulls)
{
    struct Case {
        const char *name;
        Json encoded;
        Json expected;
    };
    // Absent optionals in a save body become explicit null keys, whereas a create body without
    // duration or type leaves those keys out. An empty byline list becomes an empty array.
    const std::vector<Case> cases{
        {"save with absent optionals",
         DraftPUTData{"everyone", {author()}, std::nullopt, std::nullopt, "T", "S", "{}", "everyone", std::nullopt,
                      std::nullopt}
             .toJson(),
         {{"audience", "everyone"},
          {"draft_bylines", {authorJson}},
          {"cover_image", nullptr},
          {"default_comment_sort", nullptr},
          {"draft_title", "T"},
          {"draft_subtitle", "S"},
          {"draft_body", "{}"},
          {"write_comment_permissions", "everyone"},
          {"description", nullptr},
          {"social_title", nullptr}}},
        {"save with every field",
         DraftPUTData{"only_paid", {}, "https://c", "most_recent_first", "T", "S", "{}", "none", "Welcome", "Social"}
             .toJson(),
         {{"audience", "only_paid"},
          {"draft_bylines", Json::array()},
          {"cover_image", "https://c"},
          {"default_comment_sort", "most_recent_first"},
          {"draft_title", "T"},
          {"draft_subtitle", "S"},
          {"draft_body", "{}"},
          {"write_comment_permissions", "none"},
          {"description", "Welcome"},
          {"social_title", "Social"}}},
        {"create without type and duration",
         DraftPOSTData{"everyone", "{}", {author()}, "T", "S", "", std::nullopt, std::nullopt}.toJson(),
         {{"draft_title", "T"},
          {"draft_bylines", {authorJson}},
          {"draft_subtitle", "S"},
          {"draft_podcast_url", ""},
          {"draft_body", "{}"},
          {"audience", "everyone"}}},
        {"create with type and duration",
         DraftPOSTData{"everyone", "{}", {}, "T", "S", "https://p", 90, "newsletter"}.toJson(),
         {{"draft_title", "T"},
          {"draft_bylines", Json::array()},
          {"draft_subtitle", "S"},
          {"draft_podcast_url", "https://p"},
          {"draft_podcast_duration", 90},
          {"draft_body", "{}"},
          {"audience", "everyone"},
          {"type", "newsletter"}}},
        {"unschedule", ScheduleDraftPOSTData{true, std::nullopt}.toJson(),
         {{"should_send_email", true}, {"post_date", nullptr}}},
        {"schedule", ScheduleDraftPOSTData{false, "2024-05-01T08:00:00Z"}.toJson(),
         {{"should_send_email", false}, {"post_date", "2024-05-01T08:00:00Z"}}},
        {"publish without links", PublishDraftPOSTData{true, std::nullopt}.toJson(),
         {{"send", true}, {"theBrowserLinks", nullptr}}},
        {"publish with links", PublishDraftPOSTData{false, "links"}.toJson(),
         {{"send", false}, {"theBrowserLinks", "links"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // nlohmann::json compares objects by key and value, regardless of key order.
        EXPECT_EQ(c.encoded, c.expected);
    }
}

TEST(DraftRequestBodies, TextThatIsNotUtf8FailsTheEncoding)
{
    // The title ends in a lone 0xE9 byte, which is not valid UTF-8.
    DraftPUTData save{"everyone", {}, std::nullopt, std::nullopt, "caf\xE9", "S", "{}", "everyone", std::nullopt,
                      std::nullopt};
    EXPECT_TRUE(std::holds_alternative<PlatformError>(json::tryEncodeJson(save)));
    save.draftTitle = "café";
    const auto text = json::tryEncodeJson(save);
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    // The encoded text is compact, with no blank after the colon, so the key and its value are
    // found as one substring.
    EXPECT_NE(std::get<std::string>(text).find("\"draft_title\":\"café\""), std::string::npos);
}

TEST(DraftFilters, TypeRawValuesMatchExactly)
{
    using Type = DraftFilterView::DraftTypeFilter;
    struct Case {
        const char *raw;
        std::optional<Type> type;
    };
    // Matching is exact: a different case, a plural or a leading blank all fail. The empty string
    // parses as all, while "all" itself does not parse.
    const std::vector<Case> cases{
        {"draft", Type::draft}, {"published", Type::published}, {"scheduled", Type::scheduled},
        {"", Type::all},        {"Draft", std::nullopt},        {"drafts", std::nullopt},
        {" draft", std::nullopt}, {"all", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(draftTypeFilterFromRawValue(c.raw), c.type);
        // Only values that parse are rendered back, and the result must be the same raw string.
        if (c.type) {
            EXPECT_EQ(rawValue(*c.type), c.raw);
        }
    }
}
