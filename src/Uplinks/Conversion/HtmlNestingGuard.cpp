#include "Uplinks/Conversion/HtmlNestingGuard.h"

#include "Uplinks/Conversion/DocumentLimits.h"

#include <algorithm>
#include <array>
#include <map>
#include <cctype>
#include <utility>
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

// Skips to the end of a tag, past quoted attribute values; false when the
// text ends first (`quote` then holds the quote still open).
bool skipTagRest(std::string_view html, std::size_t &i, char &quote)
{
    while (i < html.size()) {
        const char c = html[i++];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return true;
        }
    }
    return false;
}

} // namespace

struct HtmlNestingGuard::State {
    std::size_t bytes = 0;
    bool refused = false;
    std::vector<std::string> open;
    // Formatting elements stay active (and are rebuilt inside every later
    // block) until their own end tag, even after their block has closed.
    std::map<std::string, std::size_t> active;
    std::size_t activeCount = 0;
    std::size_t rebuilt = 0;

    // Where the last part ended: in text, in a comment or inside a tag
    // (after its name), and the bytes of it to read again with the next
    // part (a "<" whose meaning the next bytes decide, or the end of a
    // comment so far, where its "-->" may begin).
    enum class Within { text, comment, tag };
    Within within = Within::text;
    std::string carried;
    std::string tagName;
    bool tagCloses = false;
    char quote = 0;
};

HtmlNestingGuard::HtmlNestingGuard() : state_(std::make_unique<State>()) {}
HtmlNestingGuard::HtmlNestingGuard(const HtmlNestingGuard &other) : state_(std::make_unique<State>(*other.state_)) {}
HtmlNestingGuard &HtmlNestingGuard::operator=(const HtmlNestingGuard &other)
{
    *state_ = *other.state_;
    return *this;
}
HtmlNestingGuard::~HtmlNestingGuard() = default;

std::optional<Error> HtmlNestingGuard::check(std::string_view html)
{
    HtmlNestingGuard guard;
    guard.add(html);
    return guard.finish();
}

bool HtmlNestingGuard::add(std::string_view part)
{
    State &s = *state_;
    s.bytes += part.size();
    if (s.refused || s.bytes > 4 * DocumentLimits::maxTextBytes)
        return false;
    if (s.carried.empty()) {
        scan(part, false);
    } else {
        const std::string joined = std::exchange(s.carried, std::string()).append(part);
        scan(joined, false);
    }
    return !s.refused;
}

void HtmlNestingGuard::addLength(std::size_t bytes)
{
    state_->bytes += bytes;
}

std::optional<Error> HtmlNestingGuard::finish()
{
    State &s = *state_;
    if (s.bytes > 4 * DocumentLimits::maxTextBytes)
        return DocumentLimits::tooLong(DocumentLimits::Step::saving, {DocumentLimits::largestPost(), true});
    if (!s.refused)
        scan(std::exchange(s.carried, std::string()), true);
    if (s.refused)
        return DocumentLimits::tooDeep(DocumentLimits::Step::saving);
    return std::nullopt;
}

void HtmlNestingGuard::account(const std::string &name, bool closing)
{
    State &s = *state_;
    s.rebuilt += s.activeCount;
    if (s.rebuilt > DocumentLimits::maxRebuiltElements) {
        s.refused = true;
        return;
    }
    if (closing) {
        if (isFormatting(name)) {
            const auto found = s.active.find(name);
            if (found != s.active.end() && found->second > 0) {
                --found->second;
                --s.activeCount;
            }
        }
        const auto match = std::find(s.open.rbegin(), s.open.rend(), name);
        if (match != s.open.rend())
            s.open.resize(s.open.size() - 1 - static_cast<std::size_t>(match - s.open.rbegin()));
        return;
    }
    // "/>" closes nothing in HTML: only void elements stay empty.
    if (isVoid(name))
        return;
    if ((name == "p" || name == "li") && !s.open.empty() && s.open.back() == name)
        s.open.pop_back();
    s.open.push_back(name);
    if (isFormatting(name) && !((name == "a" || name == "nobr") && s.active[name] > 0)) {
        ++s.active[name];
        ++s.activeCount;
    }
    if (s.open.size() > DocumentLimits::maxHtmlDepth || s.activeCount > DocumentLimits::maxOpenFormattingElements)
        s.refused = true;
}

// Reads `html`, which follows what was read before. Unless `atEnd`, a
// construct that runs past its end is left for the next part.
void HtmlNestingGuard::scan(std::string_view html, bool atEnd)
{
    using Within = State::Within;
    State &s = *state_;
    std::size_t i = 0;
    if (s.within == Within::comment) {
        const std::size_t end = html.find("-->");
        if (end == std::string_view::npos) {
            if (!atEnd)
                s.carried = html.substr(html.size() < 2 ? 0 : html.size() - 2);
            return;
        }
        s.within = Within::text;
        i = end + 3;
    } else if (s.within == Within::tag) {
        if (!skipTagRest(html, i, s.quote) && !atEnd)
            return;
        s.within = Within::text;
        account(s.tagName, s.tagCloses);
    }
    while (!s.refused) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos)
            return;
        i = lt + 1;
        // Whether a comment begins here is decided by three bytes.
        if (!atEnd && html.size() - i < 3) {
            s.carried = html.substr(lt);
            return;
        }
        if (html.substr(i, 3) == "!--") {
            const std::size_t end = html.find("-->", i + 3);
            if (end != std::string_view::npos) {
                i = end + 3;
            } else if (atEnd) {
                i = html.size();
            } else {
                s.within = Within::comment;
                s.carried = html.substr(std::max(i + 3, html.size() < 2 ? 0 : html.size() - 2));
                return;
            }
            continue;
        }
        const bool closing = i < html.size() && html[i] == '/';
        if (closing)
            ++i;
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i])))
            continue;
        std::string name = lowerName(html, i);
        // The name may go on in the next part.
        if (!atEnd && i == html.size()) {
            s.carried = html.substr(lt);
            return;
        }
        char quote = 0;
        if (!skipTagRest(html, i, quote) && !atEnd) {
            s.within = Within::tag;
            s.tagName = std::move(name);
            s.tagCloses = closing;
            s.quote = quote;
            return;
        }
        account(name, closing);
    }
}

} // namespace scrivo
