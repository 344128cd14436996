/*
 * Turns a RequestBuilder into cold rx::Single operations. buildRequest runs the builder and
 * catches what it throws. serviceExchange sends the request through HttpTransport and hands back
 * any answer. serviceCall then fails statuses outside 200..299 with rejectedError(). That error's
 * message starts with the status, for httpStatusOf to read back, and for 429 or 503 it carries
 * retryAfterOf's wait.
 */
#include "Uplinks/Transport/ServiceCall.h"

#include "Reactive/ProcessScheduler.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <charconv>
#include <iostream>

namespace scrivo {

rx::SchedulerPtr largeAnswerScheduler()
{
    // Made on the first call only; a function-local static's initialisation is thread-safe, so
    // concurrent first callers share one scheduler.
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("large-answers");
    return scheduler;
}

PlatformError decodingError()
{
    return PlatformError{"json", 0, "The data could not be read because it is not in the correct format."};
}

PlatformError encodingError()
{
    return PlatformError{"json", 0, "The data could not be written because it is not in the correct format."};
}

Error inGroup(Error error, FailureGroup group)
{
    if (group == FailureGroup::Wrapped)
        return wrapped(error);
    return error;
}

ScrivoError rejectedError(long status, const std::string &rejectedText)
{
    return ScrivoError{std::to_string(status) + rejectedText};
}

std::optional<int> httpStatusOf(const Error &error)
{
    const auto *own = std::get_if<ScrivoError>(&error);
    // Reads back the "503 Could not save draft" shape that rejectedError() writes: three
    // characters, then a blank.
    if (!own || own->msg.size() < 4 || own->msg[3] != ' ')
        return std::nullopt;
    int status = 0;
    const char *begin = own->msg.data();
    const auto [end, failure] = std::from_chars(begin, begin + 3, status);
    // from_chars must use all three characters and give 100 to 599, so "12a x" or "099 x" yields
    // none.
    if (failure != std::errc{} || end != begin + 3 || status < 100 || status > 599)
        return std::nullopt;
    return status;
}

ScrivoError rejectedError(const HttpResponse &response, const std::string &rejectedText)
{
    ScrivoError error = rejectedError(response.status, rejectedText);
    if (response.status == 429 || response.status == 503)
        error.retryAfter = retryAfterOf(response);
    return error;
}

std::optional<std::chrono::seconds> retryAfterOf(const HttpResponse &response)
{
    const auto value = response.header("Retry-After");
    if (!value)
        return std::nullopt;
    const QString text = QString::fromStdString(*value).trimmed();
    bool number = false;
    // "120" is a wait of 120 seconds; a negative number gives none.
    const qlonglong seconds = text.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    // An HTTP date names its zone "GMT", which Qt's RFC 2822 reading does
    // not take; it is the offset +0000.
    QString date = text;
    if (date.endsWith(QLatin1String(" GMT"))) {
        date.chop(4);
        date += QLatin1String(" +0000");
    }
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date already past gives a wait of zero, not a negative one.
    return std::chrono::seconds(std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(at)));
}

std::variant<HttpRequest, Error> buildRequest(const RequestBuilder &build, FailureGroup encoding)
{
    // Covers both running the builder and build(); an error that build() returns rather than
    // throws passes through ungrouped.
    try {
        return build().build();
    } catch (...) {
        return inGroup(encodingError(), encoding);
    }
}

rx::Single<HttpResponse> serviceExchange(RequestBuilder build, FailureGroup transport, FailureGroup encoding)
{
    return rx::Single<HttpResponse>::create(
        [build = std::move(build), transport, encoding](rx::Emitter<HttpResponse> emitter) {
            auto built = buildRequest(build, encoding);
            if (auto *refused = std::get_if<Error>(&built)) {
                emitter.error(std::move(*refused));
                return;
            }
            HttpTransport::start(std::move(std::get<HttpRequest>(built)), [emitter, transport](HttpResult result) {
                // Any status counts as success here; only a transport failure is an error.
                if (result.response)
                    emitter.success(std::move(*result.response));
                else
                    emitter.error(inGroup(*result.error, transport));
            });
        });
}

rx::Single<rx::Unit> serviceCall(RequestBuilder build, CallRules rules)
{
    return serviceExchange(std::move(build), rules.transport, rules.encoding)
        .flatMap([rules](HttpResponse response) {
            // The body is never read; a failing status becomes the rejected error, so status 404
            // with " Could not delete" gives "404 Could not delete".
            if (!isSuccessStatus(response.status))
                return rx::Single<rx::Unit>::failure(rejectedError(response, rules.rejectedText));
            return rx::Single<rx::Unit>::just(rx::Unit{});
        });
}

namespace detail {
void printDecodingFailure(const char *what)
{
    std::cout << what << std::endl;
}
} // namespace detail

} // namespace scrivo
