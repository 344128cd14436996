/*
 * Drives HttpTransport against the FakeService fixture to pin down its contract. send returns a
 * single that issues one request per subscription, and answers arrive on a thread named transport.
 * Headers go out exactly as given after Host, and answers carry status, every header and the body.
 * Redirects are followed only when asked and only to HTTPS, and each request ends in exactly one
 * terminal event. TLS checks, header validation, idle limits and body caps fail as curl-domain
 * PlatformErrors, and the tests also cover main-thread freedom, disposal and sendAndWait.
 */
#include "Reactive/MainScheduler.h"
#include "Reactive/ProcessScheduler.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"
#include "support/TestAuthority.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

#include <atomic>
#include <future>
#include <thread>

using namespace scrivo;
using namespace scrivo::testing;
using namespace std::chrono_literals;

namespace {

// Builds a GET for the target; the host defaults to the fixture's name, and another host is passed
// to test certificate name checks.
HttpRequest get(const std::string &target, const std::string &host = "plumeway.test")
{
    HttpRequest request;
    request.url = "https://" + host + target;
    return request;
}

// Keeps only header names, in order, so a test can compare the sequence and number of headers
// sent.
std::vector<std::string> names(const HttpHeaders &headers)
{
    std::vector<std::string> result;
    for (const auto &h : headers)
        result.push_back(h.name);
    return result;
}

// Returns the curl code when the outcome failed with a curl-domain PlatformError, and -1 for
// success or any other error, so a test can expect one specific curl code.
long curlCode(const Outcome<HttpResponse> &outcome)
{
    if (!outcome.error)
        return -1;
    const auto *platform = std::get_if<PlatformError>(&*outcome.error);
    return platform && platform->domain == "curl" ? platform->code : -1;
}

// An empty subclass so these tests share the fake service setup under their own suite name.
class HttpTransportTest : public FakeServiceTest {};

} // namespace

TEST_F(HttpTransportTest, SendsOneRequestPerSubscriptionAndNoneBefore)
{
    fake.on("GET", "/ping", Reply::text(200, "pong"));
    // Nothing is sent yet: the single sends on each subscription, so the two awaits below make two
    // requests.
    auto single = HttpTransport::send(get("/ping"));

    auto first = awaitSingle(single);
    auto second = awaitSingle(single);

    ASSERT_TRUE(first.value && second.value);
    EXPECT_EQ(first.value->body, "pong");
    EXPECT_EQ(second.value->body, "pong");
    EXPECT_EQ(fake.requestCount(), 2u);
}

// The transport's thread has a name of its own, whichever client's thread
// sent the first request (a new thread takes its starter's name).
TEST_F(HttpTransportTest, ItsThreadIsNamedTransport)
{
    fake.on("GET", "/ping", Reply::text(200, "pong"));
    // The subscription starts on a thread named first-client, yet the answer must still be seen on
    // the transport's own thread.
    const auto client = rx::makeProcessScheduler("first-client");
    // map runs where the answer is delivered, so it reads the delivering thread's name.
    auto answeredOn = awaitSingle(HttpTransport::send(get("/ping")).subscribeOn(client).map([](HttpResponse) {
        return scrivo::testing::currentThreadName();
    }));
    ASSERT_TRUE(answeredOn.value);
    EXPECT_EQ(*answeredOn.value, "transport");
}

TEST_F(HttpTransportTest, SendsExactlyTheRequestsHeadersInOrder)
{
    // The star answers any method on this path, so one route serves every case.
    fake.on("*", "/echo", Reply::empty(200));
    struct Case {
        const char *name;
        std::string method;
        HttpHeaders headers;
        std::optional<std::string> body;
        std::vector<std::string> expectedNames;
    };
    // Curl adds Host at the front and, for a POST body with no length given, Content-Length at the
    // end; a caller's own Content-Length is not doubled.
    const std::vector<Case> cases = {
        {"get without headers", "GET", {}, std::nullopt, {"Host"}},
        {"get with cookie first",
         "GET",
         {{"Cookie", "plumeway.sid=s"}, {"Accept", "application/json"}, {"Content-Type", "application/json"}},
         std::nullopt,
         {"Host", "Cookie", "Accept", "Content-Type"}},
        {"put with its own length",
         "PUT",
         {{"Cookie", "plumeway.sid=s"}, {"Content-Type", "application/json"}, {"Content-Length", "2"}},
         "{}",
         {"Host", "Cookie", "Content-Type", "Content-Length"}},
        {"post whose length curl adds", "POST", {{"Content-Type", "application/json"}}, "{}",
         {"Host", "Content-Type", "Content-Length"}},
        {"delete", "DELETE", {{"Cookie", "plumeway.sid=s"}}, std::nullopt, {"Host", "Cookie"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fake.requestCount();
        HttpRequest request = get("/echo");
        request.method = c.method;
        request.headers = c.headers;
        request.body = c.body;
        auto outcome = awaitSingle(HttpTransport::send(request));
        ASSERT_TRUE(outcome.value);
        ASSERT_EQ(fake.requestCount(), before + 1);
        const auto recorded = fake.requests().back();
        EXPECT_EQ(recorded.method, c.method);
        EXPECT_EQ(names(recorded.headers), c.expectedNames);
        for (const auto &h : c.headers)
            EXPECT_EQ(recorded.header(h.name), h.value);
        // A case without a body must arrive with an empty body.
        EXPECT_EQ(recorded.body, c.body.value_or(""));
    }
}

TEST_F(HttpTransportTest, DeliversStatusEveryHeaderAndBody)
{
    // Two Set-Cookie fields check that repeated headers are all kept in order, and the lower-case
    // lookups below check that names match without case.
    fake.on("GET", "/login", Reply::json(201, R"({"a":1})")
                                 .header("Set-Cookie", "first=1; Path=/")
                                 .header("Set-Cookie", "plumeway.sid=abc; HttpOnly")
                                 .header("x-cache", "Error from cloudfront"));
    auto outcome = awaitSingle(HttpTransport::send(get("/login?x=1")));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->status, 201);
    EXPECT_EQ(outcome.value->body, R"({"a":1})");
    EXPECT_EQ(outcome.value->headerValues("set-cookie"),
              (std::vector<std::string>{"first=1; Path=/", "plumeway.sid=abc; HttpOnly"}));
    EXPECT_EQ(outcome.value->header("x-cache"), "Error from cloudfront");
    // url is the address the answer came from, query included.
    EXPECT_EQ(outcome.value->url, "https://plumeway.test/login?x=1");
}

TEST_F(HttpTransportTest, RedirectsAreFollowedOnlyWhenAskedAndOnlyOverHttps)
{
    // The first hop sets a cookie of its own, which must not appear in the followed result.
    fake.on("GET", "/start", Reply::empty(302).header("Location", "https://mail.plumeway.test/final").header("Set-Cookie", "hop=1"));
    fake.on("GET", "/final", Reply::text(200, "done").header("Set-Cookie", "plumeway.sid=end"));
    fake.on("GET", "/to-http", Reply::empty(302).header("Location", "http://plumeway.test/final"));

    // Without followRedirects the 302 itself is the result, and only one request reaches the
    // server.
    auto notFollowed = awaitSingle(HttpTransport::send(get("/start")));
    ASSERT_TRUE(notFollowed.value);
    EXPECT_EQ(notFollowed.value->status, 302);
    EXPECT_EQ(fake.requestCount(), 1u);

    HttpRequest follow = get("/start");
    follow.followRedirects = true;
    auto followed = awaitSingle(HttpTransport::send(follow));
    ASSERT_TRUE(followed.value);
    EXPECT_EQ(followed.value->status, 200);
    EXPECT_EQ(followed.value->body, "done");
    EXPECT_EQ(followed.value->url, "https://mail.plumeway.test/final");
    // Only the final answer's fields: the first hop's cookie is gone.
    EXPECT_EQ(followed.value->headerValues("Set-Cookie"), std::vector<std::string>{"plumeway.sid=end"});

    HttpRequest downgrade = get("/to-http");
    downgrade.followRedirects = true;
    const auto before = fake.requestCount();
    // The first hop is sent and counted, then the plain-HTTP location is refused with
    // CURLE_UNSUPPORTED_PROTOCOL and no second request arrives.
    auto refused = awaitSingle(HttpTransport::send(downgrade));
    EXPECT_EQ(curlCode(refused), long(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(fake.requestCount(), before + 1);
}

TEST_F(HttpTransportTest, EveryEndingIsExactlyOneTerminalEvent)
{
    fake.on("GET", "/empty", Reply::empty(200));
    fake.on("DELETE", "/gone", Reply::empty(204));
    fake.on("GET", "/reset", Reply::reset());
    struct Case {
        const char *name;
        HttpRequest request;
        bool succeeds;
        long status;
    };
    HttpRequest deletion = get("/gone");
    deletion.method = "DELETE";
    // Empty and 204 answers must be successes with an empty body; a reset connection must be a
    // curl-domain error with a non-empty message.
    const std::vector<Case> cases = {
        {"empty body", get("/empty"), true, 200},
        {"no content", deletion, true, 204},
        {"reset connection", get("/reset"), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = awaitSingle(HttpTransport::send(c.request));
        // awaitSingle counts terminal events, so a doubled or missing ending fails here.
        ASSERT_EQ(outcome.terminalEvents, 1);
        EXPECT_EQ(outcome.value.has_value(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(outcome.value->status, c.status);
            EXPECT_EQ(outcome.value->body, "");
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(std::get<PlatformError>(*outcome.error).domain, "curl");
            EXPECT_FALSE(messageOf(*outcome.error).empty());
        }
    }
}

TEST_F(HttpTransportTest, ASilentPeerFailsOnceTheIdleLimitPasses)
{
    // A 1 s idle limit makes the silent peer time out quickly; the 20 s await is only an upper
    // bound for the test.
    HttpTransport::setIdleLimitForTesting(1s);
    fake.on("GET", "/silent", Reply::neverAnswer());
    auto outcome = awaitSingle(HttpTransport::send(get("/silent")), 20s);
    ASSERT_EQ(outcome.terminalEvents, 1);
    EXPECT_EQ(curlCode(outcome), long(CURLE_OPERATION_TIMEDOUT));
    // The server saw exactly one request, so the timeout did not lead to a second send.
    EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(HttpTransportTest, OnlyHttpsIsSent)
{
    HttpRequest plain;
    plain.url = "http://plumeway.test/ping";
    auto outcome = awaitSingle(HttpTransport::send(plain));
    // A plain http URL is refused before connecting, which the zero connection count confirms.
    EXPECT_EQ(curlCode(outcome), long(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(HttpTransportTest, AHeaderThatWouldSplitTheRequestIsNotSent)
{
    // Three values that would break the request: a CR LF that would start a new header line, a
    // space in a name, and a NUL byte kept by building the string with an explicit length of 3.
    for (const HttpHeader &bad : {HttpHeader{"Cookie", "a\r\nX-Injected: 1"}, HttpHeader{"Bad Name", "v"},
                                  HttpHeader{"Cookie", std::string("a\0b", 3)}}) {
        HttpRequest request = get("/ping");
        request.headers = {bad};
        auto outcome = awaitSingle(HttpTransport::send(request));
        EXPECT_EQ(curlCode(outcome), long(CURLE_BAD_FUNCTION_ARGUMENT)) << bad.name;
    }
    // No connection was made for any of them, so each was refused before sending.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(HttpTransportTest, APeerWithACertificateFromAnUntrustedAuthorityIsRefused)
{
    // A second server that covers the same names but whose certificate the fixture's CA file does
    // not vouch for; the transport is pointed at it while trusting only that file.
    FakeService stranger(FakeService::Options{{"plumeway.test", "*.plumeway.test"}, true});
    stranger.start();
    stranger.on("GET", "/ping", Reply::text(200, "pong"));
    ServiceHost::setForTesting("plumeway.test", stranger.connectTo(), fake.caFile());

    auto outcome = awaitSingle(HttpTransport::send(get("/ping")));
    EXPECT_EQ(curlCode(outcome), long(CURLE_PEER_FAILED_VERIFICATION));
    // Zero requests shows the handshake failed before any HTTP was sent.
    EXPECT_EQ(stranger.requestCount(), 0u);
}

TEST_F(HttpTransportTest, AnAuthorityInTheSystemsCAFolderIsTrustedWithoutAnyBundle)
{
    fake.on("GET", "/ping", Reply::text(200, "pong"));
    QTemporaryDir withAuthority, empty;
    const auto authority = TestAuthority::shared();
    QFile::copy(QString::fromStdString(authority->certificateFile()),
                withAuthority.filePath(QString::fromStdString(authority->folderEntryName())));

    // An empty bundle path with a CA folder leaves the folder as the only source of trust. The
    // first folder holds the authority under its folder entry name and the second is empty, so
    // only the first request succeeds.
    ServiceHost::setForTesting("plumeway.test", fake.connectTo(), "", withAuthority.path().toStdString());
    auto trusted = awaitSingle(HttpTransport::send(get("/ping")));
    ServiceHost::setForTesting("plumeway.test", fake.connectTo(), "", empty.path().toStdString());
    auto refused = awaitSingle(HttpTransport::send(get("/ping")));

    ASSERT_TRUE(trusted.value);
    EXPECT_EQ(trusted.value->body, "pong");
    EXPECT_EQ(curlCode(refused), long(CURLE_PEER_FAILED_VERIFICATION));
    // Only the trusted request reached the server.
    EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(HttpTransportTest, AHostTheCertificateDoesNotNameIsRefused)
{
    fake.on("GET", "/ping", Reply::text(200, "pong"));
    // The fixture's certificate does not name this host, so verification fails before any request
    // is sent.
    auto outcome = awaitSingle(HttpTransport::send(get("/ping", "plumeway.example")));
    EXPECT_EQ(curlCode(outcome), long(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(HttpTransportTest, SubscribingOnTheMainThreadLeavesItFree)
{
    ASSERT_TRUE(rx::MainScheduler::isMainThread());
    // The gate holds the server's answer until it is opened, so the request can be observed while
    // it waits.
    auto gate = std::make_shared<Gate>();
    fake.on("GET", "/held", Reply::text(200, "late").heldBy(gate));

    std::atomic<bool> delivered{false};
    std::atomic<bool> deliveredOnMain{false};
    // subscribe on the main thread must return at once; the callback records which thread
    // delivered the answer.
    HttpTransport::send(get("/held")).subscribe([&](HttpResponse) {
        deliveredOnMain = rx::MainScheduler::isMainThread();
        delivered = true;
    });

    // The request sits at the server while the main loop keeps running.
    ASSERT_TRUE(fake.waitForRequests(1));
    bool mainLoopRan = false;
    // A task queued on the main scheduler can run only if the main loop is free while the request
    // is still held.
    rx::mainScheduler()->schedule([&] { mainLoopRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainLoopRan; }, 5000));
    EXPECT_FALSE(delivered);

    gate->open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.load(); }, 10000));
    // The answer was delivered, but not on the main thread.
    EXPECT_FALSE(deliveredOnMain);
}

TEST_F(HttpTransportTest, DisposingStopsDeliveryButNotTheRequest)
{
    auto gate = std::make_shared<Gate>();
    fake.on("GET", "/held", Reply::text(200, "late").heldBy(gate));
    fake.on("GET", "/ping", Reply::text(200, "pong"));

    std::promise<void> reachedTransportEnd;
    std::atomic<bool> delivered{false};
    // map is the step right after the transport, so its promise shows the answer still reached the
    // transport's end after disposal.
    auto observed = HttpTransport::send(get("/held")).map([&](HttpResponse response) {
        reachedTransportEnd.set_value();
        return response;
    });
    auto subscription = observed.subscribe([&](HttpResponse) { delivered = true; }, [&](Error) { delivered = true; });
    ASSERT_TRUE(fake.waitForRequests(1));
    // Disposed while the request waits at the server; the server still answers it once the gate
    // opens.
    subscription.dispose();
    gate->open();

    EXPECT_TRUE(fake.waitForAnswered(1));
    ASSERT_EQ(reachedTransportEnd.get_future().wait_for(10s), std::future_status::ready);
    // The transport hands answers over one at a time: once a later request has
    // been answered, the held one's delivery step is over.
    std::future<HttpResult> later = std::async(std::launch::async, [] { return HttpTransport::sendAndWait(get("/ping")); });
    ASSERT_TRUE(later.get().response);
    // Neither the value nor the error callback ran for the disposed subscription.
    EXPECT_FALSE(delivered);
}

TEST_F(HttpTransportTest, BlockingSendWorksOffTheMainThreadOnly)
{
    fake.on("GET", "/ping", Reply::text(200, "pong"));
    // On a std::async worker the blocking send returns the answer.
    auto onWorker = std::async(std::launch::async, [] { return HttpTransport::sendAndWait(get("/ping")); }).get();
    ASSERT_TRUE(onWorker.response);
    EXPECT_EQ(onWorker.response->body, "pong");

    // Called on the main thread it returns an error and sends nothing, which the request count of
    // 1 confirms.
    auto onMain = HttpTransport::sendAndWait(get("/ping"));
    EXPECT_FALSE(onMain.response);
    EXPECT_TRUE(onMain.error);
    EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(HttpTransportTest, AnAnswerLargerThanTheRequestAllowsFailsAndOneAtTheLimitArrives)
{
    fake.on("GET", "/blob", Reply::text(200, std::string(1000, 'x'), "application/octet-stream"));
    struct Case {
        std::size_t requestLimit;
        std::size_t transportCap;
        bool arrives;
        std::string_view words;
    };
    // The limit is inclusive: a 1000-byte body passes a limit of 1000 and fails at 999. The
    // smaller of the request's limit and the transport cap applies, so 4096 against a cap of 500
    // fails naming 500.
    const Case cases[] = {
        {1000, HttpTransport::defaultAnswerCapBytes, true, ""},
        {999, HttpTransport::defaultAnswerCapBytes, false, "larger than 999 bytes"},
        {10, HttpTransport::defaultAnswerCapBytes, false, "larger than 10 bytes"},
        // A request's own limit only ever lowers the transport's cap.
        {4096, 500, false, "larger than 500 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requestLimit);
        HttpTransport::setAnswerCapForTesting(c.transportCap);
        auto request = get("/blob");
        request.maxBodyBytes = c.requestLimit;
        auto outcome = awaitSingle(HttpTransport::send(request));
        // Reset before the assertions, so a low cap cannot leak into the next case or later tests
        // even if one of them ends this test.
        HttpTransport::resetAnswerCapForTesting();
        ASSERT_TRUE(outcome.finished());
        if (c.arrives) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->body.size(), 1000u);
        } else {
            EXPECT_FALSE(outcome.value);
            // An over-limit body fails with curl's file-size error, and the message names the
            // limit that applied.
            EXPECT_EQ(curlCode(outcome), long(CURLE_FILESIZE_EXCEEDED));
            EXPECT_NE(messageOf(*outcome.error).find(c.words), std::string::npos) << messageOf(*outcome.error);
        }
    }
}
