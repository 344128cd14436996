#include "Uplinks/Conversion/MarkdownToDocument.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Conversion/MarkdownHtmlTree.h"

#include <cmark.h>

#include <cstdlib>
#include <memory>

namespace scrivo {

namespace {

constexpr int cmarkOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

} // namespace

std::string MarkdownToDocument::toHtml(std::string_view markdown)
{
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(markdown.data(), markdown.size(), cmarkOptions),
        &std::free);
    return html ? std::string(html.get()) : std::string();
}

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed)
{
    return convert(markdown, fetchEmbed, Route::direct);
}

std::variant<BodyNode, Error> MarkdownToDocument::convert(std::string_view markdown,
                                                          const DocumentBuilder::EmbedFetcher &fetchEmbed, Route route)
{
    if (markdown.size() > DocumentLimits::maxTextBytes)
        return ScrivoError{"The text is too long to be converted."};
    const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(markdown.data(), markdown.size(), cmarkOptions), &cmark_node_free);
    if (document && route == Route::direct) {
        if (const auto tree = MarkdownHtmlTree::build(document.get()))
            return DocumentBuilder::htmlToBodyNodes(tree->body(), fetchEmbed);
    }
    // cmark_markdown_to_html is this parse and this rendering.
    const std::unique_ptr<char, decltype(&std::free)> html(
        document ? cmark_render_html(document.get(), cmarkOptions) : nullptr, &std::free);
    auto parsed = HtmlDocument::parse(html ? std::string(html.get()) : std::string());
    if (auto *error = std::get_if<Error>(&parsed))
        return std::move(*error);
    return DocumentBuilder::htmlToBodyNodes(std::get<HtmlDocument>(parsed).body(), fetchEmbed);
}

} // namespace scrivo
