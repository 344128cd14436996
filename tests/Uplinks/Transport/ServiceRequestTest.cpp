/*
 * Tests what a ServiceRequest builds from each of its three starting points: a publication
 * subdomain, the bare service host, and a full link. Before any connection, building refuses a
 * request whose host, path, scheme or session identifier could send it, or its cookie, somewhere
 * else. A refusal reaches a service call's subscriber as a ScrivoError. The header setters are
 * also checked: appending joins values, and replacing keeps the first position.
 */
#include "Uplinks/Transport/ServiceCall.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "Uplinks/Transport/ServiceRequest.h"
#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace scrivo;
using namespace scrivo::testing;
using namespace std::chrono_literals;

namespace {

class ServiceRequestTest : public FakeServiceTest {};

// Gives "refused" when build() returns anything other than an HttpRequest, so refusals and URLs
// can be compared as strings.
std::string builtUrl(const ServiceRequest &request)
{
    auto built = request.build();
    return std::holds_alternative<HttpRequest>(built) ? std::get<HttpRequest>(built).url : "refused";
}

// A decoder that returns the body unchanged, so a call succeeds with any 2xx body.
std::string identity(const std::string &body)
{
    return body;
}

} // namespace

TEST_F(ServiceRequestTest, BuildsBothUrlFormsByPlainConcatenation)
{
    // The path is added without changes, so even the odd "?&" passes through as written.
    EXPECT_EQ(builtUrl(ServiceRequest::publication("myblog", "/api/v1/drafts?&offset=0&limit=40")),
              "https://myblog.plumeway.test/api/v1/drafts?&offset=0&limit=40");
    // service() uses the bare service host with no publication subdomain.
    EXPECT_EQ(builtUrl(ServiceRequest::service("/api/v1/login")), "https://plumeway.test/api/v1/login");
    // A full link is used exactly as written.
    EXPECT_EQ(builtUrl(ServiceRequest::url("https://mail.example/l/abc?t=1")), "https://mail.example/l/abc?t=1");
}

TEST_F(ServiceRequestTest, RefusesWhatWouldMoveTheRequestOrItsCookie)
{
    struct Case {
        const char *name;
        ServiceRequest request;
    };
    // Each case would either change the host that the request reaches or add text to the Cookie
    // header.
    const std::vector<Case> cases = {
        {"empty domain", ServiceRequest::publication("", "/api/v1/drafts")},
        {"domain of two labels", ServiceRequest::publication("a.evil", "/api/v1/drafts")},
        {"domain with a user part", ServiceRequest::publication("x@evil", "/")},
        {"domain starting with a hyphen", ServiceRequest::publication("-blog", "/")},
        {"domain ending with a hyphen", ServiceRequest::publication("blog-", "/")},
        {"domain with a blank", ServiceRequest::publication("my blog", "/")},
        {"domain outside ASCII", ServiceRequest::publication("bl\xC3\xB6g", "/")},
        {"domain of 64 characters", ServiceRequest::publication(std::string(64, 'a'), "/")},
        {"path that names another host", ServiceRequest::service("@evil.example/api")},
        {"path with a port", ServiceRequest::service(":8443/api")},
        {"text that does not parse", ServiceRequest::service("/a b")},
        {"link that is not https", ServiceRequest::url("http://plumeway.test/login")},
        {"identifier with a semicolon", ServiceRequest::service("/publish").sessionCookie("abc; admin=1")},
        {"identifier with a comma", ServiceRequest::service("/publish").sessionCookie("abc,def")},
        {"identifier with a line break", ServiceRequest::service("/publish").sessionCookie("abc\r\nHost: evil")},
        {"identifier with DEL", ServiceRequest::service("/publish").sessionCookie("abc\x7F")},
        {"empty identifier", ServiceRequest::service("/publish").sessionCookie("")},
        {"cookie on a link", ServiceRequest::url("https://plumeway.test/x").sessionCookie("abc")},
    };
    // A copy of each request is returned by its builder, so every case goes through the whole call
    // path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = awaitSingle(serviceCall<std::string>([request = c.request] { return request; },
                                                            CallRules{" Could not load drafts"}, identity));
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(std::holds_alternative<ScrivoError>(*outcome.error));
        EXPECT_FALSE(messageOf(*outcome.error).empty());
    }
    // No refused case opened a connection.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(ServiceRequestTest, AcceptsEveryWellFormedDomain)
{
    // The shortest and longest labels, digits, capitals and inner hyphens are all accepted; 63
    // characters is the longest allowed.
    for (const std::string &domain : std::vector<std::string>{"a", "Z9", "my-blog", "x1-y2-z3", std::string(63, 'b')})
        EXPECT_EQ(builtUrl(ServiceRequest::publication(domain, "/")), "https://" + domain + ".plumeway.test/") << domain;
}

TEST_F(ServiceRequestTest, SendsTheSessionIdentifierCharacterForCharacter)
{
    fake.on("GET", "/publish", Reply::text(200, "ok"));
    // Colon, slash, plus, equals, blank, quotes and percent are all sent exactly as given, with no
    // escaping.
    const std::string sid = "s:AbC.d/e+f= \"quoted\"%20";
    auto outcome = awaitSingle(serviceCall<std::string>(
        [sid] { return ServiceRequest::service("/publish").header("Host", "blog.plumeway.test").sessionCookie(sid); },
        CallRules{" Could not get account details"}, identity));
    ASSERT_TRUE(outcome.value) << (outcome.error ? messageOf(*outcome.error) : "");
    ASSERT_EQ(fake.requestCount(), 1u);
    const auto recorded = fake.requests().front();
    // The Cookie header is the cookie name, an equals sign and the raw identifier.
    EXPECT_EQ(recorded.header("Cookie"), "plumeway.sid=" + sid);
    // A Host set by the operation replaces the one of the URL.
    EXPECT_EQ(recorded.header("Host"), "blog.plumeway.test");
    // Only Host and Cookie are sent, with no other headers added.
    EXPECT_EQ(recorded.headers.size(), 2u);
}

TEST_F(ServiceRequestTest, ReplacingAndAppendingSettersKeepTheirOrder)
{
    fake.on("GET", "/l/abc", Reply::text(200, "ok"));
    auto outcome = awaitSingle(serviceExchange(
        [] {
            // The escaped %2F in the query must reach the server unchanged.
            return ServiceRequest::url("https://mail.plumeway.test/l/abc?token=x%2Fy")
                .addHeader("Cache-Control", "no-cache")
                .addHeader("Accept", "text/html")
                .addHeader("Accept", "*/*;q=0.8")
                .header("Pragma", "first")
                .header("pragma", "no-cache");
        },
        FailureGroup::Unchanged));
    ASSERT_TRUE(outcome.value);
    const auto recorded = fake.requests().front();
    // The target keeps the link's path and query exactly as written.
    EXPECT_EQ(recorded.target(), "/l/abc?token=x%2Fy");
    EXPECT_EQ(recorded.headers, (HttpHeaders{{"Host", "mail.plumeway.test"},
                                             {"Cache-Control", "no-cache"},
                                             {"Accept", "text/html,*/*;q=0.8"},
                                             {"Pragma", "no-cache"}}));
}
