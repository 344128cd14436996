/*
 * Parses HTML with gumbo into an HtmlDocument, either whole or a run of blocks at a time, and
 * reads text back out of the tree. parse checks the text with HtmlNestingGuard and then parses it
 * into an arena the document owns. parseRun resets a shared arena and, when more follows, appends
 * a probe; runChildren later checks that the probe's two elements ended up as the body's last
 * children, written at the probe's own bytes. The HtmlTree readers walk the tree without recursion
 * and never enter elements that hide their content. They collapse white space except in text under
 * pre.
 */
#include "Uplinks/Conversion/HtmlTree.h"

#include "Uplinks/Conversion/HtmlNestingGuard.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace scrivo {

namespace {

// Follows a run's HTML. Each of its tags is read as a tag, and ends up a
// child of the body, only where the parser is in the body's plain text with
// nothing open: an element left open would take both in, formatting left
// active would be rebuilt around the first, an unfinished comment, tag or
// raw text would read them as text, a table would put the first before
// itself, and a form left pending would make the parser drop the second.
constexpr std::string_view runProbe = "<abbr></abbr><form></form>";
// The offset of the probe's form tag within the probe: "<abbr></abbr>" is 13 characters, so the
// form tag starts at 13.
constexpr std::size_t probeFormAt = runProbe.find("<form");

// The pointer comparison means only a tag written at exactly that offset of the source matches. An
// element the parser made up, or one the run wrote elsewhere, fails, and so does one that took in
// children.
bool isProbeElement(const GumboNode *node, GumboTag tag, const char *at)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && node->v.element.children.length == 0 &&
           node->v.element.original_tag.data == at;
}

} // namespace

std::variant<HtmlDocument, Error> HtmlDocument::parse(std::string html)
{
    // A refusal is returned before any arena is made. parseRun does no check of its own: its text
    // has already been read by a guard as part of the whole.
    if (auto refused = HtmlNestingGuard::check(html))
        return *refused;
    auto arena = std::make_unique<HtmlParseArena>();
    // The reference is taken before the call because the order in which arguments are evaluated is
    // unspecified. Dereferencing `arena` after it had moved into the parameter would read a null
    // pointer.
    HtmlParseArena &into = *arena;
    return parseInto(std::move(html), std::move(arena), into, std::nullopt);
}

std::variant<HtmlDocument, Error> HtmlDocument::parseRun(std::string html, bool moreFollows, HtmlParseArena &arena)
{
    // Resetting frees every block of the run before, so a document from that run must not outlive
    // this call.
    arena.reset();
    if (!moreFollows)
        return parseInto(std::move(html), nullptr, arena, std::nullopt);
    // The probe starts where the run ends: a 500-byte run puts the abbr tag at 500 and the form
    // tag at 513.
    const std::size_t probeAt = html.size();
    html += runProbe;
    return parseInto(std::move(html), nullptr, arena, probeAt);
}

std::optional<unsigned> HtmlDocument::runChildren() const
{
    const GumboNode *b = body();
    const GumboVector &children = b->v.element.children;
    // A document without a probe counts every child of the body as its own.
    if (!probeAt_)
        return children.length;
    // A doctype at the start of the text sets how the whole of it is read.
    if (output_->document->v.document.has_doctype || b == output_->root || children.length < 2)
        return std::nullopt;
    const char *probe = source_->data() + *probeAt_;
    // The probe comes last in the text, so its elements can only be the body's last two children.
    const auto *abbr = static_cast<const GumboNode *>(children.data[children.length - 2]);
    const auto *form = static_cast<const GumboNode *>(children.data[children.length - 1]);
    if (!isProbeElement(abbr, GUMBO_TAG_ABBR, probe) || !isProbeElement(form, GUMBO_TAG_FORM, probe + probeFormAt))
        return std::nullopt;
    // The probe's two elements are left out of the count: seven children give five.
    return children.length - 2;
}

std::variant<HtmlDocument, Error> HtmlDocument::parseInto(std::string html, std::unique_ptr<HtmlParseArena> ownArena,
                                                         HtmlParseArena &arena, std::optional<std::size_t> probeAt)
{
    auto source = std::make_unique<std::string>(std::move(html));
    GumboOptions options = arena.options(kGumboDefaultOptions);
    // A limit of zero keeps gumbo from recording parse errors.
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, source->data(), source->size());
    if (!output)
        return PlatformError{"html", 0, "The HTML could not be parsed."};
    // The text sits behind a unique_ptr, so moving the pointer into the document leaves the
    // characters in place. The tree's pointers into them stay valid.
    return HtmlDocument(std::move(source), std::move(ownArena), output, probeAt);
}

const GumboNode *HtmlDocument::body() const
{
    // html > head, body: the parser always builds both.
    const GumboNode *root = output_->root;
    const GumboVector &children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    // Falling back to the root is what lets runChildren tell that no body element was found.
    return root;
}

namespace HtmlTree {

namespace {

// Tags that begin a block. spanText and linkText put a blank before them, and holdsBlockElement
// looks for them among an element's children.
bool isBlockTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY: case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_META:
    case GUMBO_TAG_LINK: case GUMBO_TAG_TITLE: case GUMBO_TAG_FRAME: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_P: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_PRE: case GUMBO_TAG_DIV:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_HR: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FORM: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_INS:
    case GUMBO_TAG_DEL: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_LI:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_CAPTION: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TBODY: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_COL: case GUMBO_TAG_TR:
    case GUMBO_TAG_TH: case GUMBO_TAG_TD: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS: case GUMBO_TAG_DETAILS: case GUMBO_TAG_MENU: case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH: case GUMBO_TAG_CENTER: case GUMBO_TAG_DIR: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE: case GUMBO_TAG_LISTING:
        return true;
    default:
        return false;
    }
}

bool isTag(const GumboNode *node, GumboTag tag)
{
    // The null check lets callers pass a parent that may not exist.
    return node && isElement(node) && node->v.element.tag == tag;
}

// Text directly in a pre element, or one level further in (pre > code).
bool keepsSpacing(const GumboNode *textNode)
{
    const GumboNode *parent = textNode->parent;
    // The parent is checked first because a text node's parent can be the document node, whose own
    // parent is null.
    return isTag(parent, GUMBO_TAG_PRE) || (parent && isTag(parent->parent, GUMBO_TAG_PRE));
}

bool endsInBlank(const std::string &text)
{
    return !text.empty() && text.back() == ' ';
}

// Example with stripLeading false, "a  \tb": the first blank stays in the run. The second cuts the
// run after "a " and adds nothing, because a blank is already there. The tab is dropped, and the
// result is "a b".
void appendCollapsed(std::string &out, std::string_view text, bool stripLeading)
{
    // Copied in runs as long as the text allows: a long post's text is
    // mostly words with one blank between them, which stay as they are, and
    // a piece at a time its copy costs more than the rest of its conversion.
    // A run ends only where white space goes or changes.
    bool lastWasSpace = stripLeading;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isHtmlSpace(c)) {
            lastWasSpace = false;
            continue;
        }
        // A single plain blank after a visible character stays in the run. A tab, a line break or
        // a second blank ends the run and leaves at most one blank.
        if (c == ' ' && !lastWasSpace) {
            lastWasSpace = true;
            continue;
        }
        out.append(text.data() + runStart, i - runStart);
        // For example, a line break straight after a word becomes one blank.
        if (!lastWasSpace)
            out += ' ';
        lastWasSpace = true;
        runStart = i + 1;
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

const GumboVector &childrenOf(const GumboNode *node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

void trimBlanks(std::string &text)
{
    std::size_t begin = 0;
    while (begin < text.size() && isHtmlSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isHtmlSpace(text[end - 1]))
        --end;
    // Text made only of white space ends up empty.
    text = text.substr(begin, end - begin);
}

// Every descendant text in document order, without recursion.
template <class OnText, class OnElement>
void walkDescendants(const GumboNode *element, OnText onText, OnElement onElement)
{
    // `next` is the index of the next child to visit. An explicit stack keeps a deeply nested tree
    // from exhausting the call stack.
    struct Position {
        const GumboNode *node;
        unsigned next;
    };
    std::vector<Position> stack{{element, 0}};
    while (!stack.empty()) {
        Position &top = stack.back();
        const GumboVector &children = childrenOf(top.node);
        if (top.next == children.length) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before push_back because `top` is never used afterwards. push_back
        // may move the stack's items and leave `top` dangling.
        const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
        if (isTextual(child)) {
            onText(child);
        } else if (isElement(child) && !hidesContent(child->v.element.tag)) {
            onElement(child);
            stack.push_back({child, 0});
        }
    }
}

} // namespace

bool hidesContent(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_TITLE;
}

bool isElement(const GumboNode *node)
{
    // Template nodes count as elements, so isTag and the readers treat them like any other
    // element.
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isTextual(const GumboNode *node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

bool holdsBlockElement(const GumboNode *element)
{
    const GumboVector &children = element->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (isElement(child) && isBlockTag(child->v.element.tag))
            return true;
    }
    return false;
}

std::string tagName(const GumboNode *element)
{
    const GumboElement &e = element->v.element;
    std::string name;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(e.tag);
    } else {
        // The name as written in the source: "<h7 class=x>" gives "h7".
        const GumboStringPiece &piece = e.original_tag;
        // Reading starts after the "<". When there is no source text, `i` starts at the length and
        // the name stays empty.
        std::size_t i = piece.data && piece.length > 0 && piece.data[0] == '<' ? 1 : piece.length;
        while (i < piece.length && !isHtmlSpace(piece.data[i]) && piece.data[i] != '/' && piece.data[i] != '>')
            name += piece.data[i++];
    }
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string_view attribute(const GumboNode *element, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&element->v.element.attributes, name);
    // A missing attribute and one without a value both give an empty view.
    return found && found->value ? std::string_view(found->value) : std::string_view();
}

std::string elementText(const GumboNode *element, std::size_t limit)
{
    std::string out = spanText(element, limit);
    trimBlanks(out);
    return out;
}

std::string spanText(const GumboNode *element, std::size_t limit)
{
    std::string out;
    walkDescendants(
        element,
        [&out, limit](const GumboNode *text) {
            // The limit is checked before each text node is appended, so the result can run past
            // the limit by at most one node's text.
            if (out.size() > limit)
                return;
            const char *chars = text->v.text.text;
            if (keepsSpacing(text))
                out += chars;
            else
                appendCollapsed(out, chars, endsInBlank(out));
        },
        [&out](const GumboNode *child) {
            const GumboTag tag = child->v.element.tag;
            // A blank goes before a block or a br only when there is text before it, so nothing
            // leads with a blank.
            if (!out.empty() && (isBlockTag(tag) || tag == GUMBO_TAG_BR) && !endsInBlank(out))
                out += ' ';
        });
    return out;
}

std::string linkText(const GumboNode *element)
{
    const auto holdsLineBreak = [](std::string_view blanks) {
        return blanks.find_first_of("\n\r") != std::string_view::npos;
    };
    std::string out;
    // Before anything shows, out holds at most one blank; a line break
    // among the white space there means none of it is a blank.
    bool shown = false;
    bool leadingBreak = false;
    // The first time something shows, the blank collected before it is dropped if the white space
    // there held a line break.
    const auto show = [&] {
        if (!shown && leadingBreak)
            out.clear();
        shown = true;
    };
    // Where out ended when something last showed, and whether the white
    // space since then holds a line break.
    std::size_t shownEnd = 0;
    bool trailingBreak = false;
    walkDescendants(
        element,
        [&](const GumboNode *text) {
            std::string_view chars = text->v.text.text;
            if (keepsSpacing(text)) {
                show();
                out += chars;
                shownEnd = out.size();
                trailingBreak = false;
                return;
            }
            const std::size_t first = std::find_if_not(chars.begin(), chars.end(), isHtmlSpace) - chars.begin();
            if (first == chars.size()) {
                // For a node that is all white space, a line break counts as leading before
                // anything shows and as trailing after.
                if (holdsLineBreak(chars)) {
                    leadingBreak = leadingBreak || !shown;
                    trailingBreak = trailingBreak || shown;
                }
                appendCollapsed(out, chars, endsInBlank(out));
                return;
            }
            if (!shown) {
                // In the first visible node, leading white space that holds a line break is cut
                // from the characters, just as `show` clears what came before.
                leadingBreak = leadingBreak || holdsLineBreak(chars.substr(0, first));
                if (leadingBreak)
                    chars.remove_prefix(first);
            }
            show();
            appendCollapsed(out, chars, endsInBlank(out));
            const std::size_t last =
                chars.size() - (std::find_if_not(chars.rbegin(), chars.rend(), isHtmlSpace) - chars.rbegin());
            trailingBreak = holdsLineBreak(chars.substr(last));
            // When the characters end in white space, collapsing leaves exactly one blank after
            // the last visible character, so shownEnd stops just before it.
            shownEnd = out.size() - (last < chars.size() ? 1 : 0);
        },
        [&](const GumboNode *child) {
            const GumboTag tag = child->v.element.tag;
            if (!out.empty() && (isBlockTag(tag) || tag == GUMBO_TAG_BR) && !endsInBlank(out))
                out += ' ';
            // An image or a break shows itself; the sources of a picture
            // and other empty elements do not.
            if (tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_BR || tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_EMBED) {
                show();
                shownEnd = out.size();
                trailingBreak = false;
            }
        });
    if (!shown && leadingBreak)
        out.clear();
    else if (trailingBreak && out.size() == shownEnd + 1)
        out.pop_back();
    return out;
}

std::string codeText(const GumboNode *element)
{
    std::string out;
    walkDescendants(
        element, [&out](const GumboNode *text) { out += text->v.text.text; }, [](const GumboNode *) {});
    // Nothing is collapsed: "a\r\nb" gives "a  b", with one blank for each of the two line-break
    // characters.
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::string preformattedText(const GumboNode *element)
{
    std::string out;
    walkDescendants(
        element, [&out](const GumboNode *text) { out += text->v.text.text; }, [](const GumboNode *) {});
    // Only line breaks are trimmed from the ends, so "\n  x\n" keeps its indentation as "  x".
    std::size_t begin = 0;
    while (begin < out.size() && (out[begin] == '\n' || out[begin] == '\r'))
        ++begin;
    std::size_t end = out.size();
    while (end > begin && (out[end - 1] == '\n' || out[end - 1] == '\r'))
        --end;
    return out.substr(begin, end - begin);
}

std::string textNodeText(const GumboNode *node)
{
    const std::string_view text = node->v.text.text;
    std::string out;
    out.reserve(text.size());
    appendCollapsed(out, text, false);
    return out;
}

} // namespace HtmlTree
} // namespace scrivo
