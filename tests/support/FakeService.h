#pragma once

#include "Uplinks/Transport/HttpMessage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo::testing {

class TestAuthority;

// What the fake service received, as it came over the wire.
struct RecordedRequest {
    std::string method;
    std::string path;        // the target before "?", not decoded
    std::string query;       // after "?", not decoded; empty when there is none
    bool hasQuery = false;   // the target held a "?"
    HttpHeaders headers;     // in the order received, names as sent
    std::string body;

    std::optional<std::string> header(const std::string &name) const;
    std::string target() const { return hasQuery ? path + "?" + query : path; }
};

// Holds answers back until a test lets them go (or the service stops).
class Gate {
public:
    void open();
    bool isOpen() const;
    // Waits until open, or until `stopping` says to give up.
    void wait(const std::function<bool()> &stopping) const;

private:
    struct State;
    std::shared_ptr<State> state_;

public:
    Gate();
};

// One scripted answer.
struct Reply {
    enum class Kind { Answer, NeverAnswer, Reset };

    Kind kind = Kind::Answer;
    int status = 200;
    HttpHeaders headers;  // sent as given, repeated names included
    std::string body;
    std::shared_ptr<Gate> gate;  // when set, the answer waits for it

    static Reply json(int status, std::string body);
    static Reply text(int status, std::string body, const std::string &contentType = "text/plain");
    static Reply empty(int status);
    // Accepts the request and says nothing until the service stops.
    static Reply neverAnswer();
    // Closes the connection with a reset, without a byte of answer.
    static Reply reset();

    Reply &header(const std::string &name, const std::string &value);
    Reply &heldBy(std::shared_ptr<Gate> gate);
};

// A TLS HTTP/1.1 server on 127.0.0.1 standing in for the service: it
// presents a certificate for the service host and its subdomains, records every
// request and answers from routes the test sets:
//
//     fake.on("GET", "/api/v1/drafts", Reply::json(200, "[]"));
//     fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::empty(204));
//     fake.on("POST", "/api/v1/login", [](const RecordedRequest &r) { ... return Reply...; });
//
// Routes match on method ("*" for any) and the raw path (query ignored); the
// route added last wins. Unmatched requests get 404. Usable outside tests too
// (a local demo): start(), then print port() and caFile().
class FakeService {
public:
    using Responder = std::function<Reply(const RecordedRequest &)>;

    struct Options {
        std::vector<std::string> hosts{"plumeway.test", "*.plumeway.test"};
        // Use a fresh authority instead of the shared one (a peer nobody trusts).
        bool ownAuthority = false;
    };

    FakeService();
    explicit FakeService(Options options);
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    // Listens on an ephemeral port of 127.0.0.1; returns it.
    int start();
    // Releases held and silent requests, then stops. Also done by the destructor.
    void stop();

    int port() const;
    // "127.0.0.1:PORT", for SCRIVO_CONNECT_TO.
    std::string connectTo() const;
    // The PEM file of the CA that issued the service's certificate.
    std::string caFile() const;

    void on(const std::string &method, const std::string &path, Reply reply);
    void on(const std::string &method, const std::string &path, Responder responder);
    void onPrefix(const std::string &method, const std::string &prefix, Reply reply);
    void onPrefix(const std::string &method, const std::string &prefix, Responder responder);

    // While set, every request gets this answer instead of its route's (the
    // service is down); none brings the routes back.
    void setOutage(std::optional<Reply> reply);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // TLS connections accepted, whether or not a request followed.
    std::size_t connectionCount() const;
    // Requests whose answer was written in full.
    std::size_t answeredCount() const;
    // Wait (up to `timeout`) for that many requests / answers.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForAnswered(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace scrivo::testing
