/*
 * Runs the json helpers through GoogleTest: strict scalar decoding, member presence rules,
 * all-or-nothing lists with a located error, and encoding. Sample's fromJson and toJson both read
 * the one sampleMembers tuple, so each key and its presence rule hold in both directions. Text
 * input goes through tryDecodeJson, which returns a PlatformError, or decodeJson, which throws a
 * DecodingError.
 */
#include "Uplinks/Records/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::json;

namespace {

// A small record shaped like the service's: one required, one optional and one
// present-but-nullable member.
struct Sample {
    // Bound with member and not optional, so a missing or null "id" makes the whole record fail.
    std::int64_t id = 0;
    // A missing key and an explicit null both read as nullopt, but a present value of another
    // type, such as 3, still fails.
    std::optional<std::string> note;
    // Read through nullable: the key must be there, and only then may it be null, so {"id":7}
    // alone fails.
    std::optional<bool> flag;

    static Sample fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;
};

constexpr auto sampleMembers = std::tuple{
    member("id", &Sample::id),
    member("note", &Sample::note),
    nullable("flag", &Sample::flag),
};

Sample Sample::fromJson(const nlohmann::json &value) { return readRecord(value, sampleMembers); }
nlohmann::json Sample::toJson() const { return writeRecord(*this, sampleMembers); }

} // namespace

TEST(Json, ScalarsAreReadStrictly)
{
    struct Case {
        const char *text;
        bool asInt, asString, asBool;
    };
    // Integers pass only when written as integers inside the int64 range, both ends included. 1.0
    // and 1e3 fail although their values are whole, and no scalar is coerced across JSON types, so
    // "1" reads only as a string.
    const std::vector<Case> cases{
        {"1", true, false, false},
        {"-9223372036854775808", true, false, false},
        {"9223372036854775807", true, false, false},
        {"9223372036854775808", false, false, false}, // past int64
        {"1.5", false, false, false},
        {"1.0", false, false, false},
        {"1e3", false, false, false},
        {"\"1\"", false, true, false},
        {"true", false, false, true},
        {"null", false, false, false},
        {"[]", false, false, false},
        {"{}", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = nlohmann::json::parse(c.text);
        // The tag carries only its type and the decoded value is dropped. Only a DecodingError
        // counts as a refusal, so any other exception escapes and fails the test.
        auto reads = [&](auto tag) {
            try {
                decode<decltype(tag)>(value);
                return true;
            } catch (const DecodingError &) {
                return false;
            }
        };
        EXPECT_EQ(reads(std::int64_t{}), c.asInt);
        EXPECT_EQ(reads(std::string{}), c.asString);
        EXPECT_EQ(reads(bool{}), c.asBool);
    }
}

TEST(Json, MembersFollowTheirPresenceRules)
{
    struct Case {
        const char *body;
        bool decodes;
        std::optional<std::string> note;
        std::optional<bool> flag;
    };
    const std::vector<Case> cases{
        {R"({"id":7,"note":"n","flag":true})", true, "n", true},
        {R"({"id":7,"flag":null})", true, std::nullopt, std::nullopt},
        {R"({"id":7,"note":null,"flag":false,"extra":[1,{"x":2}]})", true, std::nullopt, false},
        {R"({"note":"n","flag":true})", false, {}, {}},        // required missing
        {R"({"id":null,"flag":true})", false, {}, {}},         // required null
        {R"({"id":7})", false, {}, {}},                        // nullable member missing
        {R"({"id":7,"note":3,"flag":null})", false, {}, {}},   // optional of the wrong type
        {R"({"id":7,"flag":1})", false, {}, {}},               // number is no Boolean
        {R"([{"id":7,"flag":null}])", false, {}, {}},          // not an object
        {R"({"id":7,"flag":null)", false, {}, {}},             // not JSON
        {"", false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const auto result = tryDecodeJson<Sample>(c.body);
        // An ASSERT returns from the whole test, so one mismatch skips the remaining cases.
        ASSERT_EQ(std::holds_alternative<Sample>(result), c.decodes);
        if (!c.decodes) {
            // Every refusal, including malformed and empty text, must come back with a non-empty
            // description rather than throw.
            EXPECT_FALSE(std::get<PlatformError>(result).description.empty());
            continue;
        }
        const auto &sample = std::get<Sample>(result);
        EXPECT_EQ(sample.id, 7);
        EXPECT_EQ(sample.note, c.note);
        EXPECT_EQ(sample.flag, c.flag);
    }
}

TEST(Json, ListsDecodeAllOrNothingAndNameTheFailingElement)
{
    EXPECT_TRUE(decodeJson<std::vector<Sample>>("[]").empty());
    const auto two = decodeJson<std::vector<Sample>>(R"([{"id":1,"flag":null},{"id":2,"flag":true}])");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].id, 2);

    try {
        decodeJson<std::vector<Sample>>(R"([{"id":1,"flag":null},{"id":"2","flag":null}])");
        FAIL() << "a list with one bad element decoded";
    } catch (const DecodingError &error) {
        // The path gives the index of the failing element and then the member, and the message
        // repeats it.
        EXPECT_EQ(error.path(), "[1].id");
        EXPECT_NE(std::string(error.what()).find("[1].id"), std::string::npos);
    }
}

TEST(Json, WritesExplicitNullsAndRejectsInvalidUtf8)
{
    // Keys come out sorted. The unset nullable flag is written as null, while the unset optional
    // note is left out.
    EXPECT_EQ(encodeJson(Sample{3, std::nullopt, std::nullopt}.toJson()), R"({"flag":null,"id":3})");
    // Non-ASCII text stays UTF-8, so lengths are counted in octets.
    EXPECT_EQ(encodeJson(Sample{3, "é", true}.toJson()), "{\"flag\":true,\"id\":3,\"note\":\"\xC3\xA9\"}");

    // Each of these byte strings must make encoding return a PlatformError in the "json.encode"
    // domain instead of throwing.
    for (const std::string &bad : {std::string("\xC3"), std::string("a\xFF"), std::string("\xED\xA0\x80")}) {
        const auto result = tryEncodeJson(Sample{1, bad, std::nullopt});
        ASSERT_TRUE(std::holds_alternative<PlatformError>(result));
        EXPECT_EQ(std::get<PlatformError>(result).domain, "json.encode");
    }
}
