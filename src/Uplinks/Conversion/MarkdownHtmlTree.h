#pragma once

#include <cmark.h>
#include <gumbo.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace scrivo {

// The tree gumbo builds from cmark's HTML of a document, made straight from
// cmark's nodes: writing the HTML and parsing it again costs more than all
// the rest of the conversion. Only documents whose HTML gumbo reads as plain
// nested elements and text get one: none holding written HTML (which gumbo
// may rearrange) and none near the bounds HtmlNestingGuard keeps, so that
// DocumentBuilder reads this tree exactly as it would read gumbo's.
class MarkdownHtmlTree {
public:
    // None when the document has to go through cmark's HTML and gumbo.
    // `markdownBytes`, the length of the text parsed, sizes the text buffer
    // once: its texts are rarely longer, and growing it step by step costs
    // a long text more than the rest of this tree.
    static std::unique_ptr<MarkdownHtmlTree> build(cmark_node *document, std::size_t markdownBytes = 0);

    const GumboNode *body() const;

private:
    friend class MarkdownHtmlTreeMaker;

    // A node, and where its text starts in texts_. Its children and
    // attributes are counted while the tree grows and pointed to their
    // storage once it is complete: a long text has millions of nodes, and a
    // vector and a string of their own would double what each one costs.
    struct Slot {
        GumboNode node{};
        std::size_t textAt = 0;
    };

    MarkdownHtmlTree() = default;
    void complete();

    std::deque<Slot> slots_;
    std::deque<GumboAttribute> attributes_;
    // A link has one attribute, an image two.
    std::deque<std::array<void *, 2>> attributeLists_;
    std::deque<std::string> values_;
    // The texts of all text nodes one after the other, each ended by a NUL.
    std::string texts_;
    // The children of every element, each element's in one run.
    std::vector<void *> children_;
};

} // namespace scrivo
