/*
 * Checks that converting markdown by its direct route gives the same result and the same requests
 * as the route through HTML. The inputs are the CommonMark examples, the whole CommonMark text,
 * the fuzzing inputs and a list of hard texts. The last test checks MarkdownHtmlTree::suits, which
 * decides from a cmark tree whether the direct route may be taken.
 */
#include "Uplinks/Conversion/CommonMarkExamples.h"
#include "Uplinks/Conversion/ConversionHelpers.h"
#include "Uplinks/Conversion/RealDocuments.h"

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/MarkdownHtmlTree.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <cmark.h>

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;
using Route = MarkdownToDocument::Route;

namespace {

void expectSameOnBothRoutes(const std::string &markdown)
{
    const ConversionOutcome direct = convertedBy(markdown, Route::direct);
    const ConversionOutcome html = convertedBy(markdown, Route::html);
    // Both the result and the requests must match, so both routes must ask for the same things.
    // PrintToString shows the markdown quoted and escaped, so control characters are visible in a
    // failure.
    EXPECT_EQ(direct.result, html.result) << "markdown: " << ::testing::PrintToString(markdown);
    EXPECT_EQ(direct.requests, html.requests) << "markdown: " << ::testing::PrintToString(markdown);
}

} // namespace

TEST(MarkdownFastPath, EveryCommonMarkExampleConvertsAsByHtml)
{
    std::string error;
    const auto examples = scrivo::testing::commonMarkExamples(&error);
    // An empty list means the examples could not be read and error says why; the assertion stops
    // the test rather than letting it pass with nothing checked.
    ASSERT_FALSE(examples.empty()) << error;
    for (const auto &example : examples) {
        // The trace labels any failure with the example's number.
        SCOPED_TRACE("example " + std::to_string(example.number));
        expectSameOnBothRoutes(example.markdown);
    }
}

TEST(MarkdownFastPath, TheWholeCommonMarkTextConvertsAsByHtml)
{
    std::string error;
    const std::string text = scrivo::testing::commonMarkSpecText(&error);
    ASSERT_FALSE(text.empty()) << error;
    // The whole spec goes in as a single input, so blocks from different examples also meet each
    // other.
    expectSameOnBothRoutes(text);
}

TEST(MarkdownFastPath, EveryFuzzingInputConvertsAsByHtml)
{
    const auto inputs = fuzzingInputs();
    // EXPECT rather than ASSERT: an empty list fails the test, and the loop then simply runs no
    // case.
    EXPECT_FALSE(inputs.empty());
    for (const auto &[name, markdown] : inputs) {
        SCOPED_TRACE(name);
        expectSameOnBothRoutes(markdown);
    }
}

// Where the shortcut has to match what gumbo does with cmark's HTML: embeds
// found in a paragraph's text, addresses cmark escapes, alternative texts,
// breaks, character references, carriage returns, the blank text between
// blocks, and the texts that must fail or take the HTML route.
TEST(MarkdownFastPath, TextsWhereHtmlParsingShowsConvertAsByHtml)
{
    // The generated texts at the end go deep: 300 nested quotes, 20 nested brackets, 1000 stars on
    // each side, and a list item holding a run of 100 dashes. The two routes must agree even where
    // nesting bounds come into play.
    const std::vector<std::string> cases = {
        "",
        "a",
        "https://vimeo.com/123",
        " https://vimeo.com/123 ",
        "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
        "<https://twitter.com/someone/status/1234>",
        "[https://open.spotify.com/track/abc](https://example.com)",
        "https://open.spotify.com/track/abc\nhttps://soundcloud.com/a/b",
        "*https://soundcloud.com/a/b*",
        "https://soundcloud.com/a/b  \n",
        "- https://twitter.com/a/status/1\n- b",
        "[**Subscribe now**](https://example.com/s)",
        "[Read *the* **whole** `post`](https://example.com/p) today",
        "[![logo](/logo.png?width=20)](https://example.com)",
        "![a *b* `c`\nd  \ne ![f](g) [h](i)](/x.png?height=1&width=2&type=image/png \"title\")",
        "[x](<a b>) [y](<a)b>) [z](a\\(b) [w](<a\\<b>) [v](a'b&c\"d[e]f\\g^h`i{j}k|l%m)",
        "[u](https://example.com/\u00e9?q=\u00fc#\U0001F600)",
        "![](<>)",
        "a  \nb\\\nc\n d",
        "&amp; &lt; &gt; &quot; &#39; &copy; &#0; &#x1F600; &nbsp;x",
        "a&#13;b\r\nc\rd&#13;\n```\r\ncode\r\n\r\n```\r\n",
        "![a&#13;\nb](c)",
        "```js title\n  code <b> & \"x\"\n\n\n```\n\n    indented\n\tcode",
        "```\n```",
        "- a\n  - b\n    - c\n- d\n  1. e\n  2. f",
        "3. three\n4. four",
        "- a\n\n  b\n- c\n-\n- > q",
        "> quoted\n>\n> - list in a quote\n>\n> ```\n> code in a quote\n> ```",
        ">",
        "# A heading\nafter it\n\n###### six\n\nSetext\n===\n\n---\n* * *",
        "`` a`b `` and ` `` ` and `x\ny`",
        "*a **b** c* ***d*** **e *f* g**",
        "h\u00e9llo \u00a0w\u00f6rld \u2014 \U0001F600\t\f end",
        "text <b>bold</b>",
        "![<b>alt</b> &amp; <!-- c -->](x)",
        "a\n\n<!-- c -->\n\nb",
        "a\n<!-- c -->\n",
        "a\n\n<!-- c -->x\n\nb",
        "a\n\n<!-- c --> x\n<!-- d -->",
        "a <!-- c --> b <!----> c <!---> d <!--> e <!-- x --- y --> f <!-- -x- -->",
        "- a <!--c-->\n- b\n\n  <!--\n  d\n  -->",
        "<!-- first -->\n\na",
        "<!-- first -->a",
        "> <!-- q -->\n> a",
        "<div>\nblock\n</div>",
        "<button data-button-type=\"https://example.com/subscribe\">Subscribe *now*</button>",
        std::string(300, '>') + " deep",
        std::string(20, '[') + "x" + std::string(20, ']'),
        std::string(1000, '*') + "a" + std::string(1000, '*'),
        "- " + std::string(100, '-') + " deep",
    };
    // No trace is set here, since the failure message of each check already prints the markdown.
    for (const std::string &markdown : cases)
        expectSameOnBothRoutes(markdown);
}

// The shortcut is what makes a long text quick to convert, so a text without
// written HTML or deep nesting must take it; the others must not.
TEST(MarkdownFastPath, TakenForTextsWithoutWrittenHtmlOrDeepNesting)
{
    std::string error;
    const std::string commonMarkText = scrivo::testing::commonMarkSpecText(&error);
    // The whole spec must take the shortcut even though it is long.
    ASSERT_FALSE(commonMarkText.empty()) << error;
    // HTML written in a paragraph or as a block keeps a text off the shortcut, but HTML inside an
    // image's alternative text and comments after the first block do not. A comment that opens the
    // text, or one followed by a tag, does, and so do 300 nested quotes or 20 stars on each side.
    const struct {
        std::string markdown;
        bool direct;
    } cases[] = {
        {commonMarkText, true},
        {"", true},
        {"# a\n\n- *b* [c](d) ![e](f)\n\n```\ng\n```", true},
        {"a&#13;b\rc \x01 \xc2\x85", true},
        {"text <b>bold</b>", false},
        {"<div>\nblock\n</div>", false},
        {"![<b>alt</b>](x)", true},
        {"a\n\n<!-- comment -->\n\nb <!-- c -->", true},
        {"<!-- comment first -->\n\nb", false},
        {"a <!-- x --> <b>", false},
        {std::string(300, '>') + " deep", false},
        {std::string(20, '*') + "a" + std::string(20, '*'), false},
        // Long texts: their size alone keeps no text from the shortcut.
        {scrivo::testing::repeat("a  \n", 300000), true},
        {scrivo::testing::repeat("-\n", 300000), true},
        {scrivo::testing::repeat("Some *emphasis*, a [link](https://example.com/x) and `code`.\n\n", 30000), true},
    };
    for (const auto &c : cases) {
        // The unique_ptr with cmark_node_free as its deleter frees each tree even when the check
        // below fails; every case is parsed with the same options.
        const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
            cmark_parse_document(c.markdown.data(), c.markdown.size(), CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8),
            &cmark_node_free);
        // Only the first 80 characters are printed, which keeps the 300000-line inputs out of the
        // failure message.
        EXPECT_EQ(MarkdownHtmlTree::suits(document.get()), c.direct) << c.markdown.substr(0, 80);
    }
}
