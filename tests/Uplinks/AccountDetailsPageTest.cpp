/*
 * Tests AccountDetailsPage::preloadsJson, which finds the window._preloads assignment in a page's
 * scripts and returns the JSON value after it, or an Error. The cases cover where the value ends,
 * which script is read, what counts as a failure and whose message it carries, how bytes that are
 * not UTF-8 are handled, and the size and nesting bounds checked before the page is parsed. page
 * and script build minimal HTML around the text under test.
 */
#include "Uplinks/AccountDetailsPage.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace scrivo;
using Json = nlohmann::json;

namespace {

// Wraps the given script elements in a head with a title and an empty body, so each case differs
// only in its scripts.
std::string page(const std::string &scripts)
{
    return "<!DOCTYPE html><html><head><title>Publish</title>" + scripts
         + "</head><body><div id=\"app\"></div></body></html>";
}

std::string script(const std::string &text)
{
    return "<script>" + text + "</script>";
}

} // namespace

TEST(AccountDetailsPage, ReadsTheValueAfterTheFirstAssignment)
{
    struct Case {
        const char *name;
        std::string html;
        Json expected;
    };
    // Each case expects only the JSON value after "window._preloads = ", so a later statement and
    // equals signs inside strings of the value are left out.
    const std::vector<Case> cases = {
        {"object and nothing else", page(script(R"(window._preloads = {"language":"en"})")), {{"language", "en"}}},
        {"semicolon and more statements after it",
         page(script("window._preloads = {\"a\":1};\nwindow._analytics = {\"b\":2};")), {{"a", 1}}},
        {"\"= \" inside a string of the value",
         page(script(R"(window._preloads = {"user":{"name":"x = y","bio":"a = b = c"}};)")),
         {{"user", {{"name", "x = y"}, {"bio", "a = b = c"}}}}},
        {"earlier scripts without the marker are skipped",
         page(script("var config = {\"wrong\":true};") + script(R"(window._preloads = {"right":true})")),
         {{"right", true}}},
        {"the script may sit in the body",
         "<html><body><p>hi</p><div><script>window._preloads = [1,2]</script></div></body></html>", Json::array({1, 2})},
        {"HTML-like text in the script stays as it is",
         page(script(R"(window._preloads = {"bio":"<b>&amp;</b>"})")), {{"bio", "<b>&amp;</b>"}}},
    };
    for (const auto &c : cases) {
        const auto result = AccountDetailsPage::preloadsJson(c.html);
        ASSERT_TRUE(std::holds_alternative<Json>(result)) << c.name << ": " << messageOf(std::get<Error>(result));
        EXPECT_EQ(std::get<Json>(result), c.expected) << c.name;
    }
}

TEST(AccountDetailsPage, FailsWithoutTheDetails)
{
    struct Case {
        const char *name;
        std::string html;
        bool ownError; // our message rather than the JSON reader's
    };
    // Cases marked true fail with a ScrivoError before any JSON is read; the two marked false
    // reach the JSON reader, so their Error is the reader's. The case without spaces around "="
    // shows that form is not taken as the assignment.
    const std::vector<Case> cases = {
        {"no script at all", page(""), true},
        {"no script with the marker", page(script("var x = {}")), true},
        {"marker in text outside scripts", "<p>window._preloads = {}</p>", true},
        {"marker but no assignment", page(script("window._preloads={\"a\":1}")), true},
        // The first script that names the marker is the one read, even when
        // it only mentions it in a comment.
        {"marker in a comment of an earlier script",
         page(script("// fills window._preloads later") + script(R"(window._preloads = {"a":1})")), true},
        {"no JSON after the assignment", page(script("window._preloads = undefined;")), false},
        {"cut-off JSON", page(script(R"(window._preloads = {"a":)")), false},
        {"empty page", "", true},
    };
    for (const auto &c : cases) {
        const auto result = AccountDetailsPage::preloadsJson(c.html);
        ASSERT_TRUE(std::holds_alternative<Error>(result)) << c.name;
        const auto &error = std::get<Error>(result);
        EXPECT_EQ(std::holds_alternative<ScrivoError>(error), c.ownError) << c.name << ": " << messageOf(error);
        EXPECT_FALSE(messageOf(error).empty()) << c.name;
    }
}

TEST(AccountDetailsPage, InvalidUtf8ElsewhereInThePageIsReplaced)
{
    // The title and body hold bytes that are not valid UTF-8 while the value itself is valid, and
    // the value must come back byte for byte.
    const std::string html = "<html><head><title>\xff\xfe broken \xc3</title>"
                             "<script>window._preloads = {\"name\":\"Zo\xc3\xab\"}</script></head>"
                             "<body>\x80\x80</body></html>";
    const auto result = AccountDetailsPage::preloadsJson(html);
    ASSERT_TRUE(std::holds_alternative<Json>(result)) << messageOf(std::get<Error>(result));
    EXPECT_EQ(std::get<Json>(result).at("name"), "Zo\xc3\xab");
}

TEST(AccountDetailsPage, InvalidUtf8InsideTheValueBecomesReplacementCharacter)
{
    // The literal is split so the hex escape ends at \xff and "b" is not read as one more hex
    // digit.
    const std::string html = "<script>window._preloads = {\"name\":\"a\xff" "b\"}</script>";
    const auto result = AccountDetailsPage::preloadsJson(html);
    ASSERT_TRUE(std::holds_alternative<Json>(result)) << messageOf(std::get<Error>(result));
    // The invalid byte becomes the three bytes the test name calls the replacement character, and
    // the letters on each side are kept.
    EXPECT_EQ(std::get<Json>(result).at("name"), "a\xef\xbf\xbd" "b");
}

TEST(AccountDetailsPage, PagesPastTheBoundsAreRefusedBeforeParsing)
{
    const std::string details = "<script>window._preloads = {\"deep\":true}</script>";
    auto nested = [&](const std::string &open, int depth) {
        std::string html;
        for (int i = 0; i < depth; ++i)
            html += open;
        return html + details;
    };
    struct Case {
        const char *name;
        std::string html;
        std::string message; // empty: read
    };
    // 300 levels must still be read, 200 000 divs or 5000 open pairs of formatting elements must
    // be refused as too deep, and tag-like text inside 2000 scripts must not count as nesting. In
    // the size case the run of x alone is maxPageBytes long, so the tags around it take the page
    // past the bound.
    const std::vector<Case> cases{
        {"nesting a real page never reaches", nested("<div>", 300), ""},
        // Without a bound these took the parser minutes and gigabytes.
        {"200 000 nested elements", nested("<div>", 200000), "The service's account page is nested too deeply to read."},
        {"formatting elements left open", nested("<b><p>", 5000), "The service's account page is nested too deeply to read."},
        {"markup-like text in scripts is no nesting",
         nested("<script>var s = \"<b><i><div><span>\";</script>", 2000), ""},
        {"a page over the size bound",
         "<p>" + std::string(AccountDetailsPage::maxPageBytes, 'x') + "</p>" + details,
         "The service's account page is too large to read."},
        {"broken details", page(script(R"(window._preloads = {"a":)")),
         "The account details on the service's page could not be read."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = AccountDetailsPage::preloadsJson(c.html);
        // An empty expected message means the page must be read; the value is then checked through
        // its "deep" key.
        if (c.message.empty()) {
            ASSERT_TRUE(std::holds_alternative<Json>(result)) << messageOf(std::get<Error>(result));
            EXPECT_EQ(std::get<Json>(result).at("deep"), true);
        } else {
            ASSERT_TRUE(std::holds_alternative<Error>(result));
            EXPECT_EQ(messageOf(std::get<Error>(result)), c.message);
        }
    }
}
