#pragma once

#include "Reactive/Error.h"
#include "Reactive/Single.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace scrivo::testing {

// What one subscription delivered by the time it ended (or the wait gave up).
template <class T>
struct Outcome {
    std::optional<T> value;
    std::optional<Error> error;
    int terminalEvents = 0;
    bool finished() const { return terminalEvents > 0; }
};

// Subscribes and blocks until the terminal event arrives on another thread, or
// `timeout` passes (a bound against hanging, not a timing assumption).
template <class T>
Outcome<T> awaitSingle(const rx::Single<T> &single, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        Outcome<T> outcome;
    };
    auto shared = std::make_shared<Shared>();
    single.subscribe(
        [shared](T value) {
            {
                std::lock_guard lock(shared->mutex);
                shared->outcome.value = std::move(value);
                ++shared->outcome.terminalEvents;
            }
            shared->done.notify_all();
        },
        [shared](Error error) {
            {
                std::lock_guard lock(shared->mutex);
                shared->outcome.error = std::move(error);
                ++shared->outcome.terminalEvents;
            }
            shared->done.notify_all();
        });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, timeout, [&] { return shared->outcome.terminalEvents > 0; });
    return shared->outcome;
}

} // namespace scrivo::testing
