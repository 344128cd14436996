#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Transport/HttpMessage.h"

#include <optional>
#include <string>
#include <variant>

namespace scrivo {

// Builds the request of one service operation, checking what would otherwise
// let outside text change where the request goes or what it carries. The first
// problem met is kept and every later step is skipped; `build()` then gives
// that error instead of a request, and nothing is sent.
//
//     auto built = ServiceRequest::publication(domain, "/api/v1/drafts/" + std::to_string(id))
//                      .method("PUT")
//                      .sessionCookie(sid)
//                      .header("Content-Type", "application/json")
//                      .header("Content-Length", std::to_string(body.size()))
//                      .body(body)
//                      .build();
//
// The URL forms are plain concatenation, nothing percent-encoded:
//   publication form  "https://" + domain + "." + serviceHost() + path
//   service form      "https://" + serviceHost() + path
// and the parsed URL's host must be exactly the one meant, so a path can never
// move the request (and its session cookie) to another host.
class ServiceRequest {
public:
    // Publication form. `domain` must be one DNS label.
    static ServiceRequest publication(const std::string &domain, const std::string &path);
    // Service form.
    static ServiceRequest service(const std::string &path);
    // A URL used as it stands (the login link): it must parse and be https.
    // Such a request cannot carry the session cookie.
    static ServiceRequest url(const std::string &text);

    // "GET" unless set.
    ServiceRequest &method(std::string method);
    // The replacing header setter.
    ServiceRequest &header(const std::string &name, const std::string &value);
    // The appending header setter.
    ServiceRequest &addHeader(const std::string &name, const std::string &value);
    // "Cookie: plumeway.sid=" + sid, character for character. Refused when the
    // identifier is empty or holds a control character, ";" or ",", which
    // would end the cookie or start another.
    ServiceRequest &sessionCookie(const std::string &sid);
    ServiceRequest &body(std::string bytes);
    ServiceRequest &followRedirects(bool follow = true);
    // Refuses the request with `error` (a record that could not be encoded):
    // the call fails with exactly this error.
    ServiceRequest &fail(Error error);

    // The request, or the first problem met while building it.
    std::variant<HttpRequest, Error> build() const;

    // One DNS label: [A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?
    static bool isValidDomain(const std::string &domain);
    // Fit to stand after "plumeway.sid=" in a Cookie header.
    static bool isValidSessionId(const std::string &sid);

    // The author logged out of the session `sid`: no request built from now
    // on carries it (work still on its way, a retry, a late step of a chain,
    // is refused here instead). Logging in with it again allows it again.
    // Any thread.
    static void endSession(const std::string &sid);
    static void allowSession(const std::string &sid);
    // What a request of a session logged out of fails with.
    static ScrivoError sessionEndedError();

private:
    enum class Form { Checked, AsGiven };
    ServiceRequest(Form form, const std::string &url, const std::string &expectedHost);

    Form form_;
    HttpRequest request_;
    std::optional<Error> error_;
};

} // namespace scrivo
