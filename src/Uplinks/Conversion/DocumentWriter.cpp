#include "Uplinks/Conversion/DocumentWriter.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/EmbedPatterns.h"
#include "Uplinks/Conversion/MarkdownEscaper.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <optional>
#include <tuple>
#include <span>
#include <unordered_map>
#include <variant>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

bool isBlockType(BodyNodeType type)
{
    switch (type) {
    case BodyNodeType::text:
    case BodyNodeType::hardBreak:
    case BodyNodeType::image:
    case BodyNodeType::button:
    case BodyNodeType::youtube:
        return false;
    default:
        return true;
    }
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

bool hasChildren(const BodyNode &node)
{
    return node.content && !node.content->empty();
}

bool hasLink(const BodyNode &node)
{
    return node.marks && std::any_of(node.marks->begin(), node.marks->end(),
                                     [](const BodyNodeMark &m) { return m.type == MarkType::link; });
}

// A text node that stands only for its children (an HTML element the
// converter does not know, such as a div or a span). A link is never one,
// even one around nothing but an image: its address would be lost.
bool isTextless(const BodyNode &node)
{
    return node.type == BodyNodeType::text && (!node.text || node.text->empty()) && hasChildren(node) &&
           !hasLink(node);
}

// Nothing visible: a blank unmarked text node or an empty bare one.
bool isIgnorable(const BodyNode &node)
{
    return node.type == BodyNodeType::text && !hasChildren(node) && !(node.marks && !node.marks->empty()) &&
           isBlank(node.text.value_or(""));
}

// A text of blanks alone, marked or not.
bool isBlankText(const BodyNode &node)
{
    return node.type == BodyNodeType::text && !hasChildren(node) && isBlank(node.text.value_or(""));
}

// One line prefix of a container: a quote's "> ", a list item's indentation,
// whose first line shows the item's marker instead.
struct Segment {
    std::string indent;
    std::string blank;
    std::string marker;
    bool markerPending = false;
};

// A piece of an inline run: a node, or plain text between the formatted
// parts of a link.
struct InlineItem {
    const BodyNode *node = nullptr;
    std::string_view gap;
};

class Writer {
public:
    explicit Writer(const MarkdownSyntax &syntax) : syntax_(syntax) {}

    // None when the text would be longer than DocumentLimits::maxTextBytes.
    std::optional<std::string> take(const BodyNode &root)
    {
        markBlockHolders(root);
        const std::vector<BodyNode> single{};
        if (root.type == BodyNodeType::doc)
            writeBlocks(root.content ? *root.content : single, false, true);
        else
            writeBlocks(std::span<const BodyNode>(&root, 1), false);
        if (tooLong_ || out_.size() > DocumentLimits::maxTextBytes)
            return std::nullopt;
        return std::move(out_);
    }

private:
    enum class Mode { paragraph, heading };

    // Lines -----------------------------------------------------------------

    void beginLine()
    {
        if (!atLineStart_)
            return;
        if (out_.size() > DocumentLimits::maxTextBytes) {
            // Line prefixes repeat for every line of a deep container, so a
            // short document can make a vast text: past the bound the rest
            // is written into nothing, and the text is refused.
            tooLong_ = true;
            out_.clear();
        }
        if (blankPending_) {
            blankPending_ = false;
            std::string prefix;
            for (std::size_t i = 0; i < std::min(blankDepth_, segments_.size()); ++i)
                prefix += segments_[i].blank;
            while (!prefix.empty() && prefix.back() == ' ')
                prefix.pop_back();
            out_ += prefix;
            out_ += '\n';
        }
        for (Segment &s : segments_) {
            if (s.markerPending) {
                out_ += s.marker;
                s.markerPending = false;
            } else {
                out_ += s.indent;
            }
        }
        atLineStart_ = false;
        lineContentStart_ = out_.size();
    }

    void endLine()
    {
        beginLine();
        out_ += '\n';
        atLineStart_ = true;
    }

    // A line of prefix only (an empty list item's marker, an empty quote).
    void emptyLine()
    {
        beginLine();
        while (!out_.empty() && out_.back() == ' ')
            out_.pop_back();
        out_ += '\n';
        atLineStart_ = true;
    }

    bool atContentStart() const { return !atLineStart_ && out_.size() == lineContentStart_; }

    char lastChar() const { return atLineStart_ || atContentStart() ? 0 : out_.back(); }

    // Blocks ----------------------------------------------------------------

    // Text nodes without text (a div, a span, an i around a blank) stand for
    // their children: they are containers when block nodes lie somewhere
    // below, and show nothing when only blanks do. Found in one pass over the
    // whole tree, children before parents, so deep nesting costs no repeated
    // walks.
    void markBlockHolders(const BodyNode &root)
    {
        std::vector<std::pair<const BodyNode *, bool>> pending{{&root, false}};
        while (!pending.empty()) {
            auto [node, visited] = pending.back();
            pending.pop_back();
            if (!visited) {
                if (!hasChildren(*node))
                    continue;
                pending.push_back({node, true});
                for (const BodyNode &child : *node->content)
                    pending.push_back({&child, false});
                continue;
            }
            if (!isTextless(*node))
                continue;
            const auto &children = *node->content;
            holders_[node] = {
                std::any_of(children.begin(), children.end(),
                            [this](const BodyNode &child) { return isBlockLike(child); }),
                !(node->marks && !node->marks->empty()) &&
                    std::all_of(children.begin(), children.end(),
                                [this](const BodyNode &child) { return blankOrBreak(child); })};
        }
    }

    bool isBlockLike(const BodyNode &node) const
    {
        if (isTextless(node)) {
            const auto found = holders_.find(&node);
            return found != holders_.end() && found->second.blocks;
        }
        return isBlockType(node.type);
    }

    // A node that writes nothing visible: blank unmarked text, or a wrapper
    // around nothing else.
    bool showsNothing(const BodyNode &node) const
    {
        if (isIgnorable(node))
            return true;
        if (!isTextless(node))
            return false;
        const auto found = holders_.find(&node);
        return found != holders_.end() && found->second.blank;
    }

    // Within a run of text, breaks with nothing visible around them show
    // nothing either: a run of blanks and breaks writes no line at all.
    bool blankOrBreak(const BodyNode &node) const
    {
        return node.type == BodyNodeType::hardBreak || showsNothing(node);
    }

    bool holdsBlocks(std::span<const BodyNode> nodes) const
    {
        return std::any_of(nodes.begin(), nodes.end(), [this](const BodyNode &n) { return isBlockLike(n); });
    }

    struct Entry {
        const BodyNode *block = nullptr;
        std::vector<const BodyNode *> run;
        // A run among blocks: the blanks at its edges are the line breaks
        // around the HTML it came from.
        bool betweenBlocks = false;
    };

    // Splits a container's children into blocks and runs of inline nodes,
    // opening text-only containers in place; blank runs are dropped. Where
    // the children are blocks, the blank nodes at the edges of a run are the
    // line breaks that stood between the blocks in the HTML: written, they
    // would show as "&#32;" around an element such as a div.
    std::vector<Entry> entriesOf(std::span<const BodyNode> nodes, bool betweenBlocks) const
    {
        std::vector<Entry> entries;
        std::vector<const BodyNode *> run;
        const auto flush = [&] {
            // Between blocks, a blank shows nothing even where it is marked
            // ("<strong>" around a heading marks the line breaks around it):
            // written, it would be a line of delimiters alone.
            const auto shows = [this, betweenBlocks](const BodyNode *n) {
                return !(blankOrBreak(*n) || (betweenBlocks && isBlankText(*n)));
            };
            const auto first = std::find_if(run.begin(), run.end(), shows);
            if (first != run.end()) {
                if (betweenBlocks) {
                    run.erase(std::find_if(run.rbegin(), run.rend(), shows).base(), run.end());
                    run.erase(run.begin(), first);
                }
                entries.push_back({nullptr, std::move(run), betweenBlocks});
            }
            run.clear();
        };
        std::vector<std::pair<std::span<const BodyNode>, std::size_t>> stack{{nodes, 0}};
        while (!stack.empty()) {
            auto &[span, next] = stack.back();
            if (next == span.size()) {
                stack.pop_back();
                continue;
            }
            const BodyNode &node = span[next++];
            if ((isTextless(node) && isBlockLike(node)) || (node.type == BodyNodeType::doc && node.content)) {
                stack.push_back({std::span<const BodyNode>(*node.content), 0});
            } else if (isBlockType(node.type)) {
                flush();
                entries.push_back({&node, {}});
            } else {
                run.push_back(&node);
            }
        }
        flush();
        return entries;
    }

    void writeBlocks(std::span<const BodyNode> nodes, bool tight, bool isDocument = false)
    {
        const std::vector<Entry> entries = entriesOf(nodes, isDocument || holdsBlocks(nodes));
        bool wroteAny = false;
        bool setBlank = false;
        const Entry *previous = nullptr;
        char previousBullet = 0;
        char previousOrdered = 0;
        for (const Entry &entry : entries) {
            const std::size_t before = out_.size();
            if (wroteAny && !tight) {
                blankPending_ = true;
                blankDepth_ = segments_.size();
                setBlank = true;
            }
            if (!entry.block) {
                // Text followed by another block in a tight item ends with a
                // line break that reads back as the blank it may end with.
                runEnd_ = tight && &entry != &entries.back() ? ' ' : '\n';
                writeParagraph(entry.run, entry.betweenBlocks);
                runEnd_ = '\n';
            } else {
                const BodyNode &node = *entry.block;
                const bool afterText = tight && previous && !previous->block;
                char *lastMarker = node.type == BodyNodeType::orderedList ? &previousOrdered : &previousBullet;
                const bool isList = node.type == BodyNodeType::bulletList ||
                                    node.type == BodyNodeType::orderedList || node.type == BodyNodeType::listItem;
                const bool adjacentList = previous && previous->block &&
                                          (previous->block->type == node.type ||
                                           (previous->block->type == BodyNodeType::listItem &&
                                            node.type == BodyNodeType::bulletList) ||
                                           (node.type == BodyNodeType::listItem &&
                                            previous->block->type == BodyNodeType::bulletList));
                const char used = writeBlock(node, afterText, isList && adjacentList ? *lastMarker : 0);
                if (isList)
                    *lastMarker = used;
            }
            if (out_.size() > before) {
                wroteAny = true;
                previous = &entry;
            }
        }
        if (setBlank)
            blankPending_ = false;
    }

    // Writes one block; for lists, hands back the marker character used, so
    // that a list right after it can take the other one and stay separate.
    char writeBlock(const BodyNode &node, bool afterText, char avoidMarker)
    {
        static const std::vector<BodyNode> none;
        const std::span<const BodyNode> content = node.content ? std::span<const BodyNode>(*node.content)
                                                               : std::span<const BodyNode>(none);
        switch (node.type) {
        case BodyNodeType::paragraph:
            if (holdsBlocks(content))
                writeBlocks(content, false);
            else
                writeParagraph(runOf(content));
            return 0;
        case BodyNodeType::heading:
            writeHeading(node, content);
            return 0;
        case BodyNodeType::codeBlock:
            writeCodeBlock(content);
            return 0;
        case BodyNodeType::horizontalRule:
            writeRule(afterText);
            return 0;
        case BodyNodeType::blockquote: {
            segments_.push_back({"> ", ">", "", false});
            const std::size_t before = out_.size();
            writeBlocks(content, false);
            if (out_.size() == before)
                emptyLine();
            segments_.pop_back();
            return 0;
        }
        case BodyNodeType::bulletList:
        case BodyNodeType::orderedList:
            return writeList(node, content, avoidMarker);
        case BodyNodeType::listItem:
            return writeList(node, std::span<const BodyNode>(&node, 1), avoidMarker);
        case BodyNodeType::vimeo:
        case BodyNodeType::twitter:
        case BodyNodeType::spotify:
        case BodyNodeType::soundcloud:
            writeEmbedBlock(node, content);
            return 0;
        default:
            writeBlocks(content, false);
            return 0;
        }
    }

    static std::vector<const BodyNode *> runOf(std::span<const BodyNode> nodes)
    {
        std::vector<const BodyNode *> run;
        run.reserve(nodes.size());
        for (const BodyNode &n : nodes)
            run.push_back(&n);
        return run;
    }

    void writeParagraph(const std::vector<const BodyNode *> &run, bool trimEdges = false)
    {
        if (std::all_of(run.begin(), run.end(), [this](const BodyNode *n) { return blankOrBreak(*n); }))
            return;
        std::vector<InlineItem> items;
        items.reserve(run.size());
        if (trimEdges)
            items = withoutEdgeBlanks(run);
        else
            for (const BodyNode *n : run)
                items.push_back({n, {}});
        beginLine();
        writeInline(items, Mode::paragraph);
        endLine();
    }

    static bool isPlainText(const BodyNode &node)
    {
        return node.type == BodyNodeType::text && !(node.marks && !node.marks->empty()) && !hasChildren(node);
    }

    // A run with the elements that only hold text (a table, its rows and
    // cells) opened in place, and without the blanks and breaks at its two
    // ends, where they would show as "&#32;" or a stray backslash.
    std::vector<InlineItem> withoutEdgeBlanks(const std::vector<const BodyNode *> &run) const
    {
        std::vector<InlineItem> items;
        items.reserve(run.size());
        // Iterative, so that deep wrappers need no deep recursion.
        std::vector<std::pair<std::span<const BodyNode>, std::size_t>> inner;
        const auto endsInBlank = [](const InlineItem &item) {
            const std::string_view text = item.node->text ? std::string_view(*item.node->text) : std::string_view();
            return isPlainText(*item.node) && !text.empty() && isBlank(text.substr(text.size() - 1));
        };
        const auto take = [&](const BodyNode &n, auto &pending) {
            if (isTextless(n) && !(n.marks && !n.marks->empty()))
                pending.push_back({std::span<const BodyNode>(*n.content), 0});
            // The blanks around the rows and cells of a table are one blank
            // where the HTML shows one.
            else if (!(isIgnorable(n) && !items.empty() && endsInBlank(items.back())))
                items.push_back({&n, {}});
        };
        for (const BodyNode *n : run) {
            take(*n, inner);
            while (!inner.empty()) {
                auto &[span, next] = inner.back();
                if (next == span.size()) {
                    inner.pop_back();
                    continue;
                }
                take(span[next++], inner);
            }
        }
        const auto blank = [this](const InlineItem &item) { return blankOrBreak(*item.node); };
        items.erase(std::find_if_not(items.rbegin(), items.rend(), blank).base(), items.end());
        items.erase(items.begin(), std::find_if_not(items.begin(), items.end(), blank));
        if (items.empty())
            return items;
        for (InlineItem *edge : {&items.front(), &items.back()}) {
            if (!edge->node || !isPlainText(*edge->node))
                continue;
            edge->gap = *edge->node->text;
            edge->node = nullptr;
        }
        const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        std::string_view &first = items.front().gap;
        while (!items.front().node && !first.empty() && isSpace(first.front()))
            first.remove_prefix(1);
        std::string_view &last = items.back().gap;
        while (!items.back().node && !last.empty() && isSpace(last.back()))
            last.remove_suffix(1);
        return items;
    }

    void writeHeading(const BodyNode &node, std::span<const BodyNode> content)
    {
        std::int64_t level = node.attrs && node.attrs->level ? *node.attrs->level : 1;
        std::vector<const BodyNode *> run;
        for (const BodyNode &child : content)
            if (!isBlockLike(child))
                run.push_back(&child);
        if (level <= 0) {
            // A level that no heading has: the text stays as a paragraph.
            writeParagraph(run);
        } else {
            beginLine();
            out_.append(static_cast<std::size_t>(std::min<std::int64_t>(level, 6)), '#');
            out_ += ' ';
            // The heading's text starts here; a break before any of it is the
            // one every heading opens with.
            lineContentStart_ = out_.size();
            // Blanks at a heading's edges are never its text (Markdown
            // strips them); from HTML they are its line breaks.
            writeInline(withoutEdgeBlanks(run), Mode::heading);
            endLine();
        }
        if (holdsBlocks(content)) {
            for (const BodyNode &child : content)
                if (isBlockLike(child))
                    writeBlocks(std::span<const BodyNode>(&child, 1), false);
        }
    }

    static void appendCodeText(std::string &code, const BodyNode &node)
    {
        if (node.text)
            code += *node.text;
    }

    void writeCodeBlock(std::span<const BodyNode> content)
    {
        std::string code;
        for (const BodyNode &child : content)
            appendCodeText(code, child);
        const std::string fence = MarkdownEscaper::fenceFor(code);
        beginLine();
        out_ += fence;
        endLine();
        if (!code.empty()) {
            std::size_t start = 0;
            while (start <= code.size()) {
                std::size_t end = code.find('\n', start);
                if (end == std::string::npos)
                    end = code.size();
                const std::string_view line(code.data() + start, end - start);
                if (line.empty()) {
                    emptyLine();
                } else {
                    beginLine();
                    out_ += line;
                    out_ += '\n';
                    atLineStart_ = true;
                }
                start = end + 1;
            }
        }
        beginLine();
        out_ += fence;
        endLine();
    }

    void writeRule(bool afterText)
    {
        char pendingMarker = 0;
        for (const Segment &s : segments_)
            if (s.markerPending && !s.marker.empty())
                pendingMarker = s.marker.front();
        const std::string_view chosen = rawValue(syntax_.hr);
        for (const std::string_view rule : {chosen, std::string_view("***"), std::string_view("___"),
                                             std::string_view("---")}) {
            // "- ---" is a rule, not an item holding one; "---" under a line
            // of text turns that text into a heading.
            if (rule.front() == pendingMarker || (afterText && rule.front() == '-'))
                continue;
            beginLine();
            out_ += rule;
            endLine();
            return;
        }
    }

    static bool itemIsLoose(const BodyNode &item)
    {
        if (item.type != BodyNodeType::listItem || !item.content)
            return false;
        const std::vector<BodyNode> *sequence = &*item.content;
        if (sequence->size() == 1 && sequence->front().type == BodyNodeType::paragraph) {
            if (!sequence->front().content)
                return false;
            sequence = &*sequence->front().content;
        }
        return std::any_of(sequence->begin(), sequence->end(),
                           [](const BodyNode &n) { return n.type == BodyNodeType::paragraph; });
    }

    char writeList(const BodyNode &list, std::span<const BodyNode> children, char avoidMarker)
    {
        const bool ordered = list.type == BodyNodeType::orderedList;
        // Each item or block is an item; text written straight into the
        // list ("<ul>forks for <a>German</a>, <a>French</a></ul>") is one
        // line, as a page shows it, so each run of inline nodes is one item.
        std::vector<std::span<const BodyNode>> items;
        for (std::size_t k = 0; k < children.size();) {
            std::size_t end = k + 1;
            if (!isBlockLike(children[k]))
                while (end < children.size() && !isBlockLike(children[end]))
                    ++end;
            const std::span<const BodyNode> item = children.subspan(k, end - k);
            if (!std::all_of(item.begin(), item.end(), [this](const BodyNode &n) { return blankOrBreak(n); }))
                items.push_back(item);
            k = end;
        }
        const bool loose = std::any_of(items.begin(), items.end(), [](std::span<const BodyNode> i) {
            return i.size() == 1 && itemIsLoose(i.front());
        });

        char delimiter = ordered ? '.' : rawValue(syntax_.listItem).front();
        if (delimiter == avoidMarker)
            delimiter = ordered ? ')' : (delimiter == '-' ? '*' : '-');

        const std::size_t firstSegment = segments_.size();
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k > 0 && loose) {
                blankPending_ = true;
                blankDepth_ = firstSegment;
            }
            std::string marker = ordered ? std::to_string(k + 1) + delimiter : std::string(1, delimiter);
            marker += ' ';
            // A blank line inside the item keeps its indentation where a
            // quote inside it follows (trailing blanks are cut).
            segments_.push_back({std::string(marker.size(), ' '), std::string(marker.size(), ' '), marker, true});
            const BodyNode &item = items[k].front();
            if (!isBlockLike(item)) {
                // The blanks at its edges are the line breaks around it.
                writeParagraph(runOf(items[k]), true);
            } else if (item.type == BodyNodeType::listItem) {
                static const std::vector<BodyNode> none;
                const std::vector<BodyNode> *sequence = item.content ? &*item.content : &none;
                if (sequence->size() == 1 && sequence->front().type == BodyNodeType::paragraph)
                    sequence = sequence->front().content ? &*sequence->front().content : &none;
                writeBlocks(*sequence, !loose);
            } else {
                writeBlocks(items[k], !loose);
            }
            if (segments_.back().markerPending)
                emptyLine();
            segments_.pop_back();
        }
        blankPending_ = false;
        return delimiter;
    }

    // The link line of an embed; its content (the paragraph it came from)
    // when the link is missing; the notice only when there is neither.
    void writeEmbedBlock(const BodyNode &node, std::span<const BodyNode> content)
    {
        const BodyNodeAttrs *a = node.attrs ? &*node.attrs : nullptr;
        std::optional<std::string> link;
        std::string notice;
        switch (node.type) {
        case BodyNodeType::vimeo:
            if (a && a->videoId)
                link = "https://" + std::string(EmbedHosts::vimeo) + "/" + *a->videoId;
            notice = "Could not load Vimeo embed";
            break;
        case BodyNodeType::twitter:
            link = a ? a->url.optional() : std::nullopt;
            notice = "Could not load Twitter embed";
            break;
        case BodyNodeType::spotify:
            // The paragraph's own text node holds the link as it was typed.
            if (hasChildren(node) && !holdsBlocks(content)) {
                writeParagraph(runOf(content));
                return;
            }
            link = a ? a->url.optional() : std::nullopt;
            notice = "Could not load Spotify embed";
            break;
        default:
            link = a ? a->url.optional() : std::nullopt;
            notice = "Could not load Soundcloud embed";
            break;
        }
        if (!link && hasChildren(node)) {
            writeBlocks(content, false);
            return;
        }
        beginLine();
        MarkdownEscaper::appendText(out_, link ? *link : notice, {true, false, 0, '\n'});
        endLine();
    }

    // Inline runs ---------------------------------------------------------

    static int countOf(const BodyNode &node, MarkType type)
    {
        int count = 0;
        if (node.marks)
            for (const BodyNodeMark &m : *node.marks)
                count += m.type == type ? 1 : 0;
        return count;
    }

    static bool shares(const InlineItem &item, MarkType type, int rank)
    {
        return item.node && countOf(*item.node, type) > rank;
    }

    static bool shares(const std::vector<InlineItem> &items, std::size_t i, MarkType type, int rank)
    {
        return i < items.size() && shares(items[i], type, rank);
    }

    // A guess at the first character a neighbour will write; 0 when it
    // cannot be told, which makes the text before it escape more.
    char firstCharOf(const std::vector<InlineItem> &items, std::size_t i) const
    {
        while (i < items.size() && items[i].node && showsNothing(*items[i].node) &&
               !(items[i].node->text && !items[i].node->text->empty()))
            ++i;
        if (i >= items.size())
            return runEnd_;
        const InlineItem &item = items[i];
        if (!item.node)
            return item.gap.empty() ? 0 : item.gap.front();
        const BodyNode &n = *item.node;
        if (n.marks && !n.marks->empty())
            return 0;
        switch (n.type) {
        case BodyNodeType::text:
            return n.text && !n.text->empty() && !hasChildren(n) ? n.text->front() : 0;
        case BodyNodeType::image: return '!';
        case BodyNodeType::button: return '<';
        case BodyNodeType::hardBreak: return '\\';
        default: return 0;
        }
    }

    bool onlyBlanksAfter(const std::vector<InlineItem> &items, std::size_t i) const
    {
        for (std::size_t k = i + 1; k < items.size(); ++k) {
            const InlineItem &item = items[k];
            if (item.node ? !blankOrBreak(*item.node) : !isBlank(item.gap))
                return false;
        }
        return true;
    }

    void writeInline(const std::vector<InlineItem> &items, Mode mode)
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const InlineItem &item = items[i];
            if (!item.node) {
                blankFromBreak_ = false;
                std::string_view gap = item.gap;
                // As for a text node (writeInlineNode).
                if (lastChar() == ' ' && gap.starts_with(' '))
                    gap.remove_prefix(1);
                MarkdownEscaper::appendText(out_, gap,
                                            {atContentStart(), mode == Mode::heading, lastChar(),
                                             firstCharOf(items, i + 1)});
                continue;
            }
            const BodyNode &node = *item.node;
            if (node.type == BodyNodeType::hardBreak) {
                writeHardBreak(items, i, mode);
                continue;
            }
            writeInlineNode(items, i, mode);
        }
    }

    void writeHardBreak(const std::vector<InlineItem> &items, std::size_t i, Mode mode)
    {
        if (mode == Mode::heading) {
            // The break that opens every heading's content is not written;
            // any other survives as HTML, the only break a heading can hold.
            if (!atContentStart() && !onlyBlanksAfter(items, i))
                out_ += "<br />";
            return;
        }
        // A break at the very end of a paragraph shows nothing and cannot be
        // written: a backslash there would stay as text. At the start of a
        // line that a break began it is one more line break, and is kept.
        if ((atContentStart() && lineContentStart_ != breakLineStart_) || onlyBlanksAfter(items, i))
            return;
        if (linkTextDepth_ > 0) {
            // In a link's text a break is the blank it stands for (see
            // writeAligned).
            if (lastChar() != ' ' && lastChar() != '[')
                out_ += ' ';
            return;
        }
        out_ += "\\\n";
        atLineStart_ = true;
        beginLine();
        breakLineStart_ = lineContentStart_;
        // Read back, the line break after a hard break is a blank of the
        // text that follows.
        blankFromBreak_ = true;
    }

    void writeInlineNode(const std::vector<InlineItem> &items, std::size_t i, Mode mode)
    {
        const BodyNode &node = *items[i].node;
        const bool blankFromBreak = std::exchange(blankFromBreak_, false);
        const BodyNodeMark *link = nullptr;
        bool code = false;
        if (node.marks)
            for (const BodyNodeMark &m : *node.marks) {
                if (m.type == MarkType::link && !link)
                    link = &m;
                code = code || m.type == MarkType::code;
            }
        // A link inside code ("<code><a href>") cannot be written there:
        // the link goes around the code span, so its address stays.
        if (code && !link && hasChildren(node))
            for (const BodyNode &child : *node.content)
                if (child.marks)
                    for (const BodyNodeMark &m : *child.marks)
                        if (m.type == MarkType::link && !link)
                            link = &m;

        // Strong and emphasis delimiters, outermost first. A mark nested in
        // another of its type (emphasis inside emphasis) is told apart by its
        // rank, the number of marks of its type outside it; a run of
        // neighbours sharing a mark at the same rank is written inside one
        // pair of delimiters.
        std::string open;
        std::string close;
        if (node.marks) {
            const auto &marks = *node.marks;
            const auto rankAt = [&marks](std::size_t m) {
                int rank = 0;
                for (std::size_t k = m + 1; k < marks.size(); ++k)
                    rank += marks[k].type == marks[m].type ? 1 : 0;
                return rank;
            };
            for (std::size_t m = marks.size(); m-- > 0;) {
                const MarkType type = marks[m].type;
                if (type != MarkType::strong && type != MarkType::em)
                    continue;
                const int rank = rankAt(m);
                if (i > 0 && shares(items[i - 1], type, rank))
                    continue;
                std::string delimiter = chooseDelimiter(items, i, type, rank);
                // Emphasis right after a delimiter of its own character would
                // merge with it ("**" + "*" reads as emphasis around strong):
                // take the other character. Runs of "**" nest as they are.
                const char before = open.empty() ? lastChar() : open.back();
                if (delimiter.size() == 1 && before == delimiter.front())
                    std::replace(delimiter.begin(), delimiter.end(), before, before == '*' ? '_' : '*');
                delimiters_[{type, rank}] = delimiter;
                open += delimiter;
            }
            for (std::size_t m = 0; m < marks.size(); ++m) {
                const MarkType type = marks[m].type;
                if (type != MarkType::strong && type != MarkType::em)
                    continue;
                const int rank = rankAt(m);
                if (!shares(items, i + 1, type, rank))
                    close += delimiters_[{type, rank}];
            }
        }

        // Blanks at the edges of emphasised text go outside its delimiters,
        // where they cannot keep the delimiters from opening or closing.
        std::string_view text = node.text ? std::string_view(*node.text) : std::string_view();
        const bool plainText = node.type == BodyNodeType::text && !link && !code && !hasChildren(node);
        // A blank right after another is one blank where it is read back
        // (the text of an element the document does not keep, such as a bare
        // "<a>", stands next to the text before it).
        if (plainText && (blankFromBreak || lastChar() == ' ') && text.starts_with(' '))
            text.remove_prefix(1);
        std::string_view leading;
        std::string_view trailing;
        if (plainText && !open.empty()) {
            const std::size_t start = text.find_first_not_of(' ');
            leading = text.substr(0, start == std::string_view::npos ? text.size() : start);
            text.remove_prefix(leading.size());
        }
        if (plainText && !close.empty()) {
            const std::size_t end = text.find_last_not_of(' ');
            trailing = text.substr(end == std::string_view::npos ? 0 : end + 1);
            text.remove_suffix(trailing.size());
        }
        out_ += leading;
        out_ += open;
        if (link)
            out_ += '[';

        const char after = !close.empty() ? close.front() : link ? ']' : firstCharOf(items, i + 1);
        const MarkdownEscaper::Context context{atContentStart(), mode == Mode::heading, lastChar(), after};
        switch (node.type) {
        case BodyNodeType::text:
            if (code && lastChar() == '`') {
                // Backticks right after another code span would join its
                // closing run; the HTML form reads back as the same code.
                out_ += "<code>";
                MarkdownEscaper::appendText(out_, text, {false, mode == Mode::heading, '>', '<'});
                out_ += "</code>";
            } else if (code) {
                MarkdownEscaper::appendCodeSpan(out_, text);
            } else if (hasChildren(node)) {
                // A wrapper's first child begins where the wrapper does, on
                // the line a break may have begun.
                blankFromBreak_ = blankFromBreak && text.empty() && open.empty() && !link;
                writeAligned(text, *node.content, mode, link != nullptr);
            } else {
                MarkdownEscaper::appendText(out_, text, context);
            }
            break;
        case BodyNodeType::image:
            writeImage(node);
            break;
        case BodyNodeType::button:
            writeButton(node, context);
            break;
        case BodyNodeType::youtube:
            if (node.attrs && node.attrs->videoId)
                MarkdownEscaper::appendText(out_, "https://www." + std::string(EmbedHosts::youtube) +
                                                      "/watch?v=" + *node.attrs->videoId, context);
            else if (hasChildren(node))
                writeInline(itemsOf(*node.content), mode);
            else
                MarkdownEscaper::appendText(out_, "Could not load YouTube embed", context);
            break;
        default:
            // A block inside a link's text: the blanks at its edges are the
            // line breaks of the HTML around it.
            if (hasChildren(node))
                writeInline(isBlockType(node.type) ? withoutEdgeBlanks(runOf(*node.content)) : itemsOf(*node.content),
                            mode);
            break;
        }

        if (link) {
            out_ += "](";
            MarkdownEscaper::appendLinkDestination(out_, link->attrs && link->attrs->href ? *link->attrs->href : "");
            out_ += ')';
        }
        out_ += close;
        out_ += trailing;
    }

    // "*" where "_" could not open or close: inside a word.
    std::string chooseDelimiter(const std::vector<InlineItem> &items, std::size_t i, MarkType type, int rank) const
    {
        const std::string chosen(type == MarkType::strong ? rawValue(syntax_.strong) : rawValue(syntax_.emphasis));
        if (chosen.front() != '_')
            return chosen;
        std::size_t end = i;
        while (shares(items, end + 1, type, rank))
            ++end;
        const auto isWordChar = [](char c) {
            return c != 0 && (static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)));
        };
        const char before = lastChar();
        const char after = firstCharOf(items, end + 1);
        if (isWordChar(before) || isWordChar(after) || after == 0)
            return std::string(chosen.size(), '*');
        return chosen;
    }

    static std::vector<InlineItem> itemsOf(const std::vector<BodyNode> &nodes)
    {
        std::vector<InlineItem> items;
        items.reserve(nodes.size());
        for (const BodyNode &n : nodes)
            items.push_back({&n, {}});
        return items;
    }

    // The characters a node stands for in its parent's element text.
    static void appendFlatText(std::string &flat, const BodyNode &node)
    {
        if (node.type == BodyNodeType::hardBreak) {
            flat += ' ';
            return;
        }
        if (node.text && !node.text->empty()) {
            flat += *node.text;
            return;
        }
        if (node.content)
            for (const BodyNode &child : *node.content)
                appendFlatText(flat, child);
    }

    // Where `part` stands in `text`, from `from` on, when runs of blanks may
    // differ between the two: a link's text has every run of white space
    // collapsed to one blank, while the code inside it keeps its blanks and
    // tabs. The position and the length in `text`; npos when it is not there.
    static std::pair<std::size_t, std::size_t> findLoosely(std::string_view text, std::string_view part,
                                                           std::size_t from)
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        for (std::size_t start = from; start < text.size(); ++start) {
            std::size_t t = start;
            std::size_t p = 0;
            while (p < part.size() && t < text.size()) {
                if (blank(part[p])) {
                    if (!blank(text[t]))
                        break;
                    while (p < part.size() && blank(part[p]))
                        ++p;
                    while (t < text.size() && blank(text[t]))
                        ++t;
                } else if (part[p] == text[t]) {
                    ++p;
                    ++t;
                } else {
                    break;
                }
            }
            if (p == part.size())
                return {start, t - start};
        }
        return {std::string_view::npos, 0};
    }

    // A link's text with its formatted parts: the formatted children are
    // found in the text in order and the text between them is written plain,
    // so every character is written once.
    void writeAligned(std::string_view text, const std::vector<BodyNode> &children, Mode mode, bool isLink)
    {
        std::vector<InlineItem> items;
        std::size_t cursor = 0;
        for (const BodyNode &child : children) {
            // A break in a link's text is the blank it stands for there:
            // where it stood among the words cannot be told from the text
            // (found at a blank inside a later part, it would write the
            // words up to there twice), and a break written at a guessed
            // place would move again at every save.
            if (child.type == BodyNodeType::hardBreak && !text.empty())
                continue;
            std::string flat;
            appendFlatText(flat, child);
            if (isLink && !flat.empty() && isBlank(flat) && !(child.marks && !child.marks->empty())) {
                // Unformatted blanks alone (a div around a picture, a
                // paragraph of white space): found at a blank between the
                // link's words, they would write the words before it twice.
                // Every blank the link shows is in its text, so such a part
                // writes only what else it shows, where the text has been
                // written up to.
                appendShownPart(items, child);
                continue;
            }
            std::size_t at = flat.empty() ? std::string_view::npos : text.find(flat, cursor);
            std::size_t length = flat.size();
            if (at == std::string_view::npos && !flat.empty())
                std::tie(at, length) = findLoosely(text, flat, cursor);
            if (at == std::string_view::npos && !flat.empty()) {
                const std::size_t first = flat.find_first_not_of(' ');
                const std::size_t last = flat.find_last_not_of(' ');
                if (first != std::string::npos)
                    std::tie(at, length) = findLoosely(text, std::string_view(flat).substr(first, last - first + 1),
                                                       cursor);
            }
            if (at != std::string_view::npos) {
                if (at > cursor)
                    items.push_back({nullptr, text.substr(cursor, at - cursor)});
                cursor = at + length;
            }
            items.push_back({&child, {}});
        }
        if (cursor < text.size())
            items.push_back({nullptr, text.substr(cursor)});
        const int depth = text.empty() ? 0 : 1;
        linkTextDepth_ += depth;
        writeInline(items, mode);
        linkTextDepth_ -= depth;
    }

    // An unformatted part of a link's text without its blanks.
    void appendShownPart(std::vector<InlineItem> &items, const BodyNode &part) const
    {
        if (isTextless(part)) {
            const std::vector<InlineItem> shown = withoutEdgeBlanks(runOf(*part.content));
            items.insert(items.end(), shown.begin(), shown.end());
        } else if (!(part.type == BodyNodeType::text && !hasChildren(part))) {
            items.push_back({&part, {}});
        }
    }

    void writeImage(const BodyNode &node)
    {
        out_ += "![";
        std::string target;
        if (node.attrs) {
            MarkdownEscaper::appendText(out_, node.attrs->alt.value_or(""), {false, false, '[', ']'});
            target = node.attrs->imageURLWithQuery();
        }
        out_ += "](";
        MarkdownEscaper::appendLinkDestination(out_, target);
        out_ += ')';
    }

    void writeButton(const BodyNode &node, const MarkdownEscaper::Context &context)
    {
        const BodyNodeAttrs *a = node.attrs ? &*node.attrs : nullptr;
        out_ += "<button data-button-type=\"";
        MarkdownEscaper::appendHtmlAttribute(out_, a && a->url ? *a->url : "");
        out_ += "\">";
        MarkdownEscaper::appendText(out_, a && a->text ? *a->text : "", {false, context.inHeading, '>', '<'});
        out_ += "</button>";
    }

    const MarkdownSyntax &syntax_;
    std::string out_;
    std::vector<Segment> segments_;
    bool atLineStart_ = true;
    std::size_t lineContentStart_ = 0;
    bool tooLong_ = false;
    // What follows the end of the inline run being written: a line break
    // whose blank would be lost, or a blank that survives.
    char runEnd_ = '\n';
    bool blankPending_ = false;
    std::size_t blankDepth_ = 0;
    bool blankFromBreak_ = false;
    // Where the text of the line that the last hard break began starts.
    std::size_t breakLineStart_ = std::string::npos;
    int linkTextDepth_ = 0;
    std::map<std::pair<MarkType, int>, std::string> delimiters_;
    struct Holder {
        bool blocks = false;
        bool blank = false;
    };
    std::unordered_map<const BodyNode *, Holder> holders_;
};

} // namespace

std::variant<std::string, Error> DocumentWriter::bodyNodeToMarkdown(const BodyNode &root, const MarkdownSyntax &syntax)
{
    if (auto refused = DocumentLimits::checkTree(root, DocumentLimits::Step::opening))
        return std::move(*refused);
    // What is opened must save again.
    auto markdown = Writer(syntax).take(root);
    if (!markdown)
        return DocumentLimits::tooLong(DocumentLimits::Step::opening, {DocumentLimits::maxTextBytes, true});
    return std::move(*markdown);
}

} // namespace scrivo
