#include "Uplinks/Transport/SessionCookie.h"

#include <algorithm>
#include <cctype>

namespace scrivo {

namespace {

constexpr std::string_view sessionCookieName = "plumeway.sid";

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowered(a) == lowered(b);
}

// A cookie with a Domain attribute is only accepted from a host inside that
// domain, so an answer cannot plant a session meant for another site.
bool mayBeSetBy(std::string_view domain, const std::string &host)
{
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    const std::string wanted = lowered(domain);
    if (wanted.empty())
        return false;
    if (host == wanted)
        return true;
    return host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.';
}

} // namespace

std::optional<std::string> sessionCookie(const HttpHeaders &headers, std::string_view requestHost)
{
    const std::string host = lowered(requestHost);
    for (const auto &[name, field] : headers) {
        if (!equalsIgnoringCase(trimmed(name), "set-cookie"))
            continue;
        std::string_view rest = field;
        const auto pairEnd = rest.find(';');
        const std::string_view pair = rest.substr(0, pairEnd);
        rest = pairEnd == std::string_view::npos ? std::string_view{} : rest.substr(pairEnd + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != sessionCookieName)
            continue;
        const std::string_view value = trimmed(pair.substr(equals + 1));
        if (value.empty())
            continue;

        bool accepted = true;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view attribute = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            const auto attributeEquals = attribute.find('=');
            if (attributeEquals == std::string_view::npos)
                continue;
            if (equalsIgnoringCase(trimmed(attribute.substr(0, attributeEquals)), "domain"))
                accepted = mayBeSetBy(trimmed(attribute.substr(attributeEquals + 1)), host);
        }
        if (accepted)
            return std::string(value);
    }
    return std::nullopt;
}

} // namespace scrivo
