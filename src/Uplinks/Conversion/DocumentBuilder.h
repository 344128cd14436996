#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"

#include <gumbo.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace scrivo {

// Turns the parsed HTML of a Markdown text into the service's document tree:
// one node per HTML node, "strong" and "em" as marks on their children, a
// paragraph holding only a video, social-post or audio link as an embed.
// Walks the tree with its own stack, so nesting never reaches the C++ stack.
class DocumentBuilder {
public:
    // Fetches the data of a social-post, Spotify or SoundCloud embed for a
    // link; none when there is no usable answer.
    using EmbedFetcher = std::function<std::optional<BodyNodeAttrs>(BodyNodeType type, const std::string &link)>;

    // The "doc" node of a body element; an error only when the tree nests
    // deeper than DocumentLimits::maxDepth.
    static std::variant<BodyNode, Error> htmlToBodyNodes(const GumboNode *body, const EmbedFetcher &fetchEmbed);
};

} // namespace scrivo
