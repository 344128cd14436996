/*
 * Gives tests the fake service's login side: sample account details, a publish page that embeds
 * them, the mailed login link, and the routes that check a login and set the session cookie.
 * addLoginRoutes registers handlers that copy the account. The password route and the finish route
 * set the same sid, and the publish route serves publishPage only to a Cookie header holding
 * exactly that sid.
 */
#include "support/LoginRoutes.h"

#include "Uplinks/LoginHosts.h"
#include "Uplinks/Transport/ServiceHost.h"

namespace scrivo::testing {

nlohmann::json sampleAccountDetails()
{
    return {
        {"language", "en"},
        {"country", "GB"},
        {"base_url", "https://tinyletter.plumeway.test"},
        {"email", "writer@example.com"},
        {"pub",
         {{"id", 7001},
          {"subdomain", "tinyletter"},
          {"author_id", 42},
          {"base_url", "https://tinyletter.plumeway.test"},
          {"cover_photo_url", nullptr}}},
        {"user",
         {{"id", 42},
          {"name", "Ada Writer"},
          {"email", "writer@example.com"},
          {"bio", "Writes short letters."},
          {"has_pw", true},
          {"stripe_platform_customer_id", 900100},
          {"stripe_subscription_id", nullptr},
          {"subscription_type", nullptr}}},
    };
}

std::string publishPage(const nlohmann::json &details)
{
    // dump() writes compact JSON straight after "window._preloads = " and before ";", so a reader
    // can cut the object out between those two markers.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dashboard</title>\n"
           "<script>window._analyticsConfig = {\"enabled\":false};</script>\n"
           "<script src=\"/static/js/main.js\"></script>\n"
           "</head><body><div id=\"entry\"></div>\n"
           "<script>window._preloads = "
         + details.dump()
         + ";\nwindow._experiments = {};</script>\n"
           "<script>window.__ready = true;</script>\n"
           "</body></html>\n";
}

std::string loginLink()
{
    // The token is fixed; the loginLinkPath route ignores the query and always redirects.
    return "https://" + mailSenderHost() + loginLinkPath + "?token=one-time-token&utm_source=email";
}

void addLoginRoutes(FakeService &fake, const LoginAccount &account)
{
    fake.on("POST", "/api/v1/login", [account](const RecordedRequest &request) {
        // With a null callback and exceptions off, bad JSON parses to a discarded value, so
        // is_object() fails and the request gets the 401.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.value("email", "") == account.email
            && body.value("password", "") == account.password) {
            // The analytics cookie comes first, so a client must find the session cookie by name,
            // not take the first Set-Cookie.
            return Reply::json(200, R"({"isAuthor":true})")
                .header("Set-Cookie", "ajs_anonymous_id=abc123; Path=/")
                .header("Set-Cookie", "plumeway.sid=" + account.sid + "; Path=/; HttpOnly; Secure");
        }
        return Reply::json(401, R"({"errors":[{"location":"body","param":"password","value":"",)"
                                R"("msg":"Wrong password"}]})");
    });
    fake.on("POST", "/api/v1/email-login", [](const RecordedRequest &request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.contains("email"))
            return Reply::json(200, "{}");
        return Reply::json(400, R"({"errors":[{"location":"body","param":"email","value":"","msg":"Invalid"}]})");
    });
    fake.on("GET", loginLinkPath, [](const RecordedRequest &) {
        return Reply::empty(302).header("Location",
                                        "https://" + serviceHost() + finishLoginPath + "?redirect=%2Fpublish");
    });
    fake.on("GET", finishLoginPath, [account](const RecordedRequest &) {
        // The leading dot on Domain makes the cookie go to the service host's subdomains too.
        return Reply::text(200, "<html><body>Logged in</body></html>", "text/html")
            .header("Set-Cookie", "plumeway.sid=" + account.sid + "; Domain=." + serviceHost() + "; Path=/");
    });
    fake.on("GET", "/publish", [account](const RecordedRequest &request) {
        // An exact match: a header carrying any other cookie, such as "ajs_anonymous_id=abc123;
        // plumeway.sid=…", gets the redirect.
        if (request.header("Cookie") == "plumeway.sid=" + account.sid)
            return Reply::text(200, publishPage(account.details), "text/html; charset=utf-8");
        return Reply::empty(302).header("Location", "/sign-in");
    });
}

} // namespace scrivo::testing
