/*
 * Tests how HTML written inside markdown comes back out when a text is converted and written as
 * markdown again. Each case gives a label, the text put in and the markdown expected back. The
 * groups cover block elements around markdown blocks, raw-text tag names in prose, anchors, hard
 * breaks and link addresses, unclosed inline tags, and the line breaks around an element.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::testing;

TEST(HtmlInMarkdown, BlocksInsideBlockElementsStayBlocks)
{
    // The wrapping elements vanish while the blocks inside keep their own markdown, even through
    // two nested divs.
    expectReopenedAs({
        {"div around blocks", "<div>\n\n# Title\n\nPara one.\n\n- a\n- b\n\n```\nx\ny\n```\n\n</div>\n",
         "# Title\n\nPara one.\n\n- a\n- b\n\n```\nx\ny\n```\n"},
        {"details around blocks", "<details>\n\n## More\n\nHidden text.\n\n> quoted\n\n</details>\n",
         "## More\n\nHidden text.\n\n> quoted\n"},
        {"nested divs", "<div>\n<div>\n\nOne.\n\nTwo.\n\n</div>\n</div>\n", "One.\n\nTwo.\n"},
        {"div between paragraphs", "Before.\n\n<div>\n\nInside.\n\n</div>\n\nAfter.\n", "Before.\n\nInside.\n\nAfter.\n"},
    });
}

TEST(HtmlInMarkdown, RawTextTagNamesInProseStayText)
{
    // The output escapes the opening angle bracket so the tag name stays literal text, and upper
    // case or attributes don't change that. A name that only starts with one of these, like
    // titles, is an ordinary tag: it is dropped and its text kept.
    expectReopenedAs({
        {"textarea", "Use the <textarea> tag.\n\n# Next\n\n- item\n", "Use the \\<textarea> tag.\n\n# Next\n\n- item\n"},
        {"script", "A <script> runs.\n\n# Next\n", "A \\<script> runs.\n\n# Next\n"},
        {"style", "A <style> sheet.\n\n# Next\n", "A \\<style> sheet.\n\n# Next\n"},
        {"title with attributes", "A <TITLE lang=\"en\"> tag.\n\n# Next\n", "A \\<TITLE lang=\"en\"> tag.\n\n# Next\n"},
        {"iframe", "An <iframe> frame.\n\n# Next\n", "An \\<iframe> frame.\n\n# Next\n"},
        {"xmp", "An <xmp> tag.\n\n# Next\n", "An \\<xmp> tag.\n\n# Next\n"},
        {"noscript", "A <noscript> tag.\n\n# Next\n", "A \\<noscript> tag.\n\n# Next\n"},
        {"plaintext", "A <plaintext> tag.\n\n# Next\n", "A \\<plaintext> tag.\n\n# Next\n"},
        {"end tag too", "Close it with </textarea> later.\n", "Close it with \\</textarea> later.\n"},
        {"longer names are other tags", "A <titles>x</titles> tag.\n", "A x tag.\n"},
    });
}

TEST(HtmlInMarkdown, AnAnchorWithoutTargetLinksNothing)
{
    // Anchors with only a name or an id are dropped while their text stays in place. Only the last
    // case, which has an href, becomes a markdown link.
    expectReopenedAs({
        {"self-closed", "<a name=\"x\" />\n\n# Head\n\ntext\n", "# Head\n\ntext\n"},
        {"in a paragraph", "See <a name=\"x\"></a>here.\n\n## Next\n", "See here.\n\n## Next\n"},
        {"with an id around text", "Go <a id=\"y\">there</a> now.\n", "Go there now.\n"},
        {"self-closed in a heading", "## <a name=\"api\" />API\n\nBody.\n", "## API\n\nBody.\n"},
        {"with a target it still links", "<a href=\"/u\">x</a>\n", "[x](/u)\n"},
    });
}

TEST(HtmlInMarkdown, HardBreaksAndUrlsAreWrittenWithoutNeedlessEscapes)
{
    // Two trailing blanks are written back as a backslash break, in quotes and list items too. The
    // ampersands of a query stay bare, and an already escaped reference stays escaped so it never
    // turns into a character.
    expectReopenedAs({
        {"two blanks", "a  \nb\n", "a\\\nb\n"},
        {"backslash", "a\\\nb\\\nc\n", "a\\\nb\\\nc\n"},
        {"break before emphasis", "a  \n*b*\n", "a\\\n*b*\n"},
        {"break in a quote", "> a  \n> b\n", "> a\\\n> b\n"},
        {"break in a list item", "- a  \n  b\n", "- a\\\n  b\n"},
        {"image query", "![x](/a.png?height=1&width=2&type=image/png)\n",
         "![x](/a.png?height=1&width=2&type=image/png)\n"},
        {"link query", "[q](https://example.com/?a=1&b=2)\n", "[q](https://example.com/?a=1&b=2)\n"},
        {"character reference kept", "[q](/?a=&amp;copy;)\n", "[q](/?a=&amp;copy;)\n"},
    });
}

TEST(HtmlInMarkdown, UnclosedInlineTagsLeaveNoEmptyParagraph)
{
    // The open tag is dropped and its text stays in the paragraph it began in.
    expectReopenedAs({
        {"italic left open", "a <i>b\n", "a b\n"},
        {"bold left open before a paragraph", "a <b>b\n\nnext\n", "a b\n\nnext\n"},
        {"span left open", "<span>x\n", "x\n"},
    });
}

TEST(HtmlInMarkdown, LineBreaksBetweenBlocksShowNothingAroundAnElement)
{
    // Whether or not the input ends in a line feed, the output ends in exactly one, with no blank
    // left over from the line breaks around the element.
    expectReopenedAs({
        {"element alone", "<center>x</center>\n", "x\n"},
        {"element alone, no final line feed", "<center>x</center>", "x\n"},
        {"element after a paragraph", "Intro\n\n<div>x</div>", "Intro\n\nx\n"},
        {"element between paragraphs", "Intro\n\n<div>x</div>\n\nOutro\n", "Intro\n\nx\n\nOutro\n"},
        // Blanks an author typed inside a paragraph or a list item stay.
        {"typed blank after emphasis", "*a*&#32;\n", "*a*&#32;\n"},
        {"typed blank in a list item", "- *a*&#32;\n- b\n", "- *a*&#32;\n- b\n"},
    });
}
