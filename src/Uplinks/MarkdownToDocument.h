#pragma once

#include "Reactive/Error.h"
#include "Uplinks/BodyNode.h"
#include "Uplinks/DocumentBuilder.h"

#include <string>
#include <string_view>
#include <variant>

namespace scrivo {

// Markdown to a document tree by way of HTML: cmark (written HTML passes
// through, so the editor's buttons survive), then gumbo, then the builder.
class MarkdownToDocument {
public:
    static std::variant<BodyNode, Error> convert(std::string_view markdown,
                                                 const DocumentBuilder::EmbedFetcher &fetchEmbed);

    // cmark's HTML for a Markdown text.
    static std::string toHtml(std::string_view markdown);
};

} // namespace scrivo
