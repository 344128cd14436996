#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"
#include "Uplinks/Conversion/DocumentBuilder.h"

#include <string>
#include <string_view>
#include <variant>

namespace scrivo {

// Markdown to a document tree by way of HTML: cmark (written HTML passes
// through, so the editor's buttons survive), then gumbo, then the builder.
// A text without written HTML skips the HTML text and gumbo: its tree is made
// straight from cmark's nodes, the same tree gumbo would have built.
//
// A long text's HTML tree is several times the size of the document, so it
// is made a run of top-level blocks at a time, each run's cmark nodes freed
// once converted: at most one run's tree, and of cmark's tree what is not
// yet converted, exist beside the document. A run ends only where the
// parser has nothing open, so the document is the one the whole text's HTML
// gives.
class MarkdownToDocument {
public:
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed);

    // `direct` takes the shortcut where it gives the same result; `html`
    // always writes and parses the HTML, a run at a time; `wholeHtml` writes
    // and parses the whole text's HTML at once. The last two are for
    // comparing the ways.
    enum class Route { direct, html, wholeHtml };
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route);
    // With runs of about `runBytes` (1 makes every top-level block a run of
    // its own), for comparing run boundaries everywhere.
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route,
                                                 std::size_t runBytes);
};

} // namespace scrivo
