#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Conversion/HtmlParseArena.h"

#include <gumbo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace scrivo {

// An HTML text parsed by gumbo, freed with the value (all of its tree lives
// in one HtmlParseArena). Parsing refuses HTML
// whose elements would nest past DocumentLimits::maxHtmlDepth (gumbo slows
// down with every open element and has no limit of its own) and records no
// parse errors, which it would otherwise do by the thousand for broken input.
class HtmlDocument {
public:
    // Keeps the text: the tree points into it.
    static std::variant<HtmlDocument, Error> parse(std::string html);

    // The HTML of a run of a text's top-level blocks, parsed on its own,
    // after an HtmlNestingGuard has read it as part of the whole text. When
    // more follows, a probe follows the run, to see where the parser stands
    // at its end. The tree lives in `arena`, which is reset first: the
    // document of the run before must be gone.
    static std::variant<HtmlDocument, Error> parseRun(std::string html, bool moreFollows, HtmlParseArena &arena);
    // How many of the body's children stand for the run: for a run that
    // more follows, when the parser ends it as it began the text (in the
    // body, with no element, formatting or form left open and no comment,
    // tag or raw text unfinished), so that the run's tree is what the whole
    // text's tree holds for it and the next run may be parsed on its own
    // too. None otherwise.
    std::optional<unsigned> runChildren() const;

    // The body element; the parser always makes one.
    const GumboNode *body() const;

private:
    HtmlDocument(std::unique_ptr<std::string> source, std::unique_ptr<HtmlParseArena> ownArena, GumboOutput *output,
                 std::optional<std::size_t> probeAt)
        : source_(std::move(source)), ownArena_(std::move(ownArena)), output_(output), probeAt_(probeAt)
    {
    }
    static std::variant<HtmlDocument, Error> parseInto(std::string html, std::unique_ptr<HtmlParseArena> ownArena,
                                                       HtmlParseArena &arena, std::optional<std::size_t> probeAt);
    std::unique_ptr<std::string> source_;
    // Where the tree lives, unless it is a run's arena.
    std::unique_ptr<HtmlParseArena> ownArena_;
    GumboOutput *output_;
    // Where the probe after a run begins.
    std::optional<std::size_t> probeAt_;
};

// Small readers over gumbo's tree, with the text rules the converter needs.
namespace HtmlTree {

bool isElement(const GumboNode *node);
// Elements whose content a page never shows (scripts, styles, templates):
// none of it is text of the post.
bool hidesContent(GumboTag tag);
bool isTextual(const GumboNode *node);
// Whether an element child of `element` begins a block (a heading, a div).
bool holdsBlockElement(const GumboNode *element);

// The tag name in lower case; unknown tags ("h7", "x-card") by their own name.
std::string tagName(const GumboNode *element);
// An attribute's value by name (any letter case); empty when it is missing.
std::string_view attribute(const GumboNode *element, const char *name);

// The element's text: its descendant text with runs of white space collapsed
// to one blank, one blank where a br or a block element begins, trimmed at
// both ends. Text directly inside a pre element keeps its spacing. With a
// limit, collecting stops once the text is longer than that.
std::string elementText(const GumboNode *element, std::size_t limit = std::string::npos);
// The element's text as elementText collects it, not trimmed: a link's text
// keeps the blanks at its edges.
std::string spanText(const GumboNode *element, std::size_t limit = std::string::npos);
// A link's text: as spanText collects it, but white space at either end
// that holds a line break is dropped. In written HTML that is the line
// break between the link's tags and what it holds ("<a href>" and "<img>" on
// lines of their own), which a page does not show; typed blanks stay.
std::string linkText(const GumboNode *element);
// Inline code's text: every character kept, line breaks as blanks.
std::string codeText(const GumboNode *element);
// A code block's text: every character kept, only line breaks at the two
// ends removed (leading indentation is part of the code).
std::string preformattedText(const GumboNode *element);
// A text node's characters with runs of white space collapsed, not trimmed.
std::string textNodeText(const GumboNode *node);

// HTML's white space (space, tab, line feed, form feed, carriage return).
constexpr bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace HtmlTree
} // namespace scrivo
