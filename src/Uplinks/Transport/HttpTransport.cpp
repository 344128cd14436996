/*
 * Runs every HTTP request the program makes on one background thread that drives libcurl's multi
 * interface. start wraps a request and its completion in a Transfer and hands it to the shared
 * Engine. The Engine's loop takes the pending transfers under mutex_, configures each one and adds
 * it to the multi handle. libcurl fills the response through collectHeader and collectBody, and
 * finish turns each ended transfer into one HttpResult for its completion. Stopping sets a flag
 * that the loop checks on each turn; the loop then ends every transfer still in flight or waiting,
 * and stop() joins the thread.
 */
#include "Uplinks/Transport/HttpTransport.h"

#include "Reactive/MainScheduler.h"
#include "Reactive/ThreadName.h"
#include "Uplinks/Transport/CurlLibrary.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "Uplinks/Transport/TransportFailure.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace scrivo {

namespace {

// Passed as CURLOPT_CONNECTTIMEOUT, in seconds.
constexpr long connectTimeoutSeconds = 60;
constexpr long defaultIdleLimitSeconds = 60;
constexpr long maxRedirects = 10;

// Atomic because tests change this from their own thread while the transport thread reads it in
// configure; the value is read once per transfer.
std::atomic<long> idleLimitSeconds{defaultIdleLimitSeconds};
std::atomic<std::size_t> answerCapBytes{HttpTransport::defaultAnswerCapBytes};

// RFC 9110 token characters: anything else in a name, or a line break or NUL
// in a value, would let a header smuggle in further fields.
bool isSendableHeader(const HttpHeader &header)
{
    // An empty name is refused; it would produce a field line with no name.
    if (header.name.empty())
        return false;
    for (unsigned char c : header.name) {
        const bool tchar = std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        if (!tchar || c >= 0x80)
            return false;
    }
    // The length 3 makes the set include the NUL byte; a plain string literal would stop before
    // it.
    return header.value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Owns everything libcurl points into during a transfer: the request (its URL and body), the CA
// bundle and both slists. It therefore has to outlive its easy handle, and it does, because finish
// removes the handle from the multi before it frees the Transfer.
struct Transfer {
    HttpRequest request;
    HttpTransport::Completion done;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    curl_slist *connectToList = nullptr;
    std::string caBundle;
    HttpResponse response;
    // Filled in by configure from the current cap and the request's maxBodyBytes.
    std::size_t answerCap = HttpTransport::defaultAnswerCapBytes;
    // Set by collectBody when it refuses data, so run reports the write error libcurl gives as an
    // oversized answer.
    bool overCap = false;
    // Between a status line and the blank line after its fields. Fields that
    // come later are a chunked trailer's, which carry no cookies or headers
    // the program reads.
    bool inHeaderBlock = false;

    // Frees whichever libcurl resources configure created; those are null when configure returned
    // early.
    ~Transfer()
    {
        // A transfer that never started has nothing of libcurl's to free,
        // and must not load it.
        if (easy)
            curl().easy_cleanup(easy);
        if (headerList)
            curl().slist_free_all(headerList);
        if (connectToList)
            curl().slist_free_all(connectToList);
    }
};

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    // With a cap of 10 bytes, 8 already kept and a 5-byte chunk, 5 exceeds the 2 that remain, so
    // nothing is appended. The subtraction cannot wrap, because the body never grows past the cap.
    const size_t bytes = size * count;
    // Anything short of the full count makes libcurl end the transfer.
    if (bytes > transfer->answerCap - transfer->response.body.size()) {
        transfer->overCap = true;
        return 0;
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

size_t collectHeader(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    // libcurl passes one header line per call, line end included; the CR and LF are stripped
    // before parsing.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A status line starts a new answer (a redirect or an interim 1xx):
    // only the final answer's fields are kept.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->response.headers.clear();
        transfer->inHeaderBlock = true;
        return size * count;
    }
    if (line.empty())
        transfer->inHeaderBlock = false;
    // A line with no colon, or any line outside a header block, is accepted and dropped. Each path
    // returns the full byte count, because a shorter count would make libcurl end the transfer.
    const auto colon = line.find(':');
    if (!transfer->inHeaderBlock || colon == std::string::npos)
        return size * count;
    // "Set-Cookie:  a=b \t" gives name "Set-Cookie" and value "a=b". A value made only of spaces
    // and tabs becomes empty. The name is kept exactly as received.
    std::string value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    transfer->response.headers.push_back({line.substr(0, colon), value});
    return size * count;
}

// Owns the multi handle and the thread that drives it. The thread reads pending_ and stopped_
// under mutex_; creationMutex_ guards the singleton and the stopped-before-start flag.
class Engine {
public:
    // The first caller builds the engine, which loads libcurl and starts the thread, so nothing is
    // loaded until a request is made.
    static Engine &shared()
    {
        std::lock_guard lock(creationMutex_);
        // Never destroyed: a request may still be handed over while the
        // process exits. Its thread is stopped and joined by stop().
        if (!instance_)
            instance_ = new Engine(stoppedBeforeStart_);
        return *instance_;
    }

    // Stops the engine; one that no request has made yet (libcurl not even
    // loaded) starts stopped, so requests made after this still fail.
    static void stopShared()
    {
        Engine *engine = nullptr;
        {
            std::lock_guard lock(creationMutex_);
            // Set before the engine is read, so an engine created later by shared() starts
            // stopped.
            stoppedBeforeStart_ = true;
            engine = instance_;
        }
        if (engine)
            engine->stop();
    }

    // Locks creationMutex_, so asking never creates the engine or loads libcurl.
    static bool isSharedCurrent()
    {
        std::lock_guard lock(creationMutex_);
        return instance_ && instance_->isCurrent();
    }

    void enqueue(std::unique_ptr<Transfer> transfer)
    {
        // With libcurl missing there is no thread or multi handle, so the request fails at once.
        // The completion then runs here, on the caller's thread. After stop(), the stopped failure
        // wins below.
        if (loadFailure_ && !stopRequested()) {
            finish(std::move(transfer), *loadFailure_);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (!stopped_) {
                pending_.push_back(std::move(transfer));
                // Wakes the loop out of multi_poll so that the new transfer is configured without
                // waiting out the poll's 1000 ms.
                curl().multi_wakeup(multi_);
                return;
            }
        }
        // The stopped check and the push happen under one lock, so a transfer is either queued
        // before run() swaps pending_ out one last time, or it fails here; none is left behind.
        finish(std::move(transfer), transportStopped());
    }

    bool isCurrent() const { return std::this_thread::get_id() == threadId_; }

    // Ends every transfer (each with its one terminal event) and joins the
    // thread, so no transfer is inside OpenSSL when the libraries clean up.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            // multi_ is null after run() has cleaned it up, or when the engine never started. The
            // same lock that run() holds during cleanup keeps this call off a freed handle.
            if (multi_)
                curl().multi_wakeup(multi_);
        }
        if (isCurrent())
            return; // a completion asked; the loop ends after it returns
        // joinMutex_ serialises concurrent callers, for example the exit handler and an explicit
        // stop(). Only one of them joins; the next finds the thread no longer joinable.
        std::lock_guard joining(joinMutex_);
        if (thread_.joinable())
            thread_.join();
    }

private:
    explicit Engine(bool stopped)
    {
        // Stopped before any request: no library is loaded for nothing.
        stopped_ = stopped;
        if (stopped)
            return;
        if (const PlatformError *failure = curlLoadFailure()) {
            loadFailure_ = *failure; // every request fails at once, saying why
            return;
        }
        // curl_global_init comes before any handle is made. The atexit registration below depends
        // on it having registered OpenSSL's handlers first.
        curl().global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl().multi_init();
        thread_ = std::thread([this] { run(); });
        // Read by isCurrent(); run() does not use it.
        threadId_ = thread_.get_id();
        // Not the name of whichever client's thread sent the first request.
        rx::nameThread(thread_, "transport");
        // Exit handlers run in the reverse order of registration: OpenSSL's
        // own were registered by curl_global_init, so this one runs first.
        std::atexit([] { Engine::shared().stop(); });
    }

    bool stopRequested()
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    void run()
    {
        std::vector<std::unique_ptr<Transfer>> running;
        // Each turn: take the new transfers, let libcurl make progress, finish whatever is done,
        // then wait in multi_poll for at most 1000 ms or until multi_wakeup is called.
        while (!stopRequested()) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(mutex_);
                // Swapping holds the lock only briefly; configure runs outside it, so enqueue is
                // never blocked by libcurl setup.
                incoming.swap(pending_);
            }
            for (auto &transfer : incoming) {
                if (auto failure = configure(*transfer)) {
                    finish(std::move(transfer), failure);
                    continue;
                }
                if (CURLMcode code = curl().multi_add_handle(multi_, transfer->easy); code != CURLM_OK) {
                    finish(std::move(transfer), PlatformError{"curl", long(code), curl().multi_strerror(code)});
                    continue;
                }
                running.push_back(std::move(transfer));
            }

            int stillRunning = 0;
            curl().multi_perform(multi_, &stillRunning);
            int queued = 0;
            while (CURLMsg *message = curl().multi_info_read(multi_, &queued)) {
                // Only CURLMSG_DONE marks a finished transfer; any other message kind, or a handle
                // not in running, is skipped.
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto found = std::find_if(running.begin(), running.end(),
                                          [message](const auto &t) { return t->easy == message->easy_handle; });
                if (found == running.end())
                    continue;
                std::unique_ptr<Transfer> transfer = std::move(*found);
                running.erase(found);
                // The handle is removed before finish frees it, so the multi handle never holds a
                // cleaned-up easy handle.
                curl().multi_remove_handle(multi_, transfer->easy);
                std::optional<Error> failure;
                // Both routes end in the same failure: collectBody refusing a body with no
                // announced length, and libcurl refusing an announced length through
                // CURLOPT_MAXFILESIZE_LARGE.
                if (transfer->overCap || message->data.result == CURLE_FILESIZE_EXCEEDED)
                    failure = answerTooLarge(transfer->answerCap);
                else if (message->data.result != CURLE_OK)
                    failure = transportFailure(long(message->data.result));
                finish(std::move(transfer), failure);
            }
            curl().multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }

        // Stopping: whatever is in flight or waiting ends here, once.
        for (auto &transfer : running) {
            curl().multi_remove_handle(multi_, transfer->easy);
            finish(std::move(transfer), transportStopped());
        }
        // A transfer queued after the loop's last swap is picked up here; enqueue cannot add more
        // once stopped_ is set.
        std::vector<std::unique_ptr<Transfer>> waiting;
        {
            std::lock_guard lock(mutex_);
            waiting.swap(pending_);
        }
        for (auto &transfer : waiting)
            finish(std::move(transfer), transportStopped());
        std::lock_guard lock(mutex_);
        // Under mutex_ so that a concurrent stop() either wakes a handle that is still valid or
        // sees the null.
        curl().multi_cleanup(multi_);
        multi_ = nullptr;
    }

    static void finish(std::unique_ptr<Transfer> transfer, std::optional<Error> failure)
    {
        HttpResult result;
        if (failure) {
            result.error = std::move(failure);
        } else {
            long status = 0;
            // Only on success, so easy is set; a failure from configure may leave it null.
            curl().easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            char *finalUrl = nullptr;
            curl().easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
            transfer->response.status = status;
            transfer->response.url = finalUrl ? finalUrl : transfer->request.url;
            result.response = std::move(transfer->response);
        }
        // The completion is moved out, and the transfer with its easy handle and slists is freed,
        // before the completion runs. A completion that calls stop() or starts a new request
        // therefore finds no trace of this one.
        auto done = std::move(transfer->done);
        transfer.reset();
        if (done)
            done(std::move(result));
    }

    // Sets the transfer up; a failure means nothing is sent.
    static std::optional<Error> configure(Transfer &t)
    {
        // Checked before any libcurl handle is made, so a refused header costs nothing to clean
        // up.
        for (const auto &header : t.request.headers)
            if (!isSendableHeader(header))
                return PlatformError{"curl", long(CURLE_BAD_FUNCTION_ARGUMENT),
                                     "A request header holds characters that cannot be sent."};
        t.answerCap = answerCapBytes.load();
        // The request can only lower the cap: a request cap of 1 MiB under a transport cap of 96
        // MiB gives 1 MiB, and 200 MiB still gives 96 MiB.
        if (t.request.maxBodyBytes)
            t.answerCap = std::min(t.answerCap, *t.request.maxBodyBytes);
        if (t.request.url.size() < 8 || !std::equal(t.request.url.begin(), t.request.url.begin() + 8, "https://",
                                                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return insecureAddress();

        t.easy = curl().easy_init();
        if (!t.easy)
            return transportFailure(long(CURLE_OUT_OF_MEMORY));

        const ServiceHost::Settings settings = ServiceHost::current();
        CURL *e = t.easy;
        CURLcode code = CURLE_OK;
        // Keeps the first failing setopt code; later calls still run but cannot replace it. The
        // whole setup is then reported as that one failure.
        auto set = [&code](CURLcode result) {
            if (code == CURLE_OK)
                code = result;
        };

        set(curl().easy_setopt(e, CURLOPT_URL, t.request.url.c_str()));
        set(curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https"));
        set(curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
        set(curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
        set(curl().easy_setopt(e, CURLOPT_VERBOSE, 0L));
        set(curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
        set(curl().easy_setopt(e, CURLOPT_NOPROGRESS, 1L));
        set(curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds));
        set(curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleLimitSeconds.load()));
        set(curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.request.followRedirects ? 1L : 0L));
        set(curl().easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects));
        // An announced length past the cap is refused before the body comes;
        // collectBody holds the cap for answers without one.
        set(curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.answerCap)));
        if (t.request.totalTimeLimit)
            set(curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, long(t.request.totalTimeLimit->count())));
        set(curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, collectBody));
        set(curl().easy_setopt(e, CURLOPT_WRITEDATA, &t));
        set(curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, collectHeader));
        set(curl().easy_setopt(e, CURLOPT_HEADERDATA, &t));

        // An empty setting, or one that connectToRule rejects, leaves curl's ordinary name
        // resolution in place.
        if (!settings.connectTo.empty()) {
            if (auto rule = ServiceHost::connectToRule(settings.connectTo)) {
                t.connectToList = curl().slist_append(nullptr, rule->c_str());
                set(curl().easy_setopt(e, CURLOPT_CONNECT_TO, t.connectToList));
            }
        }
        // Clearing CAINFO drops libcurl's built-in bundle file, so only certificates in this
        // folder are trusted.
        if (!settings.caFolder.empty()) {
            set(curl().easy_setopt(e, CURLOPT_CAINFO, nullptr));
            set(curl().easy_setopt(e, CURLOPT_CAPATH, settings.caFolder.c_str()));
        }
        if (!settings.caBundle.empty()) {
            // CURL_BLOB_NOCOPY makes libcurl read the bytes in place, so the bundle is copied into
            // the Transfer, which outlives the handle.
            t.caBundle = settings.caBundle;
            curl_blob blob{t.caBundle.data(), t.caBundle.size(), CURL_BLOB_NOCOPY};
            set(curl().easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob));
        }

        // Method and body. A body is sent as it stands, with the length curl
        // adds; a POST without one is sent with an empty body.
        const std::string &method = t.request.method;
        // The explicit size lets a body holding NUL bytes go out whole. POSTFIELDS points into the
        // request inside the Transfer, so the body is not copied again.
        if (t.request.body || method == "POST") {
            const std::string &body = t.request.body ? *t.request.body : std::string();
            set(curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())));
            set(curl().easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body ? t.request.body->data() : ""));
            // PUT or PATCH with a body is sent like a POST but under its own method name.
            if (method != "POST")
                set(curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str()));
        } else if (method == "GET") {
            set(curl().easy_setopt(e, CURLOPT_HTTPGET, 1L));
        } else {
            set(curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str()));
        }

        // Exactly the request's fields, in its order; curl's own defaults that
        // the request did not ask for are switched off.
        for (const auto &header : t.request.headers) {
            // libcurl reads "Name:" as removing a header it would add itself, so an empty value is
            // written "Name;", which sends the field with nothing after the colon.
            const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
            t.headerList = curl().slist_append(t.headerList, line.c_str());
        }
        if (!t.request.header("Accept"))
            t.headerList = curl().slist_append(t.headerList, "Accept:");
        if (!t.request.header("Expect"))
            t.headerList = curl().slist_append(t.headerList, "Expect:");
        if (t.request.body && !t.request.header("Content-Type"))
            t.headerList = curl().slist_append(t.headerList, "Content-Type:");
        set(curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList));

        // Reported only after the whole setup has run; the caller's Transfer destructor frees
        // whatever was created.
        if (code != CURLE_OK)
            return transportFailure(long(code));
        return std::nullopt;
    }

    static inline std::mutex creationMutex_;
    static inline Engine *instance_ = nullptr;
    static inline bool stoppedBeforeStart_ = false;
    std::optional<PlatformError> loadFailure_;
    CURLM *multi_ = nullptr;
    std::thread thread_;
    std::thread::id threadId_;
    std::mutex mutex_;
    std::mutex joinMutex_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Transfer>> pending_;
};

} // namespace

// The first call creates the shared Engine, which loads libcurl and starts the thread.
void HttpTransport::start(HttpRequest request, Completion done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    Engine::shared().enqueue(std::move(transfer));
}

rx::Single<HttpResponse> HttpTransport::send(HttpRequest request)
{
    // The request is captured once and copied on each subscription, so every subscription sends
    // its own request.
    return rx::Single<HttpResponse>::create([request = std::move(request)](rx::Emitter<HttpResponse> emitter) {
        start(request, [emitter](HttpResult result) {
            if (result.response)
                emitter.success(std::move(*result.response));
            else
                emitter.error(result.error.value_or(Error(PlatformError{"curl", 0, "The request ended without an answer."})));
        });
    });
}

HttpResult HttpTransport::sendAndWait(HttpRequest request)
{
    // On the transport thread, waiting would block the only thread that could finish the transfer.
    if (rx::MainScheduler::isMainThread() || isTransportThread())
        return HttpResult{std::nullopt, PlatformError{"curl", long(CURLE_BAD_FUNCTION_ARGUMENT),
                                                      "A blocking request was made on a thread that must not wait."}};
    // Held through a shared_ptr because Completion is a std::function, which needs a copyable
    // callable, and std::promise cannot be copied.
    auto promise = std::make_shared<std::promise<HttpResult>>();
    auto answer = promise->get_future();
    start(std::move(request), [promise](HttpResult result) { promise->set_value(std::move(result)); });
    return answer.get();
}

bool HttpTransport::isTransportThread()
{
    return Engine::isSharedCurrent();
}

void HttpTransport::stop()
{
    Engine::stopShared();
}

std::size_t HttpTransport::answerCap()
{
    return answerCapBytes.load();
}

void HttpTransport::setAnswerCapForTesting(std::size_t bytes)
{
    answerCapBytes = bytes;
}

void HttpTransport::resetAnswerCapForTesting()
{
    answerCapBytes = defaultAnswerCapBytes;
}

void HttpTransport::setIdleLimitForTesting(std::chrono::seconds limit)
{
    // Clamped so a 0 s limit still gives 1 s, because CURLOPT_LOW_SPEED_TIME of 0 would switch the
    // limit off.
    idleLimitSeconds = std::max<long>(1, long(limit.count()));
}

void HttpTransport::resetIdleLimitForTesting()
{
    idleLimitSeconds = defaultIdleLimitSeconds;
}

} // namespace scrivo
