#include "Uplinks/Conversion/MarkdownTransformer.h"

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/EmbedPatterns.h"
#include "Uplinks/EmbedUplink.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <cstdio>

namespace scrivo {

std::variant<std::string, Error> MarkdownTransformer::markdownToJSON(const PublicationSession &session,
                                                                     std::string_view markdown)
{
    auto document = MarkdownToDocument::convert(markdown, [&session](BodyNodeType type, const std::string &link) {
        return EmbedUplink::getEmbed(type, link, session);
    });
    if (auto *error = std::get_if<Error>(&document))
        return std::move(*error);
    return BodyNodeJson::write(std::get<BodyNode>(document));
}

std::variant<std::string, Error> MarkdownTransformer::jsonToMarkdown(std::string_view json,
                                                                     const MarkdownSyntax &syntax)
{
    auto document = BodyNodeJson::read(json);
    if (auto *error = std::get_if<Error>(&document))
        return std::move(*error);
    auto markdown = DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(document), syntax);
    if (const auto *text = std::get_if<std::string>(&markdown))
        // The post's text itself is never printed, only its size.
        std::printf("Converted a post to Markdown: %zu bytes\n", text->size());
    return markdown;
}

BodyNodeType MarkdownTransformer::detectEmbed(const GumboInternalNode *paragraph)
{
    return EmbedPatterns::detect(HtmlTree::elementText(paragraph));
}

} // namespace scrivo
