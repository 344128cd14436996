#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace scrivo::testing {

// One accepted TLS connection of a HostileServer, after the request's head
// has been read.
class HostilePeer {
public:
    virtual ~HostilePeer() = default;
    // The request line and header fields as they came.
    virtual const std::string &requestHead() const = 0;
    // Writes raw bytes; false once the client has gone.
    virtual bool write(const std::string &bytes) = 0;
    // Waits (up to `milliseconds`) for the client to close the connection;
    // true when it did. A pause between writes of a slow answer.
    virtual bool waitForClose(int milliseconds) = 0;
};

// A TLS server on 127.0.0.1 that answers with whatever bytes a script
// writes: answers the fake service's HTTP library would never send (no end,
// chunked trailers, oversized fields, a trickle, an old TLS version). Its
// certificate covers the service's test hosts and comes from the shared test
// authority, so the program trusts it as it trusts the fake service.
class HostileServer {
public:
    using Script = std::function<void(HostilePeer &)>;

    struct Options {
        // Offer only TLS 1.0 (a peer the program must refuse).
        bool onlyOldTls = false;
    };

    explicit HostileServer(Script script);
    HostileServer(Script script, Options options);
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    // "127.0.0.1:PORT", for the connect-to setting.
    std::string connectTo() const;
    // Connections whose script ran to its end.
    std::size_t finishedScripts() const;
    // Waits (bounded) until `count` scripts have ended.
    bool waitForFinishedScripts(std::size_t count) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Writes `total` bytes of body in chunks of `chunk` bytes (or until the
// client leaves); returns the bytes written.
std::size_t writeFiller(HostilePeer &peer, std::size_t total, std::size_t chunk, bool chunkedEncoding);

} // namespace scrivo::testing
