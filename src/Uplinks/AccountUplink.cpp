#include "Uplinks/AccountUplink.h"

#include "Reactive/ProcessScheduler.h"
#include "Uplinks/AccountDetailsPage.h"
#include "Uplinks/Records/Json.h"
#include "Uplinks/LoginHosts.h"
#include "Uplinks/LoginLink.h"
#include "Uplinks/Transport/CurlLibrary.h"
#include "Uplinks/Transport/ServiceCall.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "Uplinks/Transport/ServiceRequest.h"
#include "Uplinks/Transport/SessionCookie.h"
#include "Uplinks/Transport/TransportFailure.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>

namespace scrivo {

namespace {

const char *const couldNotLogIn = " Could not log in";
const char *const couldNotLogYouIn = "Could not log you in";
const char *const couldNotGetDetails = " Could not get account details";
const char *const unknownLoginError = "Unknown login error";
const char *const notALoginLink = "This is not a login link from the service's e-mail.";
const char *const offSiteRedirect = "The login link led away from the service, so it was not followed.";
constexpr int maxLoginRedirects = 10;
const char *const badPublication =
    "The service named a publication address that is not valid, so the login was stopped.";

// The host whose cookies an answer may set: the one that answered, after any
// redirects.
std::string answeringHost(const HttpResponse &response, const std::string &requestedHost)
{
    const QUrl url(QString::fromStdString(response.url));
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? requestedHost : host.toStdString();
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect leads: its Location resolved against the answering URL,
// when that is an https URL on the service's host or below it.
std::optional<std::string> serviceRedirectTarget(const HttpResponse &response, const std::string &location)
{
    std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)> url(curl().url(), curl().url_cleanup);
    if (!url || curl().url_set(url.get(), CURLUPART_URL, response.url.c_str(), 0) != CURLUE_OK
        || curl().url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&url](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char *text = nullptr;
        if (curl().url_get(url.get(), which, &text, flags) != CURLUE_OK || !text)
            return std::nullopt;
        std::string value(text);
        curl().free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    if (host)
        std::transform(host->begin(), host->end(), host->begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "https" || !host || !isSameOrBelow(*host, serviceHost()) || part(CURLUPART_USER, 0))
        return std::nullopt;
    return part(CURLUPART_URL, 0);
}

// The login body. Text that cannot be written as JSON (not UTF-8) leaves the
// request without a body; the service then refuses it in its own words.
std::optional<std::string> passwordLoginBody(const std::string &email, const std::string &password)
{
    try {
        return json::encodeJson(nlohmann::json{{"email", email}, {"password", password}});
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<std::string> loginEmailBody(const std::string &email)
{
    try {
        return json::encodeJson(EmailLoginPOSTData{email, std::nullopt}.toJson());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Both kinds of login end here. The subdomain becomes the host of every draft
// request, so anything but one DNS label would send the session elsewhere.
rx::Single<LoginResponseData> assemble(std::string plumewaySid, std::string email,
                                       const PlumewayAccountDetails &details)
{
    std::string domain = details.pub && details.pub->subdomain ? *details.pub->subdomain : std::string();
    if (!domain.empty() && !ServiceRequest::isValidDomain(domain))
        return rx::Single<LoginResponseData>::failure(ScrivoError{badPublication});
    LoginResponseData data;
    data.plumewaySid = std::move(plumewaySid);
    data.domain = std::move(domain);
    data.authorID = details.user.id.value_or(-1);
    data.email = std::move(email);
    data.paidSubscriptionsEnabled = details.user.stripePlatformCustomerID.has_value();
    return rx::Single<LoginResponseData>::just(std::move(data));
}

} // namespace

rx::SchedulerPtr AccountUplink::backgroundScheduler()
{
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("login");
    return scheduler;
}

// --- password login -------------------------------------------------------

rx::Single<LoginResponseData> AccountUplink::login(std::string email, std::string password)
{
    auto build = [email, password] {
        auto request = ServiceRequest::service("/api/v1/login").method("POST").header("Content-Type", "application/json");
        if (auto body = passwordLoginBody(email, password))
            request.body(std::move(*body));
        return request;
    };
    return serviceExchange(build, FailureGroup::Unchanged).flatMap([email](HttpResponse response) {
        return handleLoginResponse(std::move(response), email);
    });
}

rx::Single<LoginResponseData> AccountUplink::handleLoginResponse(HttpResponse response, std::string email)
{
    if (!isSuccessStatus(response.status))
        return rx::Single<LoginResponseData>::failure(ScrivoError{rejectedLoginMessage(response)});
    auto sid = sessionCookie(response.headers, answeringHost(response, serviceHost()), serviceHost());
    if (!sid) {
        std::cout << "last error catch: could not get sid" << std::endl;
        return rx::Single<LoginResponseData>::failure(ScrivoError{couldNotLogYouIn});
    }
    // The service handed this session out just now: a log-out earlier in
    // this run ended it on this computer only.
    ServiceRequest::allowSession(*sid);
    return getAccountDetails(*sid)
        .subscribeOn(backgroundScheduler())
        .flatMap([sid = *sid, email = std::move(email)](PlumewayAccountDetails details) {
            return finishPasswordLogin(sid, email, details);
        });
}

rx::Single<LoginResponseData> AccountUplink::finishPasswordLogin(std::string plumewaySid, std::string email,
                                                                 const PlumewayAccountDetails &details)
{
    // The typed address is kept even when the details carry another one.
    return assemble(std::move(plumewaySid), std::move(email), details);
}

std::string AccountUplink::rejectedLoginMessage(const HttpResponse &response)
{
    std::optional<LoginResponse> decoded;
    try {
        decoded = json::decodeJson<LoginResponse>(response.body);
    } catch (const std::exception &) {
        // An unreadable body just means there is no list of errors.
    }
    if (decoded && decoded->errors && !decoded->errors->empty())
        return std::to_string(response.status) + couldNotLogIn;
    for (const auto &header : response.headers) {
        if (header.name == "x-cache")
            return header.value;
    }
    return unknownLoginError;
}

// --- login e-mail ---------------------------------------------------------

rx::Single<rx::Unit> AccountUplink::getLoginEmail(std::string email)
{
    auto build = [email] {
        auto request =
            ServiceRequest::service("/api/v1/email-login").method("POST").header("Content-Type", "application/json");
        if (auto body = loginEmailBody(email))
            request.body(std::move(*body));
        return request;
    };
    return serviceExchange(build, FailureGroup::Unchanged).flatMap(&AccountUplink::handleLoginEmailResponse);
}

rx::Single<rx::Unit> AccountUplink::handleLoginEmailResponse(HttpResponse response)
{
    if (!isSuccessStatus(response.status))
        return rx::Single<rx::Unit>::failure(ScrivoError{rejectedLoginMessage(response)});
    return rx::Single<rx::Unit>::just(rx::Unit{});
}

// --- login by link --------------------------------------------------------

rx::Single<LoginResponseData> AccountUplink::loginWithURL(std::string link)
{
    // The details request starts from the link's answer, so the link (which
    // the service honours once) is requested exactly once per subscription.
    return openLoginLink(std::move(link)).flatMap([](std::string sid) {
        ServiceRequest::allowSession(sid); // as for a password login
        return loginWithURLDetailsStep(sid).flatMap([sid](PlumewayAccountDetails details) {
            return makeLoginResponseData({sid, std::move(details)});
        });
    });
}

rx::Single<std::string> AccountUplink::openLoginLink(std::string link)
{
    return rx::Single<std::string>::create([link = std::move(link)](rx::Emitter<std::string> emitter) {
        const auto checked = loginLinkRequestURL(link, mailSenderHost());
        if (!checked) {
            emitter.error(ScrivoError{notALoginLink});
            return;
        }
        followLoginLink(*checked, maxLoginRedirects, std::nullopt).forwardTo(emitter);
    });
}

rx::Single<std::string> AccountUplink::followLoginLink(std::string url, int redirectsLeft,
                                                       std::optional<std::string> session)
{
    // Redirects are followed here, one request at a time, so that each
    // answer's cookies are read against the host that sent them and no
    // request leaves the service's hosts.
    auto build = [url] {
        return ServiceRequest::url(url)
            .method("GET")
            .addHeader("Cache-Control", "no-cache")
            .addHeader("Accept-Encoding", "gzip, deflate, br")
            .addHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8")
            .addHeader("TE", "Trailers")
            .addHeader("Pragma", "no-cache");
    };
    return serviceExchange(build, FailureGroup::Unchanged)
        .flatMap([redirectsLeft, session = std::move(session)](HttpResponse response) {
            // A session set on any answer of the chain counts; the last one set wins.
            std::optional<std::string> current = session;
            if (auto change = sessionCookieChange(response.headers, answeringHost(response, mailSenderHost()),
                                                  serviceHost()))
                current = change->value;
            const auto location = response.header("Location");
            if (!isRedirect(response.status) || !location)
                return handleLoginLinkResponse(response.status, std::move(current));
            if (redirectsLeft == 0)
                return rx::Single<std::string>::failure(transportFailure(long(CURLE_TOO_MANY_REDIRECTS)));
            auto target = serviceRedirectTarget(response, *location);
            if (!target)
                return rx::Single<std::string>::failure(ScrivoError{offSiteRedirect});
            return followLoginLink(std::move(*target), redirectsLeft - 1, std::move(current));
        });
}

rx::Single<std::string> AccountUplink::handleLoginLinkResponse(long status, std::optional<std::string> session)
{
    if (status != 200)
        return rx::Single<std::string>::failure(ScrivoError{std::to_string(status) + " " + couldNotLogYouIn});
    if (!session)
        return rx::Single<std::string>::failure(ScrivoError{couldNotLogYouIn});
    return rx::Single<std::string>::just(std::move(*session));
}

rx::Single<PlumewayAccountDetails> AccountUplink::loginWithURLDetailsStep(std::string plumewaySid)
{
    return getAccountDetails(std::move(plumewaySid)).subscribeOn(backgroundScheduler());
}

rx::Single<LoginResponseData> AccountUplink::makeLoginResponseData(
    std::pair<std::string, PlumewayAccountDetails> sidAndDetails)
{
    auto &[sid, details] = sidAndDetails;
    return assemble(std::move(sid), details.user.email.value_or(std::string()), details);
}

// --- account details ------------------------------------------------------

rx::Single<PlumewayAccountDetails> AccountUplink::getAccountDetails(std::string plumewaySid)
{
    auto build = [sid = std::move(plumewaySid)] {
        // The details are read from a publication's "/publish" page, so the
        // request names that publication's host while connecting to the API host.
        return ServiceRequest::service("/publish").method("GET").header("Host", accountDetailsHost()).sessionCookie(sid);
    };
    // The page may be large: it is read where every large answer is.
    CallRules rules{couldNotGetDetails};
    rules.largeAnswer = true;
    return serviceCallReading<PlumewayAccountDetails>(build, std::move(rules),
                                                      &AccountUplink::handleAccountDetailsResponse);
}

std::variant<PlumewayAccountDetails, Error> AccountUplink::handleAccountDetailsResponse(const std::string &body)
{
    auto preloads = AccountDetailsPage::preloadsJson(body);
    if (auto *error = std::get_if<Error>(&preloads))
        return std::move(*error);
    try {
        return PlumewayAccountDetails::fromJson(std::get<nlohmann::json>(preloads));
    } catch (const std::exception &) {
        return Error{AccountDetailsPage::unreadableDetails()};
    }
}

} // namespace scrivo
