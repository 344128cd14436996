#pragma once

#include <cmark.h>
#include <gumbo.h>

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
    static std::unique_ptr<MarkdownHtmlTree> build(cmark_node *document);

    const GumboNode *body() const;

private:
    friend class MarkdownHtmlTreeMaker;

    // A node with the storage its gumbo vectors and text point into; they
    // are pointed there once the tree is complete.
    struct Slot {
        GumboNode node{};
        std::vector<void *> children;
        std::vector<void *> attributes;
        std::string text;
        Slot *lastText = nullptr;
    };

    MarkdownHtmlTree() = default;
    void complete();

    std::deque<Slot> slots_;
    std::deque<GumboAttribute> attributes_;
    std::deque<std::string> values_;
};

} // namespace scrivo
