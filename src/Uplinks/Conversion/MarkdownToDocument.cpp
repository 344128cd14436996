#include "Uplinks/Conversion/MarkdownToDocument.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Conversion/MarkdownHtmlTree.h"

#include <cmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace scrivo {

namespace {

constexpr int cmarkOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

// Elements whose content the HTML parser reads as plain text up to their end
// tag, or to the end of the text when there is none: written in prose ("use
// the <textarea> tag"), such a tag would swallow the rest of the post.
bool isRawTextTag(std::string_view name)
{
    static constexpr std::string_view names[] = {"iframe", "noembed", "noframes", "noscript", "plaintext",
                                                 "script", "style",   "textarea", "title",    "xmp"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The raw-text tag name at `i` (just after a "<" or "</"), in lower case;
// empty when there is none.
std::string rawTextTagAt(std::string_view html, std::size_t i)
{
    std::string name;
    while (i < html.size() && name.size() <= 9 && std::isalpha(static_cast<unsigned char>(html[i])))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    const bool nameEnds = i == html.size() || std::strchr(" \t\n\r\f/>", html[i]) != nullptr;
    return nameEnds && isRawTextTag(name) ? name : std::string();
}

// The written HTML with every raw-text tag that is not closed within it
// (and every end tag that closes nothing there) turned into text
// ("&lt;textarea>"), which shows it as the author typed it; none when there
// is no such tag. A whole element written as HTML stays HTML.
std::optional<std::string> withRawTextTagsAsText(std::string_view html)
{
    std::optional<std::string> out;
    std::optional<std::string> lowered;
    std::size_t copied = 0;
    std::size_t i = html.find('<');
    while (i != std::string_view::npos) {
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const std::string name = rawTextTagAt(html, i + (closing ? 2 : 1));
        std::size_t next = i + 1;
        if (!name.empty()) {
            if (!lowered) {
                lowered.emplace(html);
                for (char &c : *lowered)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const std::size_t end = closing ? std::string::npos : lowered->find("</" + name, i);
            if (end != std::string::npos) {
                next = end + 2 + name.size();
            } else {
                if (!out)
                    out.emplace();
                out->append(html.substr(copied, i - copied));
                out->append("&lt;");
                copied = i + 1;
            }
        }
        i = html.find('<', next);
    }
    if (out)
        out->append(html.substr(copied));
    return out;
}

// A tree that could not be opened again is not saved.
std::variant<BodyNode, Error> withinBounds(std::variant<BodyNode, Error> built)
{
    if (const auto *document = std::get_if<BodyNode>(&built))
        if (auto refused = DocumentLimits::checkTree(*document, DocumentLimits::Step::saving))
            return std::move(*refused);
    return built;
}

void showRawTextTagsAsText(cmark_node *document)
{
    const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), &cmark_iter_free);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE))
            continue;
        const char *literal = cmark_node_get_literal(node);
        if (const auto replaced = withRawTextTagsAsText(literal ? literal : ""))
            cmark_node_set_literal(node, replaced->c_str());
    }
}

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
    if (auto tooLong = DocumentLimits::checkSize(markdown.size(), DocumentLimits::Step::saving))
        return std::move(*tooLong);
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(markdown.data(), markdown.size(), cmarkOptions), &cmark_node_free);
    // Each step's input is freed as soon as the next step has what it needs:
    // the trees of a long text are many times its size.
    if (document && route == Route::direct) {
        if (const auto tree = MarkdownHtmlTree::build(document.get(), markdown.size())) {
            document.reset();
            return withinBounds(DocumentBuilder::htmlToBodyNodes(tree->body(), fetchEmbed));
        }
    }
    std::string html;
    if (document) {
        // cmark_markdown_to_html is this parse and this rendering.
        showRawTextTagsAsText(document.get());
        const std::unique_ptr<char, decltype(&std::free)> rendered(cmark_render_html(document.get(), cmarkOptions),
                                                                   &std::free);
        document.reset();
        if (rendered)
            html = rendered.get();
    }
    auto parsed = HtmlDocument::parse(std::move(html));
    if (auto *error = std::get_if<Error>(&parsed))
        return std::move(*error);
    return withinBounds(DocumentBuilder::htmlToBodyNodes(std::get<HtmlDocument>(parsed).body(), fetchEmbed));
}

} // namespace scrivo
