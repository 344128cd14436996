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
class MarkdownToDocument {
public:
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed);

    // `direct` takes the shortcut where it gives the same result; `html`
    // always writes and parses the HTML, for comparing the two.
    enum class Route { direct, html };
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route);

    // cmark's HTML for a Markdown text.
    static std::string toHtml(std::string_view markdown);
};

} // namespace scrivo
