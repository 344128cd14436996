#pragma once

#include "support/FakeService.h"

#include <nlohmann/json.hpp>

#include <string>

namespace scrivo::testing {

// Account details as the service's "/publish" page carries them: a user with a
// publication, an id and a payment customer.
nlohmann::json sampleAccountDetails();

// A "/publish" page built like the service's: other scripts before and after
// the one that assigns the details to window._preloads, followed by ";".
std::string publishPage(const nlohmann::json &details);

// One user the fake service knows.
struct LoginAccount {
    std::string email = "writer@example.com";
    std::string password = "correct horse battery";
    std::string sid = "s%3AfakeSession.signature";
    nlohmann::json details = sampleAccountDetails();
};

// The path of the login link the fake mails. The link redirects once, to
// finishLoginPath on the service host, whose answer sets the session cookie.
inline constexpr const char *loginLinkPath = "/c/login-link";
inline constexpr const char *finishLoginPath = "/email-login/finish";

// "https://email.<service host>/c/login-link?token=..." for the current service host.
std::string loginLink();

// The service's login routes on `fake`, for `account`:
//   POST /api/v1/login        the right e-mail and password: 200, an analytics
//                             cookie, then the session cookie; otherwise 401 with
//                             a list of errors
//   POST /api/v1/email-login  200 for a body with an "email", else 400
//   GET  loginLinkPath        302 to finishLoginPath
//   GET  finishLoginPath      200 setting the session cookie
//   GET  /publish             the details page for the session's cookie, a
//                             302 to the sign-in page for any other
// Tests override single routes with fake.on() afterwards (the last added wins).
void addLoginRoutes(FakeService &fake, const LoginAccount &account = {});

} // namespace scrivo::testing
