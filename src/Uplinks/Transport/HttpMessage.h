#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader &) const = default;
};

// Header fields in the order they are sent or were received.
using HttpHeaders = std::vector<HttpHeader>;

// Case-insensitive comparison of header names, as HTTP defines them.
bool sameHeaderName(const std::string &a, const std::string &b);

// One request as the program means to send it: nothing is added to it but what
// HTTP itself needs (Host, and Content-Length when there is a body).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
    // Off for API requests (a hand-set Cookie header must not follow a
    // redirect elsewhere); when on, at most 10 redirects, https only.
    bool followRedirects = false;
    // A bound on the whole transfer, for a caller that is waiting for it
    // (the embed fetch); none leaves only the idle limit.
    std::optional<std::chrono::milliseconds> totalTimeLimit;
    // A tighter cap than the transport's own for this answer's body (a
    // download whose size the caller bounds); past it the request fails as
    // any answer past the cap does.
    std::optional<std::size_t> maxBodyBytes;

    // The replacing setter: one value per name; a name already present keeps
    // its place and takes the new value.
    void setHeader(const std::string &name, const std::string &value);
    // The appending setter: a new name goes last; a name already present gets
    // the value added to its own, separated by a comma.
    void addHeader(const std::string &name, const std::string &value);
    // The value of the first field of that name, if any.
    std::optional<std::string> header(const std::string &name) const;
};

struct HttpResponse {
    long status = 0;
    // Every field of the final answer's header block, repeated ones
    // (Set-Cookie) included; after redirects only the last answer's fields.
    // Fields of a chunked trailer are not among them.
    HttpHeaders headers;
    std::string body;
    // The URL of the final answer, after any redirects.
    std::string url;

    // The value of the first field of that name, if any.
    std::optional<std::string> header(const std::string &name) const;
    // The values of every field of that name, in order.
    std::vector<std::string> headerValues(const std::string &name) const;
};

} // namespace scrivo
