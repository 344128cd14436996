/*
 * Checks decoding of PlumewayDraft, the shorter record built by row(), and of
 * PlumewayDraftDetails, the full record built by fullRecord(), both singly and as lists. Each
 * presence test copies its base body, applies one change and decodes it through decoded<T>. That
 * helper dumps the JSON to text and calls tryDecodeJson, so every refusal comes back as a
 * PlatformError. Expected values are aggregates listed in member order. The two records differ on
 * some keys: write_comment_permissions is required in a row but optional in details, and
 * should_send_email is the reverse.
 */
#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::json;
using Json = nlohmann::json;

namespace {

// id is a parameter so that list tests can tell rows apart. email_sent_at is null, and
// some_future_member is unknown and must be ignored.
Json row(std::int64_t id = 1)
{
    return Json{{"id", id},
                {"uuid", "u-1"},
                {"publication_id", 9},
                {"post_date", "2024-03-01T10:00:00.000Z"},
                {"email_sent_at", nullptr},
                {"is_published", true},
                {"title", "Published title"},
                {"draft_title", "Draft title"},
                {"draft_updated_at", "2024-03-02T11:12:13.456+02:00"},
                {"audience", "everyone"},
                {"slug", "a-slug"},
                {"scheduled_at", "2024-04-01T00:00:00Z"},
                {"should_send_email", false},
                {"write_comment_permissions", "everyone"},
                {"default_comment_sort", "most_recent_first"},
                {"some_future_member", {1, 2, 3}}};
}

// Every details member has a value. draft_body and body are JSON documents carried as strings, and
// decoding must keep them as text.
Json fullRecord()
{
    return Json{{"id", 77},
                {"uuid", "u-77"},
                {"type", "newsletter"},
                {"slug", "s"},
                {"post_date", "2024-03-01T10:00:00Z"},
                {"title", "T"},
                {"subtitle", "S"},
                {"podcast_url", "https://cast.example/p.mp3"},
                {"email_sent_at", "2024-03-01T10:00:01Z"},
                {"scheduled_at", "2024-03-05T10:00:00Z"},
                {"social_title", "Social"},
                {"description", "Welcome"},
                {"cover_image", "https://img.example/c.png"},
                {"search_engine_title", "Search title"},
                {"search_engine_description", "Search text"},
                {"is_published", false},
                {"audience", "only_paid"},
                {"draft_title", "Draft"},
                {"draft_subtitle", "Sub"},
                {"draft_author_id", 42},
                {"draft_podcast_url", "https://cast.example/d.mp3"},
                {"draft_podcast_duration", 300},
                {"podcast_duration", 280},
                {"draft_body", R"({"type":"doc","content":[]})"},
                {"author_id", 43},
                {"body", R"({"type":"doc","content":[{"type":"paragraph"}]})"},
                {"draft_updated_at", "2024-03-02T11:12:13.456789Z"},
                {"write_comment_permissions", "only_paid"},
                {"default_comment_sort", "most_recent_first"},
                {"should_send_email", true}};
}

// Dumping first means each case goes through the text parser, as a response body would.
template <class T>
std::variant<T, PlatformError> decoded(const Json &value)
{
    return tryDecodeJson<T>(value.dump());
}

} // namespace

TEST(PlumewayDraft, RowDecodesEveryMemberUnderItsKey)
{
    const auto draft = std::get<PlumewayDraft>(decoded<PlumewayDraft>(row(5)));
    // Positional, so the values follow PlumewayDraft's member order. row(5) puts 5 first, and the
    // null email_sent_at appears as nullopt in fifth place. Timestamps must come back as the exact
    // text, offset and milliseconds included.
    const PlumewayDraft expected{5,
                                 "u-1",
                                 9,
                                 "2024-03-01T10:00:00.000Z",
                                 std::nullopt,
                                 true,
                                 "Published title",
                                 "Draft title",
                                 "2024-03-02T11:12:13.456+02:00",
                                 "everyone",
                                 "a-slug",
                                 "2024-04-01T00:00:00Z",
                                 false,
                                 "everyone",
                                 "most_recent_first"};
    // One comparison covers every member, so a key read into the wrong member shows up as a
    // mismatch.
    EXPECT_EQ(draft, expected);
}

TEST(PlumewayDraft, DetailsDecodeEveryMemberUnderItsKey)
{
    const auto details = std::get<PlumewayDraftDetails>(decoded<PlumewayDraftDetails>(fullRecord()));
    // Positional, so the values follow PlumewayDraftDetails' member order. The durations 300 and
    // 280 and the ids 42 and 43 arrive as integers, and the six fractional digits of
    // draft_updated_at are kept as written.
    const PlumewayDraftDetails expected{77,
                                        "u-77",
                                        "newsletter",
                                        "s",
                                        "2024-03-01T10:00:00Z",
                                        "T",
                                        "S",
                                        "https://cast.example/p.mp3",
                                        "2024-03-01T10:00:01Z",
                                        "2024-03-05T10:00:00Z",
                                        "Social",
                                        "Welcome",
                                        "https://img.example/c.png",
                                        "Search title",
                                        "Search text",
                                        false,
                                        "only_paid",
                                        "Draft",
                                        "Sub",
                                        42,
                                        "https://cast.example/d.mp3",
                                        300,
                                        280,
                                        R"({"type":"doc","content":[]})",
                                        43,
                                        R"({"type":"doc","content":[{"type":"paragraph"}]})",
                                        "2024-03-02T11:12:13.456789Z",
                                        "only_paid",
                                        "most_recent_first",
                                        true};
    EXPECT_EQ(details, expected);
}

TEST(PlumewayDraft, RowPresenceAndTypeRules)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        bool decodes;
        std::function<void(const PlumewayDraft &)> check = {};
    };
    // In a row, title and should_send_email may be missing or null. The other cases show which
    // keys must be present and non-null, and that an optional member still refuses a value of the
    // wrong type.
    const std::vector<Case> cases{
        {"title missing", [](Json &r) { r.erase("title"); }, true, [](auto &d) { EXPECT_FALSE(d.title); }},
        {"title null", [](Json &r) { r["title"] = nullptr; }, true, [](auto &d) { EXPECT_FALSE(d.title); }},
        {"should_send_email null", [](Json &r) { r["should_send_email"] = nullptr; }, true,
         [](auto &d) { EXPECT_FALSE(d.shouldSendEmail); }},
        {"should_send_email missing", [](Json &r) { r.erase("should_send_email"); }, true,
         [](auto &d) { EXPECT_FALSE(d.shouldSendEmail); }},
        {"only required members",
         [](Json &r) {
             // Removing these seven keys leaves id, uuid, publication_id, is_published,
             // draft_title, draft_updated_at, audience and write_comment_permissions, and the row
             // must still decode.
             for (auto key : {"post_date", "email_sent_at", "title", "slug", "scheduled_at", "should_send_email",
                              "default_comment_sort"})
                 r.erase(key);
         },
         true, [](auto &d) { EXPECT_FALSE(d.postDate || d.slug || d.scheduledAt || d.defaultCommentSort); }},
        {"write_comment_permissions missing", [](Json &r) { r.erase("write_comment_permissions"); }, false},
        {"publication_id missing", [](Json &r) { r.erase("publication_id"); }, false},
        {"uuid null", [](Json &r) { r["uuid"] = nullptr; }, false},
        {"draft_updated_at missing", [](Json &r) { r.erase("draft_updated_at"); }, false},
        {"id fractional", [](Json &r) { r["id"] = 1.5; }, false},
        {"id as string", [](Json &r) { r["id"] = "1"; }, false},
        {"id as Boolean", [](Json &r) { r["id"] = true; }, false},
        {"is_published as number", [](Json &r) { r["is_published"] = 1; }, false},
        {"optional slug of the wrong type", [](Json &r) { r["slug"] = 3; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto body = row();
        c.change(body);
        const auto result = decoded<PlumewayDraft>(body);
        // A mismatch ends the whole test here, so later cases do not run.
        ASSERT_EQ(std::holds_alternative<PlumewayDraft>(result), c.decodes);
        // check is set only for cases that decode, and the ASSERT has already confirmed that the
        // draft is present.
        if (c.check)
            c.check(std::get<PlumewayDraft>(result));
    }
}

TEST(PlumewayDraft, DetailsPresenceAndTypeRules)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        bool decodes;
        std::function<void(const PlumewayDraftDetails &)> check = {};
    };
    // In details, write_comment_permissions and eight podcast, search engine, author and body keys
    // may be absent, and draft_author_id may be null. An empty cover_image stays an empty string.
    // should_send_email, draft_body and draft_subtitle must be present and non-null.
    const std::vector<Case> cases{
        {"write_comment_permissions missing", [](Json &r) { r.erase("write_comment_permissions"); }, true,
         [](auto &d) { EXPECT_FALSE(d.writeCommentPermissions); }},
        {"draft_author_id null", [](Json &r) { r["draft_author_id"] = nullptr; }, true,
         [](auto &d) { EXPECT_FALSE(d.draftAuthorID); }},
        {"cover_image empty", [](Json &r) { r["cover_image"] = ""; }, true,
         [](auto &d) { EXPECT_EQ(d.coverImage, std::optional<std::string>("")); }},
        {"description under the field's own names only",
         [](Json &r) {
             // Only the "description" key fills welcomeDescription; neither spelling of the
             // field's own name is read.
             r.erase("description");
             r["welcomeDescription"] = "camel";
             r["welcome_description"] = "snake";
         },
         true, [](auto &d) { EXPECT_FALSE(d.welcomeDescription); }},
        {"podcast, search engine, author and published body members absent",
         [](Json &r) {
             // Erasing all eight keys at once must still decode, with each of its members left
             // unset.
             for (auto key : {"podcast_url", "search_engine_title", "search_engine_description", "draft_podcast_url",
                              "draft_podcast_duration", "podcast_duration", "author_id", "body"})
                 r.erase(key);
         },
         true,
         [](auto &d) {
             EXPECT_FALSE(d.podcastURL || d.searchEngineTitle || d.searchEngineDescription || d.draftPodcastURL ||
                          d.draftPodcastDuration || d.podcastDuration || d.authorID || d.body);
         }},
        {"draft_podcast_duration as string", [](Json &r) { r["draft_podcast_duration"] = "300"; }, false},
        {"should_send_email missing", [](Json &r) { r.erase("should_send_email"); }, false},
        {"should_send_email null", [](Json &r) { r["should_send_email"] = nullptr; }, false},
        {"draft_author_id as string", [](Json &r) { r["draft_author_id"] = "42"; }, false},
        {"draft_body missing", [](Json &r) { r.erase("draft_body"); }, false},
        {"draft_subtitle null", [](Json &r) { r["draft_subtitle"] = nullptr; }, false},
        {"id fractional", [](Json &r) { r["id"] = 77.5; }, false},
        {"id as string", [](Json &r) { r["id"] = "77"; }, false},
        {"not an object", [](Json &r) { r = Json::array({fullRecord()}); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto body = fullRecord();
        c.change(body);
        const auto result = decoded<PlumewayDraftDetails>(body);
        ASSERT_EQ(std::holds_alternative<PlumewayDraftDetails>(result), c.decodes);
        if (c.check)
            c.check(std::get<PlumewayDraftDetails>(result));
    }
}

TEST(PlumewayDraft, ListDecodesInOrderAllOrNothing)
{
    // An empty array gives an empty list, not a failure.
    EXPECT_TRUE(std::get<std::vector<PlumewayDraft>>(decoded<std::vector<PlumewayDraft>>(Json::array())).empty());

    // Ids 3, 1 and 2 come back in that order, so decoding keeps the array order and does not sort.
    const auto list = std::get<std::vector<PlumewayDraft>>(
        decoded<std::vector<PlumewayDraft>>(Json::array({row(3), row(1), row(2)})));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ((std::vector<std::int64_t>{list[0].id, list[1].id, list[2].id}), (std::vector<std::int64_t>{3, 1, 2}));

    // One element without write_comment_permissions fails the whole list, and no partial result is
    // returned.
    auto broken = row(2);
    broken.erase("write_comment_permissions");
    EXPECT_TRUE(std::holds_alternative<PlatformError>(
        decoded<std::vector<PlumewayDraft>>(Json::array({row(1), broken, row(3)}))));
}
