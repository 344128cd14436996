#include "Uplinks/AccountDetailsPage.h"

#include "Uplinks/Records/Json.h"

#include <QString>

#include <gumbo.h>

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

} // namespace

std::variant<nlohmann::json, Error> preloadsJson(std::string_view page)
{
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
    } catch (const nlohmann::json::exception &e) {
        return json::decodingFailure(e);
    }
}

} // namespace scrivo::AccountDetailsPage
