/*
 * Delivers each value to the subscribers present at that moment, through a State that the subject
 * and each subscription's disposer share. subscribe gives every callback an increasing id. onNext
 * copies the id-ordered map and calls each entry in id order, which is the order of subscription.
 * A value sent before a callback subscribes never reaches it.
 */
#pragma once

#include "Reactive/Disposable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace scrivo::rx {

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
            // The copy lets callbacks run outside the lock, so they may subscribe or dispose
            // without deadlock. Changes made during a pass take effect from the next onNext. A
            // callback disposed mid-pass may still get this value, because the copy holds its
            // shared_ptr.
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
            state_->observers.emplace(id, std::make_shared<std::function<void(T)>>(std::move(onNext)));
        }
        std::weak_ptr<State> weak = state_;
        // The disposer holds the state only weakly. Disposing after the subject is gone does
        // nothing, and erasing an id twice is harmless.
        return Disposable([weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->observers.erase(id);
            }
        });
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
