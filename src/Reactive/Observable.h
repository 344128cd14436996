/*
 * Push streams built from subscribe functions, and a subject that fans values out to them. An
 * Observable holds only its subscriber function. Each operator returns a new Observable whose
 * subscriber subscribes upstream with a wrapping callback, so every subscribe call builds the
 * whole chain again and per-subscription state (skip's counter, debounce's timer state) is made
 * anew each time. PublishSubject keeps its observers in an id-keyed map and calls a copy of it,
 * and asObservable lets the operators be chained onto it. The handles that observeOn and debounce
 * return also clear a flag, so work already queued on a scheduler delivers nothing once it is
 * disposed of.
 */
#pragma once

#include "Reactive/Disposable.h"
#include "Reactive/Scheduler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace scrivo::rx {

// A hot stream of many values without an end (the editor's text updates).
// Subscribing returns a handle; disposing of it unsubscribes from upstream
// and stops anything still pending (a debounce timer) from delivering.
template <class T>
class Observable {
public:
    using NextFn = std::function<void(T)>;
    using Subscriber = std::function<Disposable(NextFn)>;

    // Behind a shared_ptr, so the copies of this Observable that operators capture share one
    // subscriber.
    explicit Observable(Subscriber subscriber)
        : subscriber_(std::make_shared<const Subscriber>(std::move(subscriber)))
    {
    }

    Disposable subscribe(NextFn onNext) const { return (*subscriber_)(std::move(onNext)); }

    template <class F>
    auto map(F transform) const -> Observable<std::invoke_result_t<F, T>>
    {
        using R = std::invoke_result_t<F, T>;
        return Observable<R>([upstream = *this, transform](std::function<void(R)> onNext) {
            return upstream.subscribe([onNext, transform](T value) { onNext(transform(std::move(value))); });
        });
    }

    template <class F>
    Observable filter(F predicate) const
    {
        return Observable([upstream = *this, predicate](NextFn onNext) {
            return upstream.subscribe([onNext, predicate](T value) {
                if (predicate(value))
                    onNext(std::move(value));
            });
        });
    }

    // Drops the first `count` values of each subscription.
    Observable skip(int count) const
    {
        return Observable([upstream = *this, count](NextFn onNext) {
            auto seen = std::make_shared<std::atomic<int>>(0);
            return upstream.subscribe([onNext, seen, count](T value) {
                // fetch_add returns the count before this value: with count 2, values 0 and 1 are
                // dropped and the third, seen as 2, passes.
                if (seen->fetch_add(1) >= count)
                    onNext(std::move(value));
            });
        });
    }

    // Delivers each value on `scheduler`.
    Observable observeOn(SchedulerPtr scheduler) const
    {
        return Observable([upstream = *this, scheduler](NextFn onNext) {
            auto alive = std::make_shared<std::atomic<bool>>(true);
            auto inner = upstream.subscribe([onNext, scheduler, alive](T value) {
                // The flag is read when the task runs, not when it is queued, so a value queued
                // just before dispose is still dropped.
                scheduler->schedule([onNext, alive, value = std::move(value)]() mutable {
                    if (*alive)
                        onNext(std::move(value));
                });
            });
            return Disposable([inner, alive] {
                *alive = false;
                inner.dispose();
            });
        });
    }

    // Delivers a value on `scheduler` once `quiet` has passed without a newer one.
    Observable debounce(Duration quiet, SchedulerPtr scheduler) const
    {
        return Observable([upstream = *this, quiet, scheduler](NextFn onNext) {
            struct State {
                std::mutex mutex;
                std::uint64_t generation = 0;
                std::optional<T> latest;
                bool alive = true;
            };
            auto state = std::make_shared<State>();
            auto inner = upstream.subscribe([onNext, quiet, scheduler, state](T value) {
                std::uint64_t generation;
                {
                    std::lock_guard lock(state->mutex);
                    // Each value takes a new generation, and its timer delivers only if no newer
                    // value came meanwhile: with quiet 300 ms, values at 0 and 100 ms start timers
                    // that fire at 300 ms (generation 1 is stale, nothing happens) and 400 ms
                    // (delivers the second value).
                    generation = ++state->generation;
                    state->latest = std::move(value);
                }
                scheduler->scheduleAfter(quiet, [onNext, state, generation] {
                    std::optional<T> due;
                    {
                        std::lock_guard lock(state->mutex);
                        if (!state->alive || state->generation != generation || !state->latest)
                            return;
                        due = std::move(state->latest);
                        // Reset so that a value is delivered at most once.
                        state->latest.reset();
                    }
                    // Called outside the lock, so a subscriber that leads to a new value does not
                    // block on this non-recursive mutex.
                    onNext(std::move(*due));
                });
            });
            return Disposable([inner, state] {
                {
                    std::lock_guard lock(state->mutex);
                    state->alive = false;
                    state->latest.reset();
                }
                inner.dispose();
            });
        });
    }

private:
    std::shared_ptr<const Subscriber> subscriber_;
};

// Passes each value to the subscribers it has at that moment; nothing is replayed.
template <class T>
class PublishSubject {
public:
    PublishSubject()
        : state_(std::make_shared<State>())
    {
    }

    void onNext(const T &value) const
    {
        std::map<std::uint64_t, std::shared_ptr<std::function<void(T)>>> current;
        {
            std::lock_guard lock(state_->mutex);
            // The map is copied under the lock and called outside it, so an observer may subscribe
            // or dispose during delivery without deadlock; one removed meanwhile may still get
            // this value.
            current = state_->observers;
        }
        for (auto &[id, observer] : current)
            (*observer)(value);
    }

    Disposable subscribe(std::function<void(T)> onNext) const
    {
        std::uint64_t id;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextId++;
            // Shared, so the copies onNext takes refer to the same function instead of copying it.
            state_->observers.emplace(id, std::make_shared<std::function<void(T)>>(std::move(onNext)));
        }
        // Weak, so a handle does not keep the subject alive; disposing of it after the subject is
        // gone does nothing.
        std::weak_ptr<State> weak = state_;
        return Disposable([weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->observers.erase(id);
            }
        });
    }

    Observable<T> asObservable() const
    {
        // The copy shares state_, so subscribing through the observable adds to this subject's
        // observers.
        return Observable<T>([self = *this](std::function<void(T)> onNext) { return self.subscribe(std::move(onNext)); });
    }

    std::size_t subscriberCount() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->observers.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<std::function<void(T)>>> observers;
    };
    std::shared_ptr<State> state_;
};

} // namespace scrivo::rx
