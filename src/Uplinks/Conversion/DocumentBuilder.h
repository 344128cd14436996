#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"

#include <gumbo.h>

#include <functional>
#include <memory>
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
    // deeper than DocumentLimits::maxHtmlDepth.
    static std::variant<BodyNode, Error> htmlToBodyNodes(const GumboNode *body, const EmbedFetcher &fetchEmbed);

    // The same document from a text parsed a run of blocks at a time: each
    // run's body children are added after those of the runs before, as if
    // they stood in one body, so that only one run's HTML tree need exist at
    // once.
    explicit DocumentBuilder(EmbedFetcher fetchEmbed);
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder &) = delete;
    DocumentBuilder &operator=(const DocumentBuilder &) = delete;

    // Makes room for about this many children of the document, so that
    // its list of them does not grow step by step, run after run.
    void expect(std::size_t children);
    // Converts the first `count` children of `body` (all of them when none).
    // An error only when the tree nests too deeply; the builder is then
    // done with.
    std::optional<Error> add(const GumboNode *body, std::optional<unsigned> count = std::nullopt);
    // The "doc" node of everything added.
    BodyNode finish();

private:
    struct Walk;
    EmbedFetcher fetchEmbed_;
    std::unique_ptr<Walk> walk_;
};

} // namespace scrivo
