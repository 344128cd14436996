/*
 * Builds one HttpRequest while checking where it goes. The private constructor parses the URL with
 * libcurl's parser and demands https; the checked forms also need exactly the expected host, with
 * no user, password or port. The first error found is kept in error_, every later setter then does
 * nothing, and build() returns that error instead of the request. A process-wide set of ended
 * session identifiers, guarded by one mutex, lets sessionCookie refuse a session logged out of
 * from any thread.
 */
#include "Uplinks/Transport/ServiceRequest.h"

#include "Uplinks/Transport/CurlLibrary.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

namespace scrivo {

namespace {

const char *const badDomain = "The publication address is not valid.";
const char *const badAddress = "The service address is not valid.";
const char *const badLink = "The link is not a valid https address.";
const char *const badSession = "The stored session is not valid. Please log in again.";
const char *const cookieOffService = "The session can only be sent to the service.";
const char *const sessionEnded = "You logged out of this account.";

std::mutex endedMutex;
std::set<std::string> &endedSessions()
{
    static std::set<std::string> ended;
    return ended;
}

bool isEnded(const std::string &sid)
{
    std::lock_guard lock(endedMutex);
    return endedSessions().contains(sid);
}

std::string lowercase(std::string text)
{
    // Each char goes through unsigned char first, since std::tolower on a negative value is
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

struct ParsedUrl {
    std::string scheme;
    std::string host;
    bool hasUserOrPassword = false;
    bool hasPort = false;
};

// Parsed the way the transport will read it, so the checks hold for what is sent.
std::optional<ParsedUrl> parseUrl(const std::string &text)
{
    // The unique_ptr frees the handle on every return; a null handle from url() counts as a parse
    // failure.
    std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)> url(curl().url(), curl().url_cleanup);
    if (!url || curl().url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&url](CURLUPart which) -> std::optional<std::string> {
        char *value = nullptr;
        // libcurl hands back its own allocation, so it is copied and freed; a part absent from the
        // URL gives none.
        if (curl().url_get(url.get(), which, &value, 0) != CURLUE_OK || !value)
            return std::nullopt;
        std::string copy(value);
        curl().free(value);
        return copy;
    };
    ParsedUrl parsed;
    parsed.scheme = lowercase(part(CURLUPART_SCHEME).value_or(""));
    parsed.host = lowercase(part(CURLUPART_HOST).value_or(""));
    parsed.hasUserOrPassword = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
    parsed.hasPort = part(CURLUPART_PORT).has_value();
    return parsed;
}

} // namespace

ServiceRequest::ServiceRequest(Form form, const std::string &url, const std::string &expectedHost)
    : form_(form)
{
    request_.url = url;
    const auto parsed = parseUrl(url);
    if (!parsed || parsed->scheme != "https") {
        error_ = ScrivoError{form == Form::Checked ? badAddress : badLink};
        return;
    }
    // The check is on the parsed, lowercased host, so a path cannot move the request:
    // serviceHost() + "@other.example/" parses with a user part and host other.example, and is
    // refused.
    if (form == Form::Checked && (parsed->hasUserOrPassword || parsed->hasPort || parsed->host != lowercase(expectedHost)))
        error_ = ScrivoError{badAddress};
}

ServiceRequest ServiceRequest::publication(const std::string &domain, const std::string &path)
{
    if (!isValidDomain(domain)) {
        // The refused request still needs a URL, so it gets the service host's root; badDomain
        // then replaces any error the constructor set.
        ServiceRequest refused(Form::Checked, "https://" + serviceHost() + "/", serviceHost());
        refused.error_ = ScrivoError{badDomain};
        return refused;
    }
    // Domain "MyBlog" gives host "MyBlog." + serviceHost(), which still matches in the constructor
    // because both sides are lowercased there.
    const std::string host = domain + "." + serviceHost();
    return ServiceRequest(Form::Checked, "https://" + host + path, host);
}

ServiceRequest ServiceRequest::service(const std::string &path)
{
    const std::string host = serviceHost();
    return ServiceRequest(Form::Checked, "https://" + host + path, host);
}

ServiceRequest ServiceRequest::url(const std::string &text)
{
    return ServiceRequest(Form::AsGiven, text, {});
}

ServiceRequest &ServiceRequest::method(std::string method)
{
    // Like every setter below, this does nothing once an error is kept, so the first error wins.
    if (!error_)
        request_.method = std::move(method);
    return *this;
}

ServiceRequest &ServiceRequest::header(const std::string &name, const std::string &value)
{
    if (!error_)
        request_.setHeader(name, value);
    return *this;
}

ServiceRequest &ServiceRequest::addHeader(const std::string &name, const std::string &value)
{
    if (!error_)
        request_.addHeader(name, value);
    return *this;
}

ServiceRequest &ServiceRequest::sessionCookie(const std::string &sid)
{
    if (error_)
        return *this;
    // Checked in this order: a request from url() is refused before the identifier is looked at,
    // and an ended session only after both other checks pass.
    if (form_ != Form::Checked)
        error_ = ScrivoError{cookieOffService};
    else if (!isValidSessionId(sid))
        error_ = ScrivoError{badSession};
    else if (isEnded(sid))
        error_ = sessionEndedError();
    else
        request_.setHeader("Cookie", "plumeway.sid=" + sid);
    return *this;
}

void ServiceRequest::endSession(const std::string &sid)
{
    // An empty identifier is never recorded; sessionCookie refuses it anyway through
    // isValidSessionId.
    if (sid.empty())
        return;
    std::lock_guard lock(endedMutex);
    endedSessions().insert(sid);
}

ScrivoError ServiceRequest::sessionEndedError()
{
    return ScrivoError{sessionEnded};
}

void ServiceRequest::allowSession(const std::string &sid)
{
    std::lock_guard lock(endedMutex);
    endedSessions().erase(sid);
}

ServiceRequest &ServiceRequest::body(std::string bytes)
{
    if (!error_)
        request_.body = std::move(bytes);
    return *this;
}

ServiceRequest &ServiceRequest::followRedirects(bool follow)
{
    if (!error_)
        request_.followRedirects = follow;
    return *this;
}

ServiceRequest &ServiceRequest::fail(Error error)
{
    // An earlier error is kept, so fail() after a refused URL still reports the URL problem.
    if (!error_)
        error_ = std::move(error);
    return *this;
}

std::variant<HttpRequest, Error> ServiceRequest::build() const
{
    if (error_)
        return *error_;
    return request_;
}

bool ServiceRequest::isValidDomain(const std::string &domain)
{
    if (domain.empty() || domain.size() > 63)
        return false;
    // ASCII letters and digits only, not the locale's isalnum: "my-blog" and "a" pass, while
    // "-blog", "blog-" and "my.blog" fail.
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(domain.front()) || !alnum(domain.back()))
        return false;
    return std::all_of(domain.begin(), domain.end(), [&alnum](char c) { return alnum(c) || c == '-'; });
}

bool ServiceRequest::isValidSessionId(const std::string &sid)
{
    if (sid.empty())
        return false;
    return std::none_of(sid.begin(), sid.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Spaces and bytes from 0x80 up pass; only control characters, DEL, ";" and "," are
        // refused.
        return c < 0x20 || c == 0x7F || c == ';' || c == ',';
    });
}

} // namespace scrivo
