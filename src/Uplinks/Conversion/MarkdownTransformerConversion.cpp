#include "Uplinks/Conversion/MarkdownTransformer.h"

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/EmbedPatterns.h"
#include "Uplinks/EmbedUplink.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <cstdio>
#include <optional>

namespace scrivo {

std::variant<std::string, Error> MarkdownTransformer::markdownToJSON(const PublicationSession &session,
                                                                     std::string_view markdown)
{
    auto document = MarkdownToDocument::convert(markdown, [&session](BodyNodeType type, const std::string &link) {
        return EmbedUplink::getEmbed(type, link, session);
    });
    if (auto *error = std::get_if<Error>(&document))
        return std::move(*error);
    // What is saved must open again: measured as the open measures it, and
    // before anything is sent.
    const auto &tree = std::get<BodyNode>(document);
    if (auto tooLong = DocumentLimits::checkDocument(BodyNodeJson::sizeInBody(tree), DocumentLimits::Step::saving))
        return std::move(*tooLong);
    return BodyNodeJson::write(tree);
}

namespace {

// None when `markdown`, opened from a document, can be saved again: the
// tree written for a document can nest deeper than the document itself (a
// list item holds its content in a paragraph of its own), so the save is
// tried here, without fetching embed data, rather than foreseen.
std::optional<Error> refusedOnSave(std::string_view markdown)
{
    using DocumentLimits::Step;
    const auto document = MarkdownToDocument::convert(markdown, nullptr);
    if (!std::holds_alternative<BodyNode>(document))
        return DocumentLimits::tooDeep(Step::opening);
    return DocumentLimits::checkDocument(BodyNodeJson::sizeInBody(std::get<BodyNode>(document)), Step::opening);
}

} // namespace

std::variant<std::string, Error> MarkdownTransformer::jsonToMarkdown(std::string_view json,
                                                                     const MarkdownSyntax &syntax)
{
    std::variant<std::string, Error> markdown;
    {
        auto document = BodyNodeJson::read(json);
        if (auto *error = std::get_if<Error>(&document))
            return std::move(*error);
        markdown = DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(document), syntax);
        // The tree goes before the trial save builds one of its own.
    }
    if (const auto *text = std::get_if<std::string>(&markdown)) {
        if (auto refused = refusedOnSave(*text))
            return std::move(*refused);
        // The post's text itself is never printed, only its size.
        std::printf("Converted a post to Markdown: %zu bytes\n", text->size());
    }
    return markdown;
}

BodyNodeType MarkdownTransformer::detectEmbed(const GumboInternalNode *paragraph)
{
    return EmbedPatterns::detect(HtmlTree::elementText(paragraph));
}

} // namespace scrivo
