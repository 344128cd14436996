/*
 * Runs the transport against HostileServer scripts that answer badly. The tests check that
 * oversized answers are cut off with a size message and that chunked trailer fields do not join
 * the answer's headers. They also check that TLS, header-size and protocol failures come back as
 * fixed sentences. The fixture points ServiceHost at each server with the shared test authority's
 * certificate. TearDown restores the host and the default answer cap so later tests see neither
 * override.
 */
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "support/AwaitSingle.h"
#include "support/HostileServer.h"
#include "support/TestAuthority.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace scrivo;
using namespace scrivo::testing;

namespace {

// 2^20 bytes, 1 MiB, the size named in the expected cap message.
constexpr std::size_t testCap = std::size_t(1) << 20;

// Builds a GET to the test host; only the target path varies between cases.
HttpRequest get(const std::string &target)
{
    HttpRequest request;
    request.url = "https://plumeway.test" + target;
    return request;
}

// Points the transport at one hostile server for the test's length.
class HostileAnswerTest : public ::testing::Test {
protected:
    void use(const HostileServer &server)
    {
        // Routes the test host name to the server's address and trusts its certificate through the
        // shared authority's file, so certificate checks still run.
        ServiceHost::setForTesting("plumeway.test", server.connectTo(), TestAuthority::shared()->certificateFile());
    }
    void TearDown() override
    {
        // Undoing both overrides after every test keeps them from leaking into tests that run
        // later in the same process.
        ServiceHost::resetForTesting();
        HttpTransport::resetAnswerCapForTesting();
    }
};

} // namespace

TEST_F(HostileAnswerTest, AnAnswerPastTheCapFailsWithoutBeingReadWhole)
{
    HttpTransport::setAnswerCapForTesting(testCap);
    // Each server would send 16 times the cap if the client kept reading.
    constexpr std::size_t offered = 16 * testCap;
    struct Case {
        const char *name;
        std::string head;
        bool chunked;
    };
    // Three ways to keep sending: a length far above the cap announced up front, no length so the
    // body ends only at connection close, and chunks with no final zero-size chunk.
    const std::vector<Case> cases{
        {"announced length of 2 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", false},
        {"no length, until the connection closes", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false},
        {"chunks without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic because the script writes it on the server's thread while the test reads it
        // afterwards.
        std::atomic<std::size_t> written{0};
        HostileServer server([&](HostilePeer &peer) {
            // Filler is written only if the head went out, and written records what writeFiller
            // returns for comparison with the amount offered.
            if (peer.write(c.head))
                written = writeFiller(peer, offered, 64 * 1024, c.chunked);
        });
        use(server);
        const auto outcome = awaitSingle(HttpTransport::send(get("/api/v1/drafts")));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(messageOf(*outcome.error), "The service's answer was larger than 1 MiB, so it was not read.");
        // Waiting for the script to finish makes written final before it is compared.
        ASSERT_TRUE(server.waitForFinishedScripts(1));
        // The client left instead of reading on.
        EXPECT_LT(written.load(), offered);
    }
}

TEST_F(HostileAnswerTest, AnAnswerUpToTheCapIsReadWhole)
{
    HttpTransport::setAnswerCapForTesting(testCap);
    HostileServer server([](HostilePeer &peer) {
        // Exactly testCap bytes are announced and sent, so a body equal to the cap must be
        // accepted.
        peer.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(testCap) + "\r\n\r\n");
        writeFiller(peer, testCap, 4096, false);
    });
    use(server);
    const auto outcome = awaitSingle(HttpTransport::send(get("/api/v1/drafts")));
    ASSERT_TRUE(outcome.value) << messageOf(*outcome.error);
    EXPECT_EQ(outcome.value->body.size(), testCap);
}

TEST_F(HostileAnswerTest, FieldsOfAChunkedTrailerAreNotAmongTheAnswersHeaders)
{
    HostileServer server([](HostilePeer &peer) {
        // The trailer after the last chunk repeats Set-Cookie and adds X-Late, so only the cookie
        // from the header section may show up in the result.
        peer.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: Set-Cookie\r\n"
                   "Set-Cookie: plumeway.sid=head\r\n\r\n"
                   "2\r\nok\r\n0\r\nSet-Cookie: plumeway.sid=trailer\r\nX-Late: 1\r\n\r\n");
    });
    use(server);
    const auto outcome = awaitSingle(HttpTransport::send(get("/login")));
    ASSERT_TRUE(outcome.value) << messageOf(*outcome.error);
    EXPECT_EQ(outcome.value->body, "ok");
    EXPECT_EQ(outcome.value->headerValues("Set-Cookie"), std::vector<std::string>{"plumeway.sid=head"});
    EXPECT_EQ(outcome.value->header("X-Late"), std::nullopt);
}

TEST_F(HostileAnswerTest, FailuresAreToldInWords)
{
    struct Case {
        const char *name;
        HostileServer::Script script;
        HostileServer::Options options;
        std::string message;
    };
    // The first case's script writes nothing, so its failure comes from the handshake the server's
    // options set up.
    const std::vector<Case> cases{
        {"an old TLS version", [](HostilePeer &) {}, {true}, "A secure connection to the service could not be made."},
        {"an oversized cookie",
         [](HostilePeer &peer) {
             // A 200 KiB cookie value inside the header block, with an empty body, must give a
             // different message from the body cap's.
             peer.write("HTTP/1.1 200 OK\r\nSet-Cookie: plumeway.sid=" + std::string(200 * 1024, 'c')
                        + "\r\nContent-Length: 0\r\n\r\n");
         },
         {},
         "The service's answer was too large to read."},
        {"an answer that is not HTTP", [](HostilePeer &peer) { peer.write("SSH-2.0-OpenSSH\r\n\r\n"); }, {},
         "The service answered in a form the program does not accept."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server(c.script, c.options);
        use(server);
        const auto outcome = awaitSingle(HttpTransport::send(get("/api/v1/drafts")));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(messageOf(*outcome.error), c.message);
    }
}
