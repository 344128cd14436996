/*
 * Converts Markdown to a body tree by size-checking the text, rendering it to HTML with cmark,
 * parsing that HTML, and handing the parsed body to the document builder with the embed fetcher.
 * An HTML parse failure returns as the error alternative.
 */
#include "Uplinks/MarkdownToDocument.h"

#include "Uplinks/DocumentLimits.h"
#include "Uplinks/HtmlTree.h"

#include <cmark.h>

#include <cstdlib>
#include <memory>

namespace scrivo {

std::string MarkdownToDocument::toHtml(std::string_view markdown)
{
    // cmark hands back a malloc'd buffer, so it is released with std::free; a null result becomes
    // an empty string.
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8),
        &std::free);
    return html ? std::string(html.get()) : std::string();
}

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed)
{
    // Oversized texts are refused before any parsing.
    if (markdown.size() > DocumentLimits::maxTextBytes)
        return ScrivoError{"The text is too long to be converted."};
    auto parsed = HtmlDocument::parse(toHtml(markdown));
    if (auto *error = std::get_if<Error>(&parsed))
        return std::move(*error);
    return DocumentBuilder::htmlToBodyNodes(std::get<HtmlDocument>(parsed).body(), fetchEmbed);
}

} // namespace scrivo
