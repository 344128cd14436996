/*
 * Tests how the session identifier is taken from an answer's Set-Cookie headers, given the host
 * that answered and the service host. Header names match regardless of case, the cookie name must
 * match exactly, and the first live cookie wins. A cookie is skipped if it is empty, has expired,
 * or names a Domain that is not the service's own or that does not cover the answering host.
 * sessionCookieChange uses the same rules to tell setting the session from clearing it and from
 * leaving it alone.
 */
#include "Uplinks/Transport/SessionCookie.h"

#include <gtest/gtest.h>

using namespace scrivo;

TEST(SessionCookie, FindsTheSessionAmongTheAnswersCookies)
{
    struct Case {
        const char *name;
        HttpHeaders headers;
        std::optional<std::string> expected;
    };
    // The same host both answers and serves, so only the cookie text decides each case.
    const std::string host = "plumeway.com";
    // Cases that delete or refuse a cookie are skipped and the next header is looked at; a refused
    // cookie never hides a later valid one.
    const std::vector<Case> cases = {
        {"only cookie", {{"Set-Cookie", "plumeway.sid=s%3Aabc.def; Path=/; HttpOnly; Secure"}}, "s%3Aabc.def"},
        {"second of two cookies",
         {{"Set-Cookie", "ajs_id=123; Path=/"}, {"Content-Type", "application/json"},
          {"set-cookie", "plumeway.sid=second; Path=/"}},
         "second"},
        {"first of two session cookies wins",
         {{"Set-Cookie", "plumeway.sid=one"}, {"Set-Cookie", "plumeway.sid=two"}}, "one"},
        {"name must match exactly",
         {{"Set-Cookie", "plumeway.sid.old=x"}, {"Set-Cookie", "Plumeway.sid=y"}, {"Set-Cookie", "xplumeway.sid=z"}},
         std::nullopt},
        {"cookie in another header is ignored", {{"Cookie", "plumeway.sid=nope"}}, std::nullopt},
        {"no headers", {}, std::nullopt},
        {"blanks around name and value", {{"Set-Cookie", " plumeway.sid = v1 ;Path=/"}}, "v1"},
        {"value may contain '='", {{"Set-Cookie", "plumeway.sid=a=b=="}}, "a=b=="},
        {"expires with a comma stays one cookie",
         {{"Set-Cookie", "plumeway.sid=v2; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Domain=.plumeway.com"}}, "v2"},
        {"empty value clears, does not log in", {{"Set-Cookie", "plumeway.sid=; Max-Age=0"}}, std::nullopt},
        {"cleared first, set second", {{"Set-Cookie", "plumeway.sid="}, {"Set-Cookie", "plumeway.sid=new"}}, "new"},
        {"domain of the host", {{"Set-Cookie", "plumeway.sid=v3; Domain=PLUMEWAY.com"}}, "v3"},
        {"domain of another site is refused", {{"Set-Cookie", "plumeway.sid=evil; Domain=example.org"}}, std::nullopt},
        {"domain ending like the host is refused", {{"Set-Cookie", "plumeway.sid=e; Domain=way.com"}}, std::nullopt},
        {"refused one does not hide an accepted one",
         {{"Set-Cookie", "plumeway.sid=evil; Domain=example.org"}, {"Set-Cookie", "plumeway.sid=good"}}, "good"},
        {"a pair without '=' is no cookie", {{"Set-Cookie", "plumeway.sid"}}, std::nullopt},
        {"max-age 0 deletes", {{"Set-Cookie", "plumeway.sid=old; Max-Age=0"}}, std::nullopt},
        {"negative max-age deletes", {{"Set-Cookie", "plumeway.sid=old; max-age=-1"}}, std::nullopt},
        {"expiry in the past deletes", {{"Set-Cookie", "plumeway.sid=old; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
         std::nullopt},
        {"max-age wins over a past expiry",
         {{"Set-Cookie", "plumeway.sid=v4; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=3600"}}, "v4"},
        {"a max-age that does not read is ignored", {{"Set-Cookie", "plumeway.sid=v5; Max-Age=soon"}}, "v5"},
        {"deleted first, set second",
         {{"Set-Cookie", "plumeway.sid=old; Max-Age=0"}, {"Set-Cookie", "plumeway.sid=new2"}}, "new2"},
        {"a top-level domain is refused", {{"Set-Cookie", "plumeway.sid=wide; Domain=com"}}, std::nullopt},
    };
    // The case name is printed with any failure to show which rule broke.
    for (const auto &c : cases)
        EXPECT_EQ(sessionCookie(c.headers, host, host), c.expected) << c.name;
}

TEST(SessionCookie, DomainIsMatchedAgainstTheAnsweringHost)
{
    // A leading dot on the Domain is ignored.
    const HttpHeaders headers{{"Set-Cookie", "plumeway.sid=v; Domain=.plumeway.com"}};
    const std::string service = "plumeway.com";
    // A subdomain of the service is covered, and hosts match regardless of case.
    EXPECT_EQ(sessionCookie(headers, "email.plumeway.com", service), "v");
    EXPECT_EQ(sessionCookie(headers, "Email.Plumeway.COM", service), "v");
    // A host that merely contains the domain, or ends with it without a dot boundary, is not
    // covered.
    EXPECT_EQ(sessionCookie(headers, "plumeway.com.example.org", service), std::nullopt);
    EXPECT_EQ(sessionCookie(headers, "notplumeway.com", service), std::nullopt);
}

TEST(SessionCookie, ADomainMustBeTheServicesOwn)
{
    struct Case {
        const char *domain;
        const char *answeringHost;
        bool taken;
    };
    // A bare top-level domain is refused even with a leading dot. A sibling subdomain does not
    // cover the answering host.
    const std::vector<Case> cases{
        {"test", "email.plumeway.test", false},
        {".test", "plumeway.test", false},
        {"plumeway.test", "email.plumeway.test", true},
        {"email.plumeway.test", "email.plumeway.test", true},
        {"on.plumeway.test", "email.plumeway.test", false},
    };
    for (const auto &c : cases) {
        const HttpHeaders headers{{"Set-Cookie", std::string("plumeway.sid=v; Domain=") + c.domain}};
        EXPECT_EQ(sessionCookie(headers, c.answeringHost, "plumeway.test").has_value(), c.taken) << c.domain;
    }
}

TEST(SessionCookie, AnAnswerSetsClearsOrLeavesTheSession)
{
    const std::string host = "plumeway.test";
    // An answer that sets the session gives a change that carries the new value.
    EXPECT_EQ(sessionCookieChange({{"Set-Cookie", "plumeway.sid=v"}}, host, host), SessionCookieChange{"v"});
    // A deletion gives a change that carries no value, meaning the session is cleared.
    EXPECT_EQ(sessionCookieChange({{"Set-Cookie", "plumeway.sid=v; Max-Age=0"}}, host, host),
              SessionCookieChange{std::nullopt});
    // With no session cookie in the answer, there is no change at all, and the session is left as
    // it was.
    EXPECT_EQ(sessionCookieChange({{"Set-Cookie", "other=v"}}, host, host), std::nullopt);
    // A deletion for another site leaves this one's session alone.
    EXPECT_EQ(sessionCookieChange({{"Set-Cookie", "plumeway.sid=; Domain=example.org"}}, host, host), std::nullopt);
}
