/*
 * Tests that DocumentWriter turns JSON documents into Markdown. Each case builds a document with
 * the small JSON builders below, passes it through markdownOf, which reads it with BodyNodeJson
 * and writes it with the chosen MarkdownSyntax, and compares the text exactly. Some tests then
 * read the written Markdown back with documentOf and strip blank text nodes, so the round trip
 * must give the same tree. One test builds a BodyNode chain directly to pass the depth bound, and
 * another tries every combination of marker settings.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;
using nlohmann::json;

namespace {

// Root node; the content must be a JSON array.
json doc(json content)
{
    return {{"type", "doc"}, {"content", std::move(content)}};
}

// Marks are added only when given. A null default leaves the key out entirely, so a built node can
// equal one that documentOf produced from Markdown.
json text(const std::string &t, json marks = nullptr)
{
    json node = {{"type", "text"}, {"text", t}};
    if (!marks.is_null())
        node["marks"] = std::move(marks);
    return node;
}

json mark(const std::string &type)
{
    return {{"type", type}};
}

// A link mark whose only attribute is href.
json link(const std::string &href)
{
    return {{"type", "link"}, {"attrs", {{"href", href}}}};
}

// A null argument leaves its key out, while json::object() or an empty array still adds it; the
// youtube case relies on this.
json node(const std::string &type, json content = nullptr, json attrs = nullptr)
{
    json n = {{"type", type}};
    if (!content.is_null())
        n["content"] = std::move(content);
    if (!attrs.is_null())
        n["attrs"] = std::move(attrs);
    return n;
}

json paragraph(json content)
{
    return node("paragraph", std::move(content));
}

// Wraps the item's content in one paragraph, the shape of a tight list item. Passing paragraphs
// here nests them, which the loose list case writes with a blank line between items.
json item(json content)
{
    return node("list_item", {paragraph(std::move(content))});
}

// Default settings; the expected strings show them as **, *, - and ***.
const MarkdownSyntax defaults;
// Swaps every marker: __ for bold, _ for italics, * for bullets and ___ for rules.
const MarkdownSyntax underscores{BoldMarkdownSyntax::underscores, ItalicsMarkdownSyntax::underscore,
                                 ListItemSyntax::asterisk, HorizontalRuleSyntax::underscores};

// The syntax is a pointer to one of the namespace-scope settings, which outlive the cases; it
// defaults to defaults.
struct Case {
    const char *name;
    json document;
    std::string markdown;
    const MarkdownSyntax *syntax = &defaults;
};

} // namespace

TEST(DocumentWriter, WritesEachNodeType)
{
    const json strong = mark("strong"), em = mark("em"), code = mark("code");
    // Cases to note: code always sits innermost whichever order the marks come in. Ordered lists
    // renumber from 1 and ignore the order attribute. A second adjacent bullet list switches to *
    // so the two lists don't merge. A missing heading level gives 1, level 0 gives plain text and
    // level 9 gives 6. A fence is made longer than any backtick run in the code.
    const std::vector<Case> cases = {
        {"blocks", doc({node("heading", {text("T")}, {{"level", 2}}), paragraph({text("a"), text("b", {strong})}),
                        node("bullet_list", {item({text("x")}), item({text("y")})})}),
         "## T\n\na**b**\n\n- x\n- y\n"},
        {"empty doc", node("doc"), ""},
        {"shared marks", doc({paragraph({text("a", {strong}), text("b", {strong, em}), text("c", {strong})})}),
         "**a*b*c**\n"},
        {"bold setting", doc({paragraph({text("x", {strong}), text(" "), text("y", {em})})}), "__x__ _y_\n",
         &underscores},
        {"strong then code", doc({paragraph({text("x", {strong, code})})}), "**`x`**\n"},
        {"code then strong", doc({paragraph({text("x", {code, strong})})}), "**`x`**\n"},
        {"link then code", doc({paragraph({text("x", {link("u"), code})})}), "[`x`](u)\n"},
        // Inside a code span a link would be literal text: the link goes outside.
        {"code then link", doc({paragraph({text("x", {code, link("u")})})}), "[`x`](u)\n"},
        {"link then strong", doc({paragraph({text("x", {link("u"), strong})})}), "**[x](u)**\n"},
        {"link without href", doc({paragraph({text("s", {mark("link")})})}), "[s]()\n"},
        {"neighbouring code", doc({paragraph({text("a", {code}), text("b", {code})})}), "`a`<code>b</code>\n"},
        {"hard break", doc({paragraph({text("a"), node("hard_break"), text("b")})}), "a\\\nb\n"},
        {"break closing a paragraph", doc({paragraph({text("a"), node("hard_break")})}), "a\n"},
        {"heading break", doc({node("heading", {node("hard_break"), text("a"), node("hard_break"), text("b")})}),
         "# a<br />b\n"},
        {"bullet setting", doc({node("bullet_list", {item({text("a")}), item({text("b")})})}), "* a\n* b\n",
         &underscores},
        {"ordered from 1", doc({node("ordered_list", {text(" "), item({text("x")}), text(" "), item({text("y")}),
                                                      text(" "), item({text("z")})},
                                     {{"order", 5}})}),
         "1. x\n2. y\n3. z\n"},
        {"nested list", doc({node("bullet_list", {item({text("a"), node("bullet_list", {item({text("b")})})})})}),
         "- a\n  - b\n"},
        {"items without paragraphs", doc({node("bullet_list", {node("list_item", {text("a")}),
                                                               node("list_item", {text("b")})})}),
         "- a\n- b\n"},
        {"loose list", doc({node("bullet_list", {item({paragraph({text("a")})}), item({paragraph({text("b")})})})}),
         "- a\n\n- b\n"},
        {"adjacent lists", doc({node("bullet_list", {item({text("a")})}), node("bullet_list", {item({text("b")})})}),
         "- a\n\n* b\n"},
        {"quote", doc({node("blockquote", {paragraph({text("p")}), paragraph({text("q")}),
                                           node("bullet_list", {item({text("r")})})})}),
         "> p\n>\n> q\n>\n> - r\n"},
        {"heading levels", doc({node("heading", {text("a")}, {{"level", 3}}), node("heading", {text("b")}),
                                node("heading", {text("c")}, {{"level", 0}}), node("heading", {text("d")}, {{"level", 9}})}),
         "### a\n\n# b\n\nc\n\n###### d\n"},
        {"code block", doc({node("code_block", {text("  x\n\n```y")})}), "````\n  x\n\n```y\n````\n"},
        {"code block in a list", doc({node("ordered_list", {node("list_item", {node("code_block", {text("x\n\ny")})})})}),
         "1. ```\n   x\n\n   y\n   ```\n"},
        {"rule setting", doc({node("horizontal_rule")}), "___\n", &underscores},
        {"rule in an item", doc({node("bullet_list", {node("list_item", {node("horizontal_rule")})})}), "- ***\n"},
        {"rule under text", doc({node("bullet_list", {item({text("a"), node("horizontal_rule")})})}), "- a\n  ***\n"},
        {"image", doc({paragraph({node("image2", nullptr, {{"alt", "A]"}, {"src", "/a.png"}, {"width", 600}})})}),
         "![A\\]](/a.png?width=600)\n"},
        {"image without attributes", doc({paragraph({node("image2", nullptr, {{"src", "/a b.png"}})})}),
         "![](</a b.png?>)\n"},
        {"button", doc({node("button", nullptr, {{"url", "u\"x"}, {"text", "Go *now*"}})}),
         "<button data-button-type=\"u&quot;x\">Go \\*now\\*</button>\n"},
        {"bare button", doc({node("button")}), "<button data-button-type=\"\"></button>\n"},
        {"youtube", doc({node("paragraph", {node("youtube2", nullptr, {{"videoId", "a_b1"}})}, json::object())}),
         "https://www.youtube.com/watch?v=a_b1\n"},
        {"youtube without id", doc({paragraph({node("youtube2")})}), "Could not load YouTube embed\n"},
        {"vimeo", doc({node("vimeo", nullptr, {{"videoId", "12"}})}), "https://vimeo.com/12\n"},
        {"twitter", doc({node("twitter2", nullptr, {{"url", "https://twitter.com/a/status/1"}})}),
         "https://twitter.com/a/status/1\n"},
        {"soundcloud without url", doc({node("soundcloud", nullptr, json::object())}), "Could not load Soundcloud embed\n"},
        {"spotify once", doc({node("spotify2", {text("https://open.spotify.com/t/1")}, {{"url", "https://open.spotify.com/t/1"}})}),
         "https://open.spotify.com/t/1\n"},
        {"spotify without anything", doc({node("spotify2")}), "Could not load Spotify embed\n"},
        {"item as root", node("list_item", {paragraph({text("x")})}), "- x\n"},
        {"paragraph as root", paragraph({text("x")}), "x\n"},
        {"link with formatted text",
         doc({paragraph({{{"type", "text"}, {"text", "Subscribe now"}, {"marks", {link("u")}},
                          {"content", {text("Subscribe", {strong})}}}})}),
         "[**Subscribe** now](u)\n"},
        {"unknown element", doc({node("text", {paragraph({text("in a div")})})}), "in a div\n"},
    };
    // Each case is written with its own settings and named in the failure message.
    for (const Case &c : cases)
        EXPECT_EQ(markdownOf(c.document, *c.syntax), c.markdown) << c.name;
}

// Checks that only markup-forming characters are escaped. A lone * between spaces and underscores
// inside a word stay bare, while a leading space becomes &#32;.
TEST(DocumentWriter, EscapesTextJustWhereItWouldTurnIntoMarkup)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2*3*4", "2\\*3\\*4"},
        {"a * b", "a * b"},
        {"[x]", "\\[x\\]"},
        {"snake_case_name", "snake_case_name"},
        {"_lead", "\\_lead"},
        {"# not a heading", "\\# not a heading"},
        {"1. not a list", "1\\. not a list"},
        {"- not an item", "\\- not an item"},
        {"> not a quote", "\\> not a quote"},
        {"<div> &amp; & done!", "\\<div> \\&amp; & done!"},
        {"back\\slash\\*", "back\\slash\\\\\\*"},
        {"`tick`", "\\`tick\\`"},
        {" leading", "&#32;leading"},
    };
    for (const auto &[plain, written] : cases) {
        // Writing must add exactly the escapes in the table.
        EXPECT_EQ(markdownOf(doc({paragraph({text(plain)})})), written + "\n") << plain;
        // Reading the escaped form back must give the plain text as one unmarked text node, so
        // each escape is undone exactly.
        EXPECT_EQ(withoutBlankTextNodes(documentOf(written)), doc({paragraph({text(plain)})})) << plain;
    }
}

// Code spans use a backtick run longer than any inside and pad with spaces when the content starts
// with a backtick. Link targets holding a space, ) or < go in angle brackets. Backslashes before
// punctuation are doubled, and entity-like & becomes &amp;.
TEST(DocumentWriter, CodeAndTargetsKeepEveryCharacter)
{
    const std::vector<std::pair<json, std::string>> cases = {
        {text("a`b", {mark("code")}), "``a`b``"},
        {text("`a", {mark("code")}), "`` `a ``"},
        {text(" a ", {mark("code")}), "`  a  `"},
        {text("*x*", {mark("code")}), "`*x*`"},
        {text("x", {link("/a)b")}), "[x](</a)b>)"},
        {text("x", {link("/a b")}), "[x](</a b>)"},
        {text("x", {link("/a<b")}), "[x](</a\\<b>)"},
        {text("x", {link("/a\\b&amp;")}), "[x](/a\\b&amp;amp;)"},
        {text("x", {link("/a\\*b\\")}), "[x](/a\\\\*b\\\\)"},
        {text("x", {link("/?a=1&b=2&#38;&x")}), "[x](/?a=1&b=2&amp;#38;&x)"},
    };
    // Each node is written alone in a paragraph.
    for (const auto &[node, written] : cases)
        EXPECT_EQ(markdownOf(doc({paragraph({node})})), written + "\n") << node.dump();
}

// Builds 1100 nested blockquotes directly as BodyNodes, skipping JSON reading, so only the
// writer's own depth check can refuse them with an Error.
TEST(DocumentWriter, RefusesTreesDeeperThanTheBound)
{
    BodyNode root;
    root.type = BodyNodeType::doc;
    BodyNode *tip = &root;
    // Each step gives the tip one default child and moves down to it. The pointer stays valid
    // because that vector is never touched again.
    for (int i = 0; i < 1100; ++i) {
        tip->content.emplace(1);
        tip = &tip->content->front();
        tip->type = BodyNodeType::blockquote;
    }
    EXPECT_TRUE(std::holds_alternative<Error>(DocumentWriter::bodyNodeToMarkdown(root, {})));
}

// Writes one document under every combination of bold, italics, bullet and rule settings.
TEST(DocumentWriter, TakesEveryMarkerFromTheSettings)
{
    const json document = doc({paragraph({text("b", {mark("strong")}), text(" "), text("i", {mark("em")})}),
                               node("bullet_list", {item({text("x")})}), node("horizontal_rule")});
    for (const auto bold : allBoldMarkdownSyntax)
        for (const auto italics : allItalicsMarkdownSyntax)
            for (const auto bullet : allListItemSyntax)
                for (const auto rule : allHorizontalRuleSyntax) {
                    const MarkdownSyntax syntax{bold, italics, bullet, rule};
                    // rawValue of each setting is its literal marker; with the defaults, expected
                    // reads "**b** *i*\n\n- x\n\n***\n".
                    const std::string b(rawValue(bold)), i(rawValue(italics)), l(rawValue(bullet)), r(rawValue(rule));
                    const std::string expected = b + "b" + b + " " + i + "i" + i + "\n\n" + l + " x\n\n" + r + "\n";
                    EXPECT_EQ(markdownOf(document, syntax), expected) << expected;
                    // Reading the text back must give the same tree as the default-syntax
                    // Markdown, so every marker is read as the same markup. Blank text nodes are
                    // stripped from both sides first.
                    EXPECT_EQ(withoutBlankTextNodes(documentOf(expected)), withoutBlankTextNodes(documentOf(markdownOf(document))));
                }
}
