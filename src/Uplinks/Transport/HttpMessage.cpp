/*
 * Implements the header helpers of HttpRequest and HttpResponse. Both keep their fields in one
 * ordered vector and compare names with sameHeaderName, which ignores ASCII case. Lookups return
 * the first matching field. The two request setters differ in how they treat a name that is
 * already present: setHeader replaces its value and removes later fields of that name, while
 * addHeader joins the values with a comma.
 */
#include "Uplinks/Transport/HttpMessage.h"

#include <algorithm>

namespace scrivo {

namespace {

// Folds only ASCII A–Z and does not depend on the locale; any byte outside that range is compared
// as it is.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

HttpHeaders::const_iterator findHeader(const HttpHeaders &headers, const std::string &name)
{
    return std::find_if(headers.begin(), headers.end(),
                        [&name](const HttpHeader &h) { return sameHeaderName(h.name, name); });
}

} // namespace

// The size check comes first, so names of different lengths fail without a character loop. For
// example, "Content-Type" and "content-type" match, but "Accept" and "Accepts" do not.
bool sameHeaderName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

// With fields [Accept: a, X: 1, accept: b], setHeader("ACCEPT", "c") yields [Accept: c, X: 1]. The
// first field keeps its place and its original spelling of the name.
void HttpRequest::setHeader(const std::string &name, const std::string &value)
{
    auto found = std::find_if(headers.begin(), headers.end(),
                              [&name](const HttpHeader &h) { return sameHeaderName(h.name, name); });
    if (found == headers.end()) {
        headers.push_back({name, value});
        return;
    }
    found->value = value;
    // One value per name: drop any later duplicates.
    headers.erase(std::remove_if(std::next(found), headers.end(),
                                 [&name](const HttpHeader &h) { return sameHeaderName(h.name, name); }),
                  headers.end());
}

// No later duplicate is created: with [Accept: a], addHeader("accept", "b") gives [Accept: a,b]
// under the first spelling.
void HttpRequest::addHeader(const std::string &name, const std::string &value)
{
    auto found = std::find_if(headers.begin(), headers.end(),
                              [&name](const HttpHeader &h) { return sameHeaderName(h.name, name); });
    if (found == headers.end())
        headers.push_back({name, value});
    else
        found->value += "," + value;
}

// A linear scan; only the first match counts, even if the vector holds duplicates that were added
// to it directly.
std::optional<std::string> HttpRequest::header(const std::string &name) const
{
    auto found = findHeader(headers, name);
    return found == headers.end() ? std::nullopt : std::optional(found->value);
}

std::optional<std::string> HttpResponse::header(const std::string &name) const
{
    auto found = findHeader(headers, name);
    return found == headers.end() ? std::nullopt : std::optional(found->value);
}

// Unlike header(), keeps every match, in the order received; this is how repeated fields such as
// Set-Cookie are read.
std::vector<std::string> HttpResponse::headerValues(const std::string &name) const
{
    std::vector<std::string> values;
    for (const auto &h : headers)
        if (sameHeaderName(h.name, name))
            values.push_back(h.value);
    return values;
}

} // namespace scrivo
