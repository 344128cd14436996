#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceRequest.h"

#include <functional>
#include <string>
#include <variant>

namespace scrivo {

// How a transport, decoding or encoding failure reaches the subscriber.
enum class FailureGroup {
    Unchanged, // the PlatformError itself
    Wrapped,   // ScrivoError whose msg is the PlatformError's description
};

// What differs from one service operation to the next.
struct CallRules {
    // Follows the status in the message of a rejected request, blank
    // included: " Could not save draft" gives "404 Could not save draft".
    std::string rejectedText;
    FailureGroup transport = FailureGroup::Unchanged;
    FailureGroup decoding = FailureGroup::Unchanged;
    FailureGroup encoding = FailureGroup::Unchanged;
    // Writes the decoder's own error text as one line on standard output
    // before failing (publish and schedule do).
    bool printDecodingError = false;
    // The answer may be large (a post's whole document): it is decoded on
    // largeAnswerScheduler(), not on the transport's thread.
    bool largeAnswer = false;
};

// Where answers that may be large are decoded, one at a time, on a thread of
// their own, so that the transport's thread carries every other request
// meanwhile. Every client decodes its large answers here.
rx::SchedulerPtr largeAnswerScheduler();

// Makes the request, on the subscribing thread, once per subscription. It may
// throw while encoding a record (nlohmann::json::dump on invalid UTF-8, ...):
// the call then fails with encodingError() in the rules' encoding group and
// nothing is sent. An error given to ServiceRequest::fail() or met by its
// checks reaches the subscriber exactly as it is.
using RequestBuilder = std::function<ServiceRequest()>;

// Turns a success answer's body into the operation's result. It may throw
// anything (nlohmann::json errors, a strict-decoding exception): the call then
// fails with decodingError() in the rules' decoding group.
template <class T>
using Decoder = std::function<T(const std::string &body)>;

// Reads a success answer's body its own way (the account page): the result,
// or the error that says why the body does not read, which reaches the
// subscriber as it stands (the rules' decoding group does not apply).
template <class T>
using BodyReader = std::function<std::variant<T, Error>(const std::string &body)>;

// 200 to 299: status - 200, taken as unsigned, below 100.
constexpr bool isSuccessStatus(long status)
{
    return static_cast<unsigned long>(status - 200) < 100;
}

// The error of an answer that cannot be decoded / a record that cannot be encoded.
PlatformError decodingError();
PlatformError encodingError();

// `error` as its group reports it.
Error inGroup(Error error, FailureGroup group);

// The rejected-request error: the status in decimal, then the fixed text.
ScrivoError rejectedError(long status, const std::string &rejectedText);
// The HTTP status at the head of a rejected request's message ("503 Could not
// save draft"); none for a transport failure or another message.
std::optional<int> httpStatusOf(const Error &error);
// The same for an answer; a 429 or 503 answer's Retry-After goes with it.
ScrivoError rejectedError(const HttpResponse &response, const std::string &rejectedText);
// The wait an answer's Retry-After asks for: seconds, or a date (then from
// now; a date past is no wait). None without one, or one that cannot be read.
std::optional<std::chrono::seconds> retryAfterOf(const HttpResponse &response);

// Runs the builder: the request, or the error that stops it from being sent.
std::variant<HttpRequest, Error> buildRequest(const RequestBuilder &build, FailureGroup encoding);

// Sends the built request and hands back the answer whatever its status, for
// operations that read statuses and headers their own way (the logins).
// Transport failures arrive in the `transport` group.
rx::Single<HttpResponse> serviceExchange(RequestBuilder build, FailureGroup transport,
                                         FailureGroup encoding = FailureGroup::Unchanged);

// A service operation with a result:
//   - cold: each subscription builds and sends one request; nothing before;
//   - a status outside 200..299 fails with rejectedError(), the body unread;
//   - a success status decodes the body into one value;
//   - exactly one terminal event, delivered on the transport's thread (a
//     large answer's decoding and value on largeAnswerScheduler());
//   - disposing stops the delivery, not the request.
// T cannot be deduced from a lambda: write serviceCall<PlumewayDraftDetails>(...).
template <class T>
rx::Single<T> serviceCall(RequestBuilder build, CallRules rules, Decoder<T> decode);

// The same, with the body read by `read` rather than decoded.
template <class T>
rx::Single<T> serviceCallReading(RequestBuilder build, CallRules rules, BodyReader<T> read);

// A service operation without a result (delete, login e-mail): a success
// status delivers the unit value; the body is not read.
rx::Single<rx::Unit> serviceCall(RequestBuilder build, CallRules rules);

namespace detail {
// Decodes, catching whatever the decoder throws; prints the decoder's text
// when asked.
template <class T>
std::variant<T, Error> decodeBody(const Decoder<T> &decode, const std::string &body, const CallRules &rules);
void printDecodingFailure(const char *what);
} // namespace detail

template <class T>
std::variant<T, Error> detail::decodeBody(const Decoder<T> &decode, const std::string &body, const CallRules &rules)
{
    try {
        return decode(body);
    } catch (const std::exception &failure) {
        if (rules.printDecodingError)
            printDecodingFailure(failure.what());
    } catch (...) {
        if (rules.printDecodingError)
            printDecodingFailure(decodingError().description.c_str());
    }
    return inGroup(decodingError(), rules.decoding);
}

template <class T>
rx::Single<T> serviceCallReading(RequestBuilder build, CallRules rules, BodyReader<T> read)
{
    return rx::Single<T>::create([build = std::move(build), rules = std::move(rules),
                                  read = std::move(read)](rx::Emitter<T> emitter) {
        auto built = buildRequest(build, rules.encoding);
        if (auto *refused = std::get_if<Error>(&built)) {
            emitter.error(std::move(*refused));
            return;
        }
        HttpTransport::start(std::move(std::get<HttpRequest>(built)), [emitter, rules, read](HttpResult result) {
            if (!result.response) {
                emitter.error(inGroup(*result.error, rules.transport));
                return;
            }
            if (!isSuccessStatus(result.response->status)) {
                emitter.error(rejectedError(*result.response, rules.rejectedText));
                return;
            }
            auto readAndEnd = [emitter, read, body = std::move(result.response->body)] {
                auto outcome = read(body);
                if (auto *value = std::get_if<T>(&outcome))
                    emitter.success(std::move(*value));
                else
                    emitter.error(std::move(std::get<Error>(outcome)));
            };
            if (rules.largeAnswer)
                largeAnswerScheduler()->schedule(std::move(readAndEnd));
            else
                readAndEnd();
        });
    });
}

template <class T>
rx::Single<T> serviceCall(RequestBuilder build, CallRules rules, Decoder<T> decode)
{
    BodyReader<T> read = [rules, decode = std::move(decode)](const std::string &body) {
        return detail::decodeBody(decode, body, rules);
    };
    return serviceCallReading<T>(std::move(build), std::move(rules), std::move(read));
}

} // namespace scrivo
