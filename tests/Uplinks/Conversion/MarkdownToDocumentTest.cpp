/*
 * Tests the step that turns markdown, or HTML given directly, into the JSON document. It covers
 * the nodes and attributes each element yields, the order of marks, written elements such as
 * buttons and embeds, embed detection by EmbedPatterns, refusal of deep nesting, the blank text
 * after each block, and that nothing is printed. The helpers build expected nodes, and
 * noFetchExpected serves as the embed-data callback wherever no request may be made.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include "Uplinks/Conversion/EmbedPatterns.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;
using nlohmann::json;

namespace {

// Fails the test when the converter asks for embed data.
std::optional<BodyNodeAttrs> noFetchExpected(BodyNodeType, const std::string &link)
{
    // ADD_FAILURE records the failure without stopping, so the conversion goes on and the test
    // still sees its result. Returning nullopt gives the converter no data for the link.
    ADD_FAILURE() << "unexpected embed request for " << link;
    return std::nullopt;
}

json doc(json content)
{
    // The expected nodes carry exactly the keys given here. A paragraph built by the helper has no
    // attrs key, so it only equals paragraphs the converter writes without one.
    return {{"type", "doc"}, {"content", std::move(content)}};
}

json text(const std::string &t)
{
    return {{"type", "text"}, {"text", t}};
}

json paragraph(json content)
{
    return {{"type", "paragraph"}, {"content", std::move(content)}};
}

} // namespace

TEST(MarkdownToDocument, BuildsTheNodesOfEachElement)
{
    // Marks are objects holding only a type, and they are compared exactly.
    const json strong = {{"type", "strong"}};
    const json em = {{"type", "em"}};
    // These record the converter's shapes as they are: a paragraph inside a list item nests in the
    // item's own paragraph, ol start="3" still gives order 1, and a heading opens with a
    // hard_break. A height query on an image moves into a height attribute only when the address
    // has no space.
    const std::vector<std::pair<std::string, json>> cases = {
        {"", doc(json::array())},
        {"<p>Hello <strong>world</strong></p>",
         doc({paragraph({text("Hello "), {{"type", "text"}, {"text", "world"}, {"marks", {strong}}}})})},
        {"<ul><li>one</li></ul>",
         doc({{{"type", "bullet_list"}, {"attrs", {{"tight", false}}},
               {"content", {{{"type", "list_item"}, {"content", {paragraph({text("one")})}}}}}}})},
        {"<ul><li><p>one</p></li></ul>",
         doc({{{"type", "bullet_list"}, {"attrs", {{"tight", false}}},
               {"content", {{{"type", "list_item"}, {"content", {paragraph({paragraph({text("one")})})}}}}}}})},
        {"<ol start=\"3\"><li>x</li></ol>",
         doc({{{"type", "ordered_list"}, {"attrs", {{"order", 1}, {"tight", false}}},
               {"content", {{{"type", "list_item"}, {"content", {paragraph({text("x")})}}}}}}})},
        {"<h2>Title</h2>",
         doc({{{"type", "heading"}, {"attrs", {{"level", 2}}}, {"content", {{{"type", "hard_break"}}, text("Title")}}}})},
        {"<h7>x</h7>",
         doc({{{"type", "heading"}, {"attrs", {{"level", 7}}}, {"content", {{{"type", "hard_break"}}, text("x")}}}})},
        // Only line breaks are trimmed: the first line keeps its indentation.
        {"<pre><code>  a\n    b\n</code></pre>",
         doc({{{"type", "code_block"}, {"attrs", {{"params", ""}}}, {"content", {text("  a\n    b")}}}})},
        {"<pre><code>a\n  <em>b</em>\n</code></pre>",
         doc({{{"type", "code_block"}, {"attrs", {{"params", ""}}}, {"content", {text("a\n  b")}}}})},
        {"<p><img src=\"/a.png?height=10\" alt=\"\"></p>",
         doc({paragraph({{{"type", "image2"}, {"attrs", {{"src", "/a.png"}, {"alt", ""}, {"height", 10}}}}})})},
        {"<p><img src=\"/a b.png?height=10\"></p>",
         doc({paragraph({{{"type", "image2"}, {"attrs", {{"src", "/a b.png?height=10"}, {"alt", ""}}}}})})},
        {"<button data-button-type=\"custom\">Custom   button</button>",
         doc({{{"type", "button"}, {"attrs", {{"url", "custom"}, {"text", "Custom button"}}}}})},
        {"<p>a<br>b</p>", doc({paragraph({text("a"), {{"type", "hard_break"}}, text("b")})})},
        {"<p>a<!-- c -->b</p>", doc({paragraph({text("a"), {{"type", "text"}}, text("b")})})},
        {"<p>a</p>\n \n<p>b</p>", doc({paragraph({text("a")}), text(" "), paragraph({text("b")})})},
        // An anchor without a target links nothing.
        {"<p><a>x  y</a></p>", doc({paragraph({text("x y")})})},
        {"<p><a href=\"\">x</a></p>",
         doc({paragraph({{{"type", "text"}, {"text", "x"}, {"content", json::array()},
                          {"marks", {{{"type", "link"}, {"attrs", {{"href", ""}}}}}}}})})},
        {"<p><a href=\"u\"><img src=\"s\" alt=\"i\"></a></p>",
         doc({paragraph({{{"type", "text"}, {"text", ""},
                          {"content", {{{"type", "image2"}, {"attrs", {{"src", "s"}, {"alt", "i"}}}}}},
                          {"marks", {{{"type", "link"}, {"attrs", {{"href", "u"}}}}}}}})})},
        {"<p><a href=\"u\"><strong>x</strong></a></p>",
         doc({paragraph({{{"type", "text"}, {"text", "x"},
                          {"content", {{{"type", "text"}, {"text", "x"}, {"marks", {strong}}}}},
                          {"marks", {{{"type", "link"}, {"attrs", {{"href", "u"}}}}}}}})})},
        {"<p><code>a <em>b</em></code></p>",
         doc({paragraph({{{"type", "text"}, {"text", "a b"},
                          {"content", {{{"type", "text"}, {"text", "b"}, {"marks", {em}}}}},
                          {"marks", {{{"type", "code"}}}}}})})},
        {"<blockquote><p>q</p></blockquote>", doc({{{"type", "blockquote"}, {"content", {paragraph({text("q")})}}}})},
        {"<hr>", doc({{{"type", "horizontal_rule"}, {"content", json::array()}}})},
        {"<div><span>x</span></div>",
         doc({{{"type", "text"}, {"content", {{{"type", "text"}, {"content", {text("x")}}}}}}})},
        {"<p><em>a\xC2\xA0</em></p>",
         doc({paragraph({{{"type", "text"}, {"text", "a\xC2\xA0"}, {"marks", {em}}}})})},
    };
    // documentOfHtml converts the HTML as given, skipping markdown. A comment leaves a text node
    // with no text, and the blank between two blocks becomes a single space. An anchor without
    // href gives plain text with its blanks collapsed, while an empty href still links. A link or
    // code around other elements keeps their joined text, with the marked children under content.
    for (const auto &[html, expected] : cases)
        EXPECT_EQ(documentOfHtml(html, noFetchExpected), expected) << html;
}

TEST(MarkdownToDocument, MarksGoOnTheChildrenFromTheInsideOut)
{
    // Marks are listed from the innermost element outwards. cmark writes ***x*** as em around
    // strong, so strong comes first.
    const std::vector<std::pair<std::string, json>> cases = {
        {"***x***", {{{"type", "strong"}}, {{"type", "em"}}}},
        {"**_x_**", {{{"type", "em"}}, {{"type", "strong"}}}},
        {"**[x](u)**", {{{"type", "link"}, {"attrs", {{"href", "u"}}}}, {{"type", "strong"}}}},
        {"*`x`*", {{{"type", "code"}}, {{"type", "em"}}}},
    };
    for (const auto &[markdown, marks] : cases) {
        // Both checks read the first inline node of the first block.
        const json d = documentOf(markdown);
        EXPECT_EQ(d["content"][0]["content"][0]["marks"], marks) << markdown;
        EXPECT_EQ(d["content"][0]["content"][0]["text"], "x") << markdown;
    }
}

TEST(MarkdownToDocument, WrittenHtmlElementsPassThrough)
{
    // Index 2 skips the first paragraph and the blank text node after it. The button comes back
    // wrapped in a paragraph, with its data-button-type as url.
    const json button = documentOf("Before\n\n<button data-button-type=\"subscribe\">Subscribe now</button>\n");
    EXPECT_EQ(button["content"][2],
              paragraph({{{"type", "button"}, {"attrs", {{"url", "subscribe"}, {"text", "Subscribe now"}}}}}));
}

TEST(MarkdownToDocument, HandWrittenEmbedElementsNeedNoRequest)
{
    // A hand-written embed of a known type builds its node from its own attributes: camelCase
    // names map to snake_case keys, a numeric retweetCount becomes a number, and a likeCount that
    // isn't a number is dropped. photos and expanded_url get empty defaults.
    const json d = documentOfHtml(
        "<embed data-type=\"twitter2\" data-url=\"https://twitter.com/a/status/1\" data-fullText=\"Hi\" "
        "data-username=\"a\" data-name=\"A\" data-date=\"2024\" data-retweetCount=\"3\" data-likeCount=\"x4\">",
        noFetchExpected);
    const json expected = {{"type", "twitter2"},
                           {"attrs",
                            {{"url", "https://twitter.com/a/status/1"}, {"full_text", "Hi"}, {"username", "a"},
                             {"name", "A"}, {"date", "2024"}, {"photos", json::array()}, {"retweet_count", 3},
                             {"expanded_url", json::object()}}}};
    EXPECT_EQ(d["content"][0], expected);
}

TEST(MarkdownToDocument, EmbedElementsNamingNoNodeTypeAreOrdinaryElements)
{
    // An unknown data-type, one that differs only in case, or no data-type at all gives an empty
    // text node.
    for (const char *html : {"<embed data-type=\"nothing\">", "<embed data-type=\"Twitter2\">", "<embed>"})
        EXPECT_EQ(documentOfHtml(html, noFetchExpected), doc({{{"type", "text"}, {"content", json::array()}}}))
            << html;
    // A data-type naming a node type that isn't an embed still yields that node, here an empty
    // paragraph.
    EXPECT_EQ(documentOfHtml("<embed data-type=\"paragraph\">", noFetchExpected),
              doc({{{"type", "paragraph"}, {"content", json::array()}}}));
}

TEST(MarkdownToDocument, VideoLinksBecomeEmbedsWithoutRequests)
{
    // withoutBlankTextNodes removes the blank texts between blocks so only the embed remains. A
    // vimeo link stands as a block of its own, a youtube link stays inside a paragraph with empty
    // attrs, and neither calls the callback.
    EXPECT_EQ(withoutBlankTextNodes(documentOf(" https://vimeo.com/123 ", noFetchExpected)),
              doc({{{"type", "vimeo"}, {"attrs", {{"videoId", "123"}}}}}));
    EXPECT_EQ(withoutBlankTextNodes(documentOf("https://youtube.com/watch?v=ab_C9", noFetchExpected)),
              doc({{{"type", "paragraph"}, {"attrs", json::object()},
                    {"content", {{{"type", "youtube2"}, {"attrs", {{"videoId", "ab_C9"}}}}}}}}));
}

TEST(EmbedPatterns, RecogniseOnlyWholeLinksOfTheFiveSites)
{
    // detect returns paragraph for anything that isn't a whole embed link. Surrounding blanks, tab
    // and no-break space included, are allowed. A trailing line feed fails, and so do extra words,
    // http, a non-digit vimeo id, extra youtube parameters, a twitter address without a user,
    // spotify without open., a blank or line separator in the path, and a site named only in the
    // query.
    const std::vector<std::pair<std::string, BodyNodeType>> cases = {
        {"https://vimeo.com/123", BodyNodeType::vimeo},
        {"https://www.vimeo.com/123", BodyNodeType::vimeo},
        {"\t https://vimeo.com/123\xC2\xA0", BodyNodeType::vimeo},
        {"https://vimeo.com/123 watch", BodyNodeType::paragraph},
        {"https://vimeo.com/12a", BodyNodeType::paragraph},
        {"http://vimeo.com/123", BodyNodeType::paragraph},
        {"https://vimeo.com/123\n", BodyNodeType::paragraph},
        {"https://www.youtube.com/watch?v=abc_1", BodyNodeType::youtube},
        {"https://youtube.com/watch?v=abc", BodyNodeType::youtube},
        {"https://youtube.com/watch?v=abc&t=10", BodyNodeType::paragraph},
        // A combining mark is a word character of every script.
        {"https://youtube.com/watch?v=e\xCC\x81", BodyNodeType::youtube},
        {"https://twitter.com/a/status/1?s=20", BodyNodeType::twitter},
        {"https://twitter.com/status/1", BodyNodeType::paragraph},
        {"https://twitter.com/a\xE2\x80\xA8/status/1", BodyNodeType::paragraph},
        {"https://open.spotify.com/track/x", BodyNodeType::spotify},
        {"https://spotify.com/track/x", BodyNodeType::paragraph},
        {"https://soundcloud.com/a/b", BodyNodeType::soundcloud},
        {"https://m.soundcloud.com/a/b", BodyNodeType::soundcloud},
        {"https://soundcloud.com/a b", BodyNodeType::paragraph},
        {"https://soundcloud.com/a\xE2\x80\xA8", BodyNodeType::paragraph},
        {"https://evil.com/?x=soundcloud.com/a", BodyNodeType::paragraph},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(EmbedPatterns::detect(text), type) << text;
}

TEST(MarkdownToDocument, RefusesNestingPastTheBoundsQuickly)
{
    // Each input nests past a bound, whether in quotes, lists, written divs or unclosed bold tags,
    // and must give an Error rather than a document.
    const std::vector<std::string> cases = {
        std::string(100000, '>') + " x",
        [] {
            std::string s;
            for (int i = 0; i < 1500; ++i)
                s += std::string(static_cast<std::size_t>(2 * i), ' ') + "- x\n";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 50000; ++i)
                s += "<div>";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 40; ++i)
                s += "<b id=" + std::to_string(i) + ">";
            return s + "x";
        }(),
    };
    for (const auto &markdown : cases) {
        const auto converted = MarkdownToDocument::convert(markdown, noFetchExpected);
        // substr keeps the long inputs out of the failure message.
        EXPECT_TRUE(std::holds_alternative<Error>(converted)) << markdown.substr(0, 80);
    }
}

// Every block of the HTML ends with a line break, which becomes the blank
// text node after it: a text without its final line feed gives the same
// document as one with it.
TEST(MarkdownToDocument, AFinalLineFeedChangesNothing)
{
    // The cases cover paragraphs, hard-break endings, a heading, a list, a quote, code, written
    // HTML, a comment and an image.
    const std::vector<std::string> cases = {"a", "a  ", "a\\", "# H", "- a", "> q", "```\nx\n```", "<div>x</div>",
                                            "a <b>x</b>", "a\n\n<br>", "a\n\n<!-- c -->", "![i](/x.png)"};
    for (const std::string &markdown : cases) {
        const json expected = documentOf(markdown + "\n");
        EXPECT_EQ(documentOf(markdown), expected) << markdown;
        // The document with the line feed ends in a blank text node, so the one without it must
        // end in the same node.
        EXPECT_EQ(expected["content"].back(), text(" ")) << markdown;
    }
}

// Tag names are the author's text: a conversion logs none of them.
TEST(MarkdownToDocument, ElementsWithoutANodeOfTheirOwnPrintNothing)
{
    // stdout is captured around each conversion and must stay empty, even for elements with no
    // node of their own: br inside text, span, custom tags, divs, tables and an unknown embed.
    for (const char *markdown : {"a<br>b", "<span>secret</span>", "<x-secret-tag>x</x-secret-tag>", "<div>\n\nx\n\n</div>",
                                 "<table><tr><td>x</td></tr></table>", "<embed data-type=\"nothing\">"}) {
        ::testing::internal::CaptureStdout();
        const json converted = documentOf(markdown);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << markdown;
        // The type check confirms that a document came back.
        EXPECT_EQ(converted["type"], "doc") << markdown;
    }
}
