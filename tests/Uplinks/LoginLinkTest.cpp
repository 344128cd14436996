/*
 * Checks which sign-in links loginLinkRequestURL turns into a URL to request, given the mail
 * sender's host. Only https links whose host is exactly the sender come back. The port may be
 * absent or 443, and the link may carry no user info. Any fragment is cut off, while the path and
 * query come back as written.
 */
#include "Uplinks/LoginLink.h"

#include <gtest/gtest.h>

using namespace scrivo;

TEST(LoginLink, OnlyHttpsLinksToTheMailSenderAreRequested)
{
    // The host a link must name exactly. A shorter or longer host fails, and so does a host
    // reached only through user info, a backslash, an escaped slash or a trailing dot.
    const std::string sender = "email.plumeway.com";
    struct Case {
        const char *link;
        // std::nullopt means the link is not requested at all.
        std::optional<std::string> requested;
    };
    const std::vector<Case> cases = {
        {"https://email.plumeway.com/c/eyJ0b2tlbiI6IjEyMyJ9?j=abc&r=1",
         "https://email.plumeway.com/c/eyJ0b2tlbiI6IjEyMyJ9?j=abc&r=1"},
        {"https://email.plumeway.com:443/c/x", "https://email.plumeway.com:443/c/x"},
        {"https://email.plumeway.com/c/x#frag", "https://email.plumeway.com/c/x"},
        // Escapes stay as the service wrote them: decoding or re-casing them
        // would change what the one-time link says.
        {"https://email.plumeway.com/c/a%7eb%2f?t=%41%3d", "https://email.plumeway.com/c/a%7eb%2f?t=%41%3d"},
        {"https://email.plumeway.com/a b", std::nullopt},
        {"http://email.plumeway.com/c/x", std::nullopt},
        {"ftp://email.plumeway.com/c/x", std::nullopt},
        {"https://plumeway.com/c/x", std::nullopt},
        {"https://email.plumeway.com.example.org/c/x", std::nullopt},
        {"https://evil.example/email.plumeway.com", std::nullopt},
        {"https://email.plumeway.com@evil.example/c/x", std::nullopt},
        {"https://user:pw@email.plumeway.com/c/x", std::nullopt},
        {"https://email.plumeway.com:8443/c/x", std::nullopt},
        {"https:///c/x", std::nullopt},
        {"https://email.plumeway.com\\@evil.example/c/x", std::nullopt},
        {"https://email.plumeway.com%2F@evil.example/c/x", std::nullopt},
        {"https://evil.example\\.email.plumeway.com/c/x", std::nullopt},
        {"https://email.plumeway.com./c/x", std::nullopt},
        {"email.plumeway.com/c/x", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the link names the failing row in the output.
    for (const auto &c : cases)
        EXPECT_EQ(loginLinkRequestURL(c.link, sender), c.requested) << c.link;
}
