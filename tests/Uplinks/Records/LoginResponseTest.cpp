/*
 * Checks how LoginResponse and EmailLoginPOSTData map to and from JSON. Each decoding case builds
 * its error entry from one valid entry by removing or replacing a single key, and an expected of
 * nullopt means decodeJson must throw DecodingError. The encoding cases check which unset members
 * are written.
 */
#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/EmailLoginPOSTData.h"
#include "Uplinks/Records/LoginResponse.h"

#include <gtest/gtest.h>

using namespace scrivo;
using Json = nlohmann::json;

TEST(LoginResponse, Decoding)
{
    const Json entry = {{"location", "body"}, {"param", "email"}, {"value", "x"}, {"msg", "Invalid"}};
    struct Case {
        const char *name;
        Json body;
        std::optional<LoginResponse> expected; // none: undecodable
    };
    // Both helpers copy entry, so each case edits its own copy and entry stays valid for the next
    // case.
    auto without = [&entry](const char *key) {
        Json e = entry;
        e.erase(key);
        return e;
    };
    auto with = [&entry](const char *key, Json value) {
        Json e = entry;
        e[key] = std::move(value);
        return e;
    };
    const LoginError decodedEntry{"body", "email", "x", "Invalid"};
    // errors and isAuthor may be absent or null, either way giving an empty LoginResponse, and an
    // empty list stays distinct from no list. All four entry keys are required strings, and one
    // bad entry fails the whole response.
    const std::vector<Case> cases = {
        {"empty object", Json::object(), LoginResponse{}},
        {"null members", {{"errors", nullptr}, {"isAuthor", nullptr}}, LoginResponse{}},
        {"one entry and isAuthor", {{"errors", {entry}}, {"isAuthor", false}},
         LoginResponse{std::vector{decodedEntry}, false}},
        {"empty list", {{"errors", Json::array()}}, LoginResponse{std::vector<LoginError>{}, std::nullopt}},
        {"unknown members ignored", {{"errors", {with("extra", 1)}}, {"other", "x"}},
         LoginResponse{std::vector{decodedEntry}, std::nullopt}},
        {"entry without location", {{"errors", {without("location")}}}, std::nullopt},
        {"entry without param", {{"errors", {without("param")}}}, std::nullopt},
        {"entry without value", {{"errors", {without("value")}}}, std::nullopt},
        {"entry without msg", {{"errors", {without("msg")}}}, std::nullopt},
        {"null msg", {{"errors", {with("msg", nullptr)}}}, std::nullopt},
        {"numeric value", {{"errors", {with("value", 3)}}}, std::nullopt},
        {"one bad entry spoils the list", {{"errors", {entry, without("param")}}}, std::nullopt},
        {"isAuthor as number", {{"isAuthor", 1}}, std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    for (const auto &c : cases) {
        std::optional<LoginResponse> decoded;
        try {
            // Dumped to text first, so decoding takes the same path as a response body. Only
            // DecodingError is caught.
            decoded = json::decodeJson<LoginResponse>(c.body.dump());
        } catch (const json::DecodingError &) {
        }
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.name;
        if (decoded && c.expected) {
            EXPECT_TRUE(*decoded == *c.expected) << c.name;
        }
    }
}

TEST(LoginResponse, EncodingWritesWhatIsPresent)
{
    // Unset members are left out, so an empty response writes {}.
    EXPECT_EQ(LoginResponse{}.toJson(), Json::object());
    const LoginResponse full{std::vector{LoginError{"l", "p", "v", "m"}}, true};
    EXPECT_EQ(full.toJson(), (Json{{"errors", {{{"location", "l"}, {"param", "p"}, {"value", "v"}, {"msg", "m"}}}},
                                   {"isAuthor", true}}));
    EXPECT_TRUE(LoginResponse::fromJson(full.toJson()) == full);
}

TEST(EmailLoginPOSTData, CaptchaIsAlwaysWritten)
{
    // Unlike in LoginResponse, an unset captcha_response is written as null. Keys come out sorted.
    EXPECT_EQ(json::encodeJson(EmailLoginPOSTData{"a@b.c", std::nullopt}.toJson()),
              R"({"captcha_response":null,"email":"a@b.c"})");
    EXPECT_EQ(EmailLoginPOSTData({"a@b.c", "token"}).toJson(), (Json{{"email", "a@b.c"}, {"captcha_response", "token"}}));

    EXPECT_TRUE((EmailLoginPOSTData::fromJson({{"email", "a@b.c"}, {"captcha_response", nullptr}})
                 == EmailLoginPOSTData{"a@b.c", std::nullopt}));
    // Both keys are required, and captcha_response may be null but must be present.
    EXPECT_THROW(EmailLoginPOSTData::fromJson({{"email", "a@b.c"}}), json::DecodingError);
    EXPECT_THROW(EmailLoginPOSTData::fromJson({{"captcha_response", nullptr}}), json::DecodingError);
}
