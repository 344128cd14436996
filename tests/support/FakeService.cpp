/*
 * Runs an HTTPS server on a loopback port on its own thread, answers each request from routes that
 * tests register, and records every request with its header fields in the order they arrived. A
 * connection goes through process_and_close_socket, which does the TLS handshake and reads through
 * RecordingStream to keep the raw head. serve then parses that head, hands the request to
 * Impl::handle for recording and matching, and waits on any gate before it writes the reply or
 * resets the connection. Routes, outage, recorded requests and counters are shared under Impl's
 * mutex, whose condition variable wakes waitForRequests and waitForAnswered. stop sets the
 * stopping flag first so held replies give up, then joins the listener.
 */
#include "support/FakeService.h"

#include "support/TestAuthority.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace scrivo::testing {

// ---- recorded requests, gates and replies --------------------------------

std::optional<std::string> RecordedRequest::header(const std::string &name) const
{
    // Header names are matched with sameHeaderName, and the first match in arrival order wins;
    // when no field matches, the result is nullopt.
    for (const auto &h : headers)
        if (sameHeaderName(h.name, name))
            return h.value;
    return std::nullopt;
}

// Kept behind a shared_ptr so that every copy of a Gate, including one captured by a responder,
// sees the same open flag.
struct Gate::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

Gate::Gate()
    : state_(std::make_shared<State>())
{
}

// The flag is set under the lock and the notify comes after it is released, so a woken waiter can
// take the lock at once and finds open true.
void Gate::open()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
    }
    state_->changed.notify_all();
}

bool Gate::isOpen() const
{
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

// Returns once the gate is open or once stopping returns true, and re-checks both at least every
// 20 ms.
void Gate::wait(const std::function<bool()> &stopping) const
{
    std::unique_lock lock(state_->mutex);
    // Stopping is polled: the service does not know every gate a responder hands out.
    while (!state_->open && !stopping())
        state_->changed.wait_for(lock, std::chrono::milliseconds(20));
}

Reply Reply::json(int status, std::string body)
{
    return text(status, std::move(body), "application/json");
}

// The Content-Type field becomes the reply's first header; header() appends more after it.
Reply Reply::text(int status, std::string body, const std::string &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.push_back({"Content-Type", contentType});
    return reply;
}

// Only the status is set: no body and no header fields.
Reply Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

// serve never writes this reply: it waits until the service stops, then resets the connection.
Reply Reply::neverAnswer()
{
    Reply reply;
    reply.kind = Kind::NeverAnswer;
    return reply;
}

// serve answers this with a connection reset instead of an HTTP reply.
Reply Reply::reset()
{
    Reply reply;
    reply.kind = Kind::Reset;
    return reply;
}

Reply &Reply::header(const std::string &name, const std::string &value)
{
    headers.push_back({name, value});
    return *this;
}

// serve waits for the gate to open, or for the service to stop, before it answers.
Reply &Reply::heldBy(std::shared_ptr<Gate> g)
{
    gate = std::move(g);
    return *this;
}

// ---- the server ----------------------------------------------------------

namespace {

// One accepted connection, seen by the handler running on the same thread.
struct Connection {
    SSL *ssl = nullptr;
    int socket = -1;
    std::string head;       // the raw request line and header fields
    bool headComplete = false;
    bool reset = false;     // discard the answer and reset the connection
};

// Set by process_and_close_socket around process_request and read by serve, which runs on the same
// thread, so each connection's handler finds its own raw head.
thread_local Connection *currentConnection = nullptr;

// Reads and writes through TLS, keeping a copy of the request's head: the
// library hands headers over in a sorted map, and the order they came in
// matters to the tests.
class RecordingStream final : public httplib::Stream {
public:
    explicit RecordingStream(Connection &connection) : c_(connection) {}

    // Bytes TLS has already decrypted sit in the SSL buffer, not on the socket, so polling the
    // socket alone could report nothing to read.
    bool is_readable() const override
    {
        return SSL_pending(c_.ssl) > 0 || waitFor(POLLIN);
    }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char *ptr, size_t size) override
    {
        // The size is capped at 1 MiB so that it fits the int that SSL_read takes.
        const int n = SSL_read(c_.ssl, ptr, int(std::min<size_t>(size, 1 << 20)));
        if (n <= 0)
            return -1;
        // The head grows only until the blank line is found or 256 KiB is held; resize keeps the
        // last field's CRLF but drops the blank line and any body bytes. With "GET /
        // HTTP/1.1\r\nA: b\r\n\r\nx", end is 20 and the head becomes the first 22 bytes.
        if (!c_.headComplete && c_.head.size() < 256 * 1024) {
            c_.head.append(ptr, size_t(n));
            const auto end = c_.head.find("\r\n\r\n");
            if (end != std::string::npos) {
                c_.head.resize(end + 2);
                c_.headComplete = true;
            }
        }
        return n;
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // Once serve marks the connection for reset, every write fails, so nothing of an answer
        // reaches the client.
        if (c_.reset)
            return -1;
        const int n = SSL_write(c_.ssl, ptr, int(size));
        return n <= 0 ? -1 : n;
    }

    // Reports a fixed loopback address with port 0 for both ends.
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return c_.socket; }

private:
    bool waitFor(short events) const
    {
        pollfd fd{c_.socket, events, 0};
        // Waits at most ten seconds for the socket to become ready.
        return ::poll(&fd, 1, 10000) > 0;
    }

    Connection &c_;
};

// The method is the text before the first space and the target lies between the first and last
// spaces. "PUT /api/v1/drafts/5?x=1 HTTP/1.1" gives PUT, path /api/v1/drafts/5, hasQuery true and
// query x=1. A request line with a single space gives an empty target.
void parseHead(const std::string &head, RecordedRequest &out)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    out.method = requestLine.substr(0, firstSpace);
    const std::string target = firstSpace < lastSpace ? requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1)
                                                      : std::string();
    const auto question = target.find('?');
    out.path = target.substr(0, question);
    out.hasQuery = question != std::string::npos;
    out.query = out.hasQuery ? target.substr(question + 1) : std::string();

    std::size_t start = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (start < head.size()) {
        lineEnd = head.find("\r\n", start);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(start, lineEnd - start);
        start = lineEnd + 2;
        // Lines without a colon are skipped; names are kept exactly as sent, and values lose their
        // surrounding spaces and tabs.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        out.headers.push_back({line.substr(0, colon), value});
    }
}

} // namespace

// A method of "*" matches any method; with prefix set, rfind(path, 0) == 0 tests whether the
// request path starts with path.
struct Route {
    std::string method;
    std::string path;
    bool prefix = false;
    FakeService::Responder responder;

    bool matches(const RecordedRequest &request) const
    {
        if (method != "*" && method != request.method)
            return false;
        return prefix ? request.path.rfind(path, 0) == 0 : request.path == path;
    }
};

struct FakeService::Impl {
    class Server;

    Options options;
    std::shared_ptr<TestAuthority> authority;
    std::unique_ptr<Server> server;
    std::thread listener;
    int port = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Route> routes;
    std::optional<Reply> outage;
    std::vector<RecordedRequest> recorded;
    std::size_t connections = 0;
    std::size_t answered = 0;

    Reply handle(RecordedRequest request);
    // Takes a pointer to member so one helper can bump either connections or answered; waiters are
    // notified after the lock is released.
    void count(std::size_t FakeService::Impl::*counter)
    {
        {
            std::lock_guard lock(mutex);
            ++(this->*counter);
        }
        changed.notify_all();
    }
};

class FakeService::Impl::Server final : public httplib::SSLServer {
public:
    // Every method is registered with the pattern ".*" so that every path reaches serve; choosing
    // a route is left to Impl::handle.
    Server(Impl &impl, X509 *certificate, EVP_PKEY *key)
        : httplib::SSLServer(certificate, key), impl_(impl)
    {
        auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            serve(request, response);
        };
        Get(".*", handler);
        Post(".*", handler);
        Put(".*", handler);
        Patch(".*", handler);
        Delete(".*", handler);
        Options(".*", handler);
    }

private:
    // One request per connection, through our own stream so the raw head is kept.
    bool process_and_close_socket(socket_t sock) override
    {
        // As long as the program's own idle limit: on a machine busy with
        // builds a handshake can stall for seconds, and a shorter limit here
        // would end a request the program is still making.
        timeval timeout{60, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        Connection connection;
        connection.socket = sock;
        connection.ssl = SSL_new(ssl_context());
        bool ok = false;
        // Connections are counted only after the TLS handshake succeeds.
        if (connection.ssl && SSL_set_fd(connection.ssl, sock) == 1 && SSL_accept(connection.ssl) == 1) {
            impl_.count(&Impl::connections);
            RecordingStream stream(connection);
            currentConnection = &connection;
            bool closed = false;
            ok = process_request(stream, true, closed, [](httplib::Request &) {});
            currentConnection = nullptr;
            // A request counts as answered only when the library processed it and it was not
            // reset.
            if (ok && !connection.reset)
                impl_.count(&Impl::answered);
            if (!connection.reset)
                SSL_shutdown(connection.ssl);
        }
        if (connection.reset) {
            // A zero linger makes close() send a reset instead of a clean end.
            linger hard{1, 0};
            setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        if (connection.ssl)
            SSL_free(connection.ssl);
        ::close(sock);
        return ok;
    }

    void serve(const httplib::Request &request, httplib::Response &response)
    {
        Connection *connection = currentConnection;
        RecordedRequest recorded;
        if (connection)
            parseHead(connection->head, recorded);
        // The head comes from the raw stream to keep field order, while the body is the one the
        // library has already read.
        recorded.body = request.body;
        Reply reply = impl_.handle(std::move(recorded));

        // A gate is waited on first; a NeverAnswer reply then waits on a fresh gate that nobody
        // opens, so only stopping ends that wait.
        auto stopping = [this] { return impl_.stopping.load(); };
        if (reply.gate)
            reply.gate->wait(stopping);
        if (reply.kind == Reply::Kind::NeverAnswer) {
            Gate never;
            never.wait(stopping);
        }
        // Reset and NeverAnswer replies, and any reply while stopping, mark the connection so
        // writes fail, answered is not counted and the socket closes with a reset.
        if (reply.kind != Reply::Kind::Answer || impl_.stopping) {
            if (connection)
                connection->reset = true;
            return;
        }
        response.status = reply.status;
        for (const auto &h : reply.headers)
            response.headers.emplace(h.name, h.value);
        response.body = reply.body;
    }

    Impl &impl_;
};

// The outage is copied, the newest matching route is picked and the request is recorded, all under
// the lock; the responder runs after the lock is released, so it may block or register routes
// without deadlocking. Requests are recorded even during an outage, and the outage reply takes the
// place of any route's answer.
Reply FakeService::Impl::handle(RecordedRequest request)
{
    Responder responder;
    std::optional<Reply> down;
    {
        std::lock_guard lock(mutex);
        down = outage;
        // Routes are searched newest first, so a later on() for the same method and path overrides
        // an earlier one, as when a test replaces a draft route.
        for (auto route = routes.rbegin(); route != routes.rend(); ++route) {
            if (route->matches(request)) {
                responder = route->responder;
                break;
            }
        }
        recorded.push_back(request);
    }
    changed.notify_all();
    if (down)
        return *down;
    return responder ? responder(request) : Reply::text(404, "No route for this request");
}

FakeService::FakeService()
    : FakeService(Options{})
{
}

FakeService::FakeService(Options options)
    : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
    // With ownAuthority the service gets its own authority; otherwise it uses the shared one.
    impl_->authority = impl_->options.ownAuthority ? std::make_shared<TestAuthority>() : TestAuthority::shared();
}

FakeService::~FakeService()
{
    stop();
}

// A second call leaves the running server alone and returns its port.
int FakeService::start()
{
    if (impl_->server)
        return impl_->port;
    auto issued = impl_->authority->issue(impl_->options.hosts);
    impl_->server = std::make_unique<Impl::Server>(*impl_, issued.certificate.get(), issued.key.get());
    // Binds to any free port on the loopback address, so several services can run at once.
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    impl_->listener = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    while (!impl_->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->port;
}

void FakeService::stop()
{
    if (!impl_->server)
        return;
    // Set before stopping the server so that handlers held at gates give up within 20 ms, and
    // listen can return for the join.
    impl_->stopping = true;
    impl_->server->stop();
    if (impl_->listener.joinable())
        impl_->listener.join();
    impl_->server.reset();
}

int FakeService::port() const
{
    return impl_->port;
}

std::string FakeService::connectTo() const
{
    return "127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeService::caFile() const
{
    return impl_->authority->certificateFile();
}

// The reply is captured by value, so each matching request gets its own copy.
void FakeService::on(const std::string &method, const std::string &path, Reply reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

// Passing nullopt ends the outage and routes answer again.
void FakeService::setOutage(std::optional<Reply> reply)
{
    std::lock_guard lock(impl_->mutex);
    impl_->outage = std::move(reply);
}

void FakeService::on(const std::string &method, const std::string &path, Responder responder)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(Route{method, path, false, std::move(responder)});
}

void FakeService::onPrefix(const std::string &method, const std::string &prefix, Reply reply)
{
    onPrefix(method, prefix, [reply](const RecordedRequest &) { return reply; });
}

void FakeService::onPrefix(const std::string &method, const std::string &prefix, Responder responder)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(Route{method, prefix, true, std::move(responder)});
}

std::vector<RecordedRequest> FakeService::requests() const
{
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so callers can read it while requests keep arriving.
    return impl_->recorded;
}

std::size_t FakeService::requestCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded.size();
}

std::size_t FakeService::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t FakeService::answeredCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->answered;
}

bool FakeService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    // Woken by handle after each recorded request; returns false if the timeout passes first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->recorded.size() >= count; });
}

bool FakeService::waitForAnswered(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    // Woken when count raises answered, so this waits for replies that were actually written out,
    // not only for requests that were received.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->answered >= count; });
}

} // namespace scrivo::testing
