#pragma once

#include "Reactive/Error.h"
#include "Reactive/Single.h"
#include "Uplinks/Transport/HttpMessage.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace scrivo {

// The end of one transfer: an answer (whatever its status), or the transport
// failure that kept it from arriving.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<Error> error;
};

// Sends requests with libcurl. One background thread drives every transfer
// through a curl multi handle, so no network I/O ever runs on the caller's
// thread (the main thread least of all).
//
// Every transfer: https only (redirects too), certificate and host checks on,
// no cookie engine, no output; a connect time-out of 60 s and an idle limit
// (under 1 byte/s for 60 s) instead of a total time-out, unless the request
// sets one. An answer's body is capped at 96 MiB, above the answer to the
// largest post (DocumentLimits) and far past any other answer of the service;
// a longer one fails the request. Transport failures (refused,
// reset, TLS, time-out, a scheme other than https, a header that cannot be
// sent, an answer past the cap) are PlatformError{"curl", code, words}.
class HttpTransport {
public:
    using Completion = std::function<void(HttpResult)>;

    static constexpr std::size_t defaultAnswerCapBytes = std::size_t(96) << 20;

    // A cold stream: nothing is sent until it is subscribed; each subscription
    // sends the request once and ends with the answer (any status) or the
    // transport failure. Disposing stops the delivery, not the transfer. The
    // terminal event arrives on the transport's thread.
    static rx::Single<HttpResponse> send(HttpRequest request);

    // Sends and blocks the calling thread until the transfer has ended. For
    // work that is already on a background thread (the embed fetch of the
    // converter). Called on the main thread or the transport's own thread it
    // refuses at once, without sending.
    static HttpResult sendAndWait(HttpRequest request);

    // Hands the request over; `done` runs once, on the transport's thread.
    static void start(HttpRequest request, Completion done);

    // True on the transport's own thread.
    static bool isTransportThread();

    // Ends every transfer in flight or waiting with a failure, then joins the
    // transport's thread; later requests fail at once. Called when the
    // program quits (and, should that be missed, by an exit handler that runs
    // before the TLS library's own). Safe to call more than once.
    static void stop();

    // The cap an answer has now (defaultAnswerCapBytes unless a test set one).
    static std::size_t answerCap();
    // Lowers the answer cap so tests need not send 96 MiB.
    static void setAnswerCapForTesting(std::size_t bytes);
    static void resetAnswerCapForTesting();

    // Shortens the idle limit (1 s at the least) so tests of a silent peer
    // end quickly; applies to transfers started afterwards.
    static void setIdleLimitForTesting(std::chrono::seconds limit);
    static void resetIdleLimitForTesting();
};

} // namespace scrivo
