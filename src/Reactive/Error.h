#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace scrivo {

// The program's own error: its message is shown to the user as it stands.
struct ScrivoError {
    std::string msg;
    // A service that is busy or down may say how long to wait before the
    // next try (HTTP Retry-After); none when it did not.
    std::optional<std::chrono::seconds> retryAfter{};
};

// A failure reported by a library (transport, TLS, JSON decoder): carries the
// library's own description of what went wrong.
struct PlatformError {
    std::string domain;       // which library: "curl", "json", "sqlite", ...
    long code = 0;            // the library's code, 0 when it has none
    std::string description;  // the text shown to the user
};

// What travels on a stream's error channel.
using Error = std::variant<ScrivoError, PlatformError>;

// The message of an error: `msg` for our own errors, the library's
// description otherwise.
inline const std::string &messageOf(const Error &error)
{
    if (const auto *own = std::get_if<ScrivoError>(&error))
        return own->msg;
    return std::get<PlatformError>(error).description;
}

// Wraps a library failure into our own error, keeping its description.
inline ScrivoError wrapped(const Error &error)
{
    return ScrivoError{messageOf(error)};
}

} // namespace scrivo
