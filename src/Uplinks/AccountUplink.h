#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Uplinks/Transport/HttpMessage.h"
#include "Uplinks/Records/LoginResponseData.h"
#include "Uplinks/Records/EmailLoginPOSTData.h"
#include "Uplinks/Records/LoginResponse.h"
#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace scrivo {

// The account half of the service client: logging in (by password or by an
// e-mailed link), asking for a login e-mail, and reading the account details
// from the service's "/publish" page.
//
// Every operation returns a cold stream: calling it sends nothing, each
// subscription sends its own requests and ends with one value or one error.
// Transport failures and unreadable answers arrive as the PlatformError itself;
// rejections as ScrivoError. The session identifier, the password and the login
// link are never printed.
class AccountUplink {
public:
    AccountUplink() = delete;

    // The serial background scheduler the login operations are started on;
    // made once, kept for the life of the process.
    static rx::SchedulerPtr backgroundScheduler();

    // POST "/api/v1/login" with the e-mail and password, then the account
    // details for the session it opens. The result keeps the typed e-mail.
    static rx::Single<LoginResponseData> login(std::string email, std::string password);

    // POST "/api/v1/email-login": the service mails a login link. Delivers the
    // unit value on any 2xx answer.
    static rx::Single<rx::Unit> getLoginEmail(std::string email);

    // Opens a login link from the service's e-mail, given as the text it came
    // as (https, mail-sender host only: anything else fails at once without
    // a request), then reads the account details for the session it opens.
    static rx::Single<LoginResponseData> loginWithURL(std::string link);

    // GET "/publish" for the session and read the details in its preloads script.
    static rx::Single<PlumewayAccountDetails> getAccountDetails(std::string plumewaySid);

    // The steps the operations are made of.

    // The answer to the password login: the session cookie, then the details.
    static rx::Single<LoginResponseData> handleLoginResponse(HttpResponse response, std::string email);
    static rx::Single<LoginResponseData> finishPasswordLogin(std::string plumewaySid, std::string email,
                                                             const PlumewayAccountDetails &details);
    static rx::Single<rx::Unit> handleLoginEmailResponse(HttpResponse response);
    // Requests the link, following at most 10 redirects and only to https
    // URLs on the service's host or below it, and delivers the session
    // identifier the chain of answers leaves set.
    static rx::Single<std::string> openLoginLink(std::string link);
    static rx::Single<std::string> followLoginLink(std::string url, int redirectsLeft,
                                                   std::optional<std::string> session);
    // The end of the chain: a 200 that leaves a session set logs in.
    static rx::Single<std::string> handleLoginLinkResponse(long status, std::optional<std::string> session);
    static rx::Single<PlumewayAccountDetails> loginWithURLDetailsStep(std::string plumewaySid);
    static rx::Single<LoginResponseData> makeLoginResponseData(
        std::pair<std::string, PlumewayAccountDetails> sidAndDetails);
    // The body of the details page once the service accepted the request:
    // the details in its preloads script, or why they cannot be read.
    static std::variant<PlumewayAccountDetails, Error> handleAccountDetailsResponse(const std::string &body);

    // The message of a rejected login or login e-mail: "<status> Could not log
    // in" when the body lists errors, else the "x-cache" header's value, else
    // "Unknown login error".
    static std::string rejectedLoginMessage(const HttpResponse &response);
};

} // namespace scrivo
