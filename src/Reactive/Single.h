#pragma once

#include "Reactive/Disposable.h"
#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace scrivo::rx {

// The value of a stream that completes without a result.
struct Unit {
    bool operator==(const Unit &) const = default;
};

// The producer's side of one subscription. Copies share one state; whichever
// terminal event comes first is delivered, every later one is dropped, and
// nothing is delivered once the subscription has been disposed of. The
// callbacks are released as soon as the subscription ends.
template <class T>
class Emitter {
public:
    using SuccessFn = std::function<void(T)>;
    using ErrorFn = std::function<void(Error)>;

    Emitter(SuccessFn onSuccess, ErrorFn onError)
        : state_(std::make_shared<State>())
    {
        state_->onSuccess = std::move(onSuccess);
        state_->onError = std::move(onError);
    }

    void success(T value) const
    {
        SuccessFn onSuccess;
        ErrorFn unused;
        if (!finish(&onSuccess, &unused))
            return;
        if (onSuccess)
            onSuccess(std::move(value));
    }

    void error(Error error) const
    {
        SuccessFn unused;
        ErrorFn onError;
        if (!finish(&unused, &onError))
            return;
        if (onError)
            onError(std::move(error));
    }

    void dispose() const
    {
        SuccessFn onSuccess;
        ErrorFn onError;
        finish(&onSuccess, &onError);
    }

    // True once a terminal event was delivered or the subscription disposed of.
    bool isDone() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }

private:
    struct State {
        std::mutex mutex;
        bool done = false;
        SuccessFn onSuccess;
        ErrorFn onError;
    };

    // Takes the callbacks out (so they are destroyed outside the lock, on the
    // delivering thread); false when the subscription had already ended.
    bool finish(SuccessFn *onSuccess, ErrorFn *onError) const
    {
        std::lock_guard lock(state_->mutex);
        if (state_->done)
            return false;
        state_->done = true;
        *onSuccess = std::move(state_->onSuccess);
        *onError = std::move(state_->onError);
        state_->onSuccess = nullptr;
        state_->onError = nullptr;
        return true;
    }

    std::shared_ptr<State> state_;
};

template <class T>
class Single;

template <class>
struct IsSingle : std::false_type {};
template <class T>
struct IsSingle<Single<T>> : std::true_type {};

// A cold stream of one value or one error. Nothing runs until it is
// subscribed; each subscription runs the producer once.
template <class T>
class Single {
public:
    using ValueType = T;
    using Producer = std::function<void(Emitter<T>)>;

    explicit Single(Producer producer)
        : producer_(std::make_shared<const Producer>(std::move(producer)))
    {
    }

    static Single create(Producer producer) { return Single(std::move(producer)); }

    static Single just(T value)
    {
        return Single([value = std::move(value)](Emitter<T> emitter) { emitter.success(value); });
    }

    static Single failure(Error error)
    {
        return Single([error = std::move(error)](Emitter<T> emitter) { emitter.error(error); });
    }

    Disposable subscribe(typename Emitter<T>::SuccessFn onSuccess,
                         typename Emitter<T>::ErrorFn onError = {}) const
    {
        Emitter<T> emitter(std::move(onSuccess), std::move(onError));
        (*producer_)(emitter);
        return Disposable([emitter] { emitter.dispose(); });
    }

    template <class F>
    auto map(F transform) const -> Single<std::invoke_result_t<F, T>>
    {
        using R = std::invoke_result_t<F, T>;
        return Single<R>([upstream = *this, transform](Emitter<R> down) {
            upstream.subscribe([down, transform](T value) { down.success(transform(std::move(value))); },
                               [down](Error error) { down.error(std::move(error)); });
        });
    }

    template <class F>
    auto flatMap(F next) const -> std::invoke_result_t<F, T>
    {
        using Inner = std::invoke_result_t<F, T>;
        static_assert(IsSingle<Inner>::value, "flatMap needs a function returning a Single");
        using R = typename Inner::ValueType;
        return Inner([upstream = *this, next](Emitter<R> down) {
            upstream.subscribe(
                [down, next](T value) {
                    next(std::move(value)).subscribe([down](R result) { down.success(std::move(result)); },
                                                     [down](Error error) { down.error(std::move(error)); });
                },
                [down](Error error) { down.error(std::move(error)); });
        });
    }

    // Runs the subscription (the producer's work) on `scheduler`.
    Single subscribeOn(SchedulerPtr scheduler) const
    {
        return Single([upstream = *this, scheduler](Emitter<T> down) {
            scheduler->schedule([upstream, down] { upstream.forwardTo(down); });
        });
    }

    // Delivers the terminal event on `scheduler`.
    Single observeOn(SchedulerPtr scheduler) const
    {
        return Single([upstream = *this, scheduler](Emitter<T> down) {
            upstream.subscribe(
                [down, scheduler](T value) {
                    scheduler->schedule([down, value = std::move(value)]() mutable { down.success(std::move(value)); });
                },
                [down, scheduler](Error error) {
                    scheduler->schedule([down, error = std::move(error)]() mutable { down.error(std::move(error)); });
                });
        });
    }

    // Delivers the value `delay` later on `scheduler`; an error passes at once.
    Single delay(Duration delay, SchedulerPtr scheduler) const
    {
        return Single([upstream = *this, delay, scheduler](Emitter<T> down) {
            upstream.subscribe(
                [down, delay, scheduler](T value) {
                    scheduler->scheduleAfter(delay, [down, value = std::move(value)]() mutable {
                        down.success(std::move(value));
                    });
                },
                [down](Error error) { down.error(std::move(error)); });
        });
    }

    // Subscribers that arrive while a subscription is running share it; once it
    // has ended, the next subscriber starts a new one. Nothing is replayed.
    Single share() const
    {
        struct Connection {
            std::mutex mutex;
            bool running = false;
            std::vector<Emitter<T>> subscribers;

            std::vector<Emitter<T>> takeAll()
            {
                std::lock_guard lock(mutex);
                running = false;
                return std::exchange(subscribers, {});
            }
        };
        auto connection = std::make_shared<Connection>();
        return Single([upstream = *this, connection](Emitter<T> down) {
            bool start = false;
            {
                std::lock_guard lock(connection->mutex);
                connection->subscribers.push_back(down);
                start = !std::exchange(connection->running, true);
            }
            if (!start)
                return;
            upstream.subscribe(
                [connection](T value) {
                    for (auto &subscriber : connection->takeAll())
                        subscriber.success(value);
                },
                [connection](Error error) {
                    for (auto &subscriber : connection->takeAll())
                        subscriber.error(error);
                });
        });
    }

    // Subscribes and passes this stream's terminal event on to `down`.
    void forwardTo(Emitter<T> down) const
    {
        subscribe([down](T value) { down.success(std::move(value)); },
                  [down](Error error) { down.error(std::move(error)); });
    }

private:
    std::shared_ptr<const Producer> producer_;
};

// Both values once both streams have succeeded; the first error otherwise.
template <class A, class B>
Single<std::pair<A, B>> zip(Single<A> first, Single<B> second)
{
    using Pair = std::pair<A, B>;
    return Single<Pair>([first, second](Emitter<Pair> down) {
        struct Partial {
            std::mutex mutex;
            std::optional<A> a;
            std::optional<B> b;
        };
        auto partial = std::make_shared<Partial>();
        auto deliverIfComplete = [down, partial] {
            std::optional<Pair> both;
            {
                std::lock_guard lock(partial->mutex);
                if (partial->a && partial->b)
                    both.emplace(std::move(*partial->a), std::move(*partial->b));
            }
            if (both)
                down.success(std::move(*both));
        };
        auto fail = [down](Error error) { down.error(std::move(error)); };
        first.subscribe(
            [partial, deliverIfComplete](A value) {
                {
                    std::lock_guard lock(partial->mutex);
                    partial->a = std::move(value);
                }
                deliverIfComplete();
            },
            fail);
        second.subscribe(
            [partial, deliverIfComplete](B value) {
                {
                    std::lock_guard lock(partial->mutex);
                    partial->b = std::move(value);
                }
                deliverIfComplete();
            },
            fail);
    });
}

} // namespace scrivo::rx
