#include "Uplinks/Conversion/HtmlNestingGuard.h"

#include "Uplinks/Conversion/DocumentLimits.h"

#include <algorithm>
#include <array>
#include <map>
#include <cctype>
#include <string>
#include <vector>

namespace scrivo {

namespace {

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

std::string lowerName(std::string_view html, std::size_t &i)
{
    std::string name;
    while (i < html.size() && isNameChar(html[i]) && name.size() < 32)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    while (i < html.size() && isNameChar(html[i]))
        ++i;
    return name;
}

bool isOneOf(const std::string &name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(const std::string &name)
{
    return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
                          "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// The elements the parser keeps in its list of active formatting elements.
bool isFormatting(const std::string &name)
{
    return isOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                          "tt", "u"});
}

// Skips to the end of a tag, past quoted attribute values.
void skipTagRest(std::string_view html, std::size_t &i)
{
    char quote = 0;
    while (i < html.size()) {
        const char c = html[i++];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return;
        }
    }
}

} // namespace

std::optional<Error> HtmlNestingGuard::check(std::string_view html)
{
    const auto refuse = [] { return std::optional<Error>(DocumentLimits::tooDeep(DocumentLimits::Step::saving)); };
    if (html.size() > 4 * DocumentLimits::maxTextBytes)
        return DocumentLimits::tooLong(DocumentLimits::Step::saving);

    std::vector<std::string> open;
    // Formatting elements stay active (and are rebuilt inside every later
    // block) until their own end tag, even after their block has closed.
    std::map<std::string, std::size_t> active;
    std::size_t activeCount = 0;
    std::size_t rebuilt = 0;
    std::size_t i = 0;
    while (true) {
        i = html.find('<', i);
        if (i == std::string_view::npos)
            break;
        ++i;
        if (html.substr(i, 3) == "!--") {
            const std::size_t end = html.find("-->", i + 3);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i < html.size() && html[i] == '/';
        if (closing)
            ++i;
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i])))
            continue;
        const std::string name = lowerName(html, i);
        skipTagRest(html, i);
        rebuilt += activeCount;
        if (rebuilt > DocumentLimits::maxRebuiltElements)
            return refuse();
        if (closing) {
            if (isFormatting(name)) {
                const auto found = active.find(name);
                if (found != active.end() && found->second > 0) {
                    --found->second;
                    --activeCount;
                }
            }
            const auto match = std::find(open.rbegin(), open.rend(), name);
            if (match != open.rend())
                open.resize(open.size() - 1 - static_cast<std::size_t>(match - open.rbegin()));
            continue;
        }
        // "/>" closes nothing in HTML: only void elements stay empty.
        if (isVoid(name))
            continue;
        if ((name == "p" || name == "li") && !open.empty() && open.back() == name)
            open.pop_back();
        open.push_back(name);
        if (isFormatting(name) && !((name == "a" || name == "nobr") && active[name] > 0)) {
            ++active[name];
            ++activeCount;
        }
        if (open.size() > DocumentLimits::maxHtmlDepth || activeCount > DocumentLimits::maxOpenFormattingElements)
            return refuse();
    }
    return std::nullopt;
}

} // namespace scrivo
