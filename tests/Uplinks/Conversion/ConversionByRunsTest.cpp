#include "Uplinks/Conversion/CommonMarkExamples.h"
#include "Uplinks/Conversion/ConversionHelpers.h"
#include "Uplinks/Conversion/RealDocuments.h"

#include "Uplinks/Conversion/HtmlNestingGuard.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;
using Route = MarkdownToDocument::Route;

// A long text is converted a run of top-level blocks at a time, so that its
// HTML tree never exists whole. Whatever the runs, the document, the embed
// requests and the errors must be those of the whole text's HTML parsed at
// once.

namespace {

void expectAsItsWholeHtml(const std::string &markdown, const std::string &name)
{
    const ConversionOutcome whole = convertedBy(markdown, Route::wholeHtml);
    // Every top-level block a run of its own, runs of a few blocks, and the
    // runs a save makes.
    for (const std::optional<std::size_t> runBytes : {std::optional<std::size_t>(1), std::optional<std::size_t>(300),
                                                      std::optional<std::size_t>()})
        for (const Route route : {Route::html, Route::direct}) {
            const ConversionOutcome byRuns = convertedBy(markdown, route, runBytes);
            EXPECT_EQ(byRuns.result, whole.result)
                << name << (route == Route::html ? " by HTML" : " by the shortcut") << " in runs of "
                << (runBytes ? std::to_string(*runBytes) : std::string("a save's size")) << " bytes\n"
                << "markdown: " << ::testing::PrintToString(markdown.substr(0, 2000));
            EXPECT_EQ(byRuns.requests, whole.requests) << name;
        }
}

// Written HTML that reaches from one top-level block into the next, or
// leaves the parser somewhere else than in the body's plain text: each
// between blocks of its own, so that a run may end right after it.
const std::vector<std::string> &htmlAcrossBlocks()
{
    static const std::vector<std::string> cases = {
        "<div>\n\n# Title\n\nPara.\n\n</div>",
        "<div align=\"center\">\n\n# never closed\n\nPara.",
        "a <b>bold left open\n\nnext",
        "<b>\n\nbold through blocks\n\n</b>",
        "<p><b>x</p>\n\nrebuilt here",
        "<table>\n<tr><td>\n\n*cell*\n\n</td></tr></table>",
        "<table>\n\n# after an open table",
        "<!-- a comment\n\n# inside it\n\n-->",
        "<!--\n\nnever closed",
        "<div><form></div>\n\n<form>\n\ninside\n\n</form>",
        "<!DOCTYPE html>\n\n<table><p>x</table>\n\nAfter.",
        "Before.\n\n<!DOCTYPE html>\n\n<table><p>x</table>",
        "<textarea>\n\n# in the text area\n\n</textarea>",
        "<div title=\"a\n\n# in the attribute\n\n\">x</div>",
        "<abbr></abbr><form></form><div title=\"x\n\nnext\n\n\">",
        "<p>a paragraph left open\n\n# Next",
        "<svg>\n\n# Heading\n\n</svg>",
        "<math><mi>x\n\ny\n\n</math>",
        "<select>\n\n# in a select\n\n</select>",
        "<template>\n\n# in a template\n\n</template>",
        "</body>\n\n<!-- after the body -->\n\npara",
        "</html>\n\n<!-- after the page -->\n\npara",
        "<style>\n\n# style left open",
        "<style>p{}</style>\n\n# Heading",
        "<meta charset=\"utf-8\">\n\n<title>t</title>\n\npara",
        "<a href=\"http://x\">\n\n# Block\n\n</a>",
        "<noscript>\n\n# Heading\n\n</noscript>",
        "<plaintext>\n\n# Heading",
        "<xmp>a\n\n# Heading\n\n</xmp>",
        "<ul>\n<li>\n\n# in an item\n\n</ul>",
        "<dl><dt>term\n\n# Heading\n\n<dd>description</dl>",
        "<h1>title\n\npara\n\n</h1>",
        "<![CDATA[ x\n\n# Heading\n\n]]>",
        "<?php x\n\n# Heading ?>",
        "<frameset>\n\n# Heading\n\nMy whole post.",
        "<pre>\n\n# in a pre\n\n</pre>",
        "<details>\n\n## More\n\n> quoted\n\n</details>",
        "[<br /><b>Ann Lee</b>](http://x)\n\n<br>\n<br>",
        "<table>\n  <tr><td>npm</td><td>Reads it</td></tr>\n</table>\n\n<dl><dt>a</dt><dd>b</dd></dl>",
        "https://twitter.com/a/status/1\n\n<div>\n\nhttps://open.spotify.com/track/abc\n\n</div>",
    };
    return cases;
}

} // namespace

TEST(ConversionByRuns, HtmlReachingAcrossBlocksConvertsAsItsWholeHtml)
{
    const auto &cases = htmlAcrossBlocks();
    for (const std::string &html : cases)
        expectAsItsWholeHtml("Before.\n\n" + html + "\n\n# After\n\n- a\n- [b](https://x.org)\n", html);
    // Each after every other: whatever one leaves open meets the next.
    for (const std::string &first : cases)
        for (const std::string &second : cases)
            expectAsItsWholeHtml(first + "\n\nBetween.\n\n" + second + "\n\nAfter.\n", first + " then " + second);
}

TEST(ConversionByRuns, TextsPastTheBoundsFailAsTheirWholeHtml)
{
    for (const std::string &markdown : {repeat("<div>\n\ntext\n\n", 600), repeat("<b>\n\ntext\n\n", 20),
                                        repeat("a <i>b\n\n<b>\n\nc\n\n", 40) + repeat("<u>x</u>\n\n", 2000),
                                        repeat("<div>\n\n", 520) + "<!--\n\n" + repeat("<p>\n\n", 10),
                                        repeat("> ", 300) + "deep\n\n<div>\n\nx"})
        expectAsItsWholeHtml(markdown, markdown.substr(0, 40));
}

TEST(ConversionByRuns, CommonMarkTextsConvertAsTheirWholeHtml)
{
    std::string error;
    const auto examples = commonMarkExamples(&error);
    ASSERT_FALSE(examples.empty()) << error;
    for (const auto &example : examples)
        expectAsItsWholeHtml(example.markdown, "example " + std::to_string(example.number));
    const std::string text = commonMarkSpecText(&error);
    ASSERT_FALSE(text.empty()) << error;
    expectAsItsWholeHtml(text, "the CommonMark specification");
}

TEST(ConversionByRuns, RealDocumentsAndPostsConvertAsTheirWholeHtml)
{
    std::string error;
    const auto documents = realDocumentsAndPosts(&error);
    EXPECT_EQ(error, "");
    for (const auto &[name, markdown] : documents)
        expectAsItsWholeHtml(markdown, name);
}

TEST(ConversionByRuns, FuzzingInputsConvertAsTheirWholeHtml)
{
    const auto inputs = fuzzingInputs();
    EXPECT_FALSE(inputs.empty());
    for (const auto &[name, markdown] : inputs)
        expectAsItsWholeHtml(markdown, name);
}

// The guard reads a text in the parts its runs make; any split must give the
// verdict on the whole, whether a part ends in a tag, a quoted value, a
// comment or the name of a tag.
TEST(HtmlNestingGuard, ReadInPartsGivesTheVerdictOnTheWhole)
{
    const std::vector<std::string> texts = {
        "<p>a <b>b</b> <!-- c --> <a href=\"x>y\">z</a></p>\n<div title='q\"r'>s</div>\n",
        "<!-- a <div> in a comment --> <!--> <div> <!---> <div>--> <p>",
        "<div title=\"<div>\"><div a=b\"c>d</div>",
        "<!-- never closed <div><div>",
        "<b a=\"never closed <div>",
        "< div> </ div> <1> <a",
        // One formatting element more would refuse each: only the tag,
        // comment and quote read whole across a split keep it out.
        repeat("<b>", 16) + "<!-- <b> --> x",
        repeat("<b>", 16) + "<!-- x --> <b>",
        repeat("<b>", 16) + "<div title=\"<b> x\"> <i title='<b>'>",
        repeat("<b>", 16) + "<bdi> x",
        repeat("<b>", 16) + "</b> <b> <!-> <b>",
        repeat("<div>", 501),
        repeat("<div><!-- x --></div>", 400) + repeat("<div title=\"a>b\">", 501),
        repeat("<b>", 17),
        repeat("<i>", 16) + repeat("<p>x</p>", 33000),
    };
    for (const std::string &text : texts) {
        const auto whole = HtmlNestingGuard::check(text);
        const std::string expected = whole ? messageOf(*whole) : "accepted";
        // Every place in a short text; a dozen in a long one, which only
        // has to reach its bounds the same way.
        const std::size_t step = text.size() <= 200 ? 1 : text.size() / 12;
        for (std::size_t cut = 0; cut <= text.size(); cut += step)
            for (const std::size_t second : {cut, cut + 1, cut + 7, text.size()}) {
                const std::size_t end = std::min(second, text.size());
                HtmlNestingGuard guard;
                // Reading stops at a refusal, as the conversion does.
                if (guard.add(std::string_view(text).substr(0, cut)) &&
                    guard.add(std::string_view(text).substr(cut, end - cut)))
                    guard.add(std::string_view(text).substr(end));
                const auto inParts = guard.finish();
                EXPECT_EQ(inParts ? messageOf(*inParts) : "accepted", expected)
                    << "split at " << cut << " and " << end << " of " << text.substr(0, 60);
            }
    }
}
