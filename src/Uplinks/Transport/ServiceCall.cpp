#include "Uplinks/Transport/ServiceCall.h"

#include "Uplinks/Transport/ProcessScheduler.h"

#include <iostream>

namespace scrivo {

rx::SchedulerPtr largeAnswerScheduler()
{
    static const rx::SchedulerPtr scheduler = makeProcessScheduler("large-answers");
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

std::variant<HttpRequest, Error> buildRequest(const RequestBuilder &build, FailureGroup encoding)
{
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
            if (!isSuccessStatus(response.status))
                return rx::Single<rx::Unit>::failure(rejectedError(response.status, rules.rejectedText));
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
