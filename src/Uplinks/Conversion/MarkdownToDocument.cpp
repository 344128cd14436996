#include "Uplinks/Conversion/MarkdownToDocument.h"

#include "Uplinks/Conversion/CmarkArena.h"
#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/HtmlNestingGuard.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Conversion/MarkdownHtmlTree.h"

#include <cmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

constexpr int cmarkOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

// Elements whose content the HTML parser reads as plain text up to their end
// tag, or to the end of the text when there is none: written in prose ("use
// the <textarea> tag"), such a tag would swallow the rest of the post.
bool isRawTextTag(std::string_view name)
{
    static constexpr std::string_view names[] = {"iframe", "noembed", "noframes", "noscript", "plaintext",
                                                 "script", "style",   "textarea", "title",    "xmp"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The raw-text tag name at `i` (just after a "<" or "</"), in lower case;
// empty when there is none.
std::string rawTextTagAt(std::string_view html, std::size_t i)
{
    std::string name;
    while (i < html.size() && name.size() <= 9 && std::isalpha(static_cast<unsigned char>(html[i])))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    const bool nameEnds = i == html.size() || std::strchr(" \t\n\r\f/>", html[i]) != nullptr;
    return nameEnds && isRawTextTag(name) ? name : std::string();
}

// The written HTML with every raw-text tag that is not closed within it
// (and every end tag that closes nothing there) turned into text
// ("&lt;textarea>"), which shows it as the author typed it; none when there
// is no such tag. A whole element written as HTML stays HTML.
std::optional<std::string> withRawTextTagsAsText(std::string_view html)
{
    std::optional<std::string> out;
    std::optional<std::string> lowered;
    std::size_t copied = 0;
    std::size_t i = html.find('<');
    while (i != std::string_view::npos) {
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const std::string name = rawTextTagAt(html, i + (closing ? 2 : 1));
        std::size_t next = i + 1;
        if (!name.empty()) {
            if (!lowered) {
                lowered.emplace(html);
                for (char &c : *lowered)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const std::size_t end = closing ? std::string::npos : lowered->find("</" + name, i);
            if (end != std::string::npos) {
                next = end + 2 + name.size();
            } else {
                if (!out)
                    out.emplace();
                out->append(html.substr(copied, i - copied));
                out->append("&lt;");
                copied = i + 1;
            }
        }
        i = html.find('<', next);
    }
    if (out)
        out->append(html.substr(copied));
    return out;
}

// A tree that could not be opened again is not saved.
std::variant<BodyNode, Error> withinBounds(std::variant<BodyNode, Error> built)
{
    if (const auto *document = std::get_if<BodyNode>(&built))
        if (auto refused = DocumentLimits::checkTree(*document, DocumentLimits::Step::saving))
            return std::move(*refused);
    return built;
}

// One tag in written HTML: where its "<" stands, its name in lower case,
// and whether it ends an element.
struct Tag {
    std::size_t at = 0;
    std::string name;
    bool closing = false;
    bool selfClosing = false;
};

std::vector<Tag> tagsIn(std::string_view html)
{
    std::vector<Tag> tags;
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
        Tag tag{i, {}, i + 1 < html.size() && html[i + 1] == '/', false};
        std::size_t k = i + (tag.closing ? 2 : 1);
        while (k < html.size() && std::isalnum(static_cast<unsigned char>(html[k])))
            tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[k++])));
        if (tag.name.empty() || !std::isalpha(static_cast<unsigned char>(tag.name.front())) ||
            (k < html.size() && std::strchr(" \t\n\r\f/>", html[k]) == nullptr))
            continue;
        const std::size_t end = html.find('>', k);
        tag.selfClosing = end != std::string_view::npos && end > 0 && html[end - 1] == '/';
        tags.push_back(std::move(tag));
    }
    return tags;
}

// Elements the HTML parser carries on into every block that follows until
// they are closed: left open in a paragraph, one would take in the rest of
// the post.
bool isCarriedOn(std::string_view name)
{
    static constexpr std::string_view names[] = {"a",     "b",      "big", "code", "em", "font", "i",
                                                 "nobr",  "s",      "small", "strike", "strong", "tt", "u"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Tags that give the text a meaning of its own (a link, code, emphasis):
// typed in prose and never closed, they are a tag's name, not markup.
bool isMeaningful(std::string_view name)
{
    return name == "a" || name == "code" || name == "em" || name == "strong";
}

// Tags a post's body cannot hold: the parser would put frames in place of
// the whole text.
bool isNeverMarkup(std::string_view name)
{
    return name == "frameset" || name == "frame";
}

struct Opened {
    cmark_node *node;
    std::size_t at;
    std::string name;
};

// Elements that have no end tag: they open nothing.
bool isVoid(std::string_view name)
{
    static constexpr std::string_view names[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                 "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Where a link opened at `tag` in written HTML and never closed ends: before
// the end tag of the element that holds it, or at the end of the HTML.
std::size_t linkEndIn(const std::vector<Tag> &tags, std::size_t tag, std::size_t literalSize)
{
    int depth = 0;
    for (std::size_t k = tag + 1; k < tags.size(); ++k) {
        if (tags[k].selfClosing || isVoid(tags[k].name))
            continue;
        if (!tags[k].closing)
            ++depth;
        else if (depth-- == 0)
            return tags[k].at;
    }
    return literalSize;
}

// Whether the start tag at `at` has an "href" attribute.
bool hasTarget(std::string_view html, std::size_t at)
{
    const std::size_t end = std::min(html.find('>', at), html.size());
    for (std::size_t i = at + 2; i + 4 <= end; ++i) {
        if (!HtmlTree::isHtmlSpace(html[i - 1]))
            continue;
        std::size_t k = 0;
        while (k < 4 && std::tolower(static_cast<unsigned char>(html[i + k])) == "href"[k])
            ++k;
        if (k < 4)
            continue;
        std::size_t after = i + 4;
        while (after < end && HtmlTree::isHtmlSpace(html[after]))
            ++after;
        if (after < end && html[after] == '=')
            return true;
    }
    return false;
}

// Whether the start tag at `at` is "<a>" with no attribute at all.
bool isBareLink(std::string_view html, std::size_t at)
{
    std::size_t i = at + 2;
    while (i < html.size() && HtmlTree::isHtmlSpace(html[i]))
        ++i;
    return i < html.size() && html[i] == '>';
}

// Turns the "<" at each of `places` into "&lt;", so that the tag reads as
// the text the author typed, and puts a link's end tag at each of `linkEnds`.
void showAsText(const std::vector<std::pair<cmark_node *, std::size_t>> &places,
                const std::vector<std::pair<cmark_node *, std::size_t>> &linkEnds)
{
    // (offset, whether the "<" there is text rather than an end tag to put
    // in); an end tag goes in before a "<" at the same place.
    std::map<cmark_node *, std::vector<std::pair<std::size_t, bool>>> byNode;
    for (const auto &[node, at] : places)
        byNode[node].push_back({at, true});
    for (const auto &[node, at] : linkEnds)
        byNode[node].push_back({at, false});
    for (auto &[node, edits] : byNode) {
        std::sort(edits.begin(), edits.end());
        edits.erase(std::unique(edits.begin(), edits.end()), edits.end());
        const std::string_view literal = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
        std::string text;
        std::size_t copied = 0;
        for (const auto &[at, asText] : edits) {
            text.append(literal.substr(copied, at - copied));
            copied = at;
            if (asText) {
                text.append("&lt;");
                copied = at + 1;
            } else {
                text.append("</a>");
            }
        }
        text.append(literal.substr(copied));
        cmark_node_set_literal(node, text.c_str());
    }
}

bool holdsInlines(cmark_node_type type)
{
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING;
}

// Written HTML made safe for the parser: raw-text tags left open become text
// (withRawTextTagsAsText), and so do frames and the tags of a link, code or
// emphasis that are never closed; any other tag left open in a paragraph is
// closed at its end. So no tag written in prose reaches past its paragraph.
void settleWrittenHtml(cmark_node *document)
{
    std::vector<std::pair<cmark_node *, std::size_t>> asText;
    // Opened in HTML blocks and still open, in document order.
    std::vector<Opened> blockOpen;
    std::vector<Opened> inlineOpen;
    cmark_node *paragraph = nullptr;
    const auto closeParagraph = [&] {
        for (const Opened &open : inlineOpen) {
            if (isMeaningful(open.name)) {
                asText.emplace_back(open.node, open.at);
            } else {
                // cmark frees a tree with the allocator of its root.
                cmark_node *end = cmark_node_new_with_mem(CMARK_NODE_HTML_INLINE, CmarkArena::mem());
                cmark_node_set_literal(end, ("</" + open.name + ">").c_str());
                cmark_node_append_child(paragraph, end);
            }
        }
        inlineOpen.clear();
        paragraph = nullptr;
    };
    const auto closeIn = [](std::vector<Opened> &open, const std::string &name) {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->name == name) {
                open.erase(std::next(it).base());
                return true;
            }
        return false;
    };

    const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), &cmark_iter_free);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (holdsInlines(type)) {
            if (event == CMARK_EVENT_ENTER)
                paragraph = node;
            else
                closeParagraph();
            continue;
        }
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE))
            continue;
        const char *literal = cmark_node_get_literal(node);
        if (const auto replaced = withRawTextTagsAsText(literal ? literal : ""))
            cmark_node_set_literal(node, replaced->c_str());
        literal = cmark_node_get_literal(node);
        for (Tag &tag : tagsIn(literal ? literal : "")) {
            if (isNeverMarkup(tag.name)) {
                asText.emplace_back(node, tag.at);
            } else if (!isCarriedOn(tag.name) || tag.selfClosing) {
                continue;
            } else if (tag.closing) {
                // An end tag closes what its own paragraph opened first.
                if (!(type == CMARK_NODE_HTML_INLINE && closeIn(inlineOpen, tag.name)))
                    closeIn(blockOpen, tag.name);
            } else if (type == CMARK_NODE_HTML_INLINE && paragraph) {
                inlineOpen.push_back({node, tag.at, std::move(tag.name)});
            } else if (isMeaningful(tag.name)) {
                // A link's start tag ends a link its block left open, as the
                // parser reads it: "<a>" typed for "</a>" ends the link
                // before it. The block's own tags are the last ones kept.
                if (tag.name == "a")
                    for (auto it = blockOpen.rbegin(); it != blockOpen.rend() && it->node == node; ++it)
                        if (it->name == "a") {
                            blockOpen.erase(std::next(it).base());
                            break;
                        }
                blockOpen.push_back({node, tag.at, std::move(tag.name)});
            }
        }
    }
    // A link opened in an HTML block and never closed ends with the element
    // that holds it, and keeps its address; a bare "<a>" there is markup
    // too, and links nothing. Other tags left open there are the author's
    // text.
    std::vector<std::pair<cmark_node *, std::size_t>> linkEnds;
    for (const Opened &open : blockOpen) {
        const char *literal = cmark_node_get_literal(open.node);
        const std::string_view html = literal ? literal : "";
        if (open.name != "a" || !(hasTarget(html, open.at) || isBareLink(html, open.at))) {
            asText.emplace_back(open.node, open.at);
            continue;
        }
        const std::vector<Tag> tags = tagsIn(html);
        const auto tag = std::find_if(tags.begin(), tags.end(), [&open](const Tag &t) { return t.at == open.at; });
        linkEnds.emplace_back(open.node, linkEndIn(tags, static_cast<std::size_t>(tag - tags.begin()), html.size()));
    }
    showAsText(asText, linkEnds);
}

// Bytes of HTML, or of text in the shortcut's tree, that make a run: its
// tree is a few hundred kilobytes, and parsing it costs about what a part of
// the whole text's parse costs.
constexpr std::size_t defaultRunBytes = 64 * 1024;

// Freed where cmark took it from: the arena of the tree it was written for.
using RenderedHtml = std::unique_ptr<char, void (*)(void *)>;

RenderedHtml rendered(cmark_node *tree)
{
    return RenderedHtml(cmark_render_html(tree, cmarkOptions), CmarkArena::mem()->free);
}

// Appends a block's HTML to `html` without a copy of it in between.
void appendRendered(std::string &html, cmark_node *block)
{
    if (const RenderedHtml rendering = rendered(block))
        html += rendering.get();
}

// The body children a document's HTML is likely to have: each top-level
// block and the line break after it.
std::size_t expectedBodyChildren(cmark_node *document)
{
    std::size_t blocks = 0;
    for (cmark_node *block = cmark_node_first_child(document); block; block = cmark_node_next(block))
        ++blocks;
    return 2 * blocks;
}

// Frees the top-level blocks from `block` up to `end`, once converted.
void freeBlocks(cmark_node *block, cmark_node *end)
{
    while (block != end) {
        cmark_node *next = cmark_node_next(block);
        cmark_node_free(block);
        block = next;
    }
}

// A document that suits the shortcut, a run at a time.
std::variant<BodyNode, Error> shortcutByRuns(cmark_node *document, const DocumentBuilder::EmbedFetcher &fetchEmbed,
                                             std::size_t runBytes)
{
    DocumentBuilder builder(fetchEmbed);
    builder.expect(expectedBodyChildren(document));
    MarkdownHtmlTree::Runs runs(document);
    cmark_node *block = cmark_node_first_child(document);
    while (block) {
        cmark_node *end = block;
        do {
            // MarkdownHtmlTree::suits read these very blocks.
            if (!runs.add(end))
                return DocumentLimits::tooDeep(DocumentLimits::Step::saving);
            end = cmark_node_next(end);
        } while (end && runs.textBytes() < runBytes);
        const std::unique_ptr<MarkdownHtmlTree> tree = runs.take();
        if (auto refused = builder.add(tree->body()))
            return std::move(*refused);
        freeBlocks(block, end);
        block = end;
    }
    return builder.finish();
}

// The verdict on a text refused after `guard` has read it up to `rest`: the
// length of the whole decides whether it is too long rather than too deep.
Error refusal(HtmlNestingGuard &guard, cmark_node *rest, Error refused)
{
    for (; rest; rest = cmark_node_next(rest)) {
        const RenderedHtml html = rendered(rest);
        guard.addLength(html ? std::strlen(html.get()) : 0);
    }
    auto verdict = guard.finish();
    return verdict ? std::move(*verdict) : std::move(refused);
}

// The HTML of a document, written and parsed a run of blocks at a time. A
// run never begins with written HTML, which the parser reads differently at
// the start of a text; one the parser does not end as it began takes in
// more blocks, twice as many bytes each time, until it does or the text
// ends.
std::variant<BodyNode, Error> htmlByRuns(cmark_node *document, const DocumentBuilder::EmbedFetcher &fetchEmbed,
                                         std::size_t runBytes)
{
    DocumentBuilder builder(fetchEmbed);
    builder.expect(expectedBodyChildren(document));
    HtmlNestingGuard guard;
    HtmlParseArena arena;
    cmark_node *block = cmark_node_first_child(document);
    cmark_node *end = block;
    std::string html;
    std::size_t wanted = runBytes;
    while (block) {
        while (end && (html.size() < wanted || cmark_node_get_type(end) == CMARK_NODE_HTML_BLOCK)) {
            appendRendered(html, end);
            end = cmark_node_next(end);
        }
        HtmlNestingGuard read = guard;
        if (!read.add(html))
            return refusal(read, end, DocumentLimits::tooDeep(DocumentLimits::Step::saving));
        const std::size_t htmlBytes = html.size();
        auto parsed = HtmlDocument::parseRun(std::exchange(html, std::string()), end != nullptr, arena);
        if (auto *error = std::get_if<Error>(&parsed))
            return std::move(*error);
        const HtmlDocument &tree = std::get<HtmlDocument>(parsed);
        const auto children = tree.runChildren();
        if (!children) {
            // Rare enough to write the run's HTML again rather than keep a
            // copy of every run's.
            for (cmark_node *again = block; again != end; again = cmark_node_next(again))
                appendRendered(html, again);
            wanted = 2 * htmlBytes;
            continue;
        }
        guard = read;
        if (auto refused = builder.add(tree.body(), *children))
            return refusal(guard, end, std::move(*refused));
        freeBlocks(block, end);
        block = end;
        wanted = runBytes;
    }
    if (auto refused = guard.finish())
        return std::move(*refused);
    return builder.finish();
}

} // namespace

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed)
{
    return convert(markdown, fetchEmbed, Route::direct);
}

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route)
{
    return convert(markdown, fetchEmbed, route, defaultRunBytes);
}

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route,
                                                          std::size_t runBytes)
{
    if (auto tooLong = DocumentLimits::checkSize(markdown.size(), DocumentLimits::Step::saving))
        return std::move(*tooLong);
    // Made before the tree and gone after it.
    CmarkArena arena;
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(nullptr, &cmark_node_free);
    {
        const std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(
            cmark_parser_new_with_mem(cmarkOptions, arena.mem()), &cmark_parser_free);
        cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
        document.reset(cmark_parser_finish(parser.get()));
    }
    arena.parsed();
    if (document && route == Route::direct && MarkdownHtmlTree::suits(document.get()))
        return withinBounds(shortcutByRuns(document.get(), fetchEmbed, runBytes));
    if (document && route != Route::wholeHtml) {
        settleWrittenHtml(document.get());
        return withinBounds(htmlByRuns(document.get(), fetchEmbed, runBytes));
    }
    std::string html;
    if (document) {
        // cmark_markdown_to_html is this parse and this rendering.
        settleWrittenHtml(document.get());
        const RenderedHtml whole = rendered(document.get());
        document.reset();
        if (whole)
            html = whole.get();
    }
    auto parsed = HtmlDocument::parse(std::move(html));
    if (auto *error = std::get_if<Error>(&parsed))
        return std::move(*error);
    return withinBounds(DocumentBuilder::htmlToBodyNodes(std::get<HtmlDocument>(parsed).body(), fetchEmbed));
}

} // namespace scrivo
