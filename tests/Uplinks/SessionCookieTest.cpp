/*
 * Checks how sessionCookie picks the session value out of an answer's Set-Cookie headers for a
 * given answering host. The header name matches without regard to case, but the cookie name must
 * match exactly. An empty value counts as clearing, not as a session. A Domain attribute must be
 * the host itself or a parent domain of it, compared without case. The first accepted cookie wins,
 * and a refused or cleared one does not stop the search for a later one.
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
    // Host the answer is taken to come from; the Domain cases below are compared against it.
    const std::string host = "plumeway.com";
    // Each case's headers model one answer, and expected is the value sessionCookie should return,
    // or nullopt when no session is set.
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
    };
    // The loop has no scoped trace, so the case name is streamed into the failure message instead.
    for (const auto &c : cases)
        EXPECT_EQ(sessionCookie(c.headers, host), c.expected) << c.name;
}

TEST(SessionCookie, DomainIsMatchedAgainstTheAnsweringHost)
{
    // A leading dot on Domain still matches the host's subdomains.
    const HttpHeaders headers{{"Set-Cookie", "plumeway.sid=v; Domain=.plumeway.com"}};
    EXPECT_EQ(sessionCookie(headers, "email.plumeway.com"), "v");
    // The answering host is compared without case, as the Domain value is.
    EXPECT_EQ(sessionCookie(headers, "Email.Plumeway.COM"), "v");
    // The domain must end the host at a label boundary: a host that only contains it, or ends in
    // it without a dot before, is refused.
    EXPECT_EQ(sessionCookie(headers, "plumeway.com.example.org"), std::nullopt);
    EXPECT_EQ(sessionCookie(headers, "notplumeway.com"), std::nullopt);
}
