#pragma once

#include <cmark.h>
#include <gumbo.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace scrivo {

class MarkdownHtmlTreeMaker;

// The tree gumbo builds from cmark's HTML of a document, made straight from
// cmark's nodes: writing the HTML and parsing it again costs more than all
// the rest of the conversion. Only documents whose HTML gumbo reads as plain
// nested elements and text get one: none holding written HTML (which gumbo
// may rearrange) and none near the bounds HtmlNestingGuard keeps, so that
// DocumentBuilder reads this tree exactly as it would read gumbo's.
class MarkdownHtmlTree {
public:
    // Whether the document takes the shortcut, found without making its
    // tree.
    static bool suits(cmark_node *document);

    // A document's tree a run of its top-level blocks at a time: each run's
    // body holds what the whole tree's body holds for those blocks, so that
    // a long text's tree never needs to exist whole. For a document that
    // suits the shortcut.
    class Runs {
    public:
        explicit Runs(cmark_node *document);
        ~Runs();
        Runs(const Runs &) = delete;
        Runs &operator=(const Runs &) = delete;

        // Adds the next top-level block to the run; false when the document
        // does not take the shortcut after all.
        bool add(cmark_node *block);
        // The bytes of text in the run so far.
        std::size_t textBytes() const;
        // The run's tree; the next run starts empty.
        std::unique_ptr<MarkdownHtmlTree> take();
        // Reads the end of the document, after its last block.
        bool end();

    private:
        cmark_node *document_;
        std::unique_ptr<MarkdownHtmlTreeMaker> maker_;
        std::unique_ptr<MarkdownHtmlTree> tree_;
        bool ok_ = true;
    };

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
