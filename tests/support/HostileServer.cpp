/*
 * Runs a TLS listener on an ephemeral loopback port and gives each accepted connection a thread of
 * its own. That thread completes the handshake, reads the request head through Peer, then hands
 * Peer to the test's script, which writes whatever bytes it likes. The acceptor thread and the
 * connection threads share Impl, and the finished counter with its condition variable, under the
 * mutex, lets a test wait for connections to end. The destructor stops accepting before it joins
 * the connection threads.
 */
#include "support/HostileServer.h"

#include "support/TestAuthority.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace scrivo::testing {

namespace {

class Peer final : public HostilePeer {
public:
    Peer(SSL *ssl, int socket) : ssl_(ssl), socket_(socket) {}

    bool readHead()
    {
        char buffer[4096];
        // Reads until the blank line that ends the head, or until 256 KiB have arrived; any bytes
        // past the blank line stay in the head too. Each read waits at most 10 s for data.
        while (head_.find("\r\n\r\n") == std::string::npos && head_.size() < 256 * 1024) {
            if (!readable(10000))
                return false;
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            head_.append(buffer, std::size_t(n));
        }
        return true;
    }

    const std::string &requestHead() const override { return head_; }

    bool write(const std::string &bytes) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int n = SSL_write(ssl_, bytes.data() + done, int(bytes.size() - done));
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    bool waitForClose(int milliseconds) override
    {
        if (!readable(milliseconds))
            return false;
        char byte;
        // A read of zero or less means the client closed the connection or it failed. A byte of
        // data arriving instead gives false, as does the timeout above.
        return SSL_read(ssl_, &byte, 1) <= 0;
    }

private:
    bool readable(int milliseconds) const
    {
        // Bytes OpenSSL has already decrypted sit in its own buffer, where poll on the socket
        // cannot see them, so they are checked first.
        if (SSL_pending(ssl_) > 0)
            return true;
        pollfd fd{socket_, POLLIN, 0};
        return ::poll(&fd, 1, milliseconds) > 0;
    }

    SSL *ssl_;
    int socket_;
    std::string head_;
};

} // namespace

struct HostileServer::Impl {
    Script script;
    SSL_CTX *context = nullptr;
    int listener = -1;
    int port = 0;
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Counts each connection once its socket is closed, whether or not the handshake or the head
    // read succeeded.
    std::size_t finished = 0;

    void serve(int socket)
    {
        // A stuck client must not hold the test: writes give up after 10 s.
        timeval timeout{10, 0};
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SSL *ssl = SSL_new(context);
        if (ssl && SSL_set_fd(ssl, socket) == 1 && SSL_accept(ssl) == 1) {
            Peer peer(ssl, socket);
            if (peer.readHead())
                script(peer);
            SSL_shutdown(ssl);
        }
        if (ssl)
            SSL_free(ssl);
        ::close(socket);
        {
            std::lock_guard lock(mutex);
            ++finished;
        }
        changed.notify_all();
    }
};

HostileServer::HostileServer(Script script)
    : HostileServer(std::move(script), Options{})
{
}

HostileServer::HostileServer(Script script, Options options)
    : impl_(std::make_unique<Impl>())
{
    impl_->script = std::move(script);
    // A client that leaves mid-answer must end the script's writes, not the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    auto issued = TestAuthority::shared()->issue({"plumeway.test", "*.plumeway.test"});
    impl_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(impl_->context, issued.certificate.get());
    SSL_CTX_use_PrivateKey(impl_->context, issued.key.get());
    if (options.onlyOldTls) {
        // Level 0 lifts OpenSSL's security-level limits, which can otherwise rule out TLS 1.0; min
        // and max together then pin the handshake to that version.
        SSL_CTX_set_security_level(impl_->context, 0);
        SSL_CTX_set_min_proto_version(impl_->context, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(impl_->context, TLS1_VERSION);
    }

    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays 0 from the value-initialisation, so bind picks an ephemeral port and
    // getsockname reads back which one.
    socklen_t length = sizeof address;
    ::bind(impl_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(impl_->listener, 16);
    ::getsockname(impl_->listener, reinterpret_cast<sockaddr *>(&address), &length);
    impl_->port = ntohs(address.sin_port);

    impl_->acceptor = std::thread([impl = impl_.get()] {
        while (!impl->stopping) {
            pollfd fd{impl->listener, POLLIN, 0};
            // Polls in 50 ms steps so the loop sees stopping soon after the destructor sets it.
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const int socket = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            impl->connections.emplace_back([impl, socket] { impl->serve(socket); });
        }
    });
}

HostileServer::~HostileServer()
{
    impl_->stopping = true;
    // The acceptor is joined first because it is the only thread that adds to connections; after
    // that the vector can be walked without a thread growing it.
    impl_->acceptor.join();
    for (auto &connection : impl_->connections)
        connection.join();
    ::close(impl_->listener);
    SSL_CTX_free(impl_->context);
}

std::string HostileServer::connectTo() const
{
    return "127.0.0.1:" + std::to_string(impl_->port);
}

std::size_t HostileServer::finishedScripts() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->finished;
}

bool HostileServer::waitForFinishedScripts(std::size_t count) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return impl_->finished >= count; });
}

std::size_t writeFiller(HostilePeer &peer, std::size_t total, std::size_t chunk, bool chunkedEncoding)
{
    const std::string block(chunk, 'x');
    char size[32];
    // This is the chunk-size line of chunked encoding, in hex: a chunk of 4096 gives "1000\r\n".
    // No last chunk is written, so ending the body is left to the script.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk);
    std::size_t written = 0;
    while (written < total) {
        const bool ok = chunkedEncoding ? peer.write(size + block + "\r\n") : peer.write(block);
        if (!ok)
            break;
        // Counts whole chunks, so the result can exceed total: total 10 with chunk 4 writes three
        // chunks and returns 12.
        written += chunk;
    }
    return written;
}

} // namespace scrivo::testing
