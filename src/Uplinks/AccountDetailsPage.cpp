#include "Uplinks/AccountDetailsPage.h"

#include "Uplinks/Conversion/HtmlNestingGuard.h"

#include <QString>

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace scrivo::AccountDetailsPage {

namespace {

constexpr std::string_view preloadsMarker = "window._preloads";
constexpr std::string_view assignment = "= ";

// A script is a raw-text element: its inner HTML is its text children as
// they stand.
std::string innerText(const GumboNode *script)
{
    std::string text;
    const GumboVector &children = script->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            text += child->v.text.text;
    }
    return text;
}

// The first script (in document order) whose text has the marker. The walk
// keeps its own stack: a page nested thousands of levels deep must not
// exhaust the thread's stack.
std::optional<std::string> firstPreloadsScript(const GumboNode *root)
{
    std::vector<const GumboNode *> pending{root};
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT && node->v.element.tag == GUMBO_TAG_SCRIPT) {
            std::string text = innerText(node);
            if (text.find(preloadsMarker) != std::string::npos)
                return text;
            continue;
        }
        const GumboVector &children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    return std::nullopt;
}

ScrivoError notADetailsPage()
{
    return ScrivoError{"The service's page holds no account details"};
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

// The page's markup without the text of its raw-text elements: a script may
// hold "<b>" in a string, which is no element for the HTML parser, so the
// nesting estimate must not count it.
std::string markupOnly(std::string_view page)
{
    static constexpr std::array<std::string_view, 5> rawText{"script", "style", "textarea", "title", "xmp"};
    std::string markup;
    markup.reserve(page.size());
    std::size_t i = 0;
    while (i < page.size()) {
        const std::size_t open = page.find('<', i);
        if (open == std::string_view::npos) {
            markup.append(page.substr(i));
            break;
        }
        markup.append(page.substr(i, open - i));
        i = open + 1;
        markup += '<';
        const auto raw = std::find_if(rawText.begin(), rawText.end(),
                                      [&](std::string_view name) { return startsWithIgnoringCase(page, i, name); });
        if (raw == rawText.end())
            continue;
        const std::size_t tagEnd = page.find('>', i);
        if (tagEnd == std::string_view::npos)
            continue;
        markup.append(page.substr(i, tagEnd + 1 - i));
        // Up to the element's own end tag, whatever the case.
        std::size_t close = tagEnd + 1;
        const std::string endTag = "</" + std::string(*raw);
        while ((close = page.find("</", close)) != std::string_view::npos && !startsWithIgnoringCase(page, close, endTag))
            close += 2;
        i = close == std::string_view::npos ? page.size() : close;
    }
    return markup;
}

} // namespace

PlatformError unreadableDetails()
{
    return PlatformError{"json.decode", 0, "The account details on the service's page could not be read."};
}

std::variant<nlohmann::json, Error> preloadsJson(std::string_view page)
{
    // The HTML parser's time and memory grow steeply with a page's size and
    // nesting; past these bounds the page is refused before it is parsed.
    if (page.size() > maxPageBytes)
        return PlatformError{"html", 0, "The service's account page is too large to read."};
    if (HtmlNestingGuard::check(markupOnly(page)))
        return PlatformError{"html", 0, "The service's account page is nested too deeply to read."};

    // Gumbo would replace invalid sequences too, but doing it here makes the
    // rule ours rather than the parser's.
    const QByteArray utf8 = QString::fromUtf8(page.data(), qsizetype(page.size())).toUtf8();

    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // keep no list of parse errors: a hostile page could make it huge
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return PlatformError{"html", 0, "The page could not be parsed as HTML"};
    std::optional<std::string> script = firstPreloadsScript(output->document);
    gumbo_destroy_output(&options, output);

    if (!script)
        return notADetailsPage();
    const auto start = script->find(assignment);
    if (start == std::string::npos)
        return notADetailsPage();

    // Only the first "= " matters: the details themselves may contain "= "
    // (in a name or a biography), so the text is never cut at later ones.
    // Reading one value from a stream stops at its end and leaves the rest.
    std::istringstream rest(script->substr(start + assignment.size()));
    try {
        nlohmann::json value;
        rest >> value;
        return value;
    } catch (const nlohmann::json::exception &) {
        return unreadableDetails();
    }
}

} // namespace scrivo::AccountDetailsPage
