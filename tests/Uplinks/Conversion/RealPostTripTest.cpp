/*
 * Pins down, one small case per shape, what comes back when a Markdown post holding written HTML
 * is opened and saved. Each table case gives a name, the text as found in posts, and the Markdown
 * it is to come back as. PlainMarkdownKeepsItsStructure and the heading-blanks test compare
 * documents directly instead, through documentOf, markdownOf and withoutBlankTextNodes. The image
 * test also reads attributes out of the document JSON.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;

// Shapes found in real posts that lost, doubled, merged or moved the
// author's words, each at its smallest: a save and an open give back every
// word once, in order and apart, and the next trip changes nothing.

TEST(RealPostTrip, WrittenHtmlNeverTakesTheRestOfThePost)
{
    // A tag that could swallow the following headings and lists is escaped with a backslash, so
    // "<frameset>" is shown as text and the rest of the post stays Markdown. A <b> left open only
    // to its paragraph's end simply loses its tag. Tags closed within their paragraph become
    // Markdown marks, so <em>b</em> gives *b* and <code>d</code> gives `d`.
    expectReopenedAs({
        {"frameset", "<frameset>\n\n# Heading\n\nMy whole post.\n", "\\<frameset>\n\n# Heading\n\nMy whole post.\n"},
        {"frame in prose", "A <frame> here.\n\nMore.\n", "A \\<frame> here.\n\nMore.\n"},
        {"code left open", "Use <code> here\n\n# Next heading\n\n- item one\n- [a link](https://x.org)\n",
         "Use \\<code> here\n\n# Next heading\n\n- item one\n- [a link](https://x.org)\n"},
        {"link left open", "See <a href=\"https://x.org\"> here\n\n# Next\n\n[b](https://y.org)\n",
         "See \\<a href=\"https://x.org\"> here\n\n# Next\n\n[b](https://y.org)\n"},
        {"emphasis left open", "An <em> tag\n\n# Next\n", "An \\<em> tag\n\n# Next\n"},
        {"strong left open", "A <strong> tag\n\n# Next\n", "A \\<strong> tag\n\n# Next\n"},
        {"code left open in its own block", "<code>\n\n# Next\n\ntext\n", "\\<code>\n\n# Next\n\ntext\n"},
        {"bold left open ends with its paragraph", "a <b>b\n\n# Next\n\n- c\n", "a b\n\n# Next\n\n- c\n"},
        {"closed in its paragraph it is markup", "a <em>b</em> c <code>d</code>\n\n# Next\n", "a *b* c `d`\n\n# Next\n"},
    });
    // Whatever the parser makes of the page, a document is saved.
    EXPECT_EQ(documentOf("<frameset>\n\n# Heading\n\nMy whole post.\n").value("type", ""), "doc");
}

TEST(RealPostTrip, BreaksInLinksAndAtEndsShowNothingTwice)
{
    // Breaks that only space out a link's name, end a paragraph, or stand alone as spacers are
    // dropped. A break inside a formatted part becomes one blank, so "Ann<br>Lee" reads "Ann Lee".
    // The contributor cell keeps its picture at the head of the link text.
    expectReopenedAs({
        {"break before a name in a link", "[<br /><b>Ann Lee</b>](http://x)\n", "[Ann Lee](http://x)\n"},
        {"contributor cell", "<a href=\"https://x.org/ann\"><img src=\"/ann.png?width=20\" /><br /><sub><b>Ann Lee</b></sub></a>\n",
         "[![](/ann.png?width=20)Ann Lee](https://x.org/ann)\n"},
        {"break inside a formatted part of a link", "[<b>Ann<br>Lee</b> and Bo](http://x)\n", "[Ann Lee and Bo](http://x)\n"},
        {"breaks at the end of a paragraph", "x<br><br>\n\ny\n", "x\n\ny\n"},
        {"breaks alone", "<br>\n<br>\n", ""},
        {"breaks alone in a div", "<div>\n<br>\n<br>\n</div>\n", ""},
        {"breaks as spacers between paragraphs", "One.\n\n<br>\n<br>\n\nTwo.\n", "One.\n\nTwo.\n"},
    });
}

TEST(RealPostTrip, CellsRowsAndDefinitionsKeepTheirWordsApart)
{
    // Cells, rows and definition terms have no form of their own in the written Markdown. Their
    // words are joined by one blank each, so "npm" and "Reads it" read "npm Reads it".
    expectReopenedAs({
        {"table", "<table>\n  <tr><td>npm</td><td>Reads it</td></tr>\n</table>\n", "npm Reads it\n"},
        {"rows", "<table><tr><th>Name</th></tr><tr><td>Ann</td></tr></table>\n", "Name Ann\n"},
        {"definitions", "<dl><dt>minified</dt><dd>29kB</dd></dl>\n", "minified 29kB\n"},
    });
}

// Nested quotes in list items are checked without a fixed expected text. The reopened document
// must match the first once blank text nodes are left out of both, and writing it again must give
// the same Markdown.
TEST(RealPostTrip, PlainMarkdownKeepsItsStructure)
{
    for (const std::string markdown : {"* a\n  > quote\n  > * x\n", "1. a\n\n   > q\n   >\n   > r\n"}) {
        const nlohmann::json first = documentOf(markdown);
        const std::string shown = markdownOf(first);
        EXPECT_EQ(withoutBlankTextNodes(documentOf(shown)), withoutBlankTextNodes(first)) << markdown << "\n"
                                                                                          << shown;
        EXPECT_EQ(markdownOf(documentOf(shown)), shown) << markdown;
    }
}

TEST(RealPostTrip, LinksAroundBlocksAndInsideCodeKeepTheirAddress)
{
    // A link wrapped around a whole block moves onto that block's text. A link inside <code>
    // becomes a link around the code span, keeping its address either way.
    expectReopenedAs({
        {"link around a heading", "<a href=\"http://x\">\n\n# Block\n\n</a>\n", "[Block](http://x)\n"},
        {"link inside code", "<code><a href=\"http://x\">text</a></code>\n", "[`text`](http://x)\n"},
    });
}

TEST(RealPostTrip, ImageAddressesKeepTheirOwnQuery)
{
    expectReopenedAs({
        {"badge", "![](https://img.example/badge.svg?style=flat&label=build)\n",
         "![](https://img.example/badge.svg?style=flat&label=build)\n"},
        {"image by id with a width", "![a](https://img.example/get?id=7&width=20)\n",
         "![a](https://img.example/get?id=7&width=20)\n"},
        {"the service's own image", "![x](/a.png?height=1&width=2&type=image/png)\n",
         "![x](/a.png?height=1&width=2&type=image/png)\n"},
        // The format writes the query even when it is empty.
        {"no query", "![](https://img.example/a.svg)\n", "![](https://img.example/a.svg?)\n"},
    });
    // The image is the first inline of the first block.
    const auto imageOf = [](const std::string &markdown) { return documentOf(markdown)["content"][0]["content"][0]; };
    const nlohmann::json image = imageOf("![](https://img.example/get?id=7&width=20)");
    EXPECT_EQ(image["attrs"]["src"], "https://img.example/get?id=7");
    EXPECT_EQ(image["attrs"]["width"], 20);
    // ... and reads an empty one back as none: the stored address stays as the author wrote it.
    EXPECT_EQ(imageOf("![](https://img.example/a.svg?)")["attrs"]["src"], "https://img.example/a.svg");
    // height is taken out of the address like width, and the empty remainder after "?" leaves none
    // behind.
    EXPECT_EQ(imageOf("![](/a.png?height=1&)")["attrs"]["src"], "/a.png");
}

TEST(RealPostTrip, OnlyWhatCommonMarkStripsLeavesCodeAndLinkText)
{
    // CommonMark strips one blank from each side of a code span, so "`  a  `" holds " a " and must
    // be written with two blanks again. In the backtick case the content starts and ends with a
    // letter, so no padding blank is written.
    expectReopenedAs({
        {"code span with two blanks each side", "`  a  `\n", "`  a  `\n"},
        {"code span with blanks inside", "`a  b`\n", "`a  b`\n"},
        {"code span with backticks", "`` a ` b ` c ``\n", "``a ` b ` c``\n"},
        {"link text with blanks at its edges", "[ x ](u)\n", "[ x ](u)\n"},
    });
}

TEST(RealPostTrip, CodeInLinkTextIsWrittenOnce)
{
    // Code inside link text keeps its inner blanks and tabs exactly and appears once in the
    // written link.
    expectReopenedAs({
        {"two blanks", "[`a  b`](#x)\n", "[`a  b`](#x)\n"},
        {"a tab", "[`a\tb`](#x)\n", "[`a\tb`](#x)\n"},
        {"words around it", "[see `a  b` here](#x)\n", "[see `a  b` here](#x)\n"},
        {"two of them", "[`a  b` and `c   d`](#x)\n", "[`a  b` and `c   d`](#x)\n"},
    });
}

TEST(RealPostTrip, LinkLeftOpenInHtmlEndsWithItsElement)
{
    // An <a> left open inside <p> ends with that paragraph, so "c" in the next paragraph is not
    // linked.
    expectReopenedAs({
        {"link around strong text", "<p>Check the new <a href=\"https://x.org/\"><strong>Guide!</strong></p>\n",
         "Check the new [**Guide!**](https://x.org/)\n"},
        {"the next paragraph is not linked", "<p>A <a href=\"https://x.org/\">b</p>\n<p>c</p>\n",
         "A [b](https://x.org/)\n\nc\n"},
    });
}

TEST(RealPostTrip, BreaksAmongBreaksSettleAfterOneSave)
{
    // Each <br> becomes a backslash at a line's end. Two breaks in a row give two such lines, and
    // the break after a newline and tab inside <sup> counts as one of them.
    expectReopenedAs({
        {"break inside an inline element", "Thanks to<br><sup>\n\t<br>Acme</sup>\n", "Thanks to\\\n\\\nAcme\n"},
        {"two breaks in a row", "a<br><br>b\n", "a\\\n\\\nb\n"},
    });
}

TEST(RealPostTrip, BlanksAtAHeadingsEndLeaveTheDocumentAsItWas)
{
    // Numeric references for a line feed or a blank at a heading's edge are checked against the
    // whole document, blank text nodes included, so the reopened heading must equal the first
    // exactly.
    for (const std::string markdown : {"## paths and baseUrl&#xA;\n", "# a&#32;\n", "# &#10;b\n"}) {
        const nlohmann::json first = documentOf(markdown);
        const std::string shown = markdownOf(first);
        EXPECT_EQ(documentOf(shown), first) << markdown << "shown as\n" << shown;
    }
    // The line feed referenced at the heading's end is not written back.
    expectReopenedAs({{"line feed at the end", "## paths and baseUrl&#xA;\n", "## paths and baseUrl\n"}});
}

TEST(RealPostTrip, LinkAroundAParagraphKeepsItsAddress)
{
    // A link around a paragraph that holds an image becomes a link around the image. The words
    // after it stay inside the link text, after one blank.
    expectReopenedAs({
        {"logo", "<a href=\"https://x.org/\">\n<p align=\"center\">\n  <img src=\"/logo.png\" alt=\"Logo\">\n</p>\n</a>\n",
         "[![Logo](/logo.png?)](https://x.org/)\n"},
        {"logo and words", "<a href=\"https://x.org/\">\n<p>\n  <img src=\"/logo.png\" alt=\"Logo\"> Quill\n</p>\n</a>\n",
         "[![Logo](/logo.png?) Quill](https://x.org/)\n"},
    });
}

TEST(RealPostTrip, LineBreaksAroundWrittenHtmlAreNoBlanks)
{
    // Newlines and indents around elements in a centred paragraph become no blanks. Only the break
    // between two badge links turns into the single blank that separates them.
    expectReopenedAs({
        {"centred logo", "<p align=\"center\">\n  <a href=\"https://x.org/\"><img src=\"/logo.png\" alt=\"Logo\"></a>\n</p>\n",
         "[![Logo](/logo.png?)](https://x.org/)\n"},
        {"centred badges",
         "<p align=\"center\">\n  <a href=\"https://x.org/\"><img src=\"/a.svg\" alt=\"a\"></a>\n  <a href=\"https://y.org/\"><img "
         "src=\"/b.svg\" alt=\"b\"></a>\n</p>\n",
         "[![a](/a.svg?)](https://x.org/) [![b](/b.svg?)](https://y.org/)\n"},
        {"centred words", "<p align=\"center\">\n\tA small tool.\n</p>\n", "A small tool.\n"},
    });
}

TEST(RealPostTrip, WhatAPageNeverShowsIsNoText)
{
    // The contents of script, style and template never reach the text. So "See
    // <script>x()</script>this." reads "See this.", and the paragraph before a script stays alone.
    expectReopenedAs({
        {"script after a paragraph", "Para\n\n<script>\nvar x = 1;\n</script>\n", "Para\n"},
        {"style", "<style>\np { color: red; }\n</style>\n\nText\n", "Text\n"},
        {"template", "<template><p>hidden</p></template>\n\nshown\n", "shown\n"},
        {"script in written HTML", "<div>\nSee <script>x()</script>this.\n</div>\n", "See this.\n"},
    });
}

TEST(RealPostTrip, APictureInALinkLeavesItsWordsInPlace)
{
    // A blank paragraph, or a div holding only a picture, inside a link does not split it. The
    // picture stays at the link's head and the bold words follow it inside the same link.
    expectReopenedAs({
        {"blank paragraph before the words", "<div><a href=\"#\"><p> </p><b>a b</b></a></div>\n", "[a b](#)\n"},
        {"picture in a div before the words", "<div><a href=\"#\"><div> <img src=\"l.png\"> </div><b>a b</b></a></div>\n",
         "[![](l.png?)a b](#)\n"},
        {"sponsor block", "<a href=\"https://x.org\">\n<div>\n<img src=\"https://x.org/l.png\">\n</div>\nFast builds.\n</a>\n",
         "[![](https://x.org/l.png?)Fast builds.](https://x.org)\n"},
    });
}

TEST(RealPostTrip, LineBreaksAtALinksEdgesAreNoBlanks)
{
    // Newlines just inside <a> are not blanks. In a <picture> the img is kept and its source
    // passed over, while blanks the author typed in "[ x ]" stay.
    expectReopenedAs({
        {"logo on a line of its own", "<a href=\"https://x.org/\">\n  <img alt=\"Logo\" src=\"https://x.org/l.svg\">\n</a>\n",
         "[![Logo](https://x.org/l.svg?)](https://x.org/)\n"},
        {"logo in a picture",
         "<a href=\"https://x.org/\">\n<picture>\n<source srcset=\"https://x.org/d.svg\">\n<img alt=\"Logo\" "
         "src=\"https://x.org/l.svg\">\n</picture>\n</a>\n",
         "[![Logo](https://x.org/l.svg?)](https://x.org/)\n"},
        {"words after the logo", "<a href=\"https://x.org/\">\n<img alt=\"Logo\" src=\"/l.svg\"> Quill\n</a>\n",
         "[![Logo](/l.svg?) Quill](https://x.org/)\n"},
        {"typed blanks stay", "[ x ](u)\n", "[ x ](u)\n"},
    });
}

TEST(RealPostTrip, TextWrittenStraightIntoAListIsOneItem)
{
    // Words typed inside <ul> outside any <li> become one item of their own, in place between the
    // others. So "b <em>c</em>" becomes the item "b *c*" between "a" and "d".
    expectReopenedAs({
        {"links among words",
         "<ul>\nforks for <a href=\"https://x.org/de\">German</a>, <a href=\"https://x.org/fr\">French</a>, and more.\n</ul>\n",
         "- forks for [German](https://x.org/de), [French](https://x.org/fr), and more.\n"},
        {"words between items", "<ul>\n<li>a</li>\nb <em>c</em>\n<li>d</li>\n</ul>\n", "- a\n- b *c*\n- d\n"},
    });
}

TEST(RealPostTrip, MarksAroundABlockAddNoLines)
{
    // strong or em wrapped around a heading leaves only the heading, with no mark and no extra
    // line.
    expectReopenedAs({
        {"strong around a heading", "<strong>\n<h2>T</h2>\n</strong>\n", "## T\n"},
        {"emphasis around a heading", "<em>\n<h2>T</h2>\n</em>\n", "## T\n"},
    });
}

TEST(RealPostTrip, ABareLinkTagInWrittenHtmlIsMarkup)
{
    // A second <a> typed where </a> was meant ends the first link. A lone <a> with no address
    // among words leaves just the words, "Use the tag".
    expectReopenedAs({
        {"typed for the end tag",
         "<div>\n<a href=\"https://x.org\">\n<img src=\"https://x.org/b.png\" alt=\"badge\">\n<a>\n</div>\n",
         "[![badge](https://x.org/b.png?)](https://x.org)\n"},
        {"left open among words", "<div>\nUse the <a> tag\n</div>\n", "Use the tag\n"},
    });
}
