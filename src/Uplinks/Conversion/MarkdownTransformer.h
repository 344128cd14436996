#pragma once

#include "TextSettings/MarkdownSyntax.h"
#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QString>

#include <string>
#include <string_view>
#include <variant>

struct GumboInternalNode;

namespace scrivo {

class MarkdownTransformer {
public:
    // The editor's Markdown as the service's document JSON, for a save. Blocks
    // while the data of social-post, Spotify and SoundCloud links are fetched
    // from the service, so it runs off the main thread. Fails when the text
    // cannot be converted within DocumentLimits.
    static std::variant<std::string, Error> markdownToJSON(const PublicationSession &session,
                                                           std::string_view markdown);

    // A loaded post's document JSON as Markdown with the user's markers. A
    // body that cannot be read (an unknown node or mark type, a member of the
    // wrong kind) gives an error and no text, so the editor can refuse to
    // save over it; so does one past DocumentLimits, or whose Markdown could
    // not be saved again within them.
    static std::variant<std::string, Error> jsonToMarkdown(std::string_view json, const MarkdownSyntax &syntax);

    // The node type of a "p" element: an embed type when its text is a link
    // that one of the embed patterns recognises, else paragraph.
    static BodyNodeType detectEmbed(const GumboInternalNode *paragraph);
};

} // namespace scrivo
