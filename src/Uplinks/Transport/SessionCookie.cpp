/*
 * Reads an answer's Set-Cookie fields for the session cookie and turns them into a change to the
 * session. sessionCookieChange walks the headers in order and splits each Set-Cookie field at ';'
 * into its name=value pair and its attributes. It drops cookies whose Domain the answering host
 * may not set, and isDeletion sorts the rest into a set or a deletion. Both hosts are lowered once
 * up front, so every later domain comparison ignores case. sessionCookie runs the same walk and
 * keeps only a value that was set.
 */
#include "Uplinks/Transport/SessionCookie.h"

#include "Uplinks/Transport/CurlLibrary.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

namespace scrivo {

namespace {

// Compared exactly, case included, against the trimmed cookie name.
constexpr std::string_view sessionCookieName = "plumeway.sid";

std::string_view trimmed(std::string_view text)
{
    // Only spaces and tabs count as blank; other whitespace stays part of the text.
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
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The size check comes first, so texts of different lengths are never copied and lowered.
    return a.size() == b.size() && lowered(a) == lowered(b);
}

// A cookie with a Domain attribute is only taken from a host inside that
// domain, and only for the service's own domain: an answer cannot plant a
// session meant for another site, nor one for a whole top-level domain.
bool mayBeSetBy(std::string_view domain, const std::string &host, const std::string &service)
{
    // One leading dot is dropped, so ".Example.com" and "example.com" compare alike; a bare "."
    // becomes empty and is refused below.
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    const std::string wanted = lowered(domain);
    return !wanted.empty() && isSameOrBelow(host, wanted) && isSameOrBelow(wanted, service);
}

// Max-Age wins over Expires; a value that does not read is ignored.
bool isDeletion(std::optional<std::string_view> maxAge, std::optional<std::string_view> expires)
{
    if (maxAge) {
        long long seconds = 0;
        const auto *end = maxAge->data() + maxAge->size();
        // from_chars takes no leading '+', so it is skipped here: "+30" reads as 30 and does not
        // delete, while "0" or "-5" does.
        const auto read = std::from_chars(maxAge->data() + (maxAge->starts_with('+') ? 1 : 0), end, seconds);
        // A value with trailing text such as "10s" fails this check and falls through to Expires.
        if (read.ec == std::errc() && read.ptr == end)
            return seconds <= 0;
        // A number too long for long long still has a clear sign: a huge negative one deletes, a
        // huge positive one does not.
        if (read.ec == std::errc::result_out_of_range)
            return maxAge->starts_with('-');
    }
    if (expires) {
        // curl_getdate gives -1 for a date it cannot read; such a cookie is then treated as a set,
        // not a deletion.
        const time_t when = curl().getdate(std::string(*expires).c_str(), nullptr);
        if (when != -1)
            return when <= std::time(nullptr);
    }
    return false;
}

} // namespace

std::optional<SessionCookieChange> sessionCookieChange(const HttpHeaders &headers, std::string_view answeringHost,
                                                       std::string_view serviceHost)
{
    const std::string host = lowered(answeringHost);
    const std::string service = lowered(serviceHost);
    bool cleared = false;
    // Fields are read in header order, so the first acceptable cookie with a value wins over any
    // later one. A deletion only marks the session cleared, and the walk goes on.
    for (const auto &[name, field] : headers) {
        if (!equalsIgnoringCase(trimmed(name), "set-cookie"))
            continue;
        std::string_view rest = field;
        const auto pairEnd = rest.find(';');
        const std::string_view pair = rest.substr(0, pairEnd);
        // With no ';' the cookie has no attributes left to read.
        rest = pairEnd == std::string_view::npos ? std::string_view{} : rest.substr(pairEnd + 1);
        const auto equals = pair.find('=');
        // A field whose first part has no '=', or that names another cookie, is skipped.
        if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != sessionCookieName)
            continue;
        const std::string_view value = trimmed(pair.substr(equals + 1));

        bool accepted = true;
        std::optional<std::string_view> maxAge;
        std::optional<std::string_view> expires;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view attribute = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            const auto attributeEquals = attribute.find('=');
            if (attributeEquals == std::string_view::npos)
                continue;
            const std::string_view attributeName = trimmed(attribute.substr(0, attributeEquals));
            const std::string_view attributeValue = trimmed(attribute.substr(attributeEquals + 1));
            // Each Domain attribute overwrites accepted, so when there are several the last one
            // decides.
            if (equalsIgnoringCase(attributeName, "domain"))
                accepted = mayBeSetBy(attributeValue, host, service);
            else if (equalsIgnoringCase(attributeName, "max-age"))
                maxAge = attributeValue;
            else if (equalsIgnoringCase(attributeName, "expires"))
                expires = attributeValue;
        }
        if (!accepted)
            continue;
        // An empty value counts as a deletion whatever the attributes say.
        if (value.empty() || isDeletion(maxAge, expires)) {
            cleared = true;
            continue;
        }
        return SessionCookieChange{std::string(value)};
    }
    // A clear is reported only when no field set a value.
    if (cleared)
        return SessionCookieChange{std::nullopt};
    return std::nullopt;
}

std::optional<std::string> sessionCookie(const HttpHeaders &headers, std::string_view answeringHost,
                                         std::string_view serviceHost)
{
    auto change = sessionCookieChange(headers, answeringHost, serviceHost);
    // A clear maps to none, just like no change, so callers of this function cannot tell the two
    // apart.
    return change ? change->value : std::nullopt;
}

} // namespace scrivo
