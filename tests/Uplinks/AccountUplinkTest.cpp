/*
 * Tests AccountUplink's password login, link login, login e-mail and account-details operations
 * against a fake HTTPS service, set up by FakeServiceTest with login routes for one test account.
 * Each operation returns an rx::Single that sends nothing until it is awaited, and outcome turns
 * its one terminal event into a variant of value or Error. The tests check the requests sent
 * (method, target, Host, Cookie and header order), which Set-Cookie supplies the session, how a
 * login result is built from the /publish page, the messages for rejected answers, how redirects
 * of a link are handled, and that secrets never reach stdout or stderr.
 */
#include "Uplinks/AccountUplink.h"

#include "Uplinks/LoginHosts.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"
#include "support/LoginRoutes.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <variant>

using namespace scrivo;
using namespace scrivo::testing;
using Json = nlohmann::json;

namespace {

// The stream's one terminal event as a value, which is what these tests compare.
template <class T>
std::variant<T, Error> outcome(const rx::Single<T> &single)
{
    // Generous: a chain of redirects is a dozen TLS handshakes on a busy machine.
    Outcome<T> ended = awaitSingle(single, std::chrono::seconds(120));
    // A value is taken before an error; if neither came within the wait, the test is marked failed
    // and a ScrivoError is returned so callers still get a variant.
    if (ended.value)
        return std::move(*ended.value);
    if (ended.error)
        return *ended.error;
    ADD_FAILURE() << "the stream never ended";
    return Error{ScrivoError{"timed out"}};
}

template <class T>
std::string errorMessage(const std::variant<T, Error> &result)
{
    // Returns fixed text rather than an empty string when there is no error, so a comparison with
    // an expected message fails visibly.
    if (!std::holds_alternative<Error>(result))
        return "<no error>";
    return messageOf(std::get<Error>(result));
}

// Keeps the names in the order the request sent them, so tests can check the order of headers.
std::vector<std::string> headerNames(const RecordedRequest &request)
{
    std::vector<std::string> names;
    for (const auto &header : request.headers)
        names.push_back(header.name);
    return names;
}

// Index of the first header whose name matches by sameHeaderName, or -1 when there is none, so two
// positions can be compared with <.
std::ptrdiff_t positionOf(const RecordedRequest &request, const std::string &name)
{
    for (std::size_t i = 0; i < request.headers.size(); ++i)
        if (sameHeaderName(request.headers[i].name, name))
            return std::ptrdiff_t(i);
    return -1;
}

// Compares path rather than target, so a request whose query string follows the path still counts.
std::size_t countPath(const std::vector<RecordedRequest> &requests, const std::string &path)
{
    return std::size_t(std::count_if(requests.begin(), requests.end(),
                                     [&path](const RecordedRequest &r) { return r.path == path; }));
}

class AccountUplinkTest : public FakeServiceTest {
protected:
    // The login routes for account are added after the base fixture's own SetUp, so every test
    // starts with a working login.
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        addLoginRoutes(fake, account);
    }

    // Serves `details` as the "/publish" page for the account's session.
    void serveDetails(const Json &details)
    {
        // A later call replaces the route, so each case of a loop can serve its own details.
        fake.on("GET", "/publish", Reply::text(200, publishPage(details), "text/html"));
    }

    // The test account whose email, password and sid the tests compare against.
    LoginAccount account;
};

} // namespace

TEST_F(AccountUplinkTest, PasswordLoginSendsTheLoginThenThePublishPage)
{
    const auto login = AccountUplink::login(account.email, account.password);
    EXPECT_EQ(fake.requestCount(), 0u) << "calling the operation sends nothing";

    const auto result = outcome(login);
    ASSERT_TRUE(std::holds_alternative<LoginResponseData>(result)) << errorMessage(result);
    const auto &data = std::get<LoginResponseData>(result);
    // The session comes from the login answer; domain, author id and paid flag come from the
    // sample details, and the e-mail is the typed one.
    EXPECT_EQ(data, (LoginResponseData{account.sid, "tinyletter", 42, account.email, true}));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto &loginRequest = requests[0];
    EXPECT_EQ(loginRequest.method, "POST");
    EXPECT_EQ(loginRequest.target(), "/api/v1/login");
    EXPECT_EQ(loginRequest.header("Host"), testServiceHost);
    EXPECT_EQ(loginRequest.header("Content-Type"), "application/json");
    EXPECT_EQ(loginRequest.header("Cookie"), std::nullopt);
    EXPECT_EQ(Json::parse(loginRequest.body), (Json{{"email", account.email}, {"password", account.password}}));

    const auto &details = requests[1];
    EXPECT_EQ(details.method, "GET");
    EXPECT_EQ(details.target(), "/publish");
    EXPECT_EQ(details.header("Host"), accountDetailsHost());
    // The session from the login is sent to the details host as the whole Cookie header.
    EXPECT_EQ(details.header("Cookie"), "plumeway.sid=" + account.sid);
    EXPECT_LT(positionOf(details, "Host"), positionOf(details, "Cookie"));
    EXPECT_TRUE(details.body.empty());
}

TEST_F(AccountUplinkTest, SessionIsTakenFromTheRightCookie)
{
    struct Case {
        const char *name;
        HttpHeaders setCookies;
        std::optional<std::string> sid; // none: the login fails
    };
    // The session comes from the first Set-Cookie that has exactly the session name for this site:
    // a later duplicate is ignored, while a name that merely starts or ends alike, or a Domain of
    // another site, gives no session.
    const std::vector<Case> cases = {
        {"second of two", {{"Set-Cookie", "other=1; Path=/"}, {"Set-Cookie", "plumeway.sid=second; Path=/"}}, "second"},
        {"first of two sessions", {{"Set-Cookie", "plumeway.sid=first"}, {"Set-Cookie", "plumeway.sid=later"}}, "first"},
        {"only a look-alike", {{"Set-Cookie", "plumeway.sid2=x"}, {"Set-Cookie", "sid=y"}}, std::nullopt},
        {"for another site", {{"Set-Cookie", "plumeway.sid=planted; Domain=example.org"}}, std::nullopt},
        {"no cookie at all", {}, std::nullopt},
    };
    for (const auto &c : cases) {
        // Replaces the login route with one that answers {} and sets only this case's cookies.
        fake.on("POST", "/api/v1/login", [&c](const RecordedRequest &) {
            Reply reply = Reply::json(200, "{}");
            for (const auto &cookie : c.setCookies)
                reply.header(cookie.name, cookie.value);
            return reply;
        });
        serveDetails(sampleAccountDetails());
        // Requests are counted from here because the fake keeps those of earlier cases.
        const std::size_t before = fake.requestCount();
        const auto result = outcome(AccountUplink::login(account.email, account.password));
        const auto requests = fake.requests();
        if (c.sid) {
            ASSERT_TRUE(std::holds_alternative<LoginResponseData>(result)) << c.name << ": " << errorMessage(result);
            EXPECT_EQ(std::get<LoginResponseData>(result).plumewaySid, *c.sid) << c.name;
            ASSERT_EQ(requests.size(), before + 2) << c.name;
            EXPECT_EQ(requests.back().header("Cookie"), "plumeway.sid=" + *c.sid) << c.name;
        } else {
            EXPECT_EQ(errorMessage(result), "Could not log you in") << c.name;
            EXPECT_EQ(requests.size(), before + 1) << c.name << ": no /publish request without a session";
        }
    }
}

TEST_F(AccountUplinkTest, LoginResultIsAssembledFromTheDetails)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
        std::string domain;
        std::int64_t authorID;
        bool paid;
        std::string linkEmail; // the e-mail a link login stores
    };
    // Each edit changes one part of the sample details: a missing or null pub or subdomain gives
    // an empty domain, a missing user id gives -1, and a null customer id means not paid. A
    // password login keeps the typed e-mail, while a link login takes the user's e-mail from the
    // details, or an empty one when there is none.
    const std::vector<Case> cases = {
        {"full details", [](Json &) {}, "tinyletter", 42, true, "writer@example.com"},
        {"no pub", [](Json &d) { d.erase("pub"); }, "", 42, true, "writer@example.com"},
        {"null pub", [](Json &d) { d["pub"] = nullptr; }, "", 42, true, "writer@example.com"},
        {"pub without subdomain", [](Json &d) { d["pub"].erase("subdomain"); }, "", 42, true, "writer@example.com"},
        {"user without id", [](Json &d) { d["user"].erase("id"); }, "tinyletter", -1, true, "writer@example.com"},
        {"no payment customer", [](Json &d) { d["user"]["stripe_platform_customer_id"] = nullptr; }, "tinyletter", 42,
         false, "writer@example.com"},
        {"user e-mail differs from the typed one", [](Json &d) { d["user"]["email"] = "other@example.com"; },
         "tinyletter", 42, true, "other@example.com"},
        {"user without e-mail", [](Json &d) { d["user"].erase("email"); }, "tinyletter", 42, true, ""},
        {"\"= \" in the user's texts", [](Json &d) { d["user"]["name"] = "A = B"; d["user"]["bio"] = "x = 1; y = 2"; },
         "tinyletter", 42, true, "writer@example.com"},
    };
    for (const auto &c : cases) {
        Json details = sampleAccountDetails();
        c.edit(details);
        serveDetails(details);

        const auto byPassword = outcome(AccountUplink::login(account.email, account.password));
        ASSERT_TRUE(std::holds_alternative<LoginResponseData>(byPassword)) << c.name << ": " << errorMessage(byPassword);
        EXPECT_EQ(std::get<LoginResponseData>(byPassword),
                  (LoginResponseData{account.sid, c.domain, c.authorID, account.email, c.paid}))
            << c.name << " (password)";

        const auto byLink = outcome(AccountUplink::loginWithURL(loginLink()));
        ASSERT_TRUE(std::holds_alternative<LoginResponseData>(byLink)) << c.name << ": " << errorMessage(byLink);
        EXPECT_EQ(std::get<LoginResponseData>(byLink),
                  (LoginResponseData{account.sid, c.domain, c.authorID, c.linkEmail, c.paid}))
            << c.name << " (link)";
    }
}

TEST_F(AccountUplinkTest, PublicationAddressMustBeOneLabel)
{
    // Each subdomain holds a dot, space, slash, @ or leading hyphen, so it is not one label; both
    // ways of logging in must fail with a ScrivoError that names the publication address.
    for (const std::string subdomain : {"evil.example.org/x", "a.b", "tiny letter", "-x", "x@y", "a/../b"}) {
        Json details = sampleAccountDetails();
        details["pub"]["subdomain"] = subdomain;
        serveDetails(details);
        for (const auto &result : {outcome(AccountUplink::login(account.email, account.password)),
                                   outcome(AccountUplink::loginWithURL(loginLink()))}) {
            ASSERT_TRUE(std::holds_alternative<Error>(result)) << subdomain;
            EXPECT_TRUE(std::holds_alternative<ScrivoError>(std::get<Error>(result))) << subdomain;
            EXPECT_NE(errorMessage(result).find("publication address"), std::string::npos) << errorMessage(result);
        }
    }
}

TEST_F(AccountUplinkTest, RejectedLoginMessages)
{
    struct Case {
        const char *name;
        Reply reply;
        std::string message;
    };
    const std::string oneError = R"({"errors":[{"location":"body","param":"password","value":"","msg":"Wrong"}]})";
    // The message comes from the errors list, as the status and a fixed text, when an entry has a
    // param; otherwise from an x-cache header spelled in these lowercase letters; otherwise it is
    // the fixed unknown-error text. An X-Cache header spelled otherwise is not used, and a status
    // of 300 counts as a failure.
    const std::vector<Case> cases = {
        {"errors listed", Reply::json(401, oneError), "401 Could not log in"},
        {"errors listed beat x-cache", Reply::json(403, oneError).header("x-cache", "Error from cloudfront"),
         "403 Could not log in"},
        {"empty errors with x-cache", Reply::json(401, R"({"errors":[]})").header("x-cache", "Error from cloudfront"),
         "Error from cloudfront"},
        {"entry without param with x-cache",
         Reply::json(401, R"({"errors":[{"location":"body","value":"","msg":"Wrong"}]})").header("x-cache", "MISS"),
         "MISS"},
        {"entry without param", Reply::json(401, R"({"errors":[{"location":"body","value":"","msg":"Wrong"}]})"),
         "Unknown login error"},
        {"HTML body", Reply::text(500, "<html><body>Oops</body></html>", "text/html"), "Unknown login error"},
        {"no body", Reply::empty(429), "Unknown login error"},
        {"x-cache in other letters", Reply::empty(503).header("X-Cache", "Error from cloudfront"),
         "Unknown login error"},
        {"300 is outside the success range", Reply::json(300, oneError), "300 Could not log in"},
    };
    for (const auto &c : cases) {
        // Both endpoints answer the same, so the login and the login e-mail are checked against
        // one message.
        fake.on("POST", "/api/v1/login", c.reply);
        fake.on("POST", "/api/v1/email-login", c.reply);
        const std::size_t before = fake.requestCount();
        const auto login = outcome(AccountUplink::login(account.email, account.password));
        EXPECT_EQ(errorMessage(login), c.message) << c.name << " (login)";
        EXPECT_TRUE(std::holds_alternative<Error>(login) && std::holds_alternative<ScrivoError>(std::get<Error>(login)))
            << c.name;
        const auto mail = outcome(AccountUplink::getLoginEmail(account.email));
        EXPECT_EQ(errorMessage(mail), c.message) << c.name << " (login e-mail)";
        EXPECT_EQ(fake.requestCount(), before + 2) << c.name << ": no /publish request after a rejection";
    }
}

TEST_F(AccountUplinkTest, LoginEmailRequest)
{
    const auto mail = AccountUplink::getLoginEmail(account.email);
    EXPECT_EQ(fake.requestCount(), 0u);
    const auto result = outcome(mail);
    EXPECT_TRUE(std::holds_alternative<rx::Unit>(result)) << errorMessage(result);

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target(), "/api/v1/email-login");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"email", account.email}, {"captcha_response", nullptr}}));

    // Any 2xx status counts as the mail being sent, even with no body.
    for (int status : {200, 204, 299}) {
        fake.on("POST", "/api/v1/email-login", Reply::empty(status));
        const auto answered = outcome(AccountUplink::getLoginEmail(account.email));
        EXPECT_TRUE(std::holds_alternative<rx::Unit>(answered)) << status << ": " << errorMessage(answered);
    }
}

TEST_F(AccountUplinkTest, LinkLoginRequestsTheLinkOnceThenThePublishPage)
{
    const auto login = AccountUplink::loginWithURL(loginLink());
    EXPECT_EQ(fake.requestCount(), 0u);
    const auto result = outcome(login);
    ASSERT_TRUE(std::holds_alternative<LoginResponseData>(result)) << errorMessage(result);
    EXPECT_EQ(std::get<LoginResponseData>(result).plumewaySid, account.sid);

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 3u) << "the link, its redirect and the /publish page";
    EXPECT_EQ(countPath(requests, loginLinkPath), 1u);
    EXPECT_EQ(countPath(requests, "/publish"), 1u);

    const auto &link = requests[0];
    EXPECT_EQ(link.method, "GET");
    EXPECT_EQ(link.target(), std::string(loginLinkPath) + "?token=one-time-token&utm_source=email");
    EXPECT_EQ(link.header("Host"), mailSenderHost());
    EXPECT_EQ(link.header("Cookie"), std::nullopt);
    // These five headers must appear on the link request in this order, whatever other headers lie
    // between them, with the values checked below.
    const std::vector<std::string> appended{"Cache-Control", "Accept-Encoding", "Accept", "TE", "Pragma"};
    std::vector<std::string> seen;
    for (const auto &name : headerNames(link))
        if (std::find(appended.begin(), appended.end(), name) != appended.end())
            seen.push_back(name);
    EXPECT_EQ(seen, appended);
    EXPECT_EQ(link.header("Cache-Control"), "no-cache");
    EXPECT_EQ(link.header("Accept-Encoding"), "gzip, deflate, br");
    EXPECT_EQ(link.header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_EQ(link.header("TE"), "Trailers");
    EXPECT_EQ(link.header("Pragma"), "no-cache");

    // The second request is the link's redirect, which reaches the finish path on the service
    // host.
    EXPECT_EQ(requests[1].path, finishLoginPath);
    EXPECT_EQ(requests[1].header("Host"), testServiceHost);
    EXPECT_EQ(requests[2].header("Host"), accountDetailsHost());
    EXPECT_EQ(requests[2].header("Cookie"), "plumeway.sid=" + account.sid);
}

TEST_F(AccountUplinkTest, LinkAnswersThatDoNotLogIn)
{
    struct Case {
        const char *name;
        Reply reply;
        std::string message; // empty: a transport failure
    };
    // Only a 200 answer carrying the session cookie logs in; other statuses, 2xx ones included,
    // give the status with the message, a redirect to plain http is refused with its own message,
    // and a redirect back to the link runs until curl gives up.
    const std::vector<Case> cases = {
        {"204", Reply::empty(204).header("Set-Cookie", "plumeway.sid=x"), "204 Could not log you in"},
        {"201 is not 200", Reply::empty(201).header("Set-Cookie", "plumeway.sid=x"), "201 Could not log you in"},
        {"200 without the cookie", Reply::text(200, "<html></html>", "text/html"), "Could not log you in"},
        {"404", Reply::empty(404), "404 Could not log you in"},
        {"redirect to http", Reply::empty(302).header("Location", "http://plumeway.test/email-login/finish"),
         "The login link led away from the service, so it was not followed."},
        {"redirect loop", Reply::empty(302).header("Location", loginLinkPath), ""},
    };
    for (const auto &c : cases) {
        fake.on("GET", loginLinkPath, c.reply);
        const auto result = outcome(AccountUplink::loginWithURL(loginLink()));
        ASSERT_TRUE(std::holds_alternative<Error>(result)) << c.name;
        const auto &error = std::get<Error>(result);
        if (c.message.empty()) {
            // The loop is given up for its length, not for a slow or dropped
            // connection on a busy machine, which would end it early.
            const auto *failure = std::get_if<PlatformError>(&error);
            ASSERT_TRUE(failure) << c.name << ": " << messageOf(error);
            EXPECT_EQ(failure->domain, "curl") << c.name;
            EXPECT_EQ(failure->code, long(CURLE_TOO_MANY_REDIRECTS)) << c.name << ": " << messageOf(error);
        } else
            EXPECT_EQ(messageOf(error), c.message) << c.name;
        EXPECT_EQ(countPath(fake.requests(), "/publish"), 0u) << c.name;
    }
    // One request for each of the first five cases; the loop is given up
    // after 10 redirects: the first request and ten more.
    EXPECT_EQ(countPath(fake.requests(), loginLinkPath), 5u + 11u);
}

TEST_F(AccountUplinkTest, LinkIsRequestedAsItsTextStands)
{
    // Escapes in lowercase and uppercase hex must reach the service exactly as written, neither
    // decoded nor re-encoded.
    const std::string link = "https://" + mailSenderHost() + loginLinkPath + "?token=a%7eb%2F&x=%41";
    const auto result = outcome(AccountUplink::loginWithURL(link));
    ASSERT_TRUE(std::holds_alternative<LoginResponseData>(result)) << errorMessage(result);
    ASSERT_FALSE(fake.requests().empty());
    EXPECT_EQ(fake.requests().front().target(), std::string(loginLinkPath) + "?token=a%7eb%2F&x=%41");
}

TEST_F(AccountUplinkTest, TheSessionIsTheLastOneTheChainOfAnswersSets)
{
    struct Case {
        const char *name;
        const char *onRedirect; // Set-Cookie of the link's redirect, "" for none
        const char *onFinal;    // Set-Cookie of the final answer, "" for none
        std::optional<std::string> sid;
    };
    // The session is read from the cookies left after the whole chain: a later Set-Cookie replaces
    // an earlier one, and Max-Age=0 or an expiry in the past removes it, which fails the login.
    const std::vector<Case> cases{
        {"set on the redirect only", "plumeway.sid=early", "", "early"},
        {"set on both: the last wins", "plumeway.sid=early", "plumeway.sid=late", "late"},
        {"set, then deleted", "plumeway.sid=early", "plumeway.sid=early; Max-Age=0", std::nullopt},
        {"set on the final answer only", "", "plumeway.sid=late", "late"},
        {"deleted by an expiry in the past", "", "plumeway.sid=late; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The redirect goes to the finish path, whose route is replaced too, so both answers are
        // under this case's control.
        Reply redirect = Reply::empty(302).header("Location", finishLoginPath);
        if (*c.onRedirect)
            redirect.header("Set-Cookie", c.onRedirect);
        Reply final = Reply::text(200, "<html></html>", "text/html");
        if (*c.onFinal)
            final.header("Set-Cookie", c.onFinal);
        fake.on("GET", loginLinkPath, redirect);
        fake.on("GET", finishLoginPath, final);
        // The details route is set again so the last request can be checked for the session it
        // sends.
        fake.on("GET", "/publish", Reply::text(200, publishPage(sampleAccountDetails()), "text/html"));
        const auto result = outcome(AccountUplink::loginWithURL(loginLink()));
        if (c.sid) {
            ASSERT_TRUE(std::holds_alternative<LoginResponseData>(result)) << errorMessage(result);
            EXPECT_EQ(std::get<LoginResponseData>(result).plumewaySid, *c.sid);
            EXPECT_EQ(fake.requests().back().header("Cookie"), "plumeway.sid=" + *c.sid);
        } else {
            EXPECT_EQ(errorMessage(result), "Could not log you in");
        }
    }
}

TEST_F(AccountUplinkTest, ARedirectOffTheServiceIsNotFollowed)
{
    // A peer whose certificate also names another site, which would hand out
    // a session of its own.
    FakeService wide(FakeService::Options{{"plumeway.test", "*.plumeway.test", "sessions.example"}});
    wide.start();
    addLoginRoutes(wide, account);
    // Routes testServiceHost to the wide fake with its CA file, so the client meets a certificate
    // that also names the other site.
    ServiceHost::setForTesting(testServiceHost, wide.connectTo(), wide.caFile());
    wide.on("GET", loginLinkPath, Reply::empty(302).header("Location", "https://sessions.example/grab"));
    wide.on("GET", "/grab", Reply::text(200, "<html></html>", "text/html").header("Set-Cookie", "plumeway.sid=planted"));

    const auto result = outcome(AccountUplink::loginWithURL(loginLink()));
    // The redirect is refused before /grab is requested, so its cookie is never taken.
    EXPECT_EQ(errorMessage(result), "The login link led away from the service, so it was not followed.");
    EXPECT_EQ(countPath(wide.requests(), "/grab"), 0u);
    EXPECT_EQ(countPath(wide.requests(), "/publish"), 0u);
}

TEST_F(AccountUplinkTest, AccountDetailsAreReadOffTheTransportsThread)
{
    serveDetails(sampleAccountDetails());
    std::atomic<int> onTransportThread{-1};
    // The map runs where the Single delivers its value; it records 1 or 0 for the transport's
    // thread, and -1 stays if it never ran.
    auto ended = awaitSingle(AccountUplink::getAccountDetails(account.sid).map([&](PlumewayAccountDetails details) {
        onTransportThread = HttpTransport::isTransportThread() ? 1 : 0;
        return details;
    }));
    ASSERT_TRUE(ended.value);
    EXPECT_EQ(onTransportThread.load(), 0);
}

TEST_F(AccountUplinkTest, LinksNotFromTheMailSenderAreRefusedWithoutARequest)
{
    const std::string sender = mailSenderHost();
    // Plain http, the service host or one of its subdomains, a longer host, user info, a port and
    // text that is no URL must all be refused, and the request count shows none of them reached
    // the fake.
    for (const std::string &link :
         {"http://" + sender + "/c/login-link", "https://" + std::string(testServiceHost) + "/c/login-link",
          "https://tinyletter." + std::string(testServiceHost) + "/c/login-link",
          "https://" + sender + ".example.org/c/login-link", "https://user@" + sender + "/c/login-link",
          "https://" + sender + ":8443/c/login-link", std::string("not a link")}) {
        const auto result = outcome(AccountUplink::loginWithURL(link));
        EXPECT_TRUE(std::holds_alternative<Error>(result)) << link;
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(AccountUplinkTest, AccountDetailsPage)
{
    struct Case {
        const char *name;
        Reply reply;
        std::optional<std::string> message; // none: success; "" any error
    };
    const std::string goodPage = publishPage(sampleAccountDetails());
    Json withEquals = sampleAccountDetails();
    withEquals["user"]["bio"] = "a = b";
    // Only a 200 answer is read: 403 and 302 fail with the status in the message, and the 302 is
    // not followed; a page without the marker or without the assignment may fail with any message.
    const std::vector<Case> cases = {
        {"the service's page", Reply::text(200, goodPage, "text/html"), std::nullopt},
        {"\"= \" inside a string", Reply::text(200, publishPage(withEquals), "text/html"), std::nullopt},
        {"invalid UTF-8 elsewhere",
         Reply::text(200, "<html><head><title>\xff\xfe</title></head><body>\x80" + goodPage.substr(15) + "</body></html>",
                     "text/html"),
         std::nullopt},
        {"403 is not parsed", Reply::text(403, goodPage, "text/html"), "403 Could not get account details"},
        {"302 is not followed", Reply::empty(302).header("Location", "/publish"), "302 Could not get account details"},
        {"marker missing", Reply::text(200, "<html><script>var x = {};</script></html>", "text/html"), ""},
        {"no assignment", Reply::text(200, "<script>window._preloads</script>", "text/html"), ""},
    };
    for (const auto &c : cases) {
        fake.on("GET", "/publish", c.reply);
        const auto result = outcome(AccountUplink::getAccountDetails(account.sid));
        if (!c.message) {
            ASSERT_TRUE(std::holds_alternative<PlumewayAccountDetails>(result)) << c.name << ": " << errorMessage(result);
            EXPECT_EQ(std::get<PlumewayAccountDetails>(result).user.id, 42) << c.name;
        } else if (c.message->empty()) {
            EXPECT_TRUE(std::holds_alternative<Error>(result)) << c.name;
        } else {
            EXPECT_EQ(errorMessage(result), *c.message) << c.name;
        }
    }
}

TEST_F(AccountUplinkTest, FailuresPassUnchanged)
{
    // Details that do not decode: the decoder's error, also through a login.
    Json details = sampleAccountDetails();
    details.erase("base_url");
    serveDetails(details);
    const auto direct = outcome(AccountUplink::getAccountDetails(account.sid));
    ASSERT_TRUE(std::holds_alternative<Error>(direct));
    EXPECT_TRUE(std::holds_alternative<PlatformError>(std::get<Error>(direct))) << errorMessage(direct);
    const auto login = outcome(AccountUplink::login(account.email, account.password));
    // The login passes on the same message as the direct call rather than one of its own.
    EXPECT_EQ(errorMessage(login), errorMessage(direct));

    // A reset connection: the transport's own error.
    fake.on("POST", "/api/v1/login", Reply::reset());
    const auto reset = outcome(AccountUplink::login(account.email, account.password));
    ASSERT_TRUE(std::holds_alternative<Error>(reset));
    const auto *platform = std::get_if<PlatformError>(&std::get<Error>(reset));
    ASSERT_NE(platform, nullptr) << errorMessage(reset);
    EXPECT_EQ(platform->domain, "curl");
}

TEST_F(AccountUplinkTest, SessionIsNeverPrinted)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Runs a password login, a link login and a login whose answer sets no session, with all
    // output captured.
    outcome(AccountUplink::login(account.email, account.password));
    outcome(AccountUplink::loginWithURL(loginLink()));
    fake.on("POST", "/api/v1/login", Reply::json(200, "{}"));
    outcome(AccountUplink::login(account.email, account.password));
    const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find(account.sid), std::string::npos);
    EXPECT_EQ(printed.find(account.password), std::string::npos);
    EXPECT_EQ(printed.find("one-time-token"), std::string::npos);
    // The failed login is logged, so the capture is known to hold output, yet it holds none of the
    // secrets.
    EXPECT_NE(printed.find("last error catch: could not get sid"), std::string::npos);
}
