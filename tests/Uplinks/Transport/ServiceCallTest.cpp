/*
 * Tests how a service call turns a request builder, a transport exchange and a body decoder into
 * exactly one value or error for its subscriber, against the fixture's fake service. The builder
 * runs on subscription and on the subscribing thread. A status outside 200–299 is rejected before
 * the body is read, with the status number put in front of the rules' message suffix. CallRules
 * also choose, for each kind of failure, whether the library's own error passes through unchanged
 * or is wrapped as a ScrivoError. The last test checks how a rejected answer reads its Retry-After
 * header.
 */
#include "Reactive/ProcessScheduler.h"
#include "Uplinks/Transport/ServiceCall.h"
#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QLocale>

#include <atomic>
#include <future>
#include <thread>

using namespace scrivo;
using namespace scrivo::testing;
using namespace std::chrono_literals;

namespace {

// Each test here registers replies on, and inspects requests through, the fixture's `fake`
// service.
class ServiceCallTest : public FakeServiceTest {};

struct Count {
    long long value = 0;
};

// Strict: "count" must be an integer.
Count decodeCount(const std::string &body)
{
    // Every step can throw: parse on malformed text, at() on a missing key, and get() on a
    // non-integer such as "three". The tests rely on the service call turning these throws into a
    // decoding failure.
    const auto json = nlohmann::json::parse(body);
    return Count{json.at("count").get<long long>()};
}

// Hands back a builder rather than a request, so a new request is made on each subscription. The
// "sid" identifier passes the request's identifier checks.
RequestBuilder drafts()
{
    return [] { return ServiceRequest::publication("blog", "/api/v1/drafts").sessionCookie("sid"); };
}

// False for a ScrivoError and for a PlatformError of any other domain.
bool isPlatform(const Error &error, const char *domain)
{
    const auto *platform = std::get_if<PlatformError>(&error);
    return platform && platform->domain == domain;
}

} // namespace

// The checked values sit on both sides of each edge: 199 and 300 fail, while 200 and 299 pass.
// Negative and zero statuses fail too.
TEST(SuccessStatus, IsTheRangeFrom200To299)
{
    // HTTP/1.1 cannot carry a final 1xx answer, so 199 is checked here only.
    for (long status : {-1L, 0L, 100L, 199L, 300L, 404L, 599L})
        EXPECT_FALSE(isSuccessStatus(status)) << status;
    for (long status : {200L, 204L, 299L})
        EXPECT_TRUE(isSuccessStatus(status)) << status;
}

TEST_F(ServiceCallTest, OnlyStatusesFrom200To299Succeed)
{
    struct Case {
        int status;
        bool succeeds;
    };
    // 299 is the last status that succeeds and 300 is the first that fails.
    for (const Case c : {Case{200, true}, Case{299, true}, Case{300, false}, Case{404, false}}) {
        SCOPED_TRACE(c.status);
        // The body always decodes to 3, so only the status decides the outcome.
        fake.on("GET", "/api/v1/drafts", Reply::json(c.status, R"({"count":3})"));
        // The rules' message starts with a blank because the status is put directly in front of
        // it.
        auto outcome = awaitSingle(serviceCall<Count>(drafts(), CallRules{" Could not load drafts"}, decodeCount));
        // Exactly one terminal event: a value or an error, never both and never none.
        ASSERT_EQ(outcome.terminalEvents, 1);
        if (c.succeeds) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->value, 3);
        } else {
            // A body that would decode is not looked at.
            ASSERT_TRUE(outcome.error);
            ASSERT_TRUE(std::holds_alternative<ScrivoError>(*outcome.error));
            // For example, status 404 with " Could not load drafts" gives "404 Could not load
            // drafts".
            EXPECT_EQ(messageOf(*outcome.error), std::to_string(c.status) + " Could not load drafts");
        }
    }
}

TEST_F(ServiceCallTest, FailuresReachTheSubscriberInTheirGroup)
{
    // Lets the silent peer fail after about a second instead of after the transport's usual idle
    // limit.
    HttpTransport::setIdleLimitForTesting(1s);
    // The string "three" makes get<long long>() throw a json type error.
    fake.on("GET", "/undecodable", Reply::json(200, R"({"count":"three"})"));
    fake.on("GET", "/reset", Reply::reset());
    fake.on("GET", "/silent", Reply::neverAnswer());
    const std::string decodingText = "The data could not be read because it is not in the correct format.";

    struct Case {
        const char *name;
        std::string path;
        const char *library;
        std::string expectedMessage; // empty: the library's own description
    };
    const std::vector<Case> cases = {
        {"undecodable answer", "/undecodable", "json", decodingText},
        {"reset connection", "/reset", "curl", ""},
        {"silent peer", "/silent", "curl", ""},
    };
    for (const auto &c : cases) {
        for (const FailureGroup group : {FailureGroup::Unchanged, FailureGroup::Wrapped}) {
            SCOPED_TRACE(std::string(c.name) + (group == FailureGroup::Wrapped ? ", wrapped" : ", unchanged"));
            // The three group slots all get this pass's group, so each kind of failure is sent in
            // the same group.
            CallRules rules{" Could not send test email", group, group, group};
            auto outcome = awaitSingle(serviceCall<Count>(
                [path = c.path] { return ServiceRequest::publication("blog", path).sessionCookie("sid"); }, rules,
                decodeCount));
            ASSERT_TRUE(outcome.error);
            const std::string message = messageOf(*outcome.error);
            EXPECT_FALSE(message.empty());
            // No failure here is worded like a status rejection, which starts with the status
            // number.
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(message.front()))) << message;
            if (!c.expectedMessage.empty()) {
                EXPECT_EQ(message, c.expectedMessage);
            }
            // Unchanged keeps the library's error with its domain ("json" or "curl"), while
            // Wrapped turns it into a ScrivoError.
            if (group == FailureGroup::Unchanged)
                EXPECT_TRUE(isPlatform(*outcome.error, c.library));
            else
                EXPECT_TRUE(std::holds_alternative<ScrivoError>(*outcome.error));
        }
    }
}

TEST_F(ServiceCallTest, ARecordThatCannotBeEncodedSendsNothing)
{
    for (const FailureGroup group : {FailureGroup::Unchanged, FailureGroup::Wrapped}) {
        CallRules rules{" Could not publish post"};
        // Only the encoding group changes between the two passes; the decoding and transport
        // groups keep their defaults.
        rules.encoding = group;
        auto outcome = awaitSingle(serviceCall<Count>(
            [] {
                // Invalid UTF-8 cannot be written as JSON: dump() throws.
                const std::string body = nlohmann::json{{"title", "\xFF"}}.dump();
                // The throw happens inside the builder, before any request exists, so nothing
                // reaches the transport.
                return ServiceRequest::publication("blog", "/api/v1/drafts/1/publish").body(body);
            },
            rules, decodeCount));
        ASSERT_TRUE(outcome.error);
        // Both ways at once: a json platform error if and only if the group is Unchanged.
        EXPECT_EQ(group == FailureGroup::Unchanged, isPlatform(*outcome.error, "json"));
        // The wording is the same in both groups.
        EXPECT_EQ(messageOf(*outcome.error), encodingError().description);
    }
    // Counts connections over both passes together.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(ServiceCallTest, APrintingOperationWritesTheDecoderTextFirst)
{
    // This answer succeeds but has no "count" key, so decodeCount throws in at().
    fake.on("POST", "/api/v1/drafts/1/publish", Reply::json(200, R"({"id":1})"));
    CallRules rules{" Could not publish post", FailureGroup::Wrapped, FailureGroup::Wrapped};
    // Asks for the decoder's own error text to be written to standard output.
    rules.printDecodingError = true;
    ::testing::internal::CaptureStdout();
    auto outcome = awaitSingle(serviceCall<Count>(
        [] { return ServiceRequest::publication("blog", "/api/v1/drafts/1/publish").method("POST"); }, rules,
        decodeCount));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(messageOf(*outcome.error), decodingError().description);
    EXPECT_NE(printed.find("count"), std::string::npos) << printed;
    // The printed text names the missing key and takes exactly one line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

// A body read its own way: the reader's error reaches the subscriber as it
// stands, whatever the rules' decoding group; a rejection is still judged by
// its status before the body is read; a large answer is read off the
// transport's thread.
TEST_F(ServiceCallTest, AReaderSaysItselfWhyABodyDoesNotRead)
{
    CallRules rules{" Could not load drafts", FailureGroup::Wrapped, FailureGroup::Wrapped};
    rules.largeAnswer = true;
    // -1 means the reader has not run, 1 means it ran on the transport thread, and 0 means it ran
    // elsewhere.
    std::atomic<int> readOnTransport{-1};
    const BodyReader<Count> read = [&readOnTransport](const std::string &body) -> std::variant<Count, Error> {
        readOnTransport = HttpTransport::isTransportThread() ? 1 : 0;
        if (body.find("count") == std::string::npos)
            return ScrivoError{"no count here"};
        return decodeCount(body);
    };
    fake.on("GET", "/api/v1/drafts", Reply::json(200, R"({"total":3})"));
    auto unread = awaitSingle(serviceCallReading<Count>(drafts(), rules, read));
    ASSERT_TRUE(unread.error);
    ASSERT_TRUE(std::holds_alternative<ScrivoError>(*unread.error));
    EXPECT_EQ(messageOf(*unread.error), "no count here");
    // With largeAnswer set, the body is read off the transport's thread.
    EXPECT_EQ(readOnTransport.load(), 0);

    fake.on("GET", "/api/v1/drafts", Reply::json(200, R"({"count":3})"));
    auto read3 = awaitSingle(serviceCallReading<Count>(drafts(), rules, read));
    ASSERT_TRUE(read3.value);
    EXPECT_EQ(read3.value->value, 3);

    // Reset so that a value still at -1 after the rejected call shows that the reader never ran.
    readOnTransport = -1;
    fake.on("GET", "/api/v1/drafts", Reply::json(403, R"({"count":3})"));
    auto rejected = awaitSingle(serviceCallReading<Count>(drafts(), rules, read));
    ASSERT_TRUE(rejected.error);
    EXPECT_EQ(messageOf(*rejected.error), "403 Could not load drafts");
    EXPECT_EQ(readOnTransport.load(), -1) << "a rejected answer's body is not read";
}

TEST_F(ServiceCallTest, TheUnitFormIgnoresTheBody)
{
    // Any draft path gets 204 with an empty body. The test relies on the exact route for draft 9
    // winning over this prefix.
    fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::empty(204));
    // "{}" would be readable, but the unit form ignores the body, so only the 500 status matters.
    fake.on("DELETE", "/api/v1/drafts/9", Reply::text(500, "{}"));
    auto call = [](const char *path) {
        // With no decoder, the value carries no data; it only says the call succeeded.
        return serviceCall([path] { return ServiceRequest::publication("blog", path).method("DELETE"); },
                           CallRules{" Could not delete draft", FailureGroup::Wrapped});
    };
    auto deleted = awaitSingle(call("/api/v1/drafts/7"));
    // An empty 204 body still counts as success.
    EXPECT_TRUE(deleted.value);
    auto rejected = awaitSingle(call("/api/v1/drafts/9"));
    ASSERT_TRUE(rejected.error);
    EXPECT_EQ(messageOf(*rejected.error), "500 Could not delete draft");
    EXPECT_EQ(fake.requests().front().method, "DELETE");
}

TEST_F(ServiceCallTest, RequestsAreBuiltOnTheSubscribingThread)
{
    fake.on("GET", "/api/v1/drafts", Reply::json(200, R"({"count":1})"));
    auto scheduler = rx::makeProcessScheduler("test");
    // The builder sets the promise when it runs; get() below waits until it has been set.
    std::promise<std::thread::id> builtOn;
    auto outcome = awaitSingle(serviceCall<Count>(
                                   [&builtOn] {
                                       builtOn.set_value(std::this_thread::get_id());
                                       return ServiceRequest::publication("blog", "/api/v1/drafts");
                                   },
                                   CallRules{" Could not load drafts"}, decodeCount)
                                   .subscribeOn(scheduler));
    ASSERT_TRUE(outcome.value);
    std::promise<std::thread::id> schedulerThread;
    // Asks the same scheduler for its thread id; the comparison relies on this scheduler running
    // its work on one thread.
    scheduler->schedule([&] { schedulerThread.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(builtOn.get_future().get(), schedulerThread.get_future().get());
}

TEST(RetryAfter, ABusyOrUnavailableAnswerCarriesTheWaitItAsksFor)
{
    // Builds a bare response with the given status and, optionally, one retry-after header.
    const auto answer = [](long status, std::optional<std::string> retryAfter) {
        HttpResponse response;
        response.status = status;
        if (retryAfter)
            response.headers.push_back(HttpHeader{"retry-after", *retryAfter});
        return rejectedError(response, " Could not save draft");
    };
    EXPECT_EQ(answer(503, "120").retryAfter, std::chrono::seconds(120));
    // Blanks around the number are ignored: " 7 " gives 7 seconds.
    EXPECT_EQ(answer(429, " 7 ").retryAfter, std::chrono::seconds(7));
    EXPECT_EQ(answer(503, "120").msg, "503 Could not save draft");
    const QDateTime inAMinute = QDateTime::currentDateTimeUtc().addSecs(60);
    // An HTTP date in the C locale, so day and month names are English. One minute ahead gives
    // about 60 seconds, and the tolerance of 3 covers the time that passes while the test runs.
    const auto dated = answer(503, QLocale::c().toString(inAMinute, "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toStdString());
    ASSERT_TRUE(dated.retryAfter);
    EXPECT_NEAR(double(dated.retryAfter->count()), 60.0, 3.0);
    // A date already past gives zero seconds, not a missing wait.
    EXPECT_EQ(answer(503, "Tue, 01 Jan 2019 00:00:00 GMT").retryAfter, std::chrono::seconds(0));
    // Text that is neither a number nor a date gives no wait.
    EXPECT_FALSE(answer(503, "soon").retryAfter);
    EXPECT_FALSE(answer(503, std::nullopt).retryAfter);
    EXPECT_FALSE(answer(500, "120").retryAfter) << "only a busy or unavailable service asks to wait";
}
