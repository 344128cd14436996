#include "Uplinks/LoginLink.h"

#include <gtest/gtest.h>

using namespace scrivo;

TEST(LoginLink, OnlyHttpsLinksToTheMailSenderAreRequested)
{
    const std::string sender = "email.plumeway.com";
    struct Case {
        const char *link;
        std::optional<std::string> requested;
    };
    const std::vector<Case> cases = {
        {"https://email.plumeway.com/c/eyJ0b2tlbiI6IjEyMyJ9?j=abc&r=1",
         "https://email.plumeway.com/c/eyJ0b2tlbiI6IjEyMyJ9?j=abc&r=1"},
        {"https://email.plumeway.com:443/c/x", "https://email.plumeway.com/c/x"},
        {"https://email.plumeway.com/c/x#frag", "https://email.plumeway.com/c/x"},
        {"https://email.plumeway.com/a b", "https://email.plumeway.com/a%20b"},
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
    for (const auto &c : cases)
        EXPECT_EQ(loginLinkRequestURL(QUrl(QString::fromUtf8(c.link)), sender), c.requested) << c.link;
}
